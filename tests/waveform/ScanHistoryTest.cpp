// The window's history on its own and filled from a started ring: what it holds across
// its own wrap and the ring's, lost blocks, a new start; and the envelope over its runs,
// checked against a plain min/max of the same scans.
#include "acquisition/BlockPolling.h"
#include "acquisition/StartStop.h"
#include "support/FakeCard.h"
#include "waveform/Envelope.h"
#include "waveform/ScanHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Scans of `channels` words each, the word of scan s, channel c being code(s, c).
uint16_t codeOf(int64_t scan, int32_t channel)
{
    return static_cast<uint16_t>((scan * 7 + channel * 1000) % 65536);
}

std::vector<int16_t> scanWords(int64_t firstScan, int64_t scans, int32_t channels)
{
    std::vector<int16_t> words;
    for (int64_t scan = firstScan; scan < firstScan + scans; ++scan) {
        for (int32_t channel = 0; channel < channels; ++channel) {
            words.push_back(static_cast<int16_t>(codeOf(scan, channel)));
        }
    }
    return words;
}

std::vector<uint16_t> codesOf(const CodeRun& run)
{
    std::vector<uint16_t> codes;
    for (size_t i = 0; i < run.size(); ++i) codes.push_back(run[i]);
    return codes;
}

std::vector<uint16_t> expected(int64_t first, int64_t end, int32_t channel)
{
    std::vector<uint16_t> codes;
    for (int64_t scan = first; scan < end; ++scan) codes.push_back(codeOf(scan, channel));
    return codes;
}

TEST(ScanHistory, HoldsTheNewestScansAcrossItsOwnWrap)
{
    ScanHistory history;
    history.reset(3, 10);
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(history.run(0, 0, 5).empty());

    // Pieces of 4, 4 and 5 scans: the third wraps, and the oldest three go.
    int64_t next = 0;
    for (const int64_t piece : {4, 4, 5}) {
        const std::vector<int16_t> words = scanWords(next, piece, 3);
        history.append(words.data(), piece, 3);
        next += piece;
    }
    EXPECT_EQ(history.firstScan(), 3);
    EXPECT_EQ(history.endScan(), 13);
    for (int32_t channel = 0; channel < 3; ++channel) {
        EXPECT_EQ(codesOf(history.run(channel, 0, 100)), expected(3, 13, channel)) << channel;
        EXPECT_EQ(codesOf(history.run(channel, 8, 4)), expected(8, 12, channel)) << channel;
        EXPECT_EQ(history.code(channel, 12), codeOf(12, channel));
    }
    const CodeRun acrossTheSeam = history.run(1, 5, 8);
    EXPECT_FALSE(acrossTheSeam.newer.empty()) << "scans 10.. sit at the rings' start";
    EXPECT_TRUE(history.run(3, 5, 8).empty()) << "no channel 3";
    EXPECT_FALSE(history.holds(2));
    EXPECT_FALSE(history.holds(13));

    // More scans than it holds at once: the newest stay.
    const std::vector<int16_t> many = scanWords(next, 25, 3);
    history.append(many.data(), 25, 3);
    EXPECT_EQ(history.firstScan(), 28);
    EXPECT_EQ(codesOf(history.run(2, 0, 100)), expected(28, 38, 2));
}

TEST(ScanHistory, KeepsTheFirstChannelsOfWiderScans)
{
    ScanHistory history;
    history.reset(2, 100);
    const std::vector<int16_t> words = scanWords(0, 6, 5);  // five words a scan
    history.append(words.data(), 6, 5);
    EXPECT_EQ(codesOf(history.run(1, 0, 6)), expected(0, 6, 1));
    EXPECT_EQ(history.channels(), 2);
}

