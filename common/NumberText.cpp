// The number and text conventions shared by every caption of the program.
#include "common/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace NumberText {

std::string leadingSpaceDecimal(int64_t value)
{
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string plainDecimal(int64_t value)
{
    return std::to_string(value);
}

namespace {

std::string upperHex(uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

}  // namespace

std::string hexText(int16_t value)
{
    // Converting to uint16_t gives the two's-complement pattern of a negative value.
    return upperHex(static_cast<uint16_t>(value));
}

std::string hexText(int32_t value)
{
    return upperHex(static_cast<uint32_t>(value));
}

std::string paddedHexText(int32_t value, int width)
{
    std::string digits = hexText(value);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    }
    return digits;
}

std::string formatFixedPoint(float value, FixedPattern pattern)
{
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf");
    }

    // Seven significant digits of the magnitude, as "d.dddddde+XX".
    char scientific[32];
    std::snprintf(scientific, sizeof scientific, "%.6e", std::fabs(static_cast<double>(value)));
    std::string digits;
    digits += scientific[0];
    digits.append(scientific + 2, 6);
    const int exponent = std::atoi(scientific + 9);

    // Place the decimal point: `integerDigits` digits stand before it.
    const int integerDigits = exponent + 1;
    std::string integerPart;
    std::string fraction;
    if (integerDigits <= 0) {
        fraction = std::string(static_cast<size_t>(-integerDigits), '0') + digits;
    } else if (integerDigits >= static_cast<int>(digits.size())) {
        integerPart = digits + std::string(static_cast<size_t>(integerDigits) - digits.size(), '0');
    } else {
        integerPart = digits.substr(0, static_cast<size_t>(integerDigits));
        fraction = digits.substr(static_cast<size_t>(integerDigits));
    }
    fraction.resize(std::max<size_t>(fraction.size(), 4), '0');

    // Round the magnitude to three decimals, a half going up (away from zero).
    std::string kept = (integerPart.empty() ? "0" : integerPart) + fraction.substr(0, 3);
    if (fraction[3] >= '5') {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<size_t>(i)] == '9') {
            kept[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[static_cast<size_t>(i)];
        }
    }

    std::string wholePart = kept.substr(0, kept.size() - 3);
    const std::string decimals = kept.substr(kept.size() - 3);
    wholePart.erase(0, std::min(wholePart.find_first_not_of('0'), wholePart.size()));
    const bool roundsToZero = wholePart.empty() && decimals == "000";
    if (wholePart.empty() && pattern == FixedPattern::LeadingZero) {
        wholePart = "0";
    }
    const bool negative = std::signbit(value) && !roundsToZero;
    return (negative ? "-" : "") + wholePart + "." + decimals;
}

}  // namespace NumberText
