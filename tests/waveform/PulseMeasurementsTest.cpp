// The pulse measurements on pulse trains built here, whose figures are known from how they
// are built, and beside numpy on the same samples: those trains and the simulated card's
// four waves, within one code or one scan, with the run split at a ring's seam as the
// window's history hands it out. Then the runs that read "—", and the texts.
// numpy is Debian's, under /usr/bin/python3 (scripts/setup.sh installs it).
#include "simcard/SimSignals.h"
#include "support/NumpyScript.h"
#include "waveform/Measurements.h"
#include "waveform/PulseMeasurements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double Rate = 20000.0;  // scans a second, the program's
constexpr double Scan = 1.0 / Rate;

// A trapezoid pulse train: `rise` scans from base to top, `high` scans at the top, `fall`
// scans down, `low` scans at the base, from `phase` scans into the first period on.
struct Train {
    double base, top;
    int rise, high, fall, low;
    int periods;
    int phase = 0;
    double noise = 0;      // uniform, ± this many codes on every scan
    double overshoot = 0;  // codes above the top, over the first three scans of the top
    int period() const { return rise + high + fall + low; }
};

double trainValue(const Train& train, int scan)
{
    const int at = scan % train.period();
    const double amplitude = train.top - train.base;
    if (at < train.rise) return train.base + amplitude * at / train.rise;
    if (at < train.rise + train.high) {
        return train.top + (at < train.rise + 3 ? train.overshoot : 0.0);
    }
    if (at < train.rise + train.high + train.fall) {
        return train.top - amplitude * (at - train.rise - train.high) / train.fall;
    }
    return train.base;
}

std::vector<uint16_t> trainCodes(const Train& train)
{
    std::vector<uint16_t> codes;
    uint64_t state = 12345;
    for (int scan = train.phase; scan < train.phase + train.periods * train.period(); ++scan) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const double unit = static_cast<double>(state >> 11) * 0x1.0p-53;
        const double value = trainValue(train, scan) + (2.0 * unit - 1.0) * train.noise;
        codes.push_back(static_cast<uint16_t>(std::lround(value)));
    }
    return codes;
}

// The run as the ring hands it out, split `seam` of the way in.
CodeRun splitAt(const std::vector<uint16_t>& codes, double seam)
{
    const std::span<const uint16_t> all(codes);
    const auto first = static_cast<size_t>(seam * static_cast<double>(all.size()));
    return CodeRun{all.first(first), all.subspan(first)};
}

// numpy's seven figures for these codes; NaN where it has none.
std::vector<double> numpyFigures(const std::vector<uint16_t>& codes, int32_t codeSpan)
{
    std::ostringstream arguments;
    arguments << codeSpan << " " << Rate;
    const std::string output = runNumpyScript(PULSE_NUMPY, codes, arguments.str());
    std::istringstream fields(output);
    std::vector<double> figures;
    std::string field;
    while (fields >> field) {
        double value = NAN;
        std::from_chars(field.data(), field.data() + field.size(), value);
        figures.push_back(value);
    }
    EXPECT_EQ(figures.size(), 7u) << "numpy printed: " << output;
    figures.resize(7, NAN);
    return figures;
}

void expectSame(const char* what, std::optional<double> ours, double numpy, double tolerance)
{
    if (std::isnan(numpy)) {
        EXPECT_FALSE(ours) << what << ": numpy has none, we have " << *ours;
    } else if (!ours) {
        ADD_FAILURE() << what << ": we have none, numpy has " << numpy;
    } else {
        EXPECT_NEAR(*ours, numpy, tolerance) << what;
    }
}

