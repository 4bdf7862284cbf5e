// The number and text conventions every caption of the program follows: leading-space
// decimal, hex text and the two three-decimal fixed-point patterns. Toolkit-free, and
// the same in every locale: the decimal point is always ".".
#pragma once

#include <cstdint>
#include <string>

namespace NumberText {

// Digits preceded by one space for zero and positive numbers, by "-" for negative
// ones: 5 -> " 5", 0 -> " 0", -5 -> "-5".
std::string leadingSpaceDecimal(int64_t value);

// Digits with "-" for negative numbers and nothing in front otherwise: 7 -> "7", -2 -> "-2".
std::string plainDecimal(int64_t value);

// Upper-case hexadecimal digits, no leading zeros, no prefix; 0 -> "0".
// A negative 16-bit value gives its four-digit two's complement (-1 -> "FFFF"),
// a negative 32-bit value its eight-digit one.
std::string hexText(int16_t value);
std::string hexText(int32_t value);

// The hex text padded on the left with "0" to at least `width` digits (255, 4 -> "00FF").
std::string paddedHexText(int32_t value, int width);

enum class FixedPattern {
    NoLeadingZero,  // "##.000": 0.3125 -> ".313", no digit before the point when it is 0
    LeadingZero,    // "#0.000": 0.3125 -> "0.313", at least one digit before the point
};

// Three decimals, halves away from zero, "-" in front of negative values.
// The single-precision value is first shortened to seven significant digits, the
// precision it actually carries, so a voltage shows as the decimal it stands for
// (the float nearest 1.2345 shows "1.235", even though it lies just below).
// A negative value that rounds to zero shows without its sign: a reading that
// cannot be told from 0 V is not labelled negative.
std::string formatFixedPoint(float value, FixedPattern pattern);

// A double to `decimals` decimals (0 to 17), rounded to nearest as printf's "%.*f"
// rounds, "." for the point: 0.12345, 4 -> "0.1235". A value that rounds to zero shows
// without a sign, "-0.00001", 4 -> "0.0000": a figure that cannot be told from zero is
// not labelled negative. NaN and infinities are "NaN", "Inf" and "-Inf".
std::string fixedText(double value, int decimals);

}  // namespace NumberText