TEST(ScanHistory, ALossStartsTheHeldScansAgainAndKeepsTheNumbering)
{
    ScanHistory history;
    history.reset(1, 100);
    std::vector<int16_t> words = scanWords(0, 30, 1);
    history.append(words.data(), 30, 1);
    history.skip(20);  // scans 30 to 49 lost
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(history.endScan(), 50);
    EXPECT_EQ(history.lostScans(), 20);
    words = scanWords(50, 10, 1);
    history.append(words.data(), 10, 1);
    EXPECT_EQ(history.firstScan(), 50);
    EXPECT_EQ(codesOf(history.run(0, 0, 1000)), expected(50, 60, 0));
}

// The feed on a started ring: the fake card hands out blocks whose scans carry their
// own number since the start, so what the history holds can be checked scan by scan.
class HistoryFeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module.BlockCount = 20;
        window.CodeSpan = 65536;
        window.CodeOffset = 32768;
        window.VoltSpan = 10.0f;
        card.fillBlock = [this](int16_t* blockBuf) {
            for (int scan = 0; scan < 300; ++scan) {
                for (int channel = 0; channel < 32; ++channel) {
                    blockBuf[1 + scan * 32 + channel] =
                        static_cast<int16_t>(codeOf(cardScans + scan, channel));
                }
            }
            cardScans += 300;
        };
        startAcquisition(module, card);
        feed.started(module, window);
    }

    // A tick that took `blocks` blocks, as the main window's poll does it.
    void tick(int16_t blocks)
    {
        card.queue("QueryBuf", {blocks});
        pollTick(module, window, card);
        feed.blocksTaken(module, window);
    }

    FakeCard card;
    DllDef::ModuleState module;
    DllDef::WindowState window;
    HistoryFeed feed;
    int64_t cardScans = 0;
};

TEST_F(HistoryFeedTest, HoldsTenSecondsOfEveryChannelInTheOrderScanned)
{
    EXPECT_EQ(feed.rate(), 20000.0);
    EXPECT_GE(feed.history().capacity(), 200000) << "ten seconds at 20 000 scans a second";
    EXPECT_EQ(feed.history().capacity() % 300, 0) << "whole blocks";
    EXPECT_EQ(feed.history().channels(), 32);

    // Ticks of 13 blocks run round the 20-block ring many times, and round the history.
    for (int i = 0; i < 60; ++i) tick(13);
    const ScanHistory& history = feed.history();
    EXPECT_EQ(history.endScan(), cardScans);
    EXPECT_EQ(history.heldScans(), history.capacity());
    EXPECT_EQ(feed.lostBlocks(), 0);
    for (const int32_t channel : {0, 5, 31}) {
        EXPECT_EQ(codesOf(history.run(channel, 0, cardScans)),
                  expected(cardScans - history.capacity(), cardScans, channel))
            << "channel " << channel;
    }

    // The ring's own 20 blocks are the history's newest 6000 scans.
    const auto ring = ringScans(module, 20);
    ASSERT_TRUE(ring);
    const CodeRun newest = history.run(7, history.endScan() - 6000, 6000);
    for (int32_t scan = 0; scan < 6000; ++scan) {
        ASSERT_EQ(newest[scan], static_cast<uint16_t>(ring->ring[ring->wordOf(scan, 7)])) << scan;
    }
}

TEST_F(HistoryFeedTest, BlocksOverwrittenBeforeTheTickEndedAreCountedLost)
{
    tick(3);
    tick(26);  // six of them overwritten by the tick's own later blocks
    EXPECT_EQ(feed.lostBlocks(), 6);
    const ScanHistory& history = feed.history();
    EXPECT_EQ(history.endScan(), 29 * 300) << "numbers count the lost scans";
    EXPECT_EQ(history.lostScans(), 6 * 300);
    EXPECT_EQ(history.firstScan(), 9 * 300) << "held: the 20 blocks after the lost ones";
    EXPECT_EQ(codesOf(history.run(2, 0, 1 << 20)), expected(9 * 300, 29 * 300, 2));
    // Blocks announced but never handed over are not in the ring, nor lost to the window.
    card.queue("ADResult", {0});
    tick(2);
    EXPECT_EQ(feed.lostBlocks(), 6);
    EXPECT_EQ(history.endScan(), 30 * 300);
}

