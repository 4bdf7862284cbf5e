// Reading numbers typed into the window's text boxes: the text-to-number rule, the hex
// parse, and conversion to 16-bit and 32-bit integers. Toolkit-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace TextToNumber {

// The number a text stands for. Blanks, tabs and line feeds are ignored anywhere;
// the longest numeric prefix is read (sign, digits, "." as decimal point, exponent),
// and a text with no such prefix reads 0. "&H" makes the digits that follow
// hexadecimal: up to four as a 16-bit two's complement (FFFF -> -1), five to eight
// as a 32-bit one. Empty when the text stands for a number the program can't hold
// (more than eight hexadecimal digits, a decimal beyond the range of a double).
//
// The exponent is "E" or "D" in either case followed by digits with an optional sign
// ("1E3", "1d3" and "1e+3" all read 1000); an exponent letter with no digits after it
// ends the number ("1E" reads 1). A decimal too small to hold reads 0.
std::optional<double> parseNumber(std::string_view text);

// As parseNumber, but a number too large to hold reads as an infinity of its sign,
// and a hex text of more than eight digits as +infinity: for a box that clamps what
// it reads instead of refusing it.
double parseNumberOrInfinity(std::string_view text);

// The text read as hexadecimal digits with no prefix of its own ("&H" put in front).
std::optional<double> parseHex(std::string_view text);

// Rounded to the nearest whole number, halves to the even neighbour; empty when the
// result leaves the range of the type.
std::optional<int16_t> toInt16(double number);
std::optional<int32_t> toInt32(double number);

}  // namespace TextToNumber
