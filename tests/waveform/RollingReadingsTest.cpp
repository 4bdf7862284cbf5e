// The table's readings as the picture rolls, beside a plain pass over the same scans: a
// span's sums read from the history's blocks, the crossings kept from span to span, and
// the mean and RMS from integer sums beside the sums of the samples' own voltages.
#include "acquisition/ChannelValues.h"
#include "waveform/Measurements.h"
#include "waveform/ScanHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Rate = 20000.0;

DllDef::WindowState scaleOf(int32_t codeSpan)
{
    DllDef::WindowState scale;
    scale.CodeSpan = codeSpan;
    scale.CodeOffset = codeSpan / 2;
    scale.VoltSpan = 10.0f;
    return scale;
}

// Noise that looks random but is the same on every run.
int32_t noise(int64_t scan, int32_t amplitude)
{
    const auto hashed = static_cast<uint64_t>(scan) * 0x9E3779B97F4A7C15ull;
    return static_cast<int32_t>((hashed >> 40) % static_cast<uint64_t>(2 * amplitude + 1)) - amplitude;
}

uint16_t clipped(double code)
{
    return static_cast<uint16_t>(std::clamp(std::lround(code), 0L, 65535L));
}

double sine(int64_t scan, double periodScans)
{
    return std::sin(2.0 * std::numbers::pi * static_cast<double>(scan) / periodScans);
}

struct Signal {
    const char* name;
    std::function<uint16_t(int64_t scan)> code;
};

const Signal Signals[] = {
    {"a sine with noise", [](int64_t s) { return clipped(32768 + 20000 * sine(s, 97.3) + noise(s, 400)); }},
    // Square steps whose height grows now and then: the level moves with the span's range.
    {"steps of growing height",
     [](int64_t s) { return clipped(32768 + ((s / 45) % 2 ? 1 : -1) * (8000 + 1000 * (s / 1300)) + noise(s, 30)); }},
    {"a sine clipped at both ends", [](int64_t s) { return clipped(32768 + 50000 * sine(s, 101.0)); }},
    // Flat for longer than a span at first, then bursts of a sine between flat stretches.
    {"flat, then bursts",
     [](int64_t s) { return s < 1500 || (s / 200) % 3 == 0 ? uint16_t{30000} : clipped(30000 + 9000 * sine(s, 40.0)); }},
    // Noise that stays inside the band but for a spike now and then, which sets the level:
    // the finder arms only at the spikes, far apart.
    {"steady noise with rare spikes",
     [](int64_t s) { return static_cast<uint16_t>(s % 130 == 50 ? 40000 : s % 130 == 60 ? 20000 : 30000 + noise(s, 20)); }},
    // Jumps beyond the band, each followed by a halt of 40 to 70 scans just inside it on the
    // same side of the level, before the jump across: a span that starts in a halt after a
    // jump below begins disarmed where the finder that read on was armed.
    {"halts just inside the band",
     [](int64_t s) {
         const int64_t period = 2 * 70, inPeriod = s % period;
         const int64_t halt = 40 + 10 * ((s / period) % 4);
         const bool rising = inPeriod < period / 2;
         const int64_t at = rising ? inPeriod : inPeriod - period / 2;
         const uint16_t beyond = rising ? 20000 : 40000, inside = rising ? 29990 : 30010;
         return at < 10 ? beyond : at < 10 + halt ? inside : static_cast<uint16_t>(rising ? 40000 : 20000);
     }},
    // Crossings every scan or two: the finder's state at each request's end matters.
    {"a fast square", [](int64_t s) { return static_cast<uint16_t>(s % 3 == 0 ? 1000 : 60000); }},
};

// Appends scans [from, to) of `signal` to a one-channel history.
void appendScans(ScanHistory& history, const Signal& signal, int64_t from, int64_t to)
{
    std::vector<int16_t> words;
    for (int64_t scan = from; scan < to; ++scan) words.push_back(static_cast<int16_t>(signal.code(scan)));
    history.append(words.data(), to - from, 1);
}

