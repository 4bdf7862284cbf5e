// The converter figures of the simulated card's tone against its known truth, and
// beside numpy's and scipy's on the same codes; the records whose figures cannot be
// trusted read "—" with a sentence; the crosstalk between channels.
#include "ToneRecord.h"
#include "support/NumpyScript.h"

#include "fft/ConverterFigures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

constexpr int Scans = 65536;
// One record's SNR spreads by about 0.045 dB at 65 536 scans; four times as long halves
// that, so the truth's tolerance of 0.1 dB stands four spreads away.
constexpr int TruthScans = 4 * Scans;
// A prime number of periods in the record, so every code is met at many phases.
constexpr double CoherentHertz = 200000.0 * 4051 / TruthScans;
constexpr double CoherentHertzShort = 200000.0 * 1013 / Scans;
// 327.68 periods: the tone falls between bins and its end does not meet its start.
constexpr double NoncoherentHertz = 1000.0;

struct TruthCase {
    const char* name;
    int bits;
    ToneSettings tone;
};

void PrintTo(const TruthCase& row, std::ostream* out) { *out << row.name; }

// What the figures must be, worked out from the tone's settings (simcard/README.md).
struct Truth {
    double snr, sinad, thd, sfdr, enob;
};

Truth truthOf(const TruthCase& row)
{
    const double lsb = 10.0 / (1 << row.bits);
    const double signal = row.tone.amplitudeVolts * row.tone.amplitudeVolts / 2.0;
    const double noise = row.tone.noiseVoltsRms * row.tone.noiseVoltsRms + lsb * lsb / 12.0;
    const double h2 = *row.tone.secondHarmonicDbc;
    const double h3 = *row.tone.thirdHarmonicDbc;
    const double harmonics = signal * (std::pow(10.0, h2 / 10.0) + std::pow(10.0, h3 / 10.0));
    return {10 * std::log10(signal / noise), 10 * std::log10(signal / (noise + harmonics)),
            10 * std::log10(harmonics / signal), -std::max(h2, h3),
            std::log2(10.0 / std::sqrt(12.0 * (noise + harmonics)))};
}

class FiguresAgainstTheTone : public ::testing::TestWithParam<TruthCase> {};

