// The measurements of the simulated card's four waves beside numpy's on the same samples:
// every figure within the card's resolution, over the spans a user picks, on both
// resolutions, with the run split at a ring's seam as the window's history hands it out.
// numpy is Debian's, under /usr/bin/python3 (scripts/setup.sh installs it).
#include "simcard/SimSignals.h"
#include "support/NumpyScript.h"
#include "waveform/Measurements.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t WaveChannels = 4;  // sine, square, triangle, sawtooth
// The waves' own frequencies, as the simulated card makes them.
constexpr double WaveHertz[WaveChannels] = {1.0, 0.5, 0.25, 0.2};
constexpr int32_t ScansPerSecond = 20000;  // the program's StartArg5
constexpr int32_t ScansPerBlock = 300;

// Channels 0 to 3 of the simulated card, `scans` scans from its first block on, each
// channel's codes one after the other.
std::vector<std::vector<uint16_t>> waveCodes(uint8_t resolution, double waveFactor, size_t scans)
{
    const SimSignals signals(resolution, 1, waveFactor);
    const BlockShape shape{WaveChannels, ScansPerBlock, ScansPerSecond};
    std::vector<std::vector<uint16_t>> channels(WaveChannels);
    std::vector<int16_t> block(WaveChannels * ScansPerBlock);
    for (uint64_t number = 1; channels[0].size() < scans; ++number) {
        signals.produceBlock(shape, number, block.data());
        for (int32_t scan = 0; scan < ScansPerBlock && channels[0].size() < scans; ++scan) {
            for (int32_t c = 0; c < WaveChannels; ++c) {
                channels[c].push_back(static_cast<uint16_t>(block[scan * WaveChannels + c]));
            }
        }
    }
    return channels;
}

// numpy's six figures for these codes; NaN where it has none.
std::vector<double> numpyFigures(const std::vector<uint16_t>& codes,
                                 const DllDef::WindowState& scale)
{
    std::ostringstream arguments;
    arguments << scale.CodeSpan << " " << scale.CodeOffset << " " << scale.VoltSpan << " "
              << ScansPerSecond;
    const std::string output = runNumpyScript(MEASUREMENTS_NUMPY, codes, arguments.str());
    // from_chars reads "1.5" and "nan" the same in every locale.
    std::istringstream fields(output);
    std::vector<double> figures;
    std::string field;
    while (fields >> field) {
        double value = NAN;
        std::from_chars(field.data(), field.data() + field.size(), value);
        figures.push_back(value);
    }
    EXPECT_EQ(figures.size(), 6u) << "numpy printed: " << output;
    figures.resize(6, NAN);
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

struct Case {
    const char* name;
    uint8_t resolution;  // bits
    double waveFactor;   // the waves run this many times their own frequency
    double seconds;      // the span measured
    double seam;         // where the ring's seam splits the run, as a share of it
    bool hasFrequency[WaveChannels];
};

TEST(MeasurementsBesideNumpy, TheSimulatedCardsFourWaves)
{
    const Case cases[] = {
        // The whole history: 10, 5, 2.5 and 2 periods, the last no more than two.
        {"10 s at the normal pace", 16, 1.0, 10.0, 0.37, {true, true, true, true}},
        {"2 s, two periods of the sine", 16, 1.0, 2.0, 0.5, {true, false, false, false}},
        {"10 s of a 12-bit card", 12, 1.0, 10.0, 0.81, {true, true, true, true}},
        {"1 s of waves forty times as fast", 16, 40.0, 1.0, 0.0, {true, true, true, true}},
        {"100 ms, a fraction of a period", 16, 1.0, 0.1, 0.99, {false, false, false, false}},
        {"1 ms, twenty scans", 16, 1.0, 0.001, 0.5, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DllDef::WindowState scale;
        scale.CodeSpan = 1 << c.resolution;
        scale.CodeOffset = scale.CodeSpan / 2;
        scale.VoltSpan = 10.0f;
        const double resolutionVolts = scale.VoltSpan / scale.CodeSpan;
        const ChannelMeasurer measurer(scale, ScansPerSecond);

        const auto scans = static_cast<size_t>(std::lround(c.seconds * ScansPerSecond));
        const auto channels = waveCodes(c.resolution, c.waveFactor, scans);
        for (int32_t channel = 0; channel < WaveChannels; ++channel) {
            SCOPED_TRACE("channel " + std::to_string(channel));
            const std::span<const uint16_t> all(channels[channel]);
            const auto seam = static_cast<size_t>(c.seam * static_cast<double>(all.size()));
            const Measurements ours = measurer.measure(CodeRun{all.first(seam), all.subspan(seam)});
            const std::vector<double> numpy = numpyFigures(channels[channel], scale);

            expectSame("mean", ours.mean, numpy[0], resolutionVolts);
            expectSame("minimum", ours.minimum, numpy[1], resolutionVolts);
            expectSame("maximum", ours.maximum, numpy[2], resolutionVolts);
            expectSame("peak to peak", ours.peakToPeak, numpy[3], resolutionVolts);
            expectSame("rms", ours.rms, numpy[4], resolutionVolts);
            expectSame("frequency", ours.frequency, numpy[5], 1e-9 * numpy[5]);

            ASSERT_EQ(ours.frequency.has_value(), c.hasFrequency[channel]);
            if (ours.frequency) {
                // The wave's own frequency, to a small part of one scan over the run.
                const double hertz = WaveHertz[channel] * c.waveFactor;
                EXPECT_NEAR(*ours.frequency, hertz, 1e-4 * hertz);
            }
        }
    }
}

TEST(MeasurementsBesideNumpy, ConstantAndEmptyChannels)
{
    DllDef::WindowState scale;
    scale.CodeSpan = 65536;
    scale.CodeOffset = 32768;
    scale.VoltSpan = 10.0f;
    const ChannelMeasurer measurer(scale, ScansPerSecond);
    const std::vector<uint16_t> constant(20000, 12345);
    const std::vector<uint16_t> empty;
    for (const auto* codes : {&constant, &empty}) {
        SCOPED_TRACE(codes->size());
        const Measurements ours = measurer.measure(CodeRun{*codes, {}});
        const std::vector<double> numpy = numpyFigures(*codes, scale);
        expectSame("mean", ours.mean, numpy[0], 1e-7);
        expectSame("minimum", ours.minimum, numpy[1], 1e-7);
        expectSame("maximum", ours.maximum, numpy[2], 1e-7);
        expectSame("peak to peak", ours.peakToPeak, numpy[3], 1e-7);
        expectSame("rms", ours.rms, numpy[4], 1e-7);
        expectSame("frequency", ours.frequency, numpy[5], 0.0);
    }
}

}  // namespace