TEST_F(HistoryFeedTest, ANewStartClearsItARefusedOneDoesNot)
{
    tick(10);
    ASSERT_EQ(feed.history().heldScans(), 3000);
    card.queue("Initial", {0});  // refused before the buffers are sized
    startAcquisition(module, card);
    feed.started(module, window);
    EXPECT_EQ(feed.history().heldScans(), 3000) << "a refused start leaves the ring, and the history";

    startAcquisition(module, card);
    feed.started(module, window);
    EXPECT_TRUE(feed.history().empty());
    EXPECT_EQ(feed.history().endScan(), 0);
    cardScans = 0;
    tick(4);
    EXPECT_EQ(codesOf(feed.history().run(0, 0, 5000)), expected(0, 1200, 0));
}

TEST_F(HistoryFeedTest, AStartItWasNotToldOfCountsFromTheNextTick)
{
    tick(5);
    startAcquisition(module, card);  // the feed hears nothing of it
    tick(3);
    EXPECT_TRUE(feed.history().empty());
    tick(2);
    EXPECT_EQ(feed.history().heldScans(), 600);
}

// ---- The envelope over a history's runs ----

struct EnvelopeCase {
    const char* name;
    int64_t viewScans;
    int32_t columns;
    int64_t offset;  // where the run starts in the view
    int64_t runScans;
};

class RunEnvelopeTest : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(RunEnvelopeTest, EachColumnHoldsTheLowestAndHighestOfItsScans)
{
    const EnvelopeCase& row = GetParam();
    // A run in two pieces, as one across a ring's end comes.
    std::vector<uint16_t> codes;
    for (int64_t i = 0; i < row.runScans; ++i) codes.push_back(static_cast<uint16_t>((i * 7919) % 60000 + 1));
    const size_t split = codes.size() / 3;
    const CodeRun run{std::span<const uint16_t>(codes).first(split),
                      std::span<const uint16_t>(codes).subspan(split)};
    std::vector<CodeRange> ranges(row.columns);
    runEnvelope(run, row.offset, row.viewScans, row.columns, ranges);

