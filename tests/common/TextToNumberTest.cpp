// The text-to-number rule, the hex parse and rounding to integers, case by case.
#include "common/TextToNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

using namespace TextToNumber;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct ParseCase {
    const char* name;
    std::string text;
    std::optional<double> number;  // empty: a number the program can't hold
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

std::string caseName(const auto& info) { return std::string(info.param.name); }

}  // namespace

class ParseNumberTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumberTest, ReadsTheLongestNumericPrefix)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(parseNumber(c.text), c.number) << "text: \"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Decimal, ParseNumberTest,
    ::testing::Values(
        ParseCase{"Empty", "", 0.0},
        ParseCase{"Whole", "5", 5.0},
        ParseCase{"Fraction", "1.5", 1.5},
        ParseCase{"Negative", "-1", -1.0},
        ParseCase{"PlusSign", "+7", 7.0},
        ParseCase{"NoDigitBeforePoint", ".5", 0.5},
        ParseCase{"NoDigitAfterPoint", "5.", 5.0},
        ParseCase{"BlanksTabsLineFeedsAnywhere", " 1 2\t3\n.5 ", 123.5},
        ParseCase{"BlankAfterSign", "- 5", -5.0},
        ParseCase{"StopsAtLetter", "12abc", 12.0},
        ParseCase{"SecondPointEndsIt", "1.2.3", 1.2},
        ParseCase{"CommaEndsIt", "1,5", 1.0},
        ParseCase{"HexPrefixOfOtherLanguagesReadsZero", "0x1F", 0.0},
        ParseCase{"NoPrefixReadsZero", "abc", 0.0},
        ParseCase{"LoneSign", "-", 0.0},
        ParseCase{"LonePoint", ".", 0.0},
        ParseCase{"SignThenPoint", "+.", 0.0},
        ParseCase{"TwoSigns", "--5", 0.0},
        ParseCase{"OnlyBlanks", " \t\n", 0.0},
        // Carriage returns and full-width digits are characters like any other letter.
        ParseCase{"CarriageReturnIsNoBlank", "\r5", 0.0},
        ParseCase{"FullWidthDigitIsNoDigit", "\xEF\xBC\x95", 0.0},
        ParseCase{"DecimalFractionCorrectlyRounded", "0.1", 0.1},
        ParseCase{"LongDigitStringCancelledByExponent",
                  "1" + std::string(400, '0') + "E-400", 1.0}),
    [](const auto& info) { return caseName(info); });

INSTANTIATE_TEST_SUITE_P(
    Exponent, ParseNumberTest,
    ::testing::Values(
        ParseCase{"UpperE", "1E3", 1000.0},
        ParseCase{"LowerE", "1e3", 1000.0},
        ParseCase{"UpperD", "1D3", 1000.0},
        ParseCase{"LowerD", "1d3", 1000.0},
        ParseCase{"PlusSign", "1e+3", 1000.0},
        ParseCase{"MinusSign", "2.5E-1", 0.25},
        ParseCase{"BlankInside", "1 E 3", 1000.0},
        ParseCase{"LetterWithoutDigits", "1E", 1.0},
        ParseCase{"SignWithoutDigits", "1E+", 1.0},
        ParseCase{"LetterThenNonDigit", "1Ex", 1.0},
        ParseCase{"OtherLetterIsNoExponent", "1F3", 1.0},
        ParseCase{"NoMantissaNoNumber", "E3", 0.0},
        ParseCase{"PointBeforeExponent", "5.e3", 5000.0},
        ParseCase{"LargestRange", "1E308", 1e308},
        ParseCase{"TooLarge", "1E309", std::nullopt},
        ParseCase{"TooLargeNegative", "-1E400", std::nullopt},
        ParseCase{"TooManyDigits", std::string(400, '9'), std::nullopt},
        ParseCase{"HugeExponent", "1E99999999999999999999", std::nullopt},
        ParseCase{"ZeroWithHugeExponent", "0E99999999999999999999", 0.0},
        ParseCase{"TooSmallReadsZero", "1E-400", 0.0},
        ParseCase{"HugeNegativeExponentReadsZero", "1E-99999999999999999999", 0.0},
        ParseCase{"TinyFractionTooSmall", "0." + std::string(400, '0') + "1", 0.0}),
    [](const auto& info) { return caseName(info); });

