// The four-parameter sine fit on the simulated card's tone: from a guess within a bin of
// the truth it settles on the tone's frequency, amplitude, phase and offset, and the
// residual it gives is the one the samples leave about the fitted sine; on records of
// even and odd length, the odd ones having a middle sample of their own.
#include "ToneRecord.h"

#include "fft/SineFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace {

constexpr double ScansPerSecond = 200000.0;
constexpr int Scans = 65536;
constexpr double Hertz = 1000.0;  // 327.68 periods: between two bins
constexpr double Amplitude = 4.5;
constexpr double Noise = 0.001;

struct FitCase {
    const char* name;
    int channel;        // its phase: channel x 90 degrees
    size_t scans;
    double guessBins;   // the guess's distance from the truth, in bins of the record
    double hertzPpm;    // the fitted frequency's tolerance: a few of one record's spreads
    double spikeVolts = 0.0;  // added to the record's middle sample
};

void PrintTo(const FitCase& row, std::ostream* out) { *out << row.name; }

class SineFitOfTheTone : public ::testing::TestWithParam<FitCase> {};

TEST_P(SineFitOfTheTone, SettlesOnTheTruthAndGivesTheResidualTheSamplesLeave)
{
    const FitCase& row = GetParam();
    static const ToneRecord record = recordTone(16, {Hertz, Amplitude, Noise, {}, {}}, Scans);
    std::vector<double> volts(record.volts[row.channel].begin(), record.volts[row.channel].begin() + row.scans);
    volts[row.scans / 2] += row.spikeVolts;
    const std::span<const double> samples = volts;
    const double guess = Hertz + row.guessBins * ScansPerSecond / static_cast<double>(row.scans);
    const std::optional<SineFit> fit = fitSine(samples, ScansPerSecond, guess);
    ASSERT_TRUE(fit) << "the fit settles";
    EXPECT_NEAR(fit->hertz / Hertz - 1.0, 0.0, row.hertzPpm * 1e-6);
    // The noise's spread over the record, four times, and what the spike moves.
    const double spread = 4.0 * Noise / std::sqrt(static_cast<double>(row.scans)) +
                          2.0 * row.spikeVolts / static_cast<double>(row.scans);
    EXPECT_NEAR(fit->amplitude, Amplitude, 2.0 * spread);
    EXPECT_NEAR(fit->offset, 0.0, spread);
    // The card's A sin(wt + k pi/2) is A cos(wt + (k - 1) pi/2).
    const double phase = (row.channel - 1) * std::numbers::pi / 2.0;
    EXPECT_NEAR(std::remainder(fit->phase - phase, 2.0 * std::numbers::pi), 0.0, 1e-4 + spread / Amplitude);
    // The residual, worked out sample by sample about the fitted sine.
    double squares = 0.0;
    for (size_t n = 0; n < samples.size(); ++n) {
        const double model = fit->amplitude * std::cos(2.0 * std::numbers::pi * fit->hertz * n / ScansPerSecond +
                                                       fit->phase) + fit->offset;
        squares += (samples[n] - model) * (samples[n] - model);
    }
    const double residual = std::sqrt(squares / samples.size());
    EXPECT_NEAR(fit->residualRms, residual, 1e-3 * residual);
    if (row.spikeVolts != 0.0) return;
    const double lsb = 10.0 / 65536;
    const double expected = std::sqrt(Noise * Noise + lsb * lsb / 12.0);
    EXPECT_NEAR(fit->residualRms, expected, 0.02 * expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SineFitOfTheTone,
    ::testing::Values(
        // A record's frequency spreads by 0.002 ppm at 65 536 scans and 1 ppm at 1024.
        FitCase{"OnTheTruth", 0, Scans, 0.0, 0.01},
        FitCase{"AThirdOfABinAbove", 0, Scans, 0.33, 0.01},
        FitCase{"HalfABinBelow", 1, Scans, -0.5, 0.01},
        FitCase{"HalfABinAboveOtherPhase", 2, Scans, 0.5, 0.01},
        FitCase{"OddLengthOnTheTruth", 3, Scans - 1, 0.0, 0.01},
        FitCase{"OddLengthHalfABinBelow", 0, Scans - 1, -0.5, 0.01},
        FitCase{"ShortOddRecord", 1, 1025, 0.25, 4.0},
        FitCase{"ShortEvenRecord", 2, 1024, -0.25, 4.0},
        // The middle sample of an odd record pairs with none: it must count all the same.
        FitCase{"OddRecordsMiddleSampleCounts", 1, 1025, 0.0, 4.0, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SineFit, AGuessOfNothingOrTooFewSamplesGiveNoFit)
{
    const ToneRecord record = recordTone(16, {Hertz, Amplitude, Noise, {}, {}}, 1024);
    EXPECT_FALSE(fitSine(record.volts[0], ScansPerSecond, 0.0));
    EXPECT_FALSE(fitSine(std::span(record.volts[0]).first(3), ScansPerSecond, Hertz));
}

}  // namespace