// Every figure beside numpy's. Both make the same crossings, so they agree far closer
// than one scan: to a thousandth of a scan (a crossing taken at its scan, not where the
// line meets the level, is a fraction of a scan off), the duty cycles to a thousandth of
// a scan of the period, the edge count exactly.
void expectBesideNumpy(const PulseMeasurements& ours, const std::vector<double>& numpy,
                       double periodScans)
{
    const double timeTolerance = 1e-3 * Scan;
    const double dutyTolerance = 1e-3 * 100.0 / periodScans;
    expectSame("positive duty cycle", ours.positiveDutyCycle, numpy[0], dutyTolerance);
    expectSame("negative duty cycle", ours.negativeDutyCycle, numpy[1], dutyTolerance);
    expectSame("positive width", ours.positiveWidth, numpy[2], timeTolerance);
    expectSame("negative width", ours.negativeWidth, numpy[3], timeTolerance);
    expectSame("rise time", ours.riseTime, numpy[4], timeTolerance);
    expectSame("fall time", ours.fallTime, numpy[5], timeTolerance);
    expectSame("rising edges",
               ours.risingEdges ? std::optional<double>(static_cast<double>(*ours.risingEdges))
                                : std::nullopt,
               numpy[6], 0.0);
}

struct TrainCase {
    const char* name;
    int32_t codeSpan;
    Train train;
    double seam;
};

const TrainCase trainCases[] = {
    {"a 50 % square with one-scan edges", 65536, {10000, 50000, 1, 499, 1, 499, 8}, 0.37},
    {"10 % duty, slow edges", 65536, {20000, 45000, 40, 60, 20, 880, 6}, 0.5},
    {"90 % duty", 65536, {20000, 45000, 5, 895, 5, 95, 6}, 0.0},
    {"starting within a pulse", 65536, {20000, 45000, 10, 300, 10, 680, 5, 150}, 0.81},
    {"noise of ±40 codes on every scan", 65536, {15000, 52000, 20, 400, 30, 550, 6, 0, 40.0}, 0.2},
    {"a 12-bit card", 4096, {400, 3600, 4, 200, 8, 188, 10}, 0.63},
    // Top and base from the histogram, not the extremes: the 90 % level lies below the
    // overshoot, so the rise time is that of the edge alone.
    {"an overshoot of a fifth on each top", 65536,
     {10000, 40000, 20, 500, 20, 460, 6, 0, 0.0, 6000.0}, 0.45},
};

TEST(PulseMeasurements, BuiltTrainsReadAsTheyWereBuilt)
{
    for (const TrainCase& c : trainCases) {
        SCOPED_TRACE(c.name);
        const Train& t = c.train;
        const std::vector<uint16_t> codes = trainCodes(t);
        const PulseMeasurements ours = PulseMeasurer(c.codeSpan, Rate).measure(splitAt(codes, c.seam));

        ASSERT_TRUE(ours.riseTime && ours.fallTime && ours.positiveWidth && ours.negativeWidth &&
                    ours.positiveDutyCycle && ours.negativeDutyCycle && ours.risingEdges);
        EXPECT_NEAR(*ours.riseTime, 0.8 * t.rise * Scan, Scan);
        EXPECT_NEAR(*ours.fallTime, 0.8 * t.fall * Scan, Scan);
        const double positiveScans = t.rise / 2.0 + t.high + t.fall / 2.0;
        EXPECT_NEAR(*ours.positiveWidth, positiveScans * Scan, Scan);
        EXPECT_NEAR(*ours.negativeWidth, (t.period() - positiveScans) * Scan, Scan);
        EXPECT_NEAR(*ours.positiveDutyCycle, 100.0 * positiveScans / t.period(), 100.0 / t.period());
        EXPECT_NEAR(*ours.negativeDutyCycle, 100.0 - 100.0 * positiveScans / t.period(),
                    100.0 / t.period());
        // One rising edge a period: a train starting within a pulse has its last edge
        // at the end, in place of the first.
        EXPECT_EQ(*ours.risingEdges, t.periods);

        expectBesideNumpy(ours, numpyFigures(codes, c.codeSpan), t.period());
    }
}