CodeSums plainSums(const ScanHistory& history, int32_t channel, int64_t begin, int64_t end)
{
    CodeSums sums;
    sums.add(history.run(channel, begin, end - begin));
    return sums;
}

void expectSameSums(const CodeSums& got, const CodeSums& want, const std::string& where)
{
    EXPECT_EQ(got.count, want.count) << where;
    EXPECT_EQ(got.codes, want.codes) << where;
    EXPECT_EQ(got.squares, want.squares) << where;
    EXPECT_EQ(got.lowest, want.lowest) << where;
    EXPECT_EQ(got.highest, want.highest) << where;
}

TEST(HistorySums, EverySpanSumsAsAPassOverItsCodes)
{
    // A ring of 300 scans, not a whole number of blocks, filled in pieces of 23 so that it
    // wraps mid-block, with scans lost once: every span from every scan, blocks cut at
    // either end or none whole, read as the codes themselves.
    constexpr int64_t Capacity = 300;
    for (const Signal& signal : Signals) {
        SCOPED_TRACE(signal.name);
        ScanHistory history;
        history.reset(1, Capacity);
        int64_t next = 0;
        for (const int64_t checkAt : {200, 700, 1000, 1400}) {
            for (; next < checkAt; next += 23) {
                appendScans(history, signal, next, next + 23);
                // 90 scans lost after the piece with scan 920: what is held starts again.
                if (next <= 920 && 920 < next + 23) {
                    history.skip(90);
                    next += 90;
                }
            }
            for (int64_t begin = history.firstScan() - 2; begin <= history.endScan(); ++begin) {
                for (int64_t end = begin; end <= history.endScan() + 2; ++end) {
                    expectSameSums(history.sums(0, begin, end), plainSums(history, 0, begin, end),
                                   "held " + std::to_string(history.firstScan()) + ".." +
                                       std::to_string(history.endScan()) + ", span " + std::to_string(begin) +
                                       ".." + std::to_string(end));
                    if (HasFailure()) return;
                }
            }
        }
        EXPECT_EQ(history.lostScans(), 90);
    }
}

TEST(HistorySums, AChannelNotHeldSumsToNothing)
{
    ScanHistory history;
    history.reset(2, 100);
    appendScans(history, Signals[0], 0, 0);
    expectSameSums(history.sums(0, 0, 100), CodeSums{}, "empty");
    expectSameSums(history.sums(2, 0, 100), CodeSums{}, "channel 2 of 2");
    expectSameSums(history.sums(-1, 0, 100), CodeSums{}, "channel -1");
}

void expectSameFigures(const Measurements& got, const Measurements& want, const std::string& where)
{
    // Bit for bit: a figure that moved in its last digit as the picture rolled would flicker.
    EXPECT_EQ(got.mean, want.mean) << where;
    EXPECT_EQ(got.minimum, want.minimum) << where;
    EXPECT_EQ(got.maximum, want.maximum) << where;
    EXPECT_EQ(got.peakToPeak, want.peakToPeak) << where;
    EXPECT_EQ(got.rms, want.rms) << where;
    EXPECT_EQ(got.frequency, want.frequency) << where;
    EXPECT_EQ(got.period, want.period) << where;
    EXPECT_EQ(got.clippedLow, want.clippedLow) << where;
    EXPECT_EQ(got.clippedHigh, want.clippedHigh) << where;
    // The marks of a clipped run and the "—" of a figure there is none of with them.
    EXPECT_EQ(measurementTexts(got), measurementTexts(want)) << where;
}

struct RollCase {
    const char* name;
    int64_t spanScans;     // the span shown, ending at the newest scan
    int64_t stepScans;     // the scans that come between two requests
    int64_t lossAt = -1;   // scans are lost once after this scan, if at all
};

