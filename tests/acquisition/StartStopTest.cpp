// The start sequence and the stop command, on the fake card.
#include "acquisition/BlockLayout.h"
#include "acquisition/StartStop.h"
#include "AcquisitionState.h"
#include "support/FakeCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using AcquisitionState::BlockSamples;
using AcquisitionState::RingSpan;
using Calls = std::vector<FakeCard::Call>;

const FakeCard::Call StopIntrCall{"StopIntr", {}};
const FakeCard::Call InitialCall{"Initial", {0, 0, 0, 0}};
const FakeCard::Call StartIntrCall{"StartIntr", {10, 300, 0, 32, 20000, 0, 1}};
const FakeCard::Call GetLastADErrorCall{"GetLastADError", {}};

bool allZero(const std::vector<int16_t>& words)
{
    return std::all_of(words.begin(), words.end(), [](int16_t w) { return w == 0; });
}

class StartTest : public ::testing::Test {
protected:
    StartTest() { module.BlockCount = 20; }  // as the window's load leaves it

    FakeCard card;
    DllDef::ModuleState module;
};

TEST_F(StartTest, AcceptedStartWritesSettingsSizesBuffersAndSwitchesTheTimerOn)
{
    const StartOutcome outcome = startAcquisition(module, card);

    EXPECT_TRUE(outcome.switchTimerOn);
    EXPECT_EQ(outcome.blockCaption, std::nullopt);
    EXPECT_EQ(card.calls, (Calls{StopIntrCall, InitialCall, StartIntrCall}));
    EXPECT_EQ(module.StartArg1, 10);
    EXPECT_EQ(module.ScansPerBlock, 300);
    EXPECT_EQ(module.StartArg3, 0);
    EXPECT_EQ(module.ChannelCount, 32);
    EXPECT_EQ(module.StartArg5, 20000);
    EXPECT_EQ(module.StartArg6, 0);
    EXPECT_EQ(module.StartArg7, 1);
    // Words 0..N+1 and 0..N x BlockCount.
    EXPECT_EQ(module.BlockBuf.size(), size_t{BlockSamples + 2});
    EXPECT_EQ(module.RingBuf.size(), size_t{RingSpan + 1});
    EXPECT_TRUE(allZero(module.BlockBuf));
    EXPECT_TRUE(allZero(module.RingBuf));
}

