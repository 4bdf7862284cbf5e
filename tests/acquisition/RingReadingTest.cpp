// The ring as the waveform window reads it: the held scans in time order across the wrap
// at RingPos and the ring's end, against where the tick wrote each block, and the count
// of blocks that hold data since the last start, through the real tick.
#include "AcquisitionState.h"

#include "acquisition/BlockPolling.h"
#include "acquisition/RingReading.h"
#include "acquisition/StartStop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using AcquisitionState::BlockSamples;
using AcquisitionState::RingSpan;

constexpr int32_t Channels = 32;
constexpr int32_t RingScanCount = 6000;
constexpr int32_t ScansPerBlock = 300;

// Channel 5 counts the scans in time order, oldest held first (code 1000 + i), so a
// column's range on it names the scans the column took. Channel 9 carries codes that
// jump about, including 0 and 65535 (the word -1), to be checked against those scans.
constexpr int32_t ClockChannel = 5;
constexpr int32_t JumpyChannel = 9;

uint16_t jumpyCode(int32_t scan)
{
    if (scan % 977 == 13) return 65535;
    if (scan % 1231 == 7) return 0;
    return static_cast<uint16_t>((scan * 7919u + 12345u) % 60000u + 2000u);
}

struct WrapCase {
    const char* name;
    int32_t ringPos;     // where the next block goes
    int32_t heldBlocks;  // blocks that hold data
};

void PrintTo(const WrapCase& row, std::ostream* out) { *out << row.name; }

class RingReadingTest : public ::testing::TestWithParam<WrapCase> {
protected:
    // Fills the held blocks as the tick wrote them: block by block, the newest just before
    // RingPos, the older ones before it, round the ring's end.
    void fillHeldBlocks(int32_t ringPos, int32_t heldBlocks)
    {
        const int32_t blocks = RingSpan / BlockSamples;
        int32_t scan = 0;
        for (int32_t k = 0; k < heldBlocks; ++k) {
            const int32_t block = ((ringPos / BlockSamples - heldBlocks + k) % blocks + blocks) % blocks;
            for (int32_t s = 0; s < ScansPerBlock; ++s, ++scan) {
                const int32_t word = block * BlockSamples + s * Channels;
                module.RingBuf[word + ClockChannel] = static_cast<int16_t>(1000 + scan);
                module.RingBuf[word + JumpyChannel] = static_cast<int16_t>(jumpyCode(scan));
            }
        }
    }

    DllDef::ModuleState module = AcquisitionState::started();
};

