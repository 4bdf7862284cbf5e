// The simulated card's acquisition, loaded as the program loads it: pacing over the
// manual clock, catch-up, stop and restart, the queue bound and the overrun code,
// the block table's bounds, and every refusal of Initial and StartIntr.
#include "LoadedSimCard.h"

#include <algorithm>
#include <climits>

namespace {

using SimCardPacing = LoadedSimCard;

TEST_F(SimCardPacing, FinishesOneBlockPerBlockPeriod)
{
    startAsTheProgramDoes();
    EXPECT_EQ(card->QueryBuf(), 0) << "no block is done at the moment of the start";
    advance(BlockPeriodMs - 1);
    EXPECT_EQ(card->QueryBuf(), 0) << "a block is not done before its last scan";
    advance(1);
    EXPECT_EQ(card->QueryBuf(), 1);
    for (int period = 2; period <= 10; ++period) {
        advance(BlockPeriodMs);
        EXPECT_EQ(card->QueryBuf(), period) << "after " << period << " periods";
    }
}

TEST_F(SimCardPacing, CatchesUpAfterAPause)
{
    startAsTheProgramDoes();
    advance(200);  // one tick of the program's poll timer
    EXPECT_EQ(card->QueryBuf(), 13);
    for (int block = 0; block < 13; ++block) ASSERT_FALSE(takeBlock().empty());
    EXPECT_EQ(card->QueryBuf(), 0);

    advance(1000);  // the program was busy for a second: the blocks are all there
    EXPECT_EQ(card->QueryBuf(), 80 - 13);  // 1200 ms = 80 block periods in all
    EXPECT_EQ(code(takeBlock(), 0, SequenceChannel), 14) << "none skipped, none repeated";
}

struct PaceCase {
    const char* name;
    const char* speedFactor;
    int16_t channels;
    int32_t scansPerBlock;
    int32_t scansPerSecond;
    int32_t elapsedMs;
    int32_t expectedBlocks;
};

void PrintTo(const PaceCase& row, std::ostream* out) { *out << row.name; }

class SimCardPaceRule : public LoadedSimCard, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(SimCardPaceRule, BlocksFinishAtTheScanRateTimesTheSpeedFactor)
{
    const PaceCase& row = GetParam();
    restartWith({{"QALSIM_SPEED", row.speedFactor}});
    ASSERT_EQ(card->Initial(0, 0, 0, 0), 1);
    ASSERT_EQ(card->StartIntr(10, row.scansPerBlock, 0, row.channels, row.scansPerSecond, 0, 1), 1);
    advance(row.elapsedMs);
    EXPECT_EQ(card->QueryBuf(), row.expectedBlocks);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SimCardPaceRule,
    ::testing::Values(
        PaceCase{"ProgramSettingsOneTick", "1", 32, 300, 20000, 200, 13},
        PaceCase{"SpeedFactorTwoDoublesThePace", "2", 32, 300, 20000, 150, 20},
        PaceCase{"SpeedFactorHalfHalvesIt", "0.5", 32, 300, 20000, 150, 5},
        // 250 000 scans per second is the card's stated speed: 1 ms per block, not 0.25.
        PaceCase{"RequestAboveTheCardsSpeedIsCapped", "1", 1, 250, 1000000, 10, 10},
        PaceCase{"SlowRequestIsHonoured", "1", 4, 10, 100, 1000, 10},
        PaceCase{"OneScanPerBlock", "1", 1, 1, 1000, 100, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimCardPacing, StoppedCardFinishesNoFurtherBlocksAndANewStartBeginsAfresh)
{
    startAsTheProgramDoes();
    advance(3 * BlockPeriodMs);
    EXPECT_EQ(card->StopIntr(), 1);
    advance(1000);
    EXPECT_EQ(card->QueryBuf(), 3) << "blocks done before the stop can still be taken";
    for (int block = 1; block <= 3; ++block) {
        EXPECT_EQ(code(takeBlock(), 0, SequenceChannel), block);
    }
    advance(1000);
    EXPECT_EQ(card->QueryBuf(), 0);
    EXPECT_TRUE(takeBlock().empty());

    startAsTheProgramDoes();
    EXPECT_EQ(card->QueryBuf(), 0) << "a new start does not count the stopped time";
    advance(BlockPeriodMs);
    ASSERT_EQ(card->QueryBuf(), 1);
    EXPECT_EQ(code(takeBlock(), 0, SequenceChannel), 1) << "block numbers start again at 1";
}

TEST_F(SimCardPacing, InitialDiscardsWaitingBlocks)
{
    startAsTheProgramDoes();
    advance(5 * BlockPeriodMs);
    ASSERT_EQ(card->QueryBuf(), 5);
    ASSERT_EQ(card->Initial(0, 0, 0, 0), 1);
    advance(1000);
    EXPECT_EQ(card->QueryBuf(), 0) << "Initial stops acquisition and empties the queue";
}

using SimCardQueue = LoadedSimCard;

TEST_F(SimCardQueue, KeepsTheNewestBlocksAndReportsAnOverrun)
{
    startAsTheProgramDoes();
    advance(255 * BlockPeriodMs);
    EXPECT_EQ(card->QueryBuf(), 255);
    EXPECT_EQ(card->GetLastADError(), 0) << "nothing lost yet";

    advance(45 * BlockPeriodMs);  // 300 finished, room for 256
    EXPECT_EQ(card->QueryBuf(), 256);
    EXPECT_EQ(card->GetLastADError(), 6) << "overrun";
    EXPECT_EQ(droppedBlocks(), 44);
    EXPECT_EQ(code(takeBlock(), 0, SequenceChannel), 45) << "the oldest were dropped";
    EXPECT_EQ(card->QueryBuf(), 255);
}

TEST_F(SimCardQueue, StaysBoundedHoweverLongTheProgramFallsBehind)
{
    startAsTheProgramDoes();
    advance(3600 * 1000);  // an hour without a poll: 240 000 blocks finished
    EXPECT_EQ(card->QueryBuf(), 256);
    EXPECT_EQ(droppedBlocks(), 240000 - 256);
    EXPECT_EQ(code(takeBlock(), 0, SequenceChannel), (240000 - 255) % 65536);
}

TEST_F(SimCardQueue, OverrunCodeStaysUntilTheNextInitial)
{
    startAsTheProgramDoes();
    advance(300 * BlockPeriodMs);
    while (!takeBlock().empty()) {
    }
    EXPECT_EQ(card->GetLastADError(), 6) << "draining the queue does not hide the loss";
    ASSERT_EQ(card->Initial(0, 0, 0, 0), 1);
    EXPECT_EQ(card->GetLastADError(), 0);
}

struct TableCase {
    const char* name;
    int16_t channels;
    int32_t scansPerBlock;
};

void PrintTo(const TableCase& row, std::ostream* out) { *out << row.name; }

class SimCardBlockTable : public LoadedSimCard, public ::testing::WithParamInterface<TableCase> {
protected:
    static constexpr int16_t Guard = 0x5A5A;
    static constexpr int GuardWords = 64;
};

// The table is words 0..N+1 with guard words on both sides; the card may fill words
// 1..N and nothing else. The exact-size copy lets AddressSanitizer see any stray write.
TEST_P(SimCardBlockTable, ADResultWritesWordsOneToNAndNothingElse)
{
    const TableCase& row = GetParam();
    const int32_t samples = row.channels * row.scansPerBlock;
    ASSERT_EQ(card->Initial(0, 0, 0, 0), 1);
    ASSERT_EQ(card->StartIntr(10, row.scansPerBlock, 0, row.channels, 20000, 0, 1), 1);

    std::vector<int16_t> guarded(GuardWords + samples + 2 + GuardWords, Guard);
    int16_t* table = guarded.data() + GuardWords;
    EXPECT_EQ(card->ADResult(table), 0) << "nothing has finished yet";
    EXPECT_TRUE(std::all_of(guarded.begin(), guarded.end(), [](int16_t w) { return w == Guard; }));

    advance(10000);  // enough for two of the largest blocks
    ASSERT_GE(card->QueryBuf(), 2);
    ASSERT_EQ(card->ADResult(table), 1);
    for (size_t word = 0; word < guarded.size(); ++word) {
        const auto index = static_cast<int64_t>(word) - GuardWords;
        if (index >= 1 && index <= samples) continue;
        ASSERT_EQ(guarded[word], Guard) << "word " << index << " of a table of N = " << samples;
    }
    EXPECT_FALSE(std::all_of(table + 1, table + 1 + samples, [](int16_t w) { return w == Guard; }));

    auto exact = std::make_unique<int16_t[]>(samples + 2);
    EXPECT_EQ(card->ADResult(exact.get()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SimCardBlockTable,
    ::testing::Values(TableCase{"ProgramSettings", 32, 300},
                      TableCase{"OneSample", 1, 1},
                      TableCase{"FewChannelsNoSequenceChannel", 3, 7},
                      TableCase{"AllChannelsLargestBlock", 66, 992},
                      TableCase{"OneChannelLargestBlock", 1, 65536}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimCardBlockTable, NothingIsDeliveredBeforeAStartOrIntoANullTable)
{
    std::vector<int16_t> table(SamplesPerBlock + 2, Guard);
    EXPECT_EQ(card->QueryBuf(), 0);
    EXPECT_EQ(card->ADResult(table.data()), 0);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](int16_t w) { return w == Guard; }));

    startAsTheProgramDoes();
    advance(BlockPeriodMs);
    EXPECT_EQ(card->ADResult(nullptr), 0);
    EXPECT_EQ(card->QueryBuf(), 1) << "a null table does not use up the block";
}

struct RefusalCase {
    const char* name;
    int16_t channels;
    int32_t scansPerBlock;
    int32_t scansPerSecond;
    int32_t expectedError;  // 0: accepted
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

class SimCardStartArguments : public LoadedSimCard,
                              public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SimCardStartArguments, AreRefusedWithTheirCodeOrAccepted)
{
    const RefusalCase& row = GetParam();
    ASSERT_EQ(card->Initial(0, 0, 0, 0), 1);
    const int32_t started =
        card->StartIntr(10, row.scansPerBlock, 0, row.channels, row.scansPerSecond, 0, 1);
    EXPECT_EQ(started, row.expectedError == 0 ? 1 : 0);
    EXPECT_EQ(card->GetLastADError(), row.expectedError);
    advance(1000);
    if (row.expectedError != 0) {
        EXPECT_EQ(card->QueryBuf(), 0) << "a refused start finishes no block";
    } else {
        EXPECT_GT(card->QueryBuf(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SimCardStartArguments,
    ::testing::Values(RefusalCase{"NoChannels", 0, 300, 20000, 2},
                      RefusalCase{"NegativeChannelCount", -1, 300, 20000, 2},
                      RefusalCase{"SixtySevenChannels", 67, 300, 20000, 2},
                      RefusalCase{"SixtySixChannels", 66, 300, 20000, 0},
                      RefusalCase{"OneChannel", 1, 300, 20000, 0},
                      RefusalCase{"NoScans", 32, 0, 20000, 3},
                      RefusalCase{"NegativeScans", 32, -300, 20000, 3},
                      RefusalCase{"LargestBlock", 32, 2048, 20000, 0},
                      RefusalCase{"OneSampleTooMany", 32, 2049, 20000, 4},
                      // 66 x 2^31-1 overflows 32 bits; it must not wrap into a small block.
                      RefusalCase{"ProductBeyond32Bits", 66, INT32_MAX, 20000, 4},
                      RefusalCase{"NoScanRate", 32, 300, 0, 5},
                      RefusalCase{"NegativeScanRate", 32, 300, -20000, 5}),
    [](const auto& info) { return std::string(info.param.name); });

using SimCardRefusals = LoadedSimCard;

TEST_F(SimCardRefusals, StartIntrBeforeInitialIsRefused)
{
    EXPECT_EQ(card->StartIntr(10, ScansPerBlock, 0, ChannelCount, ScansPerSecond, 0, 1), 0);
    EXPECT_EQ(card->GetLastADError(), 1);
    advance(1000);
    EXPECT_EQ(card->QueryBuf(), 0);
}

TEST_F(SimCardRefusals, InitialRefusesWithTheCodeOfItsSetting)
{
    restartWith({{"QALSIM_INITIAL_ERROR", "7"}});
    EXPECT_EQ(card->Initial(0, 0, 0, 0), 0);
    EXPECT_EQ(card->GetLastADError(), 7);
    EXPECT_EQ(card->StartIntr(10, ScansPerBlock, 0, ChannelCount, ScansPerSecond, 0, 1), 0)
        << "a card that failed to get ready does not start";
    EXPECT_EQ(card->GetLastADError(), 1);
}

TEST_F(SimCardRefusals, StartIntrRefusesWithTheCodeOfItsSetting)
{
    restartWith({{"QALSIM_START_ERROR", "-2"}});
    ASSERT_EQ(card->Initial(0, 0, 0, 0), 1);
    EXPECT_EQ(card->StartIntr(10, ScansPerBlock, 0, ChannelCount, ScansPerSecond, 0, 1), 0);
    EXPECT_EQ(card->GetLastADError(), -2);
    advance(1000);
    EXPECT_EQ(card->QueryBuf(), 0);
}

TEST_F(SimCardRefusals, ARefusedStartEndsTheRunningOne)
{
    startAsTheProgramDoes();
    advance(3 * BlockPeriodMs);
    EXPECT_EQ(card->StartIntr(10, ScansPerBlock, 0, 0, ScansPerSecond, 0, 1), 0);
    advance(1000);
    EXPECT_EQ(card->QueryBuf(), 0);
}

}  // namespace
