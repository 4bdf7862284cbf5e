// Channel values: newest-scan codes and voltages, the lblAD captions, block averages.
#include "acquisition/ChannelValues.h"
#include "AcquisitionState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace {

using AcquisitionState::newestSample;
using AcquisitionState::sample;

// The word a code is sent as: codes above 32767 arrive negative.
int16_t wordOf(int32_t code) { return static_cast<int16_t>(code >= 32768 ? code - 65536 : code); }

struct NewestCase {
    const char* name;
    int resolutionBits;
    int16_t word;
    int32_t code;
    const char* caption;
};

void PrintTo(const NewestCase& c, std::ostream* out) { *out << c.name; }

class NewestScanTest : public ::testing::TestWithParam<NewestCase> {};

TEST_P(NewestScanTest, CodeVoltageAndCaptionOfEachOfTheFirstFourChannels)
{
    const NewestCase& c = GetParam();
    for (int channel = 0; channel < 4; ++channel) {
        DllDef::ModuleState module = AcquisitionState::started();
        DllDef::WindowState window = AcquisitionState::scaled(c.resolutionBits);
        newestSample(module, channel) = c.word;
        sample(module, 0, channel) = 1234;  // older scans do not count

        readNewestScan(*currentBlock(module), window);
        EXPECT_EQ(window.ChannelCode[channel], c.code);

        const auto captions = channelValues(module, window);
        ASSERT_TRUE(captions.has_value());
        EXPECT_EQ((*captions)[channel], c.caption) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Words, NewestScanTest,
    ::testing::Values(
        NewestCase{"Quarter16Bit", 16, 16384, 16384, "-2.500"},
        NewestCase{"NegativeWordIsHighCode", 16, -16384, 49152, "2.500"},
        NewestCase{"ZeroVoltsHasNoLeadingDigit", 16, -32768, 32768, ".000"},
        NewestCase{"LowestCode", 16, 0, 0, "-5.000"},
        NewestCase{"HighestCodeRoundsToFive", 16, -1, 65535, "5.000"},
        NewestCase{"HalfAwayFromZero", 16, -30720, 34816, ".313"},
        NewestCase{"TwelveBit", 12, 3072, 3072, "2.500"},
        NewestCase{"TwelveBitLowest", 12, 0, 0, "-5.000"},
        NewestCase{"UnknownScaleShowsTheMark", 0, 12345, 12345, NoVoltageMark}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodeToVolts, DifferenceScaledInDoubleAndStoredSingle)
{
    const DllDef::WindowState window = AcquisitionState::scaled(16);
    for (const int32_t code : {0, 1, 255, 32767, 32768, 40000, 65535}) {
        const float expected = static_cast<float>((code - 32768) / 65536.0 * 10.0);
        EXPECT_EQ(codeToVolts(code, window), expected) << code;
    }
    EXPECT_EQ(codeToVolts(3072, AcquisitionState::scaled(12)), 2.5f);
    EXPECT_TRUE(std::isnan(codeToVolts(3072, AcquisitionState::scaled(0))));
}

struct AverageCase {
    const char* name;
    std::function<int32_t(int scan)> code;  // a channel's code in each scan
    int32_t average;
};

void PrintTo(const AverageCase& c, std::ostream* out) { *out << c.name; }

class BlockAverageTest : public ::testing::TestWithParam<AverageCase> {};

TEST_P(BlockAverageTest, SinglePrecisionRunningSumRoundedHalfToEven)
{
    const AverageCase& c = GetParam();
    DllDef::ModuleState module = AcquisitionState::started();
    DllDef::WindowState window = AcquisitionState::scaled(16);
    for (int s = 0; s < module.ScansPerBlock; ++s) {
        sample(module, s, 7) = wordOf(c.code(s));
        sample(module, s, 8) = 500;  // a neighbour that must not leak into channel 7
    }

    channelValues(module, window);

    EXPECT_EQ(window.ChannelCode[7], c.average);
    EXPECT_EQ(window.ChannelVolts[7], codeToVolts(c.average, window));
    EXPECT_EQ(window.ChannelCode[8], 500);
    EXPECT_EQ(window.ChannelCode[6], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, BlockAverageTest,
    ::testing::Values(
        AverageCase{"AllZero", [](int) { return 0; }, 0},
        AverageCase{"AllHighestCode", [](int) { return 65535; }, 65535},  // sum 19660544
        AverageCase{"HalfGoesDownToEven", [](int s) { return s % 2 ? 101 : 100; }, 100},
        AverageCase{"HalfGoesUpToEven", [](int s) { return s % 2 ? 102 : 101; }, 102},
        AverageCase{"NearestBelowHalf", [](int s) { return s < 100 ? 1 : 0; }, 0},  // 0.333
        AverageCase{"NearestAboveHalf", [](int s) { return s < 200 ? 1 : 0; }, 1},  // 0.667
        AverageCase{"ZeroVolts", [](int) { return 32768; }, 32768},
        // The exact average is 56114.5, which would go to 56114; past 2^24 the running
        // sum rounds to 16834352, whose average 56114.507 goes to 56115.
        AverageCase{"SumPast2To24LosesLowBits", [](int s) { return s % 2 ? 56115 : 56114; }, 56115}),
    [](const auto& info) { return std::string(info.param.name); });

// The averaging written as the rule reads, channel after channel, scan after scan.
int32_t referenceAverage(const DllDef::ModuleState& module, int channel)
{
    float sum = 0.0f;
    for (int s = 0; s < module.ScansPerBlock; ++s) {
        float value = module.BlockBuf[static_cast<size_t>(1 + s * module.ChannelCount + channel)];
        if (value < 0) value += 65536.0f;
        sum = sum + value;
    }
    const double quotient = static_cast<double>(sum) / module.ScansPerBlock;
    const double below = std::floor(quotient);
    const double above = below + 1.0;
    if (quotient - below < 0.5) return static_cast<int32_t>(below);
    if (quotient - below > 0.5) return static_cast<int32_t>(above);
    return static_cast<int32_t>(std::fmod(below, 2.0) == 0.0 ? below : above);
}

TEST(BlockAverage, BitExactWithTheChannelByChannelRuleOnRandomBlocks)
{
    std::mt19937 random(4410);
    struct Shape {
        int16_t channels;
        int32_t scans;
    };
    // The program's block, the most channels the tables hold (a last group of two side by
    // side), and counts of channels and scans that fill no group or stretch evenly.
    const Shape shapes[] = {{32, 300}, {66, 300}, {5, 1000}, {1, 257}, {13, 301}};
    // Full range; high codes whose sums pass 2^24 and lose low bits; codes whose sums
    // pass 2^24 just before the block ends (300 x 55924 is 16777200); the highest codes.
    const std::pair<int32_t, int32_t> ranges[] = {
        {0, 65535}, {55000, 65535}, {55900, 55960}, {65000, 65535}};
    for (const Shape& shape : shapes) {
        for (const auto& [low, high] : ranges) {
            std::uniform_int_distribution<int32_t> codes(low, high);
            for (int round = 0; round < 5; ++round) {
                DllDef::ModuleState module = AcquisitionState::started();
                module.ChannelCount = shape.channels;
                module.ScansPerBlock = shape.scans;
                module.BlockBuf.assign(static_cast<size_t>(shape.channels * shape.scans + 2), 0);
                DllDef::WindowState window = AcquisitionState::scaled(16);
                for (size_t k = 1; k + 1 < module.BlockBuf.size(); ++k) {
                    module.BlockBuf[k] = wordOf(codes(random));
                }

                ASSERT_TRUE(channelValues(module, window));

                for (int c = 0; c < module.ChannelCount; ++c) {
                    ASSERT_EQ(window.ChannelCode[c], referenceAverage(module, c))
                        << shape.channels << " channels x " << shape.scans << " scans, channel "
                        << c << ", codes " << low << ".." << high;
                }
            }
        }
    }
}

TEST(ChannelValues, UnknownScaleStillListsTheCodesButNoVoltage)
{
    DllDef::ModuleState module = AcquisitionState::started();
    DllDef::WindowState window = AcquisitionState::scaled(0);
    for (int s = 0; s < module.ScansPerBlock; ++s) sample(module, s, 2) = 100;

    const auto captions = channelValues(module, window);

    ASSERT_TRUE(captions.has_value());
    EXPECT_EQ(*captions, (std::array<std::string, 4>{"---", "---", "---", "---"}));
    EXPECT_EQ(window.ChannelCode[2], 100);
    for (int c = 0; c < module.ChannelCount; ++c) EXPECT_TRUE(std::isnan(window.ChannelVolts[c]));
}

TEST(ChannelValues, NothingIsReadWhileThereIsNoBlock)
{
    DllDef::ModuleState module;  // before the first start
    DllDef::WindowState window = AcquisitionState::scaled(16);
    window.ChannelCode[0] = 42;

    EXPECT_FALSE(channelValues(module, window).has_value());
    EXPECT_EQ(window.ChannelCode[0], 42);

    // Settings that outgrow the 66-entry tables are refused as well.
    module = AcquisitionState::started();
    module.ChannelCount = 67;
    module.ScansPerBlock = 1;
    module.BlockBuf.resize(67 + 2);
    EXPECT_FALSE(channelValues(module, window).has_value());
    EXPECT_EQ(window.ChannelCode[0], 42);
}

}  // namespace