TEST(RollingReadings, ARollingSpanMeasuresAsAPlainPassOverItsScans)
{
    const RollCase cases[] = {
        {"the whole history, a few scans a request", 1000, 7},
        {"the whole history, a block's worth a request", 1000, 64},
        {"part of the history, steps across the kept span's end", 400, 333},
        {"steps longer than the span", 300, 450},
        {"steps a little shorter than the span", 300, 260},
        {"scans lost on the way", 1000, 90, 2600},
    };
    const ChannelMeasurer measurer(scaleOf(65536), Rate);
    for (const RollCase& c : cases) {
        for (const Signal& signal : Signals) {
            SCOPED_TRACE(std::string(c.name) + ", " + signal.name);
            ScanHistory history;
            history.reset(1, 1000);
            SpanCrossings kept;
            int frequencies = 0;
            for (int64_t next = 0; next < 6000; next += c.stepScans) {
                appendScans(history, signal, next, next + c.stepScans);
                if (c.lossAt >= next && c.lossAt < next + c.stepScans) {
                    history.skip(500);
                    next += 500;
                }
                const int64_t first = std::max(history.firstScan(), history.endScan() - c.spanScans);
                const CodeRun run = history.run(0, first, history.endScan() - first);
                const Measurements rolled =
                    measurer.measure(run, first, history.sums(0, first, history.endScan()), kept);
                expectSameFigures(rolled, measurer.measure(run), "span " + std::to_string(first) + ".." +
                                                                     std::to_string(history.endScan()));
                if (HasFailure()) return;
                frequencies += rolled.frequency.has_value();
            }
            // The rows measure something: a frequency in most spans of every signal here.
            EXPECT_GT(frequencies, 6000 / c.stepScans / 3);
        }
    }
}

TEST(RollingReadings, ASpanThatMovedBackOrJumpedIsReadAnew)
{
    // Held views are panned and zoomed: whatever the span before, the figures are the
    // plain pass's.
    ScanHistory history;
    history.reset(1, 4000);
    appendScans(history, Signals[0], 0, 4000);
    const ChannelMeasurer measurer(scaleOf(65536), Rate);
    SpanCrossings kept;
    const std::pair<int64_t, int64_t> spans[] = {{1000, 3000}, {500, 2500},  {1000, 3000}, {1200, 2800},
                                                 {1200, 3900}, {3000, 4000}, {0, 900},     {0, 4000}};
    for (const auto& [begin, end] : spans) {
        const CodeRun run = history.run(0, begin, end - begin);
        expectSameFigures(measurer.measure(run, begin, history.sums(0, begin, end), kept), measurer.measure(run),
                          std::to_string(begin) + ".." + std::to_string(end));
    }
}

TEST(RollingReadings, OnTheCardsScalesTheMeanAndRmsAreThoseOfTheSamplesVoltages)
{
    // The voltage of a code on the card's scales is a whole multiple of 10 V / 2^16 (or
    // 2^12), and the sums of those over ten seconds of a 3 V sine are exact in double in any
    // order: the integer sums give the same figures to the last bit.
    struct ScaleCase {
        const char* name;
        int32_t codeSpan;
    };
    for (const ScaleCase& c : {ScaleCase{"16 bits", 65536}, ScaleCase{"12 bits", 4096}}) {
        SCOPED_TRACE(c.name);
        const DllDef::WindowState scale = scaleOf(c.codeSpan);
        std::vector<uint16_t> codes;
        for (int64_t scan = 0; scan < 200'000; ++scan) {
            const double volts = 0.3 + 3.0 * sine(scan, 400.0) + 0.01 * noise(scan, 100);
            codes.push_back(static_cast<uint16_t>(std::lround(scale.CodeOffset + volts / 10.0 * c.codeSpan)));
        }
        double sum = 0.0, squares = 0.0;
        for (const uint16_t code : codes) {
            const double volts = codeToVolts(code, scale);
            sum += volts;
            squares += volts * volts;
        }
        const Measurements m = ChannelMeasurer(scale, Rate).measure(CodeRun{codes, {}});
        EXPECT_EQ(*m.mean, sum / static_cast<double>(codes.size()));
        EXPECT_EQ(*m.rms, std::sqrt(squares / static_cast<double>(codes.size())));
    }
}

}  // namespace
