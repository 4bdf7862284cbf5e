// The number and text conventions shared by every caption of the program.
#include "common/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace NumberText {

// No text below depends on a locale. The toolkit sets the user's locale at start, and
// printf's family would then write its decimal point, such as ps_AF's two-byte "٫";
// std::to_chars always writes ".", and the hex digits come from a table of our own.

std::string plainDecimal(int64_t value)
{
    char text[24];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string leadingSpaceDecimal(int64_t value)
{
    return value < 0 ? plainDecimal(value) : " " + plainDecimal(value);
}

namespace {

std::string upperHex(uint32_t value)
{
    constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), Digits[value % 16]);
        value /= 16;
    } while (value != 0);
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

    // Seven significant digits of the magnitude, as "d.dddddde+XX" or "d.dddddde-XX",
    // rounded to nearest as printf's "%.6e" would, but always with "." for the point.
    char scientific[32];
    const auto written =
        std::to_chars(scientific, scientific + sizeof scientific,
                      std::fabs(static_cast<double>(value)), std::chars_format::scientific, 6);
    std::string digits;
    digits += scientific[0];
    digits.append(scientific + 2, 6);
    // from_chars takes a "-" but no "+" in front of the exponent's digits.
    const char* exponentText = scientific + 9;
    if (*exponentText == '+') ++exponentText;
    int exponent = 0;
    std::from_chars(exponentText, written.ptr, exponent);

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

std::string fixedText(double value, int decimals)
{
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf");
    }
    // 17 decimals of the largest double are some 330 characters.
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                       std::clamp(decimals, 0, 17));
    std::string fixed(text, written.ptr);
    // "-0.000" is the text of a negative value too small for the decimals shown.
    if (fixed.front() == '-' && fixed.find_first_not_of("-0.") == std::string::npos) fixed.erase(0, 1);
    return fixed;
}

}  // namespace NumberText