TEST(PulseMeasurements, TopAndBaseLevels)
{
    struct Row {
        const char* name;
        std::vector<uint16_t> codes;
        double base, top;
        double tolerance;
    };
    std::vector<uint16_t> ramp;  // a slope from 1000 to 60999 and nothing else
    for (int scan = 0; scan < 60000; ++scan) ramp.push_back(static_cast<uint16_t>(1000 + scan));
    const Row rows[] = {
        // The states' own codes, not the centres of their bins, nor the overshoot's peak.
        {"a pulse train with an overshoot on each top",
         trainCodes({10000, 40000, 20, 500, 20, 460, 6, 0, 0.0, 6000.0}), 10000, 40000, 0.0},
        {"noise on the states: the mean of the fullest bin",
         trainCodes({15000, 52000, 20, 400, 30, 550, 6, 0, 40.0}), 15000, 52000, 1.0},
        {"a slope with no state: its extremes", ramp, 1000, 60999, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto [lowest, highest] = std::minmax_element(row.codes.begin(), row.codes.end());
        const PulseLevels levels = pulseLevelsOf(splitAt(row.codes, 0.5), *lowest, *highest);
        EXPECT_NEAR(levels.base, row.base, row.tolerance);
        EXPECT_NEAR(levels.top, row.top, row.tolerance);
    }
}

struct WaveCase {
    const char* name;
    uint8_t resolution;
    double waveFactor;  // the waves run this many times their own frequency
    double seconds;
    double seam;
};

TEST(PulseMeasurements, TheSimulatedCardsFourWavesBesideNumpy)
{
    constexpr int32_t Waves = 4;  // sine, square, triangle, sawtooth
    constexpr double WaveHertz[Waves] = {1.0, 0.5, 0.25, 0.2};
    const WaveCase cases[] = {
        {"10 s at the normal pace", 16, 1.0, 10.0, 0.37},
        {"10 s of a 12-bit card", 12, 1.0, 10.0, 0.81},
        {"1 s of waves forty times as fast", 16, 40.0, 1.0, 0.0},
        {"2 s, one period of the square", 16, 1.0, 2.0, 0.5},
        {"100 ms, within one edge of the triangle", 16, 1.0, 0.1, 0.99},
    };
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SimSignals signals(c.resolution, 1, c.waveFactor);
        const auto scans = static_cast<int>(std::lround(c.seconds * Rate));
        const PulseMeasurer measurer(signals.codeCount(), Rate);
        for (int32_t channel = 0; channel < Waves; ++channel) {
            SCOPED_TRACE("channel " + std::to_string(channel));
            std::vector<uint16_t> codes;
            for (int scan = 0; scan < scans; ++scan) {
                const double seconds = scan / Rate * c.waveFactor;
                codes.push_back(static_cast<uint16_t>(
                    signals.codeOf(SimSignals::waveform(channel, seconds))));
            }
            const PulseMeasurements ours = measurer.measure(splitAt(codes, c.seam));
            const double periodScans = Rate / (WaveHertz[channel] * c.waveFactor);
            expectBesideNumpy(ours, numpyFigures(codes, signals.codeCount()), periodScans);
            if (channel == 1 && ours.positiveDutyCycle) {
                // The square: half its period high, its edges within one scan.
                EXPECT_NEAR(*ours.positiveDutyCycle, 50.0, 100.0 / periodScans);
                EXPECT_NEAR(*ours.positiveWidth, periodScans / 2 * Scan, Scan);
                EXPECT_LE(*ours.riseTime, Scan);
            }
        }
    }
}

// Which figures a run has; the rest read "—".
struct Present {
    bool duty, positiveWidth, negativeWidth, rise, fall;
    std::optional<int64_t> risingEdges;
};

struct PartialCase {
    const char* name;
    std::vector<uint16_t> codes;
    double rate;
    Present present;
};

std::vector<uint16_t> levels(std::initializer_list<std::pair<uint16_t, int>> stretches)
{
    std::vector<uint16_t> codes;
    for (const auto& [code, scans] : stretches) codes.insert(codes.end(), scans, code);
    return codes;
}

