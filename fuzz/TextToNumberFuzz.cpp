// Arbitrary text through the text-to-number rule: no crash, no undefined behaviour,
// and the readings keep the promises the output panel relies on.
#include "common/NumberText.h"
#include "common/TextToNumber.h"
#include "FuzzCheck.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using namespace TextToNumber;

namespace {

// Rounding halves to even: within half a unit, and even when exactly half away.
bool isRoundingOf(double rounded, double number)
{
    const double distance = std::fabs(rounded - number);
    return distance < 0.5 || (distance == 0.5 && std::fmod(rounded, 2.0) == 0.0);
}

void checkRounding(double number, std::string_view text)
{
    // A conversion exists exactly when the rounded number lies in the type's range.
    const std::optional<int16_t> int16 = toInt16(number);
    require(int16.has_value() == (number >= -32768.5 && number < 32767.5),
            "toInt16 succeeds exactly within the 16-bit range", text);
    if (int16) {
        require(isRoundingOf(*int16, number), "toInt16 rounds halves to even", text);
        // The panel writes numbers back as leading-space decimal; they must read back.
        const std::string written = NumberText::leadingSpaceDecimal(*int16);
        require(parseNumber(written) == static_cast<double>(*int16),
                "leading-space decimal reads back as its number", text);
    }
    const std::optional<int32_t> int32 = toInt32(number);
    require(int32.has_value() == (number >= -2147483648.5 && number < 2147483647.5),
            "toInt32 succeeds exactly within the 32-bit range", text);
    if (int32) require(isRoundingOf(*int32, number), "toInt32 rounds halves to even", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::optional<double> number = parseNumber(text);
    const double unbounded = parseNumberOrInfinity(text);
    if (number) {
        require(std::isfinite(*number), "a number read is finite", text);
        require(unbounded == *number, "parseNumberOrInfinity agrees when the number fits", text);
        checkRounding(*number, text);
    } else {
        require(std::isinf(unbounded), "a number too large reads as an infinity", text);
    }

    // Blanks anywhere count for nothing, and a character that can continue no number
    // never changes the reading of what stands before it.
    std::string spaced;
    for (char c : text) {
        spaced += c;
        spaced += " \t\n"[static_cast<unsigned char>(c) % 3];
    }
    require(parseNumber(spaced) == number, "blanks, tabs and line feeds are ignored", text);
    require(parseNumber(std::string(text) + "#") == number, "the reading is a prefix", text);

    // The hex parse gives whole numbers of at most 32 bits, never a fraction.
    const std::optional<double> hex = parseHex(text);
    if (hex) {
        require(*hex == std::floor(*hex) && *hex >= -2147483648.0 && *hex <= 2147483647.0,
                "a hex reading is a 32-bit whole number", text);
        require(toInt32(*hex) == static_cast<int32_t>(*hex), "a hex reading converts exactly",
                text);
    }
    return 0;
}