    for (int32_t x = 0; x < row.columns; ++x) {
        const ColumnScans scans = columnScans(row.viewScans, row.columns, x);
        CodeRange want = NoScans;
        for (int64_t scan = scans.begin; scan < scans.end; ++scan) {
            const int64_t place = scan - row.offset;
            if (place < 0 || place >= row.runScans) continue;
            want.low = std::min(want.low, codes[place]);
            want.high = std::max(want.high, codes[place]);
        }
        ASSERT_EQ(ranges[x].low, want.low) << "column " << x;
        ASSERT_EQ(ranges[x].high, want.high) << "column " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, RunEnvelopeTest,
    ::testing::Values(EnvelopeCase{"TenSecondsOver800Columns", 200000, 800, 0, 200000},
                      EnvelopeCase{"UnevenColumns", 4001, 797, 0, 4001},
                      EnvelopeCase{"FewerScansThanColumns", 20, 800, 0, 20},
                      EnvelopeCase{"HistoryShorterThanTheView", 40000, 800, 31000, 9000},
                      EnvelopeCase{"RunEndingBeforeTheView", 1000, 100, 0, 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunEnvelope, ASingleScanSpikeStaysAtEverySpan)
{
    std::vector<uint16_t> codes(200000, 30000);
    for (const int64_t viewScans : {20, 200, 4000, 40000, 200000}) {
        // The spike in the newest scan of the view, then in its first.
        for (const bool newest : {true, false}) {
            std::fill(codes.begin(), codes.end(), 30000);
            const int64_t spike = newest ? viewScans - 1 : 0;
            codes[spike] = 65000;
            const CodeRun run{std::span<const uint16_t>(codes).first(viewScans), {}};
            std::vector<CodeRange> ranges(800);
            runEnvelope(run, 0, viewScans, 800, ranges);
            const int32_t column = newest ? 799 : 0;
            EXPECT_EQ(ranges[column].high, 65000) << viewScans << " scans, newest " << newest;
            int spiked = 0;
            for (const CodeRange& range : ranges) spiked += range.high == 65000;
            EXPECT_EQ(spiked, viewScans >= 800 ? 1 : 800 / viewScans) << viewScans;
        }
    }
}

// ---- The envelope through the history's summary, against the plain pass ----

struct SummaryCase {
    const char* name;
    int64_t capacity;
    int64_t appended;  // scans appended in all, in uneven chunks
    int64_t lostAt;    // scans appended before a loss of 37 scans; -1 for none
    int64_t viewScans;
    int64_t viewBack;  // how far before the newest scan the view ends
    int32_t columns;
};

class SummaryEnvelopeTest : public ::testing::TestWithParam<SummaryCase> {};

// Codes that jump about, so that every column's low and high come from few scans.
uint16_t noisyCode(int64_t scan, int32_t channel)
{
    uint64_t x = static_cast<uint64_t>(scan) * 6364136223846793005ULL + static_cast<uint64_t>(channel) * 1442695040888963407ULL;
    x ^= x >> 29;
    return static_cast<uint16_t>(x * 0x9E3779B97F4A7C15ULL >> 48);
}

// A history of two channels in scans three words wide, filled in uneven chunks.
ScanHistory filledHistory(int64_t capacity, int64_t appended, int64_t lostAt)
{
    ScanHistory history;
    history.reset(2, capacity);
    int64_t scan = 0;
    for (int64_t chunk = 1; scan < appended; chunk = chunk * 7 % 1013 + 1) {
        const int64_t count = std::min(chunk, appended - scan);
        if (lostAt >= scan && lostAt < scan + count) {
            history.skip(37);
        }
        std::vector<int16_t> words;
        for (int64_t s = 0; s < count; ++s) {
            const int64_t number = history.endScan() + s;
            words.push_back(static_cast<int16_t>(noisyCode(number, 0)));
            words.push_back(static_cast<int16_t>(noisyCode(number, 1)));
            words.push_back(-1);
        }
        history.append(words.data(), count, 3);
        scan += count;
    }
    return history;
}

TEST_P(SummaryEnvelopeTest, EachColumnIsWhatThePlainPassGives)
{
    const SummaryCase& row = GetParam();
    const ScanHistory history = filledHistory(row.capacity, row.appended, row.lostAt);
    const int64_t viewFirst = history.endScan() - row.viewBack - row.viewScans;
    for (int32_t channel = 0; channel < 2; ++channel) {
        const CodeRun run = history.run(channel, viewFirst, row.viewScans);
        const int64_t runFirst = std::max(viewFirst, history.firstScan());
        std::vector<CodeRange> want(row.columns);
        runEnvelope(run, runFirst - viewFirst, row.viewScans, row.columns, want);
        std::vector<CodeRange> got(row.columns, CodeRange{1, 2});
        historyEnvelope(history, channel, viewFirst, row.viewScans, row.columns, got);
        for (int32_t x = 0; x < row.columns; ++x) {
            ASSERT_EQ(got[x].low, want[x].low) << "channel " << channel << " column " << x;
            ASSERT_EQ(got[x].high, want[x].high) << "channel " << channel << " column " << x;
            // The summary itself at every column's span, however narrow.
            const ColumnScans scans = columnScans(row.viewScans, row.columns, x);
            const CodeRange summary = history.range(channel, viewFirst + scans.begin, viewFirst + scans.end);
            ASSERT_EQ(summary.low, want[x].low) << "channel " << channel << " column " << x;
            ASSERT_EQ(summary.high, want[x].high) << "channel " << channel << " column " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, SummaryEnvelopeTest,
    ::testing::Values(
        SummaryCase{"TenSecondsMaximised", 200000, 200000, -1, 200000, 0, 1364},
        SummaryCase{"TenSecondsAtTheOpeningSize", 200000, 200000, -1, 200000, 0, 136},
        SummaryCase{"AfterManyWraps", 50000, 531234, -1, 50000, 0, 1364},
        SummaryCase{"ACapacityNotAWholeNumberOfBlocks", 49999, 531234, -1, 49999, 0, 997},
        SummaryCase{"AHeldViewBackInTime", 50000, 531234, -1, 20011, 17003, 800},
        SummaryCase{"ViewWiderThanTheHistory", 50000, 531234, -1, 80000, 0, 800},
        SummaryCase{"ViewReachingPastTheNewestScan", 50000, 531234, -1, 30000, -9000, 800},
        SummaryCase{"FewerScansThanColumns", 50000, 531234, -1, 300, 5, 1364},
        SummaryCase{"ColumnsOfAboutOneBlock", 50000, 531234, -1, 16 * 797 + 5, 3, 797},
        SummaryCase{"ALossMidBlockThenFewScans", 50000, 90000, 89990, 2000, 0, 400},
        SummaryCase{"ALossThenManyWraps", 50000, 400000, 100001, 50000, 0, 1364},
        SummaryCase{"ACapacityBelowOneBlock", 10, 1000, -1, 40, 0, 20},
        SummaryCase{"WideColumnsAfterManyWraps", 49999, 531234, -1, 49999, 0, 61},
        SummaryCase{"WideColumnsOfAHeldViewAfterALoss", 50000, 400000, 100001, 40007, 7001, 13}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SummaryEnvelope, ASingleScanSpikeStaysWhereverItFalls)
{
    const int64_t capacity = 50000;
    ScanHistory history;
    history.reset(1, capacity);
    const auto appendCodes = [&history](int64_t scans, int64_t spike) {
        std::vector<int16_t> words(static_cast<size_t>(scans), 30000);
        if (spike >= 0) words[static_cast<size_t>(spike)] = static_cast<int16_t>(-536);  // code 65000
        history.append(words.data(), scans, 1);
    };
    // Wrapped once, then the spike at each place of a block; each time the flat codes
    // before it push the last spike out of the history.
    appendCodes(12345, -1);
    for (const int64_t place : {0, 1, 15, 16, 17, 4095, 37}) {
        appendCodes(capacity, -1);
        const int64_t spikeScan = history.endScan() + place;
        appendCodes(place + 1 + 5000, place);
        for (const int32_t columns : {136, 1364, 7}) {
            const int64_t viewFirst = history.endScan() - capacity;
            std::vector<CodeRange> ranges(static_cast<size_t>(columns));
            historyEnvelope(history, 0, viewFirst, capacity, columns, ranges);
            int spiked = 0;
            for (const CodeRange& range : ranges) spiked += range.high == 65000;
            EXPECT_EQ(spiked, 1) << "spike at scan " << spikeScan << ", " << columns << " columns";
            EXPECT_EQ(history.range(0, spikeScan, spikeScan + 1).high, 65000) << spikeScan;
            EXPECT_EQ(history.range(0, spikeScan + 1, history.endScan()).high, 30000) << spikeScan;
        }
    }
}

TEST(SummaryEnvelope, ANewStartForgetsTheOldSummary)
{
    ScanHistory history;
    history.reset(1, 1000);
    const std::vector<int16_t> high(1000, 20000);
    history.append(high.data(), 1000, 1);
    history.reset(1, 1000);
    const std::vector<int16_t> low(500, 100);
    history.append(low.data(), 500, 1);
    EXPECT_EQ(history.range(0, 0, 1000).high, 100);
    EXPECT_EQ(history.range(0, 0, 1000).low, 100);
    EXPECT_FALSE(holdsScans(history.range(0, 500, 1000)));
}

}  // namespace
