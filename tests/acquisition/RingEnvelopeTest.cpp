// The ring as the waveform view reads it: the held scans in time order across the wrap
// at RingPos, the min/max envelope per column against the ring's own contents, and the
// count of blocks that hold data since the last start, through the real tick.
#include "AcquisitionState.h"

#include "acquisition/BlockPolling.h"
#include "acquisition/RingEnvelope.h"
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

struct EnvelopeCase {
    const char* name;
    int32_t ringPos;     // where the next block goes
    int32_t heldBlocks;  // blocks that hold data
    int32_t columns;
};

void PrintTo(const EnvelopeCase& row, std::ostream* out) { *out << row.name; }

class RingEnvelopeTest : public ::testing::TestWithParam<EnvelopeCase> {
protected:
    // Fills the held scans of a started ring, oldest first from its first word on,
    // wrapping at the ring's end as the tick does.
    void fillHeldScans(const RingScans& scans)
    {
        for (int32_t i = 0; i < scans.scans; ++i) {
            const int32_t word = (scans.firstWord + i * Channels) % RingSpan;
            module.RingBuf[word + ClockChannel] = static_cast<int16_t>(1000 + i);
            module.RingBuf[word + JumpyChannel] = static_cast<int16_t>(jumpyCode(i));
        }
    }

    DllDef::ModuleState module = AcquisitionState::started();
};

TEST_P(RingEnvelopeTest, HoldsEveryHeldSamplesLowestAndHighestInTimeOrder)
{
    const EnvelopeCase& row = GetParam();
    module.RingPos = row.ringPos;
    const auto scans = ringScans(module, row.heldBlocks);
    ASSERT_TRUE(scans.has_value());
    ASSERT_EQ(scans->scans, row.heldBlocks * ScansPerBlock);
    ASSERT_EQ(scans->ringScans, RingScanCount);
    fillHeldScans(*scans);

    const std::vector<int32_t> channels{ClockChannel, JumpyChannel};
    std::vector<CodeRange> ranges(channels.size() * row.columns);
    ringEnvelope(*scans, channels, row.columns, ranges);
    const CodeRange* clock = ranges.data();
    const CodeRange* jumpy = ranges.data() + row.columns;

    // The columns take the held scans in order, every one of them, none twice; with
    // more columns than scans a scan may stand in several neighbouring columns.
    EXPECT_EQ(clock[0].low, 1000) << "the oldest held scan comes first";
    EXPECT_EQ(clock[row.columns - 1].high, 1000 + scans->scans - 1) << "the newest comes last";
    for (int32_t x = 0; x < row.columns; ++x) {
        ASSERT_LE(clock[x].low, clock[x].high) << "column " << x;
        if (x > 0) {
            const int32_t next = clock[x].low - clock[x - 1].high;
            ASSERT_TRUE(next == 1 || (next == 0 && row.columns > scans->scans))
                << "column " << x << " starts at scan " << clock[x].low - 1000
                << " after a column that ended at " << clock[x - 1].high - 1000;
        }
        // The jumpy channel's range is exactly that of the scans the column took.
        uint16_t low = 65535;
        uint16_t high = 0;
        for (int32_t scan = clock[x].low - 1000; scan <= clock[x].high - 1000; ++scan) {
            low = std::min(low, jumpyCode(scan));
            high = std::max(high, jumpyCode(scan));
        }
        ASSERT_EQ(jumpy[x].low, low) << "column " << x;
        ASSERT_EQ(jumpy[x].high, high) << "column " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RingEnvelopeTest,
    ::testing::Values(
        // Full ring, RingPos at 0: the oldest block is block 0, no wrap.
        EnvelopeCase{"FullRingFromWordZero", 0, 20, 640},
        // Full ring, RingPos mid-way: the newest blocks lie before the oldest in memory.
        EnvelopeCase{"FullRingAcrossTheWrap", 7 * BlockSamples, 20, 640},
        // RingPos at the last block: the oldest scan is the ring's last block.
        EnvelopeCase{"FullRingOldestInTheLastBlock", 19 * BlockSamples, 20, 1001},
        // Five blocks after a start: 17, 18, 19, then 0 and 1.
        EnvelopeCase{"FiveBlocksAcrossTheEnd", 2 * BlockSamples, 5, 333},
        EnvelopeCase{"OneBlock", 4 * BlockSamples, 1, 7},
        EnvelopeCase{"OneColumn", 11 * BlockSamples, 20, 1},
        EnvelopeCase{"ColumnPerScan", 3 * BlockSamples, 20, RingScanCount},
        EnvelopeCase{"MoreColumnsThanScans", 3 * BlockSamples, 2, 2000}),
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

TEST(RingEnvelopeGuards, WritesNothingForAChannelTheScansDoNotHave)
{
    const DllDef::ModuleState module = AcquisitionState::started();
    const auto scans = ringScans(module, 20);
    ASSERT_TRUE(scans.has_value());
    std::vector<CodeRange> ranges(4, CodeRange{7, 7});
    const std::vector<int32_t> channels{0, Channels};
    ringEnvelope(*scans, channels, 2, ranges);
    for (const CodeRange& range : ranges) EXPECT_EQ(range.low, 7);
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
