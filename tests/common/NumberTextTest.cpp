// The number and text conventions, case by case, in the user's locale as the program
// runs in it: scripts/test.sh runs these again under ps_AF.UTF-8, whose decimal point
// is the two bytes of "٫", and de_DE.UTF-8, whose decimal point is ",".
#include "common/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace NumberText;

namespace {

// The toolkit sets the locale of the environment when the program starts; so do these tests.
class UserLocale : public ::testing::Environment {
public:
    void SetUp() override { std::setlocale(LC_ALL, ""); }
};

const auto* const userLocale = ::testing::AddGlobalTestEnvironment(new UserLocale);

}  // namespace

// A run under a named locale is only worth its name when that locale was found.
TEST(UserLocale, TheLocaleNamedByLcAllIsInEffect)
{
    const char* named = std::getenv("LC_ALL");
    if (named == nullptr || *named == '\0') GTEST_SKIP() << "LC_ALL names no locale";
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), named);
    RecordProperty("decimal_point", std::localeconv()->decimal_point);
}

TEST(LeadingSpaceDecimal, SpaceForZeroAndPositiveMinusForNegative)
{
    EXPECT_EQ(leadingSpaceDecimal(5), " 5");
    EXPECT_EQ(leadingSpaceDecimal(0), " 0");
    EXPECT_EQ(leadingSpaceDecimal(-5), "-5");
    EXPECT_EQ(leadingSpaceDecimal(2550), " 2550");
    EXPECT_EQ(leadingSpaceDecimal(-32768), "-32768");
    EXPECT_EQ(plainDecimal(7), "7");
    EXPECT_EQ(plainDecimal(-2), "-2");
}

TEST(HexText, UpperCaseNoLeadingZerosTwosComplementWhenNegative)
{
    EXPECT_EQ(hexText(int16_t{0}), "0");
    EXPECT_EQ(hexText(int16_t{165}), "A5");
    EXPECT_EQ(hexText(int16_t{421}), "1A5");
    EXPECT_EQ(hexText(int16_t{-1}), "FFFF");
    EXPECT_EQ(hexText(int16_t{-32768}), "8000");
    EXPECT_EQ(hexText(int32_t{65535}), "FFFF");
    EXPECT_EQ(hexText(int32_t{-1}), "FFFFFFFF");
    EXPECT_EQ(paddedHexText(255, 4), "00FF");
    EXPECT_EQ(paddedHexText(0, 4), "0000");
    EXPECT_EQ(paddedHexText(0x8000, 4), "8000");
    EXPECT_EQ(paddedHexText(0x12345, 4), "12345");
}

struct FixedCase {
    const char* name;
    float value;
    const char* noLeadingZero;  // "##.000"
    const char* leadingZero;    // "#0.000"
};

void PrintTo(const FixedCase& c, std::ostream* out) { *out << c.name; }

class FixedPointTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedPointTest, FormatsBothPatterns)
{
    const FixedCase& c = GetParam();
    EXPECT_EQ(formatFixedPoint(c.value, FixedPattern::NoLeadingZero), c.noLeadingZero);
    EXPECT_EQ(formatFixedPoint(c.value, FixedPattern::LeadingZero), c.leadingZero);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedPointTest,
    ::testing::Values(
        FixedCase{"Zero", 0.0f, ".000", "0.000"},
        FixedCase{"HalfUpAtThirdDecimal", 0.3125f, ".313", "0.313"},
        FixedCase{"NegativeHalfAwayFromZero", -0.3125f, "-.313", "-0.313"},
        FixedCase{"MinusTwoAndAHalf", -2.5f, "-2.500", "-2.500"},
        FixedCase{"FullScaleRoundsUpToFive", 4.9998474f, "5.000", "5.000"},
        FixedCase{"MinusFive", -5.0f, "-5.000", "-5.000"},
        FixedCase{"ChannelTwelveExample", -4.9610901f, "-4.961", "-4.961"},
        FixedCase{"TwoDigitInteger", 12.3456f, "12.346", "12.346"},
        FixedCase{"CarryIntoNewDigit", 9.9996f, "10.000", "10.000"},
        FixedCase{"SmallPositive", 0.0004f, ".000", "0.000"},
        // Seven significant digits first: the float nearest 1.2345 lies below it,
        // yet shows as the halfway decimal it stands for and rounds up.
        FixedCase{"ShortenedBeforeRounding", 1.2345f, "1.235", "1.235"},
        FixedCase{"NegativeShortenedBeforeRounding", -1.2345f, "-1.235", "-1.235"},
        // A negative value that rounds to zero drops its sign (code 32767, 16-bit).
        FixedCase{"NegativeRoundingToZeroHasNoSign", -0.00015258789f, ".000", "0.000"},
        FixedCase{"NegativeZero", -0.0f, ".000", "0.000"},
        FixedCase{"LargeValue", 123456.7f, "123456.700", "123456.700"}),
    [](const ::testing::TestParamInfo<FixedCase>& info) { return std::string(info.param.name); });

struct DecimalsCase {
    const char* name;
    double value;
    int decimals;
    const char* text;
};

void PrintTo(const DecimalsCase& c, std::ostream* out) { *out << c.name; }

class FixedTextTest : public ::testing::TestWithParam<DecimalsCase> {};

TEST_P(FixedTextTest, WritesTheDecimalsWithNoSignOnZero)
{
    const DecimalsCase& c = GetParam();
    EXPECT_EQ(fixedText(c.value, c.decimals), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedTextTest,
    ::testing::Values(
        DecimalsCase{"Zero", 0.0, 4, "0.0000"},
        DecimalsCase{"NegativeZero", -0.0, 4, "0.0000"},
        // An offset of a microvolt below zero, shown to a tenth of a millivolt.
        DecimalsCase{"NegativeRoundingToZero", -0.000001, 4, "0.0000"},
        DecimalsCase{"NegativeRoundingToZeroNoDecimals", -0.4, 0, "0"},
        DecimalsCase{"NegativeJustShown", -0.00005, 4, "-0.0001"},
        DecimalsCase{"NegativeKeepsItsSign", -59.5912, 2, "-59.59"},
        DecimalsCase{"PositiveRoundsToNearest", 0.12346, 4, "0.1235"},
        DecimalsCase{"CarryIntoNewDigit", 9.99996, 4, "10.0000"},
        DecimalsCase{"NoDecimals", 996.6, 0, "997"},
        DecimalsCase{"SixDecimals", 996.9999994, 6, "996.999999"},
        DecimalsCase{"LargeValue", 1.5e20, 1, "150000000000000000000.0"},
        DecimalsCase{"NotANumber", std::nan(""), 3, "NaN"},
        DecimalsCase{"MinusInfinity", -HUGE_VAL, 3, "-Inf"}),
    [](const ::testing::TestParamInfo<DecimalsCase>& info) { return std::string(info.param.name); });
