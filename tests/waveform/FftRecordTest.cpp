// The spectrum's record from the scope's history: which scans of the shown span it takes,
// in volts by the window's rule, and the converter's scale read from the window.
#include "waveform/FftRecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

DllDef::WindowState windowOf(int32_t codeSpan, int32_t codeOffset, float voltSpan)
{
    DllDef::WindowState window;
    window.CodeSpan = codeSpan;
    window.CodeOffset = codeOffset;
    window.VoltSpan = voltSpan;
    return window;
}

// Two channels, scan s holding code s on channel 0 and 1000 + s on channel 1, with the
// oldest `lost` scans already gone from a ring of `capacity`.
ScanHistory historyOf(int64_t scans, int64_t capacity)
{
    ScanHistory history;
    history.reset(2, capacity);
    std::vector<int16_t> words;
    for (int64_t scan = 0; scan < scans; ++scan) {
        words.push_back(static_cast<int16_t>(scan));
        words.push_back(static_cast<int16_t>(1000 + scan));
    }
    history.append(words.data(), scans, 2);
    return history;
}

TEST(FftRecord, TakesTheShownSpanTheHistoryStillHolds)
{
    const ScanHistory history = historyOf(3000, 2000);  // scans 1000 to 2999 held
    ASSERT_EQ(history.firstScan(), 1000);
    const DllDef::WindowState window = windowOf(65536, 32768, 10.0f);
    const ConverterScale scale = *converterScaleOf(window);
    struct Case {
        const char* name;
        int64_t first, scans;
        int64_t expectedFirst, expectedScans;
    };
    const Case cases[] = {
        {"inside the history", 1500, 1024, 1500, 1024},
        {"running past the newest scan", 2500, 1000, 2500, 500},
        {"reaching before the oldest scan held", 500, 1000, 1000, 500},
        {"all of it and more", 0, 10000, 1000, 2000},
        {"wholly past the end", 4000, 100, 0, 0},
    };
    for (const Case& c : cases) {
        const FftRecord record = spectrumRecord(history, {0, 1}, c.first, c.scans, 20000.0, scale, window);
        ASSERT_EQ(record.channels, (std::vector<int>{0, 1})) << c.name;
        ASSERT_EQ(record.volts[0].size(), size_t(c.expectedScans)) << c.name;
        ASSERT_EQ(record.volts[1].size(), size_t(c.expectedScans)) << c.name;
        if (c.expectedScans == 0) continue;
        // Code c reads (c - 32768) / 65536 x 10 V.
        EXPECT_DOUBLE_EQ(record.volts[0][0], (c.expectedFirst - 32768) * 10.0 / 65536) << c.name;
        EXPECT_DOUBLE_EQ(record.volts[1].back(), (1000 + c.expectedFirst + c.expectedScans - 1 - 32768) * 10.0 / 65536)
            << c.name;
        EXPECT_EQ(record.scansPerSecond, 20000.0) << c.name;
    }
}

// The window takes its record into the same storage every tick: each take holds the
// new span and channels alone, whatever the one before held.
TEST(FftRecord, ARecordTakenAgainHoldsOnlyTheNewSpan)
{
    const ScanHistory history = historyOf(3000, 2000);
    const DllDef::WindowState window = windowOf(65536, 32768, 10.0f);
    const ConverterScale scale = *converterScaleOf(window);
    struct Case {
        const char* name;
        std::vector<int32_t> channels;
        int64_t first, scans;
    };
    const Case cases[] = {
        {"all of two channels", {0, 1}, 0, 10000},
        {"a shorter span of one", {1}, 1500, 1024},
        {"nothing held, one channel not in the history", {0, 1, 7}, 4000, 100},
        {"two again, the other way round", {1, 0}, 2500, 1000},
    };
    FftRecord reused;
    for (const Case& c : cases) {
        spectrumRecord(history, c.channels, c.first, c.scans, 20000.0, scale, window, reused);
        const FftRecord fresh = spectrumRecord(history, c.channels, c.first, c.scans, 20000.0, scale, window);
        EXPECT_EQ(reused.channels, fresh.channels) << c.name;
        EXPECT_EQ(reused.volts, fresh.volts) << c.name;
    }
}

TEST(FftRecord, ALongSpanGivesItsNewestScansAndAChannelNotHeldIsLeftOut)
{
    const int64_t held = MaxSpectrumScans + 5000;
    const ScanHistory history = historyOf(held, held);
    const DllDef::WindowState window = windowOf(65536, 32768, 10.0f);
    const FftRecord record =
        spectrumRecord(history, {1, 7}, 0, held, 20000.0, *converterScaleOf(window), window);
    ASSERT_EQ(record.channels, std::vector<int>{1}) << "channel 7 is not in a history of two";
    ASSERT_EQ(record.volts[0].size(), size_t(MaxSpectrumScans));
    const auto newest = static_cast<uint16_t>(static_cast<int16_t>(1000 + held - 1));
    EXPECT_DOUBLE_EQ(record.volts[0].back(), (newest - 32768) * 10.0 / 65536);
}

TEST(FftRecord, TheConverterScaleFollowsTheWindowsCodeSpan)
{
    struct Case {
        const char* name;
        DllDef::WindowState window;
        std::optional<ConverterScale> expected;
    };
    const Case cases[] = {
        {"16 bits", windowOf(65536, 32768, 10.0f), ConverterScale{-5.0, 10.0, 16}},
        {"12 bits", windowOf(4096, 2048, 10.0f), ConverterScale{-5.0, 10.0, 12}},
        {"zero off the middle", windowOf(4096, 1024, 8.0f), ConverterScale{-2.0, 8.0, 12}},
        {"no card known yet", windowOf(0, 0, 10.0f), std::nullopt},
        {"no volt span", windowOf(65536, 32768, 0.0f), std::nullopt},
        {"a code span of no known resolution", windowOf(1024, 512, 10.0f), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ConverterScale> scale = converterScaleOf(c.window);
        ASSERT_EQ(scale.has_value(), c.expected.has_value()) << c.name;
        if (!scale) continue;
        EXPECT_DOUBLE_EQ(scale->lowVolts, c.expected->lowVolts) << c.name;
        EXPECT_DOUBLE_EQ(scale->spanVolts, c.expected->spanVolts) << c.name;
        EXPECT_EQ(scale->bits, c.expected->bits) << c.name;
    }
}

}  // namespace
