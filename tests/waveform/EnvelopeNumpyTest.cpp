// The window's envelope and cursor readings beside numpy's on the same samples: the
// simulated card's four waves run through the window's history, which wraps, at the
// spans a user picks, with views that run past the scans held. numpy is Debian's, under
// /usr/bin/python3 (scripts/setup.sh installs it).
#include "simcard/SimSignals.h"
#include "support/NumpyScript.h"
#include "waveform/Cursors.h"
#include "waveform/Envelope.h"
#include "waveform/ScanHistory.h"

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

constexpr int32_t WaveChannels = 4;
constexpr int32_t ScansPerSecond = 20000;
constexpr int32_t ScansPerBlock = 300;

// numpy's lines for `codes` (the history's held scans of one channel, oldest first).
std::vector<std::string> numpyLines(const std::vector<uint16_t>& codes, int64_t first, int64_t view,
                                    int32_t columns, const DllDef::WindowState& scale,
                                    const std::vector<int64_t>& cursors)
{
    std::ostringstream arguments;
    arguments << first << " " << view << " " << columns << " " << scale.CodeSpan << " "
              << scale.CodeOffset << " " << scale.VoltSpan;
    for (const int64_t cursor : cursors) arguments << " " << cursor;
    std::vector<std::string> lines;
    std::istringstream output(runNumpyScript(ENVELOPE_NUMPY, codes, arguments.str()));
    for (std::string line; std::getline(output, line);) lines.push_back(line);
    return lines;
}

struct View {
    const char* name;
    double seconds;       // the span a screen
    double endSeconds;    // where the view ends, back from the newest scan
    int32_t columns;
};

void PrintTo(const View& view, std::ostream* out) { *out << view.name; }

class EnvelopeNumpyTest : public ::testing::TestWithParam<View> {};

TEST_P(EnvelopeNumpyTest, ColumnsAndCursorVoltsAreNumpys)
{
    const View& row = GetParam();
    DllDef::WindowState scale;
    scale.CodeSpan = 65536;
    scale.CodeOffset = 32768;
    scale.VoltSpan = 10.0f;
    // 12 s of the waves 40 times as fast into a history of 10 s: it has wrapped.
    const SimSignals signals(16, 1, 40.0);
    const BlockShape shape{WaveChannels, ScansPerBlock, ScansPerSecond};
    ScanHistory history;
    history.reset(WaveChannels, 200100);
    std::vector<int16_t> block(WaveChannels * ScansPerBlock);
    for (uint64_t number = 1; number <= 800; ++number) {
        signals.produceBlock(shape, number, block.data());
        history.append(block.data(), ScansPerBlock, WaveChannels);
    }
    ASSERT_EQ(history.heldScans(), 200100);
    ASSERT_EQ(history.firstScan(), 800 * 300 - 200100);

    const int64_t viewScans = std::llround(row.seconds * ScansPerSecond);
    const int64_t viewFirst = history.endScan() - std::llround(row.endSeconds * ScansPerSecond) - viewScans;
    const std::vector<int64_t> cursors{viewFirst + viewScans / 4, viewFirst + viewScans * 3 / 4,
                                       history.firstScan(), history.endScan() - 1, history.firstScan() - 1};
    for (int32_t channel = 0; channel < WaveChannels; ++channel) {
        const CodeRun held = history.run(channel, history.firstScan(), history.heldScans());
        ASSERT_FALSE(held.newer.empty()) << "the held scans run across the rings' seam";
        std::vector<uint16_t> codes;
        for (size_t i = 0; i < held.size(); ++i) codes.push_back(held[i]);

        const CodeRun run = history.run(channel, viewFirst, viewScans);
        const int64_t runFirst = std::max(viewFirst, history.firstScan());
        std::vector<CodeRange> ranges(row.columns);
        runEnvelope(run, runFirst - viewFirst, viewScans, row.columns, ranges);
        const CursorReadings readings = readCursors(
            history, {cursors[0], cursors[1], history.endScan(), ScansPerSecond}, std::vector<int32_t>{channel},
            scale);

        const std::vector<std::string> lines = numpyLines(
            codes, viewFirst - history.firstScan(), viewScans, row.columns, scale,
            [&] {
                std::vector<int64_t> places;
                for (const int64_t cursor : cursors) places.push_back(cursor - history.firstScan());
                return places;
            }());
        ASSERT_EQ(lines.size(), static_cast<size_t>(row.columns) + cursors.size());
        for (int32_t x = 0; x < row.columns; ++x) {
            const std::string mine = holdsScans(ranges[x])
                                         ? std::to_string(ranges[x].low) + " " + std::to_string(ranges[x].high)
                                         : "-";
            ASSERT_EQ(mine, lines[x]) << "channel " << channel << ", column " << x;
        }
        // The cursors' volts, read back from numpy's shortest text of the same float.
        for (size_t k = 0; k < cursors.size(); ++k) {
            const std::string& line = lines[row.columns + k];
            const bool numpyHolds = line != "-";
            const double numpy = numpyHolds ? std::stod(line) : NAN;
            std::optional<double> mine;
            if (k < 2) {
                mine = k == 0 ? readings.channels[0].voltsA : readings.channels[0].voltsB;
            } else {
                const CursorReadings other = readCursors(history, {cursors[k], cursors[k], history.endScan(),
                                                                   ScansPerSecond},
                                                         std::vector<int32_t>{channel}, scale);
                mine = other.channels[0].voltsA;
            }
            ASSERT_EQ(mine.has_value(), numpyHolds) << "cursor " << k;
            if (mine) {
                EXPECT_EQ(static_cast<float>(*mine), static_cast<float>(numpy)) << "cursor " << k;
            }
        }
        EXPECT_DOUBLE_EQ(readings.deltaSeconds, static_cast<double>(cursors[1] - cursors[0]) / ScansPerSecond);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spans, EnvelopeNumpyTest,
    ::testing::Values(View{"TenSecondsWholeHistory", 10.0, 0.0, 800},
                      View{"TwoSecondsNewest", 2.0, 0.0, 797},
                      View{"TwoSecondsOneSecondBack", 2.0, 1.0, 464},
                      View{"FiftyMillisecondsFewScansAColumn", 0.05, 3.3, 800},
                      View{"OneMillisecondFewerScansThanColumns", 0.001, 0.0, 800},
                      View{"HalfPastTheOldestScan", 2.0, 9.005, 600}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