// Each row's noise and harmonics are chosen so that one record's spread stays near a
// third of the tolerances: a harmonic at least 50 dB above the noise in its few bins.
TEST_P(FiguresAgainstTheTone, MeetTheKnownTruthOnEveryToneChannel)
{
    const TruthCase& row = GetParam();
    const ToneRecord record = recordTone(row.bits, row.tone, TruthScans);
    const Truth truth = truthOf(row);
    SpectrumAnalyzer analyzer(TruthScans, WindowKind::BlackmanHarris);
    for (int channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        const ChannelFigures figures =
            analyzer.analyse(record.volts[channel], record.scansPerSecond, record.scale()).figures;
        ASSERT_TRUE(figures.snrDb && figures.enobFitBits) << figures.note;
        EXPECT_NEAR(*figures.snrDb, truth.snr, 0.1);
        EXPECT_NEAR(*figures.sinadDb, truth.sinad, 0.1);
        EXPECT_NEAR(*figures.thdDb, truth.thd, 0.1);
        EXPECT_NEAR(*figures.sfdrDb, truth.sfdr, 0.5);
        EXPECT_NEAR(*figures.enobBits, truth.enob, 0.02);
        EXPECT_NEAR(*figures.enobFitBits, truth.enob, 0.02);
        EXPECT_NEAR(*figures.fundamentalHertz / row.tone.hertz - 1.0, 0.0, 1e-6);
        EXPECT_NEAR(*figures.amplitudeVolts, row.tone.amplitudeVolts, 1e-3 * row.tone.amplitudeVolts);
        EXPECT_NEAR(*figures.offsetVolts, 0.0, 1e-4);
        EXPECT_TRUE(figures.note.empty()) << figures.note;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FiguresAgainstTheTone,
    ::testing::Values(
        TruthCase{"Bits16CoherentNearFullScale", 16, {CoherentHertz, 4.5, 0.001, -60.0, -70.0}},
        TruthCase{"Bits16NoncoherentNearFullScale", 16, {NoncoherentHertz, 4.5, 0.001, -60.0, -70.0}},
        TruthCase{"Bits16CoherentAt20dBFS", 16, {CoherentHertz, 0.5, 0.0001, -60.0, -70.0}},
        TruthCase{"Bits16NoncoherentAt20dBFS", 16, {NoncoherentHertz, 0.5, 0.0001, -60.0, -70.0}},
        TruthCase{"Bits12CoherentNearFullScale", 12, {CoherentHertz, 4.5, 0.0015, -50.0, -60.0}},
        TruthCase{"Bits12NoncoherentNearFullScale", 12, {NoncoherentHertz, 4.5, 0.0015, -50.0, -60.0}},
        TruthCase{"Bits12CoherentAt20dBFS", 12, {CoherentHertz, 0.5, 0.0015, -36.0, -46.0}},
        TruthCase{"Bits12NoncoherentAt20dBFS", 12, {NoncoherentHertz, 0.5, 0.0015, -36.0, -46.0}},
        // The third harmonic of 45 001 Hz at 200 000 scans/s falls at 64 997 Hz.
        TruthCase{"HarmonicsFoldedIntoTheBand", 16, {45001.0, 4.5, 0.001, -70.0, -60.0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumpyCase {
    const char* name;
    int bits;
    WindowKind window;
    ToneSettings tone;
};

void PrintTo(const NumpyCase& row, std::ostream* out) { *out << row.name; }

class FiguresBesideNumpy : public ::testing::TestWithParam<NumpyCase> {};

TEST_P(FiguresBesideNumpy, AgreeWithinAHundredthOfADecibel)
{
    const NumpyCase& row = GetParam();
    const ToneRecord record = recordTone(row.bits, row.tone, Scans);
    SpectrumAnalyzer analyzer(Scans, row.window);
    const ChannelFigures ours =
        analyzer.analyse(record.volts[1], record.scansPerSecond, record.scale()).figures;
    ASSERT_TRUE(ours.snrDb && ours.enobFitBits) << ours.note;

    std::ostringstream arguments;
    arguments << row.bits << ' ' << record.scansPerSecond << ' ' << windowName(row.window);
    std::istringstream numpy(runNumpyScript(FIGURES_NUMPY, record.codes[1], arguments.str()));
    double hertz, amplitude, snr, sinad, thd, sfdr, enob, enobFit, noise;
    ASSERT_TRUE(numpy >> hertz >> amplitude >> snr >> sinad >> thd >> sfdr >> enob >> enobFit >> noise);

    EXPECT_NEAR(*ours.snrDb, snr, 0.01);
    EXPECT_NEAR(*ours.sinadDb, sinad, 0.01);
    EXPECT_NEAR(*ours.thdDb, thd, 0.01);
    EXPECT_NEAR(*ours.sfdrDb, sfdr, 0.01);
    // A hundredth of a decibel of SINAD is 0.0017 bits.
    EXPECT_NEAR(*ours.enobBits, enob, 0.0017);
    EXPECT_NEAR(*ours.enobFitBits, enobFit, 0.0017);
    EXPECT_NEAR(*ours.fundamentalHertz / hertz - 1.0, 0.0, 1e-8);
    EXPECT_NEAR(20 * std::log10(*ours.amplitudeVolts / amplitude), 0.0, 0.01);
    EXPECT_NEAR(20 * std::log10(*ours.noiseVoltsRms / noise), 0.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FiguresBesideNumpy,
    ::testing::Values(
        NumpyCase{"BlackmanHarrisNoncoherent16", 16, WindowKind::BlackmanHarris,
                  {NoncoherentHertz, 4.5, 0.001, -60.0, -70.0}},
        NumpyCase{"BlackmanHarrisCoherent12At20dBFS", 12, WindowKind::BlackmanHarris,
                  {CoherentHertzShort, 0.5, 0.0015, -36.0, -46.0}},
        NumpyCase{"HannNoncoherent16", 16, WindowKind::Hann, {NoncoherentHertz, 4.5, 0.001, -60.0, -70.0}},
        NumpyCase{"FlatTopNoncoherent12", 12, WindowKind::FlatTop, {NoncoherentHertz, 4.5, 0.0015, -50.0, -60.0}},
        NumpyCase{"RectangularCoherent16", 16, WindowKind::Rectangular, {CoherentHertzShort, 4.5, 0.001, -60.0, -70.0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct UntrustedCase {
    const char* name;
    double amplitude;     // of the tone on channel 0
    int scans;            // of the record given
    int gapAt;            // a NaN at this sample, or -1
    int channel;          // the one analysed
    bool noiseFigures;    // noise and offset still apply
    const char* saying;   // in the note
};

void PrintTo(const UntrustedCase& row, std::ostream* out) { *out << row.name; }

class UntrustedRecords : public ::testing::TestWithParam<UntrustedCase> {};

TEST_P(UntrustedRecords, ReadDashesAndSaySo)
{
    const UntrustedCase& row = GetParam();
    ToneRecord record = recordTone(16, {NoncoherentHertz, row.amplitude, 0.001, {}, {}}, Scans);
    std::vector<double> volts = record.volts[row.channel];
    volts.resize(static_cast<size_t>(row.scans));
    if (row.gapAt >= 0) volts[row.gapAt] = std::numeric_limits<double>::quiet_NaN();
    SpectrumAnalyzer analyzer(Scans, WindowKind::BlackmanHarris);
    const ChannelFigures figures = analyzer.analyse(volts, record.scansPerSecond, record.scale()).figures;
    for (const auto* figure : {&figures.fundamentalHertz, &figures.amplitudeVolts, &figures.snrDb,
                               &figures.sinadDb, &figures.thdDb, &figures.sfdrDb, &figures.enobBits,
                               &figures.enobFitBits}) {
        EXPECT_FALSE(figure->has_value());
    }
    EXPECT_EQ(figures.noiseVoltsRms.has_value(), row.noiseFigures);
    EXPECT_EQ(figures.offsetVolts.has_value(), row.noiseFigures);
    EXPECT_NE(figures.note.find(row.saying), std::string::npos) << figures.note;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UntrustedRecords,
    ::testing::Values(
        // 5.2 V peak on a span that ends at 5 V.
        UntrustedCase{"Clipped", 5.2, Scans, -1, 0, false, "clipped"},
        UntrustedCase{"TooShort", 4.5, 1023, -1, 0, false, "too short: 1023 scans"},
        // Shorter than the analyzer's length, though long enough for some figures.
        UntrustedCase{"ShorterThanAsked", 4.5, Scans - 1, -1, 0, false, "too short: 65535 scans, at least 65536"},
        UntrustedCase{"GapOfOneSample", 4.5, Scans, 40000, 0, false, "1 samples missing"},
        UntrustedCase{"SteadyChannel", 4.5, Scans, -1, 4, true, "no tone"},
        UntrustedCase{"ToneOfNothing", 0.0, Scans, -1, 0, true, "no tone"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SteadyChannel, NoiseAndOffsetAreItsSamplesSpreadAndMean)
{
    // Channel 4 sits at 0.4 V with noise uniform within 2 mV: 1.155 mV RMS, 7.57 codes.
    const ToneRecord record = recordTone(16, {NoncoherentHertz, 4.5, 0.001, {}, {}}, Scans);
    SpectrumAnalyzer analyzer(Scans, WindowKind::BlackmanHarris);
    const ChannelFigures figures =
        analyzer.analyse(record.volts[4], record.scansPerSecond, record.scale()).figures;
    ASSERT_TRUE(figures.noiseVoltsRms && figures.offsetVolts);
    const double lsb = 10.0 / 65536;
    const double expected = std::sqrt(0.002 * 0.002 / 3.0 + lsb * lsb / 12.0);
    EXPECT_NEAR(*figures.noiseVoltsRms, expected, 0.01 * expected);
    EXPECT_NEAR(*figures.noiseLsbRms, expected / lsb, 0.01 * expected / lsb);
    EXPECT_NEAR(*figures.offsetVolts, 0.4, lsb);
}

struct CrosstalkCase {
    const char* name;
    std::optional<double> coupling;
    double expectedDb;
    double toleranceDb;
};

void PrintTo(const CrosstalkCase& row, std::ostream* out) { *out << row.name; }

class Crosstalk : public ::testing::TestWithParam<CrosstalkCase> {};

TEST_P(Crosstalk, IsTheLevelAtTheSourcesToneOnTheOtherChannels)
{
    const CrosstalkCase& row = GetParam();
    const ToneRecord record = recordTone(16, {NoncoherentHertz, 4.5, 0.001, {}, {}}, Scans, row.coupling, 8);
    SpectrumAnalyzer analyzer(Scans, WindowKind::BlackmanHarris);
    const ChannelSpectrum source =
        analyzer.analyse(record.volts[0], record.scansPerSecond, record.scale(), false).spectrum;
    for (int channel = 4; channel < 7; ++channel) {
        const ChannelSpectrum other =
            analyzer.analyse(record.volts[channel], record.scansPerSecond, record.scale(), false).spectrum;
        const std::optional<double> level = crosstalkDb(source, other, WindowKind::BlackmanHarris);
        ASSERT_TRUE(level);
        if (row.coupling) {
            EXPECT_NEAR(*level, row.expectedDb, row.toleranceDb) << "channel " << channel;
        } else {
            EXPECT_LT(*level, row.expectedDb) << "channel " << channel;
        }
    }
    // Uncoupled, channel 4 has no tone, and as a source it gives no figure.
    if (!row.coupling) {
        const ChannelSpectrum steady =
            analyzer.analyse(record.volts[4], record.scansPerSecond, record.scale(), false).spectrum;
        EXPECT_FALSE(crosstalkDb(steady, source, WindowKind::BlackmanHarris));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Crosstalk,
    ::testing::Values(
        // The steady channels' 1.2 mV of noise in the tone's 11 bins lies near -115 dB.
        CrosstalkCase{"At70dB", -70.0, -70.0, 0.5},
        CrosstalkCase{"At50dB", -50.0, -50.0, 0.05},
        CrosstalkCase{"None", std::nullopt, -100.0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Windows, NamesGoBothWays)
{
    for (WindowKind kind : {WindowKind::BlackmanHarris, WindowKind::Rectangular, WindowKind::Hann,
                            WindowKind::FlatTop}) {
        EXPECT_EQ(windowFromName(windowName(kind)), kind) << windowName(kind);
    }
    EXPECT_FALSE(windowFromName("hamming"));
}

}  // namespace
