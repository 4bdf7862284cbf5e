// The envelope that follows the newest scans, kept from tick to tick, against the
// lowest and highest code of every column's held scans read one by one, after every
// tick: across the history's wrap, losses, a new start, a new width and a new span.
#include "waveform/RollingEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// A wave with some noise, and on channel 1 one scan far above everything else: the
// spike of one scan the envelope must never lose.
constexpr uint16_t SpikeCode = 65'000;

uint16_t codeOf(int64_t scan, int32_t channel, uint64_t start, int64_t spikeScan)
{
    if (scan == spikeScan && channel == 1) return SpikeCode;
    const auto noise = static_cast<uint16_t>((scan * 2'654'435'761u + channel * 40'503u + start * 977u) % 301);
    return static_cast<uint16_t>(30'000 + (scan * (channel + 3)) % 2'000 + noise);
}

// What a column must show: read scan by scan from what the history holds.
CodeRange heldRange(const ScanHistory& history, int32_t channel, ColumnScans scans)
{
    CodeRange range = NoScans;
    for (int64_t scan = scans.begin; scan < scans.end; ++scan) {
        if (!history.holds(scan)) continue;
        range.low = std::min(range.low, history.code(channel, scan));
        range.high = std::max(range.high, history.code(channel, scan));
    }
    return range;
}

struct Tick {
    int64_t scans = 0;      // scans appended
    int64_t lost = 0;       // scans lost before them
    bool restart = false;   // the history reset before them
    int32_t columns = 0;    // the plot's new width, 0: unchanged
    int64_t viewScans = 0;  // the new span, 0: unchanged
};

struct Row {
    const char* name;
    int64_t capacity;
    int64_t viewScans;
    int32_t columns;
    std::vector<Tick> ticks;  // repeated `rounds` times
    int rounds;
    int64_t spikeScan = 12'345;  // on the screen after some tick
};

class RollingEnvelopeRows : public ::testing::TestWithParam<Row> {};

TEST_P(RollingEnvelopeRows, EveryColumnIsWhatItsHeldScansGive)
{
    const Row& row = GetParam();
    constexpr int32_t Channels = 3;
    const std::vector<int32_t> channels{0, 1, 2};
    ScanHistory history;
    history.reset(Channels, row.capacity);
    uint64_t start = 0;
    int64_t viewScans = row.viewScans;
    int32_t columns = row.columns;
    RollingEnvelope envelope;
    bool spikeSeen = false;
    int tickNumber = 0;
    for (int round = 0; round < row.rounds; ++round) {
        for (const Tick& tick : row.ticks) {
            ++tickNumber;
            SCOPED_TRACE("tick " + std::to_string(tickNumber));
            if (tick.restart) {
                history.reset(Channels, row.capacity);
                ++start;
            }
            if (tick.lost > 0) history.skip(tick.lost);
            if (tick.columns > 0) columns = tick.columns;
            if (tick.viewScans > 0) viewScans = tick.viewScans;
            std::vector<int16_t> words;
            for (int64_t scan = history.endScan(); scan < history.endScan() + tick.scans; ++scan) {
                for (int32_t channel = 0; channel < Channels; ++channel) {
                    words.push_back(static_cast<int16_t>(codeOf(scan, channel, start, row.spikeScan)));
                }
            }
            history.append(words.data(), tick.scans, Channels);

            envelope.follow(history, channels, viewScans, columns);
            const ColumnGrid grid{0, viewScans, columns};
            ASSERT_EQ(envelope.grid().columns, columns);
            // The newest scan stands in the last column.
            EXPECT_EQ(grid.columnOf(history.endScan() - 1), envelope.firstColumn() + columns - 1);
            for (int32_t channel = 0; channel < Channels; ++channel) {
                const std::span<const CodeRange> ranges = envelope.ranges(static_cast<size_t>(channel));
                ASSERT_EQ(ranges.size(), static_cast<size_t>(columns));
                for (int32_t x = 0; x < columns; ++x) {
                    const ColumnScans scans = grid.scansOf(envelope.firstColumn() + x);
                    const CodeRange want = heldRange(history, channel, scans);
                    ASSERT_EQ(ranges[x].low, want.low) << "channel " << channel << ", column " << x;
                    ASSERT_EQ(ranges[x].high, want.high) << "channel " << channel << ", column " << x;
                    if (channel == 1 && scans.begin <= row.spikeScan && row.spikeScan < scans.end &&
                        history.holds(row.spikeScan)) {
                        EXPECT_EQ(ranges[x].high, SpikeCode) << "the spike's column, " << x;
                        spikeSeen = true;
                    }
                }
            }
        }
    }
    // Every row runs over the spike while it is held, in some column at least once.
    EXPECT_TRUE(spikeSeen);
}