// Every held scan read back in time order, oldest first, across the wrap at RingPos and
// the ring's end: each channel's word where the tick wrote it, none twice, none missed.
TEST_P(RingReadingTest, HoldsEveryHeldScanInTimeOrder)
{
    const WrapCase& row = GetParam();
    module.RingPos = row.ringPos;
    fillHeldBlocks(row.ringPos, row.heldBlocks);
    const auto scans = ringScans(module, row.heldBlocks);
    ASSERT_TRUE(scans.has_value());
    ASSERT_EQ(scans->scans, row.heldBlocks * ScansPerBlock);
    ASSERT_EQ(scans->ringScans, RingScanCount);
    for (int32_t scan = 0; scan < scans->scans; ++scan) {
        ASSERT_EQ(scans->ring[scans->wordOf(scan, ClockChannel)], static_cast<int16_t>(1000 + scan))
            << "scan " << scan;
        ASSERT_EQ(static_cast<uint16_t>(scans->ring[scans->wordOf(scan, JumpyChannel)]), jumpyCode(scan))
            << "scan " << scan;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RingReadingTest,
    ::testing::Values(
        // Full ring, RingPos at 0: the oldest block is block 0, no wrap.
        WrapCase{"FullRingFromWordZero", 0, 20},
        // Full ring, RingPos mid-way: the newest blocks lie before the oldest in memory.
        WrapCase{"FullRingAcrossTheWrap", 7 * BlockSamples, 20},
        // RingPos at the last block: the oldest scan is the ring's last block.
        WrapCase{"FullRingOldestInTheLastBlock", 19 * BlockSamples, 20},
        // Five blocks after a start: 17, 18, 19, then 0 and 1.
        WrapCase{"FiveBlocksAcrossTheEnd", 2 * BlockSamples, 5},
        WrapCase{"OneBlock", 4 * BlockSamples, 1},
        WrapCase{"TwoBlocksBeforeRingPos", 3 * BlockSamples, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RingScansTest, NoneBeforeTheFirstStartOrWithRingPosOffABlock)
{
    DllDef::ModuleState module;
    module.BlockCount = 20;
    EXPECT_FALSE(ringScans(module, 20).has_value()) << "no ring before the first start";

    module = AcquisitionState::started();
    EXPECT_TRUE(ringScans(module, 20).has_value());
    for (const int32_t ringPos : {-BlockSamples, 100, RingSpan}) {
        module.RingPos = ringPos;
        EXPECT_FALSE(ringScans(module, 20).has_value()) << "RingPos " << ringPos;
    }
}

TEST(RingScansTest, HeldBlocksAreClampedToTheRing)
{
    DllDef::ModuleState module = AcquisitionState::started();
    module.RingPos = 3 * BlockSamples;
    EXPECT_EQ(ringScans(module, -4)->scans, 0);
    EXPECT_EQ(ringScans(module, 25)->scans, RingScanCount);
    EXPECT_EQ(ringScans(module, 25)->firstWord, 3 * BlockSamples)
        << "a full ring starts at RingPos";
}

// ---- Blocks held since the last start, on the real tick ----

class RingFillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module.BlockCount = 20;
        start();
    }

    void start()
    {
        startAcquisition(module, card);
        fill.started(module, window);
    }

    // One tick on which the card announces `announced` blocks; ADResult answers 1
    // unless results were queued.
    void tick(int32_t announced)
    {
        card.queue("QueryBuf", {announced});
        const TickTexts texts = pollTick(module, window, card);
        if (texts.blocksAnnounced) fill.blocksTaken(module, window);
    }

    FakeCard card;
    DllDef::ModuleState module;
    DllDef::WindowState window = AcquisitionState::scaled();
    RingFill fill;
};

TEST_F(RingFillTest, CountsTheBlocksEachTickTakesUpToTheWholeRing)
{
    EXPECT_EQ(fill.heldBlocks(), 0) << "a ring sized anew holds no data";
    tick(13);
    EXPECT_EQ(fill.heldBlocks(), 13);
    tick(0);
    EXPECT_EQ(fill.heldBlocks(), 13);
    tick(13);
    EXPECT_EQ(fill.heldBlocks(), 20);
}

TEST_F(RingFillTest, ATickThatTakesAWholeTurnFillsTheRing)
{
    // RingPos comes back where it was; only the count announced tells the turn.
    tick(20);
    EXPECT_EQ(module.RingPos, 0);
    EXPECT_EQ(fill.heldBlocks(), 20);
}

TEST_F(RingFillTest, BlocksTheCardDidNotHandOverAreNotHeld)
{
    card.queue("ADResult", {1, 0, 0});
    tick(3);
    EXPECT_EQ(fill.heldBlocks(), 1);
    // A negative count takes nothing.
    tick(-2);
    EXPECT_EQ(fill.heldBlocks(), 1);
}

TEST_F(RingFillTest, ARestartEmptiesTheRingARefusedOneKeepsIt)
{
    tick(14);
    tick(14);
    ASSERT_EQ(fill.heldBlocks(), 20);

    // Refused at Initial, before any buffer is touched: the ring keeps its data.
    card.queue("Initial", {0});
    start();
    EXPECT_EQ(fill.heldBlocks(), 20);

    start();
    EXPECT_EQ(fill.heldBlocks(), 0) << "the start zero-filled the ring";
    tick(5);
    EXPECT_EQ(fill.heldBlocks(), 5);
}

TEST_F(RingFillTest, AStartNotReportedCountsFromTheNextTickOn)
{
    tick(14);
    startAcquisition(module, card);
    // RingPos at that start is unknown: these blocks cannot be told from the zeros.
    tick(3);
    EXPECT_EQ(fill.heldBlocks(), 0);
    tick(3);
    EXPECT_EQ(fill.heldBlocks(), 3);
}

}  // namespace