INSTANTIATE_TEST_SUITE_P(
    Hex, ParseNumberTest,
    ::testing::Values(
        ParseCase{"Byte", "&HA5", 165.0},
        ParseCase{"LowerCase", "&hff", 255.0},
        ParseCase{"FourDigitsAreSixteenBit", "&HFFFF", -1.0},
        ParseCase{"LargestSixteenBit", "&H7FFF", 32767.0},
        ParseCase{"SmallestSixteenBit", "&H8000", -32768.0},
        ParseCase{"FiveDigitsAreThirtyTwoBit", "&H0FFFF", 65535.0},
        ParseCase{"EightDigits", "&HFFFFFFFF", -1.0},
        ParseCase{"SmallestThirtyTwoBit", "&H80000000", -2147483648.0},
        ParseCase{"StopsAtNonHexDigit", "&H12G", 18.0},
        ParseCase{"StopsAtPoint", "&H1F.5", 31.0},
        ParseCase{"BlanksInside", "& H 1 F", 31.0},
        ParseCase{"NoDigits", "&H", 0.0},
        ParseCase{"NoHexDigit", "&HG1", 0.0},
        ParseCase{"SignBeforePrefix", "-&H10", 0.0},
        ParseCase{"OnlyHexPrefix", "&O17", 0.0},
        ParseCase{"NineDigits", "&H123456789", std::nullopt},
        ParseCase{"NineDigitsLeadingZeros", "&H000000001", std::nullopt}),
    [](const auto& info) { return caseName(info); });

TEST(ParseNumberOrInfinity, GivesTheSignOfANumberTooLargeToHold)
{
    EXPECT_EQ(parseNumberOrInfinity("1E400"), infinity);
    EXPECT_EQ(parseNumberOrInfinity("- 1E400"), -infinity);
    EXPECT_EQ(parseNumberOrInfinity("&H123456789"), infinity);
    EXPECT_EQ(parseNumberOrInfinity(" 16"), 16.0);
    EXPECT_EQ(parseNumberOrInfinity("x"), 0.0);
}

class ParseHexTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHexTest, ReadsHexDigitsWithoutPrefix)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(parseHex(c.text), c.number) << "text: \"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseHexTest,
    ::testing::Values(
        ParseCase{"UpperCase", "A5", 165.0},
        ParseCase{"LowerCase", "a5", 165.0},
        ParseCase{"ThreeDigits", "1FF", 511.0},
        ParseCase{"FourDigitsNegative", "FFFF", -1.0},
        ParseCase{"StopsAtG", "12G", 18.0},
        ParseCase{"StopsAtX", "0x1F", 0.0},
        ParseCase{"Empty", "", 0.0},
        ParseCase{"StartsWithNonDigit", "G1", 0.0},
        ParseCase{"NoSignOfItsOwn", "-5", 0.0},
        ParseCase{"NoPrefixOfItsOwn", "&HA5", 0.0},
        ParseCase{"LeadingBlank", " A5", 165.0},
        ParseCase{"EightDigits", "12345678", 305419896.0},
        ParseCase{"NineDigits", "123456789", std::nullopt}),
    [](const auto& info) { return caseName(info); });

struct RoundCase {
    const char* name;
    double number;
    std::optional<int16_t> int16;
    std::optional<int32_t> int32;
};

void PrintTo(const RoundCase& c, std::ostream* out) { *out << c.name; }

class RoundingTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundingTest, HalvesToEvenWithinTheRange)
{
    const RoundCase& c = GetParam();
    EXPECT_EQ(toInt16(c.number), c.int16);
    EXPECT_EQ(toInt32(c.number), c.int32);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundingTest,
    ::testing::Values(
        RoundCase{"HalfToZero", 0.5, 0, 0},
        RoundCase{"OneAndAHalfToTwo", 1.5, 2, 2},
        RoundCase{"TwoAndAHalfToTwo", 2.5, 2, 2},
        RoundCase{"MinusOneAndAHalf", -1.5, -2, -2},
        RoundCase{"MinusHalf", -0.5, 0, 0},
        RoundCase{"BelowHalf", 0.4, 0, 0},
        RoundCase{"AboveHalf", 0.6, 1, 1},
        // Adding 0.5 and taking the floor would round this one up.
        RoundCase{"JustBelowHalf", 0.49999999999999994, 0, 0},
        RoundCase{"NegativeZero", -0.0, 0, 0},
        RoundCase{"LargestInt16", 32767.0, 32767, 32767},
        RoundCase{"RoundsBeyondInt16", 32767.5, std::nullopt, 32768},
        RoundCase{"HalfBelowSmallestInt16", -32768.5, -32768, -32768},
        RoundCase{"BelowInt16", -32768.6, std::nullopt, -32769},
        RoundCase{"LargestInt32", 2147483647.0, std::nullopt, 2147483647},
        RoundCase{"HalfBelowLargestInt32", 2147483646.5, std::nullopt, 2147483646},
        RoundCase{"RoundsBeyondInt32", 2147483647.5, std::nullopt, std::nullopt},
        RoundCase{"HalfBelowSmallestInt32", -2147483648.5, std::nullopt, -2147483648},
        RoundCase{"Huge", 1e300, std::nullopt, std::nullopt},
        RoundCase{"Infinity", infinity, std::nullopt, std::nullopt},
        RoundCase{"NotANumber", std::nan(""), std::nullopt, std::nullopt}),
    [](const auto& info) { return caseName(info); });