// 3900 scans a tick is 13 blocks of 300, as the window takes them.
INSTANTIATE_TEST_SUITE_P(
    Ticks, RollingEnvelopeRows,
    ::testing::Values(
        Row{"WideColumnsThroughTheSummaryAcrossTheWrap", 60'000, 40'000, 37, {{3'900}}, 30},
        Row{"NarrowColumnsByThePlainPassAcrossTheWrap", 30'000, 20'000, 1'519, {{3'900}}, 12},
        Row{"ColumnsOfAFractionOfAScanEach", 10'000, 9'999, 1'400, {{1'234}}, 20},
        Row{"MoreColumnsThanScans", 20'000, 300, 1'000, {{3'900}, {7}, {1}}, 6, 7'810},
        Row{"TicksOfOneScan", 20'000, 1'000, 64, {{4'000}, {1}, {1}, {1}, {2}, {3}}, 5, 3'500},
        Row{"ATickOfMoreThanAScreen", 100'000, 5'000, 50, {{3'900}, {12'000}}, 4},
        Row{"ASpanLongerThanTheHistory", 8'000, 20'000, 300, {{3'900}}, 6},
        Row{"NoNewScans", 20'000, 6'000, 100, {{3'900}, {0}, {3'900}}, 4},
        Row{"LostScansStartTheHeldOnesAgain", 20'000, 8'000, 700, {{3'900}, {3'900, 2'000}, {3'900}}, 4},
        Row{"ANewStartWithTheSameNumbers", 20'000, 8'000, 700, {{3'900}, {3'900}, {7'800, 0, true}}, 4},
        Row{"TheWidthChanges", 20'000, 8'000, 700, {{3'900}, {3'900, 0, false, 699}, {3'900, 0, false, 700}}, 4},
        Row{"TheSpanChanges", 30'000, 8'000, 700, {{3'900}, {3'900, 0, false, 0, 20'000}, {3'900, 0, false, 0, 8'000}}, 4}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(RollingEnvelope, KeepsTheOlderColumnsAndReadsOnlyTheNewOnes)
{
    ScanHistory history;
    history.reset(1, 400'000);
    std::vector<int16_t> words(3'900);
    const std::vector<int32_t> channels{0};
    RollingEnvelope envelope;
    history.append(words.data(), 3'900, 1);
    EXPECT_TRUE(envelope.follow(history, channels, 200'000, 1'400).everything()) << "nothing kept yet";
    for (int tick = 0; tick < 3; ++tick) {
        history.append(words.data(), 3'900, 1);
        const RollingEnvelope::Changes changes = envelope.follow(history, channels, 200'000, 1'400);
        // 3900 scans at 142.86 a column: 27 or 28 columns on, and those read again.
        EXPECT_GE(changes.moved, 27);
        EXPECT_LE(changes.moved, 28);
        EXPECT_EQ(changes.newestBegin, 1'400 - 1 - changes.moved);
        EXPECT_EQ(changes.oldestEnd, 0);
    }
    envelope.forget();
    EXPECT_TRUE(envelope.follow(history, channels, 200'000, 1'400).everything());
}

}  // namespace
