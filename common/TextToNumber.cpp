// The text-to-number rule the window's boxes are read by, and rounding to integers.
#include "common/TextToNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace TextToNumber {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

bool isSign(char c) { return c == '+' || c == '-'; }

// 0..15 for a hexadecimal digit of either case, -1 for any other character.
int hexDigitValue(char c)
{
    if (isDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Blanks, tabs and line feeds count for nothing wherever they stand: "1 2" reads 12.
std::string withoutBlanks(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n') kept += c;
    }
    return kept;
}

// The digits after "&H", up to the first character that is not one. Four or fewer
// are a 16-bit pattern (FFFF is -1), five to eight a 32-bit one (FFFFFFFF is -1);
// a ninth digit makes a number no pattern of the program holds.
double readHex(std::string_view text)
{
    uint32_t pattern = 0;
    size_t count = 0;
    for (; count < text.size() && hexDigitValue(text[count]) >= 0; ++count) {
        if (count == 8) return infinity;
        pattern = pattern << 4 | static_cast<uint32_t>(hexDigitValue(text[count]));
    }
    // The casts keep the bit pattern: the high bit of the width becomes the sign.
    if (count <= 4) return static_cast<int16_t>(pattern);
    return static_cast<int32_t>(pattern);
}

// For a decimal whose magnitude a double can't hold: true when it is too large, false
// when too small. The power of ten of its leading digit plus the exponent is then
// hundreds above or below zero, so a saturated exponent decides it just as well.
bool isBeyondLargest(std::string_view integerDigits, std::string_view fractionDigits,
                     bool exponentNegative, std::string_view exponentDigits)
{
    long long power = 0;
    const size_t leading = integerDigits.find_first_not_of('0');
    if (leading != std::string_view::npos) {
        power = static_cast<long long>(integerDigits.size() - leading) - 1;
    } else {
        power = -static_cast<long long>(fractionDigits.find_first_not_of('0')) - 1;
    }
    long long exponent = 0;
    for (char c : exponentDigits) {
        exponent = std::min(exponent * 10 + (c - '0'), 1'000'000LL);
    }
    return power + (exponentNegative ? -exponent : exponent) > 0;
}

// The longest decimal prefix: sign, digits, "." and digits, then an exponent that
// counts only with a digit after its letter ("1E" is 1 followed by a letter).
double readDecimal(std::string_view text)
{
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && isSign(text[0])) ++at;

    const auto digitsFrom = [&](size_t start) {
        size_t end = start;
        while (end < text.size() && isDigit(text[end])) ++end;
        return text.substr(start, end - start);
    };

    const std::string_view integerDigits = digitsFrom(at);
    at += integerDigits.size();
    std::string_view fractionDigits;
    if (at < text.size() && text[at] == '.') {
        fractionDigits = digitsFrom(++at);
        at += fractionDigits.size();
    }
    // A lone sign or point is no number.
    if (integerDigits.empty() && fractionDigits.empty()) return 0.0;

    bool exponentNegative = false;
    std::string_view exponentDigits;
    if (at < text.size() && isExponentLetter(text[at])) {
        const size_t next = at + 1;
        const bool hasSign = next < text.size() && isSign(text[next]);
        exponentNegative = hasSign && text[next] == '-';
        exponentDigits = digitsFrom(hasSign ? next + 1 : next);
        if (exponentDigits.empty()) exponentNegative = false;
    }

    // from_chars reads this one fixed form whatever the locale's decimal point is;
    // a zero on each side of the point keeps "5." and ".5" in that form.
    std::string form = "0";
    form += integerDigits;
    form += '.';
    form += fractionDigits;
    form += "0e";
    form += exponentNegative ? "-" : "";
    form += exponentDigits.empty() ? std::string_view("0") : exponentDigits;

    double magnitude = 0.0;
    const auto result = std::from_chars(form.data(), form.data() + form.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small to hold reads 0; too large is a number the program can't hold.
        magnitude = isBeyondLargest(integerDigits, fractionDigits, exponentNegative,
                                    exponentDigits)
                        ? infinity
                        : 0.0;
    }
    return negative ? -magnitude : magnitude;
}

// Halves go to the even neighbour: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -1.5 -> -2.
double roundHalfToEven(double number)
{
    const double below = std::floor(number);
    const double fraction = number - below;  // exact for every finite double
    if (fraction > 0.5) return below + 1.0;
    if (fraction < 0.5) return below;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

template <typename Integer>
std::optional<Integer> toInteger(double number)
{
    const double rounded = roundHalfToEven(number);
    // Written so that NaN and the infinities fail the test as well.
    if (!(rounded >= std::numeric_limits<Integer>::min() &&
          rounded <= std::numeric_limits<Integer>::max())) {
        return std::nullopt;
    }
    return static_cast<Integer>(rounded);
}

}  // namespace

double parseNumberOrInfinity(std::string_view text)
{
    const std::string kept = withoutBlanks(text);
    if (kept.size() >= 2 && kept[0] == '&' && (kept[1] == 'H' || kept[1] == 'h')) {
        return readHex(std::string_view(kept).substr(2));
    }
    return readDecimal(kept);
}

std::optional<double> parseNumber(std::string_view text)
{
    const double number = parseNumberOrInfinity(text);
    if (std::isinf(number)) return std::nullopt;
    return number;
}

std::optional<double> parseHex(std::string_view text)
{
    std::string prefixed = "&H";
    prefixed += text;
    return parseNumber(prefixed);
}

std::optional<int16_t> toInt16(double number) { return toInteger<int16_t>(number); }

std::optional<int32_t> toInt32(double number) { return toInteger<int32_t>(number); }

}  // namespace TextToNumber