struct RefusalCase {
    const char* name;
    int32_t initialResult;
    int32_t startIntrResult;
    int32_t lastError;
    const char* caption;
    bool buffersExist;
    Calls calls;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusalTest : public StartTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ShowsTheCardsErrorCodeAndKeepsWhatWasDone)
{
    const RefusalCase& c = GetParam();
    card.queue("Initial", {c.initialResult});
    card.queue("StartIntr", {c.startIntrResult});
    card.queue("GetLastADError", {c.lastError});

    const StartOutcome outcome = startAcquisition(module, card);

    EXPECT_FALSE(outcome.switchTimerOn);
    EXPECT_EQ(outcome.blockCaption, std::optional<std::string>(c.caption));
    EXPECT_EQ(card.calls, c.calls);
    EXPECT_EQ(module.ChannelCount, 32) << "the settings are written before the card is asked";
    EXPECT_EQ(module.BlockBuf.size(), c.buffersExist ? size_t{BlockSamples + 2} : 0);
    EXPECT_EQ(module.RingBuf.size(), c.buffersExist ? size_t{RingSpan + 1} : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTest,
    ::testing::Values(
        RefusalCase{"InitialFails", 0, 1, 7, "Error=7", false,
                    {StopIntrCall, InitialCall, GetLastADErrorCall}},
        RefusalCase{"StartIntrFailsBuffersStay", 1, 0, -2, "Error=-2", true,
                    {StopIntrCall, InitialCall, StartIntrCall, GetLastADErrorCall}},
        RefusalCase{"AnyNonzeroInitialIsReady", -1, 0, 12345, "Error=12345", true,
                    {StopIntrCall, InitialCall, StartIntrCall, GetLastADErrorCall}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartTest, SecondStartRestartsTheCardWithFreshBuffersAndKeepsTheRingPosition)
{
    startAcquisition(module, card);
    std::fill(module.BlockBuf.begin(), module.BlockBuf.end(), int16_t{-7});
    std::fill(module.RingBuf.begin(), module.RingBuf.end(), int16_t{123});
    module.RingPos = 182400;
    card.calls.clear();

    const StartOutcome outcome = startAcquisition(module, card);

    EXPECT_TRUE(outcome.switchTimerOn);
    EXPECT_EQ(card.calls, (Calls{StopIntrCall, InitialCall, StartIntrCall}));
    EXPECT_EQ(module.BlockBuf.size(), size_t{BlockSamples + 2});
    EXPECT_EQ(module.RingBuf.size(), size_t{RingSpan + 1});
    EXPECT_TRUE(allZero(module.BlockBuf));
    EXPECT_TRUE(allZero(module.RingBuf));
    EXPECT_EQ(module.RingPos, 182400);
    EXPECT_EQ(module.BlockCount, 20);
}

// A ring size that cannot exist ends the start silently: the card is readied but not
// started, no caption changes, and the buffers of the earlier start stay as they were.
TEST_F(StartTest, RingSizeThatCannotExistEndsTheStartSilently)
{
    startAcquisition(module, card);
    module.BlockBuf[1] = 5;
    card.calls.clear();
    module.BlockCount = -1;  // N x BlockCount + 1 = -9599 words

    const StartOutcome outcome = startAcquisition(module, card);

    EXPECT_FALSE(outcome.switchTimerOn);
    EXPECT_EQ(outcome.blockCaption, std::nullopt);
    EXPECT_EQ(card.calls, (Calls{StopIntrCall, InitialCall}));
    EXPECT_EQ(module.BlockBuf.size(), size_t{BlockSamples + 2});
    EXPECT_EQ(module.BlockBuf[1], 5) << "both sizes are checked before either buffer is replaced";
    EXPECT_EQ(module.RingBuf.size(), size_t{RingSpan + 1});
}

TEST_F(StartTest, RingOfNoBlockIsAllocatedAsAsked)
{
    module.BlockCount = 0;

    EXPECT_TRUE(startAcquisition(module, card).switchTimerOn);
    EXPECT_EQ(module.RingBuf.size(), size_t{1});
}

TEST(Stop, OnlyTellsTheCardToStop)
{
    FakeCard card;
    card.queue("StopIntr", {0x12345678});
    stopAcquisition(card);
    EXPECT_EQ(card.calls, (Calls{StopIntrCall}));
}

struct LayoutCase {
    const char* name;
    int16_t channelCount;
    int32_t scansPerBlock;
    int16_t blockCount;
    std::optional<std::vector<int32_t>> sizes;  // samples, blockWords, ringSpan, ringWords
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, SizesInCheckedSignedThirtyTwoBitArithmetic)
{
    const LayoutCase& c = GetParam();
    const auto layout = blockLayout(c.channelCount, c.scansPerBlock, c.blockCount);
    ASSERT_EQ(layout.has_value(), c.sizes.has_value());
    if (layout) {
        EXPECT_EQ((std::vector<int32_t>{layout->samples, layout->blockWords, layout->ringSpan,
                                        layout->ringWords}),
                  *c.sizes);
    }
}

constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Settings, LayoutTest,
    ::testing::Values(
        LayoutCase{"FixedSettings", 32, 300, 20, {{9600, 9602, 192000, 192001}}},
        LayoutCase{"BeforeTheFirstStart", 0, 0, 20, {{0, 2, 0, 1}}},
        LayoutCase{"LargestBlockThatFits", 1, Int32Max - 2, 1,
                   {{Int32Max - 2, Int32Max, Int32Max - 2, Int32Max - 1}}},
        LayoutCase{"BlockWordsOverflow", 1, Int32Max - 1, 0, std::nullopt},
        LayoutCase{"SamplesOverflow", 32, 100'000'000, 1, std::nullopt},
        LayoutCase{"LargestBlockCount", 32, 300, 32767, {{9600, 9602, 314563200, 314563201}}},
        LayoutCase{"RingProductOverflow", 32, 10'000'000, 20, std::nullopt},
        LayoutCase{"NegativeBlockCount", 32, 300, -1, std::nullopt},
        LayoutCase{"NegativeChannelCount", -32, 300, 20, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