TEST(PulseMeasurements, WhatARunCannotShowReadsNone)
{
    std::vector<uint16_t> steady;
    for (int scan = 0; scan < 5000; ++scan) steady.push_back(static_cast<uint16_t>(30000 + scan % 13 * 50));
    const PartialCase cases[] = {
        {"an empty run", {}, Rate, {false, false, false, false, false, std::nullopt}},
        {"a steady input and its noise, 600 codes", steady, Rate, {false, false, false, false, false, 0}},
        {"one rising step", levels({{20000, 500}, {40000, 500}}), Rate, {false, false, false, true, false, 1}},
        {"one falling step", levels({{40000, 500}, {20000, 500}}), Rate, {false, false, false, false, true, 0}},
        {"one positive pulse", levels({{20000, 500}, {40000, 500}, {20000, 500}}), Rate,
         {false, true, false, true, true, 1}},
        {"one negative pulse", levels({{40000, 500}, {20000, 500}, {40000, 500}}), Rate,
         {false, false, true, true, true, 1}},
        {"two rising edges: one whole period", levels({{20000, 500}, {40000, 500}, {20000, 500}, {40000, 10}}),
         Rate, {true, true, true, true, true, 2}},
        {"clipped at the lowest code", levels({{0, 500}, {40000, 500}, {0, 500}, {40000, 500}}), Rate,
         {false, false, false, false, false, std::nullopt}},
        {"clipped at the highest code", levels({{20000, 500}, {65535, 500}, {20000, 500}, {65535, 500}}), Rate,
         {false, false, false, false, false, std::nullopt}},
        {"one clipped scan among whole periods",
         levels({{20000, 500}, {40000, 500}, {20000, 500}, {40000, 500}, {65535, 1}}), Rate,
         {false, false, false, false, false, std::nullopt}},
        {"no scan rate: the edges alone", levels({{20000, 500}, {40000, 500}, {20000, 500}, {40000, 500}}), 0.0,
         {false, false, false, false, false, 2}},
    };
    for (const PartialCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PulseMeasurements m = PulseMeasurer(65536, c.rate).measure(CodeRun{c.codes, {}});
        EXPECT_EQ(m.positiveDutyCycle.has_value(), c.present.duty);
        EXPECT_EQ(m.negativeDutyCycle.has_value(), c.present.duty);
        EXPECT_EQ(m.positiveWidth.has_value(), c.present.positiveWidth);
        EXPECT_EQ(m.negativeWidth.has_value(), c.present.negativeWidth);
        EXPECT_EQ(m.riseTime.has_value(), c.present.rise);
        EXPECT_EQ(m.fallTime.has_value(), c.present.fall);
        EXPECT_EQ(m.risingEdges, c.present.risingEdges);
        if (c.rate > 0) {
            const std::vector<double> numpy = numpyFigures(c.codes, 65536);
            expectBesideNumpy(m, numpy, 1000.0);
        }
    }
}

TEST(PulseMeasurements, UnknownScaleIsReadAsSixteenBits)
{
    // CodeSpan 0: the highest code is 65535, so 4095 is no clipped scan.
    const auto codes = levels({{100, 500}, {4095, 500}, {100, 500}, {4095, 500}});
    EXPECT_EQ(PulseMeasurer(0, Rate).measure(CodeRun{codes, {}}).risingEdges, 2);
    EXPECT_EQ(PulseMeasurer(4096, Rate).measure(CodeRun{codes, {}}).risingEdges, std::nullopt);
}

TEST(PulseMeasurements, Texts)
{
    struct Row {
        const char* name;
        PulseMeasurements measurements;
        std::array<const char*, 7> texts;
    };
    const Row rows[] = {
        {"every figure",
         {50.0, 50.0, 0.0125, 0.0125, 40e-6, 1.6, int64_t{5}},
         {"50.00 %", "50.00 %", "12.50 ms", "12.50 ms", "40.00 µs", "1.600 s", "5"}},
        {"small shares keep their digits", {0.126, 99.874, {}, {}, {}, {}, int64_t{0}},
         {"0.13 %", "99.87 %", "—", "—", "—", "—", "0"}},
        {"none at all", {}, {"—", "—", "—", "—", "—", "—", "—"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto texts = pulseMeasurementTexts(row.measurements);
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], row.texts[i]) << i;
    }
}

}  // namespace
