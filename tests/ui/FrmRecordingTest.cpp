// The recording window, offscreen, on files the tests build: a one-scan spike drawn at
// every span, the readings over a zoomed span against numpy, edge searches in order
// across chunks, gaps drawn at their times, files that can't be read, nothing written,
// and the pass stopped by another open or the window's end.
#include "simcard/ReplayFiles.h"
#include "support/FakeCard.h"
#include "ui/FrmMultiBuf.h"
#include "ui/FrmRecording.h"
#include "ui/FrmScope.h"
#include "ui/ScopeOpenFile.h"
#include "ui/RecordingPlot.h"
#include "ui/ScopeChannelToggles.h"
#include "ui/ScopePlot.h"

#include "waveform/Cursors.h"
#include "waveform/TimeBase.h"
#include "waveform/VerticalScale.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

namespace {

constexpr int PassTimeoutMs = 120'000;
// The table's columns: the channel, its unit, the values at cursors A and B (hidden with
// the cursors), then the chosen measurements.
constexpr int AtAColumn = 2;
constexpr int AtBColumn = 3;
constexpr int FirstMeasurementColumn = 4;

// The pass ended, however long a loaded machine takes.
::testing::AssertionResult passEnds(const FrmRecording& window)
{
    if (QTest::qWaitFor([&window] { return !window.passing(); }, PassTimeoutMs)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the pass did not end";
}

// The table holds the figures of the span on the screen, however long a loaded machine takes.
::testing::AssertionResult readingsCome(const FrmRecording& window)
{
    if (QTest::qWaitFor([&window] { return !window.measuring(); }, PassTimeoutMs)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the readings did not come";
}

// A number as a recording writes it, with "." whatever the locale the window runs in:
// the window's tests run again in locales whose decimal point is not ".".
std::string numberText(double value, std::chars_format format, int precision)
{
    char text[48];
    const auto end = std::to_chars(text, text + sizeof text, value, format, precision).ptr;
    return std::string(text, end);
}

std::string csvOf(const std::vector<std::vector<float>>& channels, int rate = 20000)
{
    std::string text = "time (s)";
    for (size_t c = 0; c < channels.size(); ++c) text += ",CH" + std::to_string(c) + " (V)";
    text += "\n";
    for (size_t s = 0; s < channels[0].size(); ++s) {
        text += numberText(double(s) / rate, std::chars_format::fixed, 6);
        for (const auto& channel : channels) {
            text += ",";
            if (!std::isnan(channel[s])) text += numberText(channel[s], std::chars_format::general, 9);
        }
        text += "\n";
    }
    return text;
}

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QString qPath(const std::string& path)
{
    return QString::fromStdString(path);
}

// The window on one file, shown offscreen at a fixed size, its pass done.
struct OpenWindow {
    FrmRecording window;
    explicit OpenWindow(const std::string& path)
    {
        window.resize(1100, 700);
        window.show();
        opened = window.open(qPath(path));
    }
    bool opened = false;
};

// ---- A spike of one scan at every span ----

struct SpikeFile {
    const char* name;
    std::string (*write)(const ScratchFolder& folder, uint64_t spike);
    uint64_t scans;
    uint64_t spike;
};

void PrintTo(const SpikeFile& row, std::ostream* out) { *out << row.name; }

// A slow sine between -1 and 1: never near the spike's 5.
std::vector<float> sineOf(uint64_t scans, uint64_t spike)
{
    std::vector<float> volts(scans);
    for (uint64_t s = 0; s < scans; ++s) volts[s] = static_cast<float>(std::sin(s * 1e-4));
    volts[spike] = 5.0f;
    return volts;
}

const SpikeFile spikeFiles[] = {
    {"Session",
     [](const ScratchFolder& f, uint64_t spike) {
         return writeSessionOf(f.file("spike.sr"), {"A0"}, {sineOf(3'000'000, spike)}, 131072);
     },
     3'000'000, 2'345'677},
    {"Csv",
     [](const ScratchFolder& f, uint64_t spike) {
         return writeText(f.file("spike.csv"), csvOf({sineOf(400'000, spike)}));
     },
     400'000, 123'457},
};

class RecordingWindowSpike : public ::testing::TestWithParam<SpikeFile> {};

TEST_P(RecordingWindowSpike, IsDrawnAtEverySpanFromTheWholeFileToSingleScans)
{
    const SpikeFile& row = GetParam();
    ScratchFolder folder;
    OpenWindow open(row.write(folder, row.spike));
    ASSERT_TRUE(open.opened) << open.window.statusLine()->text().toStdString();
    ASSERT_TRUE(passEnds(open.window));
    FrmRecording& window = open.window;
    RecordingPlot& plot = *window.plot();
    const QColor colour = ScopePlot::channelColour(0);
    const int spans = static_cast<int>(window.view()->spans().size());
    ASSERT_GE(spans, 15);
    for (int step = spans - 1; step >= 0; --step) {
        window.setSpanStep(step);
        window.goToEnd(false);
        window.pan(static_cast<int64_t>(row.spike) - static_cast<int64_t>(window.view()->viewScans() / 3));
        const std::string where = "span " + std::to_string(window.view()->span()) + " s, first " +
                                  std::to_string(window.view()->firstScan()) + ", " +
                                  std::to_string(plot.picture().traces[0].columns.size()) + " columns of " +
                                  std::to_string(plot.columns());
        const RecordingPlot::Picture& picture = plot.picture();
        ASSERT_EQ(picture.traces.size(), 1u) << where;
        const int column = plot.columnOf(row.spike);
        ASSERT_GE(column, 0) << where;
        ASSERT_LT(column, plot.columns()) << where;
        EXPECT_EQ(picture.traces[0].columns[column].max, 5.0f) << where;
        // And on the screen: the channel's colour above the sine, in the spike's column or
        // (at single scans, a line between) beside it. Autoscaled, the spike stands a
        // division below the top (a fifth down), the sine's top two further down.
        const QImage image = plot.grab().toImage();
        const QRect area = plot.plotArea();
        bool drawn = false;
        for (int x = area.left() + column; x <= area.left() + column + 1 && !drawn; ++x) {
            for (int y = area.top(); y < area.top() + area.height() * 3 / 10 && !drawn; ++y) {
                drawn = image.pixelColor(x, y) == colour;
            }
        }
        EXPECT_TRUE(drawn) << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingWindowSpike, ::testing::ValuesIn(spikeFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Readings over a zoomed span against numpy ----

TEST(RecordingWindowReadings, EqualNumpysOverTheShownScans)
{
    ScratchFolder folder;
    std::vector<std::vector<float>> channels(2, std::vector<float>(120'000));
    uint32_t seed = 4242;
    for (auto& channel : channels) {
        for (float& value : channel) {
            seed = seed * 1664525u + 1013904223u;
            value = static_cast<float>(seed >> 8) / float(1 << 24) * 6.0f - 2.0f;
        }
    }
    std::fill(channels[1].begin() + 40'000, channels[1].begin() + 40'300, std::nanf(""));
    // A wave of 230 Hz with its noise, and a gap in it: its frequency and period too.
    std::vector<float> wave(120'000);
    for (size_t scan = 0; scan < wave.size(); ++scan) {
        seed = seed * 1664525u + 1013904223u;
        wave[scan] = static_cast<float>(1.5 * std::sin(2 * M_PI * 230.0 * double(scan) / 20000.0) +
                                        0.05 * (static_cast<double>(seed >> 8) / double(1 << 24) - 0.5));
    }
    std::fill(wave.begin() + 40'037, wave.begin() + 40'250, std::nanf(""));
    channels.push_back(wave);
    const std::string path = writeText(folder.file("noise.csv"), csvOf(channels));
    OpenWindow open(path);
    ASSERT_TRUE(passEnds(open.window));
    FrmRecording& window = open.window;

    struct Zoom {
        int stepsFromLongest;
        uint64_t first;
    };
    // At 20 kHz: 5 s (the whole 6 s file in the longest step, 10 s), 1 s, 100 ms, 10 ms,
    // 1 ms, each at a place of its own; one over channel 1's empty stretch, one at the end.
    const Zoom zooms[] = {{0, 0}, {1, 3000}, {3, 39'000}, {6, 40'100}, {9, 77'777}, {12, 119'990}, {3, 118'000}};
    std::string arguments;
    std::vector<std::pair<uint64_t, uint64_t>> shown;
    std::vector<std::vector<SpanReading>> readings;
    const int longest = static_cast<int>(window.view()->spans().size()) - 1;
    for (const Zoom& zoom : zooms) {
        window.setSpanStep(longest - zoom.stepsFromLongest);
        window.goToEnd(false);
        window.pan(static_cast<int64_t>(zoom.first));
        const uint64_t first = window.view()->firstScan();
        const uint64_t count = std::min<uint64_t>(window.view()->viewScans(), 120'000 - first);
        shown.emplace_back(first, count);
        ASSERT_TRUE(readingsCome(window)) << "scans " << first << " on, " << count;
        readings.push_back(window.spanReadings());
        arguments += " " + std::to_string(first) + ":" + std::to_string(count);
    }
    const std::string script = folder.file("readings.py");
    writeText(script,
              "import sys, warnings\nimport numpy as np\n"
              "table = np.genfromtxt(sys.argv[1], delimiter=',', skip_header=1, dtype=np.float32)\n"
              "warnings.simplefilter('ignore')\n"
              // The frequency by its definition: crossings of the level midway with a
              // band of a tenth of the peak to peak, a gap forgetting the side the
              // signal was on; the slope with more crossings; the median period.
              "def frequency(x, rate):\n"
              "    lo, hi = np.nanmin(x), np.nanmax(x)\n"
              "    level, band = lo + (hi - lo) / 2, (hi - lo) / 10\n"
              "    times = {1: [], -1: []}\n"
              "    side = 0\n"
              "    x = x.tolist()\n"
              "    for i, v in enumerate(x):\n"
              "        if v != v: side = 0; continue\n"
              "        if side == 0:\n"
              "            side = -1 if v < level - band else 1 if v > level + band else 0\n"
              "        elif side == -1 and v >= level or side == 1 and v <= level:\n"
              "            times[-side].append(i - 1 + (level - x[i - 1]) / (v - x[i - 1]))\n"
              "            side = 1 if v > level + band else -1 if v < level - band else 0\n"
              "    r, f = times[1], times[-1]\n"
              "    stretch = lambda t: t[-1] - t[0] if t else 0.0\n"
              "    like = r if len(r) > len(f) or len(r) == len(f) and stretch(r) >= stretch(f) else f\n"
              "    if len(like) < 2: return float('nan')\n"
              "    hertz = rate / np.median(np.diff(like))\n"
              "    return hertz if sum(v == v for v in x) * hertz >= 2 * rate else float('nan')\n"
              "for span in sys.argv[2:]:\n"
              "    first, count = map(int, span.split(':'))\n"
              "    part = table[first:first + count, 1:].astype(np.float64)\n"
              "    print(' '.join('%r %r %r %r %r' % (np.nanmin(part[:, c]), np.nanmax(part[:, c]),\n"
              "                   np.nanmean(part[:, c]), np.sqrt(np.nanmean(part[:, c] ** 2)),\n"
              "                   frequency(part[:, c], 20000.0) if c == 2 else float('nan'))\n"
              "                   for c in range(part.shape[1])))\n");
    const std::string command = "/usr/bin/python3 " + script + " " + path + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (const size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    ASSERT_EQ(pclose(pipe), 0) << output;
    std::istringstream lines(output);
    for (size_t z = 0; z < shown.size(); ++z) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << output;
        std::istringstream numbers(line);
        ASSERT_EQ(readings[z].size(), 3u);
        for (size_t c = 0; c < 3; ++c) {
            double minimum = 0, maximum = 0, mean = 0, rms = 0;
            std::string frequency;
            numbers >> minimum >> maximum >> mean >> rms >> frequency;
            const SpanReading& reading = readings[z][c];
            const std::string where = "channel " + std::to_string(c) + ", scans " + std::to_string(shown[z].first) +
                                      " on, " + std::to_string(shown[z].second);
            ASSERT_TRUE(reading.minimum && reading.maximum && reading.mean && reading.rms) << where;
            EXPECT_EQ(*reading.minimum, minimum) << where;
            EXPECT_EQ(*reading.maximum, maximum) << where;
            EXPECT_NEAR(*reading.mean, mean, 1e-9 * std::max(1.0, std::abs(mean))) << where;
            EXPECT_NEAR(*reading.rms, rms, 1e-9 * rms) << where;
            if (c != 2) continue;
            // Not std::stod: the window sets the C locale from the environment, and under
            // a decimal comma it would read "229.99" as 229.
            double hertz = 0.0;
            const auto parsed = std::from_chars(frequency.data(), frequency.data() + frequency.size(), hertz);
            ASSERT_TRUE(parsed.ec == std::errc()) << where << ": numpy's " << frequency;
            ASSERT_EQ(reading.frequency.has_value(), !std::isnan(hertz)) << where << ": numpy's " << frequency;
            ASSERT_EQ(reading.period.has_value(), !std::isnan(hertz)) << where;
            if (!reading.frequency) continue;
            EXPECT_NEAR(*reading.frequency, hertz, 1e-9 * hertz) << where;
            EXPECT_NEAR(*reading.period, 1.0 / hertz, 1e-9 / hertz) << where;
        }
    }
}

// ---- Readings measured off the window's thread ----

// Two files of 8 channels, 6 s at 20 kHz: every value 1 in the first half and 5 in the
// second, or 7 throughout.
std::string halvesFile(const ScratchFolder& folder)
{
    std::vector<std::vector<float>> channels(8, std::vector<float>(120'000, 1.0f));
    for (auto& channel : channels) std::fill(channel.begin() + 60'000, channel.end(), 5.0f);
    return writeText(folder.file("halves.csv"), csvOf(channels));
}

std::string sevensFile(const ScratchFolder& folder)
{
    return writeText(folder.file("sevens.csv"), csvOf(std::vector<std::vector<float>>(8, std::vector<float>(120'000, 7.0f))));
}

// The span step whose screen holds 40 000 scans (2 s), a third of the file.
int twoSecondStep(const FrmRecording& window)
{
    const std::vector<double>& spans = window.view()->spans();
    return static_cast<int>(std::find(spans.begin(), spans.end(), 2.0) - spans.begin());
}

// The mean of the scans on the screen.
double meanOnScreen(const FrmRecording& window, bool sevens)
{
    if (sevens) return 7.0;
    const uint64_t first = window.view()->firstScan();
    const uint64_t count = std::min<uint64_t>(window.view()->viewScans(), 120'000 - first);
    const uint64_t ones = first < 60'000 ? std::min<uint64_t>(count, 60'000 - first) : 0;
    return (static_cast<double>(ones) + 5.0 * static_cast<double>(count - ones)) / static_cast<double>(count);
}

struct ChangeRow {
    const char* name;
    bool openOther;  // the other file opened, else the screen moved to the other half
};

void PrintTo(const ChangeRow& row, std::ostream* out) { *out << row.name; }

const ChangeRow changeRows[] = {{"ScreenMoved", false}, {"OtherFileOpened", true}};

class RecordingWindowMeasuring : public ::testing::TestWithParam<ChangeRow> {};

TEST_P(RecordingWindowMeasuring, FiguresShownAreAlwaysThoseOfTheScreenShown)
{
    const ChangeRow& row = GetParam();
    ScratchFolder folder;
    const std::string halves = halvesFile(folder);
    const std::string sevens = sevensFile(folder);
    OpenWindow open(halves);
    ASSERT_TRUE(passEnds(open.window)) << row.name;
    FrmRecording& window = open.window;
    bool onSevens = false;
    int shownCount = 0;
    // Whenever the table says it holds figures, they are the screen's.
    QObject::connect(&window, &FrmRecording::readingsShown, [&] {
        ++shownCount;
        for (const SpanReading& reading : window.spanReadings()) {
            // While the file is still being read the table holds no figures.
            if (window.passing()) {
                EXPECT_FALSE(reading.mean.has_value()) << row.name;
                continue;
            }
            ASSERT_TRUE(reading.minimum && reading.maximum && reading.mean) << row.name;
            EXPECT_NEAR(*reading.mean, meanOnScreen(window, onSevens), 1e-9)
                << row.name << ": channel " << reading.channel << " at scan " << window.view()->firstScan();
        }
    });
    window.setSpanStep(twoSecondStep(window));
    ASSERT_EQ(window.view()->viewScans(), 40'000u) << row.name;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        window.goToEnd(false);
        // A while for the measuring of the first screen to end, or not, before the next
        // one replaces it: each round meets the two at another point.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
        if (row.openOther) {
            ASSERT_TRUE(passEnds(window)) << row.name;
            ASSERT_TRUE(window.open(qPath(onSevens ? halves : sevens))) << row.name;
            onSevens = !onSevens;
            ASSERT_TRUE(passEnds(window)) << row.name;
            window.setSpanStep(twoSecondStep(window));
        } else {
            window.pan(70'000);
        }
        // Until the figures come, the table says they are being measured.
        ASSERT_TRUE(window.measuring()) << row.name;
        EXPECT_EQ(window.readings()->item(0, FirstMeasurementColumn)->text(), QStringLiteral("…")) << row.name;
        EXPECT_FALSE(window.readings()->accessibleDescription().isEmpty()) << row.name;
        EXPECT_FALSE(window.spanReadings().at(0).mean.has_value()) << row.name << ": no figure stands for the new screen";
        ASSERT_TRUE(readingsCome(window)) << row.name;
        EXPECT_TRUE(window.readings()->accessibleDescription().isEmpty()) << row.name;
        EXPECT_NE(window.readings()->item(0, FirstMeasurementColumn)->text(), QStringLiteral("…")) << row.name;
        // Stale figures arriving late would be checked by the handler above.
        QTest::qWait(round % 3);
    }
    EXPECT_GE(shownCount, 12) << row.name;
    // A redraw of the same screen, a cursor moved, keeps the figures it has.
    ASSERT_TRUE(readingsCome(window)) << row.name;
    window.setCursorsShown(true);
    window.setCursor(0, window.view()->firstScan() + 100);
    EXPECT_FALSE(window.measuring()) << row.name;
    EXPECT_NE(window.readings()->item(0, FirstMeasurementColumn)->text(), QStringLiteral("…")) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingWindowMeasuring, ::testing::ValuesIn(changeRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingWindowMeasuringEnd, ClosingDuringAMeasuringIsClean)
{
    ScratchFolder folder;
    const std::string halves = halvesFile(folder);
    for (int round = 0; round < 6; ++round) {
        auto window = std::make_unique<FrmRecording>();
        window->resize(1100, 700);
        window->show();
        ASSERT_TRUE(window->open(qPath(halves))) << "round " << round;
        ASSERT_TRUE(passEnds(*window)) << "round " << round;
        window->setSpanStep(twoSecondStep(*window));
        window->pan(round * 10'000);
        ASSERT_TRUE(window->measuring()) << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
        // Its thread ends with the window; nothing it measured reaches a window gone.
        window.reset();
        QTest::qWait(5);
    }
}

// ---- The table's choice of measurements ----

struct ChoiceRow {
    const char* name;
    MeasurementKind kind;
    const char* title;  // the column's title, the live table's
    const char* cell;   // channel 0's cell over the whole 0.1 s file
};

void PrintTo(const ChoiceRow& row, std::ostream* out) { *out << row.name; }

// A square from 1 V to 3 V at 100 Hz, 20 kHz: high half of each 200-scan period.
const ChoiceRow choiceRows[] = {
    {"Frequency", MeasurementKind::Frequency, "频率", "100.0 Hz"},
    {"DutyCycle", MeasurementKind::PositiveDutyCycle, "正占空比", "50.00 %"},
    {"Width", MeasurementKind::PositiveWidth, "正脉宽", "5.000 ms"},
    {"RisingEdges", MeasurementKind::RisingEdges, "上升沿数", "10"},
};

class RecordingWindowMeasurementChoice : public ::testing::TestWithParam<ChoiceRow> {};

TEST_P(RecordingWindowMeasurementChoice, AChosenMeasurementGetsItsColumnAndItsFigure)
{
    const ChoiceRow& row = GetParam();
    ScratchFolder folder;
    std::vector<std::vector<float>> channels(1, std::vector<float>(2000));
    for (size_t scan = 0; scan < channels[0].size(); ++scan) channels[0][scan] = (scan / 100) % 2 == 0 ? 1.0f : 3.0f;
    OpenWindow open(writeText(folder.file("square.csv"), csvOf(channels)));
    ASSERT_TRUE(passEnds(open.window));
    FrmRecording& window = open.window;
    window.setSpanStep(static_cast<int>(window.view()->spans().size()) - 1);  // the whole file
    for (size_t k = 0; k < MeasurementKindCount; ++k) window.setMeasurementShown(static_cast<MeasurementKind>(k), false);
    window.setMeasurementShown(row.kind, true);
    ASSERT_TRUE(readingsCome(window)) << row.name;
    QTableWidget* table = window.readings();
    ASSERT_EQ(table->columnCount(), FirstMeasurementColumn + 1)
        << row.name << ": the channel, its unit, the two cursors' and the one chosen";
    EXPECT_TRUE(table->isColumnHidden(AtAColumn) && table->isColumnHidden(AtBColumn)) << row.name << ": no cursors shown";
    EXPECT_EQ(table->horizontalHeaderItem(FirstMeasurementColumn)->text(), QString::fromUtf8(row.title)) << row.name;
    ASSERT_EQ(table->rowCount(), 1) << row.name;
    ASSERT_NE(table->item(0, FirstMeasurementColumn), nullptr) << row.name;
    EXPECT_EQ(table->item(0, FirstMeasurementColumn)->text(), QString::fromUtf8(row.cell)) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingWindowMeasurementChoice, ::testing::ValuesIn(choiceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The cursors ----

struct CursorFile {
    const char* name;
    std::string (*write)(const ScratchFolder& folder, const std::vector<std::vector<float>>& channels);
};

void PrintTo(const CursorFile& row, std::ostream* out) { *out << row.name; }

const CursorFile cursorFiles[] = {
    {"Csv", [](const ScratchFolder& f, const std::vector<std::vector<float>>& channels) {
         return writeText(f.file("cursors.csv"), csvOf(channels));
     }},
    // A session's NaN stretch has no value at a cursor.
    {"SessionWithAGap", [](const ScratchFolder& f, const std::vector<std::vector<float>>& channels) {
         return writeSessionOf(f.file("cursors.sr"), {"A0", "A1"}, channels, 4096);
     }},
};

class RecordingWindowCursors : public ::testing::TestWithParam<CursorFile> {};

// What the window shows at the cursors, against the file's own values at their scans.
void expectCursorTexts(FrmRecording& window, const std::vector<std::vector<float>>& channels, const char* name)
{
    const auto cursors = window.view()->cursors();
    ASSERT_TRUE(cursors) << name;
    const double rate = window.recording()->scansPerSecond();
    const QTableWidget* table = window.readings();
    ASSERT_FALSE(table->isColumnHidden(AtAColumn)) << name;
    ASSERT_EQ(table->rowCount(), 2) << name;
    for (int row = 0; row < 2; ++row) {
        for (const int cursor : {0, 1}) {
            const float value = channels[size_t(row)][(*cursors)[size_t(cursor)]];
            const std::string expected = std::isnan(value) ? "—" : quantityText(value, "V");
            const QTableWidgetItem* cell = table->item(row, cursor == 0 ? AtAColumn : AtBColumn);
            ASSERT_NE(cell, nullptr) << name;
            EXPECT_EQ(cell->text().toStdString(), expected) << name << ", row " << row << ", cursor " << cursor;
        }
    }
    const double a = double((*cursors)[0]) / rate;
    const double b = double((*cursors)[1]) / rate;
    EXPECT_EQ(window.cursorLine()->text().toStdString(),
              cursorTimeText('A', a, 6) + "  " + cursorTimeText('B', b, 6) + "  Δt: " + quantityText(b - a, "s") +
                  "  1/Δt: " + quantityText(1.0 / std::abs(b - a), "Hz"))
        << name;
}

TEST_P(RecordingWindowCursors, ShowEachChannelsValueAtTheirScansAndMoveByTheLiveViewsKeys)
{
    const CursorFile& row = GetParam();
    ScratchFolder folder;
    // Every scan its own value: a ramp, and a falling one with a gap in it.
    std::vector<std::vector<float>> channels(2, std::vector<float>(40'000));
    for (size_t scan = 0; scan < channels[0].size(); ++scan) {
        channels[0][scan] = float(scan) * 1e-4f;
        channels[1][scan] = scan >= 10'000 && scan < 10'200 && row.name == std::string("SessionWithAGap")
                                ? NAN
                                : -float(scan) * 2e-4f;
    }
    OpenWindow open(row.write(folder, channels));
    ASSERT_TRUE(open.opened) << row.name;
    ASSERT_TRUE(passEnds(open.window)) << row.name;
    FrmRecording& window = open.window;
    window.setSpanStep(3);  // 100 scans a screen
    window.goToEnd(false);
    window.pan(9'950);
    ASSERT_TRUE(readingsCome(window)) << row.name;

    // C shows them, at a quarter and three quarters as on the live view.
    window.activateWindow();
    QTest::keyClick(&window, Qt::Key_C);
    ASSERT_TRUE(window.view()->cursorsShown()) << row.name;
    EXPECT_EQ(*window.view()->cursors(), (std::array<uint64_t, 2>{9'975, 10'025})) << row.name;
    expectCursorTexts(window, channels, row.name);

    // Shift and Ctrl with the arrows step A and B; both together, ten steps.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::array<uint64_t, 2> expected;
    };
    // At 100 scans a screen a column is a scan.
    const Step steps[] = {{Qt::Key_Right, Qt::ShiftModifier, {9'976, 10'025}},
                          {Qt::Key_Left, Qt::ControlModifier, {9'976, 10'024}},
                          {Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier, {9'966, 10'014}}};
    for (const Step& step : steps) {
        QTest::keyClick(window.plot(), step.key, step.modifiers);
        EXPECT_EQ(*window.view()->cursors(), step.expected) << row.name;
        expectCursorTexts(window, channels, row.name);
    }
    // A plain arrow still pans; the cursors stay on the screen.
    const uint64_t first = window.view()->firstScan();
    QTest::keyClick(window.plot(), Qt::Key_Right);
    EXPECT_EQ(window.view()->firstScan(), first + 10) << row.name;
    expectCursorTexts(window, channels, row.name);

    // C again hides them: no line, no columns.
    QTest::keyClick(&window, Qt::Key_C);
    EXPECT_FALSE(window.view()->cursorsShown()) << row.name;
    EXPECT_TRUE(window.cursorLine()->text().isEmpty()) << row.name;
    EXPECT_TRUE(window.readings()->isColumnHidden(AtAColumn)) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Files, RecordingWindowCursors, ::testing::ValuesIn(cursorFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Autoscale ----

struct AutoscaleRow {
    const char* name;
    bool codes;         // the CSV holds codes, not volts
    float low, high;    // the square's levels on the screen shown
    std::span<const double> steps;
};

void PrintTo(const AutoscaleRow& row, std::ostream* out) { *out << row.name; }

const AutoscaleRow autoscaleRows[] = {
    {"Volts", false, 0.3f, 0.8f, VerticalScale::steps()},
    {"NegativeVolts", false, -7.5f, -2.0f, VerticalScale::steps()},
    {"Codes", true, 30'000.0f, 52'000.0f, VerticalScale::codeSteps()},
    {"ASteadyLevel", false, 1.5f, 1.5f, VerticalScale::steps()},
};

class RecordingWindowAutoscale : public ::testing::TestWithParam<AutoscaleRow> {};

TEST_P(RecordingWindowAutoscale, GivesTheLiveViewsScaleForTheScreensValuesInTheFilesUnit)
{
    const AutoscaleRow& row = GetParam();
    ScratchFolder folder;
    // The screen shown holds the square's two levels; the rest of the file ten times as
    // much, which a fit of the whole file would take in.
    std::vector<float> values(20'000, row.high * 10.0f);
    for (size_t scan = 5'000; scan < 5'400; ++scan) values[scan] = (scan / 50) % 2 == 0 ? row.low : row.high;
    std::string text = csvOf({values});
    if (row.codes) text.replace(text.find("(V)"), 3, "(code)");
    OpenWindow open(writeText(folder.file("levels.csv"), text));
    ASSERT_TRUE(open.opened) << row.name;
    ASSERT_TRUE(passEnds(open.window)) << row.name;
    FrmRecording& window = open.window;
    window.setSpanStep(4);  // 10 ms: 200 scans a screen
    window.goToEnd(false);
    window.pan(5'100);
    ASSERT_EQ(window.view()->viewScans(), 200u) << row.name;
    window.autoscale();
    const VerticalScale::Scale live = VerticalScale::autoscale(row.low, row.high, row.steps);
    const RecordingPlot::Trace& trace = window.plot()->picture().traces.at(0);
    const double half = live.voltsPerDivision * VerticalScale::Divisions / 2;
    EXPECT_NEAR(trace.bottom, live.offsetVolts - half, 1e-9 * half) << row.name;
    EXPECT_NEAR(trace.top, live.offsetVolts + half, 1e-9 * half) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingWindowAutoscale, ::testing::ValuesIn(autoscaleRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The channel toggles ----

// The toggles as a screen reader reads them: each channel's name and whether it is shown.
struct ToggleRow {
    const char* name;
    size_t channels;
    size_t shownAtFirst;
    QStringList names;  // empty: the live view's, 通道1 to 通道32
};

void PrintTo(const ToggleRow& row, std::ostream* out) { *out << row.name; }

const ToggleRow toggleRows[] = {
    {"LiveView", 32, 4, {}},
    {"RecordingOfThree", 3, 3, {QStringLiteral("CH0"), QStringLiteral("CH1"), QStringLiteral("温度")}},
    {"RecordingOfSeventeen", 17, 17, [] {
         QStringList names;
         for (int channel = 0; channel < 17; ++channel) names << QStringLiteral("ai%1").arg(channel);
         return names;
     }()},
};

class ChannelToggles : public ::testing::TestWithParam<ToggleRow> {};

TEST_P(ChannelToggles, AreReadOutByNameAndSetTheShownFlags)
{
    const ToggleRow& row = GetParam();
    ShownChannels shown(row.channels, row.shownAtFirst);
    QWidget window;
    auto* toggles = row.names.isEmpty() ? new ScopeChannelToggles(shown, &window)
                                        : new ScopeChannelToggles(shown, row.names, &window);
    window.show();
    int changes = 0;
    QObject::connect(toggles, &ScopeChannelToggles::shownChanged, [&changes] { ++changes; });
    ASSERT_EQ(toggles->findChildren<QToolButton*>().size(), static_cast<qsizetype>(row.channels)) << row.name;
    for (size_t channel = 0; channel < row.channels; ++channel) {
        QToolButton* toggle = toggles->toggle(static_cast<int>(channel));
        const QString name = row.names.isEmpty() ? QStringLiteral("通道%1").arg(channel + 1) : row.names[qsizetype(channel)];
        EXPECT_EQ(toggle->text(), QString::number(channel + 1)) << row.name;
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(toggle);
        ASSERT_NE(read, nullptr) << row.name;
        EXPECT_EQ(read->text(QAccessible::Name), name) << row.name << ", channel " << channel;
        EXPECT_EQ(read->state().checked, channel < row.shownAtFirst) << row.name << ", channel " << channel;
    }
    // A click hides a channel, another shows it again.
    QTest::mouseClick(toggles->toggle(0), Qt::LeftButton);
    EXPECT_FALSE(shown.shown(0)) << row.name;
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(toggles->toggle(0))->state().checked) << row.name;
    EXPECT_EQ(changes, 1) << row.name;
    QTest::mouseClick(toggles->toggle(0), Qt::LeftButton);
    EXPECT_TRUE(shown.shown(0)) << row.name;
    // 全部 says how many it shows; Ctrl+A shows them all in one change.
    auto* all = toggles->findChild<QPushButton*>(QStringLiteral("showAll"));
    ASSERT_NE(all, nullptr) << row.name;
    EXPECT_EQ(all->text(), QStringLiteral("全部")) << row.name;
    EXPECT_EQ(all->toolTip(), QStringLiteral("显示全部%1个通道（Ctrl+A）").arg(row.channels)) << row.name;
    EXPECT_EQ(all->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A)) << row.name;
    for (size_t channel = 1; channel < row.channels; ++channel) shown.setShown(channel, false);
    toggles->showFlags();
    EXPECT_FALSE(toggles->toggle(1)->isChecked()) << row.name << ": the toggles follow flags set elsewhere";
    changes = 0;
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << row.name;
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    // The shortcut clicks 全部 as a press shown for a moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.list().size() == row.channels; }, 30'000)) << row.name;
    EXPECT_EQ(changes, 1) << row.name;
    for (size_t channel = 0; channel < row.channels; ++channel) {
        EXPECT_TRUE(toggles->toggle(static_cast<int>(channel))->isChecked()) << row.name << ", channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ChannelToggles, ::testing::ValuesIn(toggleRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingWindowToggles, HideAndShowTheFilesChannelsLanesAndRows)
{
    ScratchFolder folder;
    std::vector<std::vector<float>> channels(3, std::vector<float>(4'000));
    for (size_t c = 0; c < channels.size(); ++c) {
        for (size_t scan = 0; scan < channels[c].size(); ++scan) channels[c][scan] = float(c) + float(scan % 7) * 0.1f;
    }
    OpenWindow open(writeText(folder.file("three.csv"), csvOf(channels)));
    ASSERT_TRUE(passEnds(open.window));
    FrmRecording& window = open.window;
    ASSERT_TRUE(readingsCome(window));
    const auto drawn = [&window] {
        std::vector<size_t> lanes;
        for (const RecordingPlot::Trace& trace : window.plot()->picture().traces) lanes.push_back(trace.channel);
        return lanes;
    };
    ASSERT_EQ(drawn(), (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.toggle(2))->text(QAccessible::Name), QStringLiteral("CH2"));

    QTest::mouseClick(window.toggle(1), Qt::LeftButton);
    EXPECT_EQ(drawn(), (std::vector<size_t>{0, 2})) << "channel 1's lane hidden";
    ASSERT_TRUE(readingsCome(window));
    ASSERT_EQ(window.readings()->rowCount(), 2);
    EXPECT_EQ(window.readings()->item(1, 0)->text(), QStringLiteral("CH2"));
    window.setChannelShown(0, false);
    EXPECT_FALSE(window.toggle(0)->isChecked()) << "the toggle follows";
    EXPECT_EQ(drawn(), (std::vector<size_t>{2}));
    QTest::mouseClick(window.toggles()->findChild<QPushButton*>(QStringLiteral("showAll")), Qt::LeftButton);
    EXPECT_EQ(drawn(), (std::vector<size_t>{0, 1, 2})) << "全部 shows every lane again";

    // Another file of as many channels brings its own names, and its own spans.
    std::vector<std::vector<float>> longer(3, std::vector<float>(400'000, 1.0f));
    std::string text = csvOf(longer);
    text.replace(text.find("CH0"), 3, "ai0");
    ASSERT_TRUE(window.open(qPath(writeText(folder.file("other.csv"), text))));
    ASSERT_TRUE(passEnds(window));
    EXPECT_EQ(window.toggle(0)->accessibleName(), QStringLiteral("ai0"));
    EXPECT_EQ(window.timeBase()->count(), static_cast<int>(window.view()->spans().size()));
    EXPECT_EQ(window.edgeSource()->itemText(0), QStringLiteral("ai0"));
}

// ---- Edge search ----

struct EdgeRow {
    const char* name;
    int slope;  // the combo's row: rising, falling, either
    uint64_t firstEdge;
    uint64_t every;
};

void PrintTo(const EdgeRow& row, std::ostream* out) { *out << row.name; }

const EdgeRow edgeRows[] = {
    {"Rising", 0, 250, 1000},
    {"Falling", 1, 750, 1000},
    {"Either", 2, 250, 500},
};

class RecordingWindowEdges : public ::testing::TestWithParam<EdgeRow> {};

TEST_P(RecordingWindowEdges, NextAndPreviousFindEveryEdgeOfTheSquareInOrderAcrossChunks)
{
    // The simulated card's square of ±1 V, 20 Hz at 20 kHz, with its noise; edges at
    // 250 + 500 k scans, and chunks of 1000 samples, so edges fall near chunk seams.
    constexpr uint64_t Scans = 60'000;
    std::vector<float> volts(Scans);
    uint32_t seed = 7;
    for (uint64_t s = 0; s < Scans; ++s) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = (static_cast<float>(seed >> 8) / float(1 << 24) - 0.5f) * 0.004f;
        volts[s] = (((s + 250) / 500) % 2 == 1 ? 1.0f : -1.0f) + noise;
    }
    ScratchFolder folder;
    OpenWindow open(writeSessionOf(folder.file("square.sr"), {"CH1"}, {volts}, 1000));
    ASSERT_TRUE(passEnds(open.window));
    FrmRecording& window = open.window;
    window.edgeSlope()->setCurrentIndex(GetParam().slope);
    window.setSpanStep(0);
    window.goToEnd(false);
    std::vector<uint64_t> expected;
    for (uint64_t edge = GetParam().firstEdge; edge < Scans; edge += GetParam().every) expected.push_back(edge);
    std::vector<uint64_t> forward;
    while (window.findEdge(true)) {
        forward.push_back(*window.foundEdge());
        ASSERT_LE(forward.size(), expected.size()) << "more edges than the square has";
        // The edge stands on the screen, in its middle.
        EXPECT_EQ(window.view()->firstScan() + window.view()->viewScans() / 2, *window.foundEdge());
    }
    EXPECT_EQ(forward, expected);
    std::vector<uint64_t> backward{*window.foundEdge()};
    while (window.findEdge(false)) backward.insert(backward.begin(), *window.foundEdge());
    EXPECT_EQ(backward, expected);
    EXPECT_FALSE(window.statusLine()->text().isEmpty()) << "it says there is no edge before";
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingWindowEdges, ::testing::ValuesIn(edgeRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Gaps ----

struct GapFile {
    const char* name;
    std::string (*write)(const ScratchFolder& folder);
    uint64_t scans;
    RecordingGap gap;
    double gapSeconds;  // the file's time of its first scan
};

void PrintTo(const GapFile& row, std::ostream* out) { *out << row.name; }

const GapFile gapFiles[] = {
    // The recorder lost 0.5 s (10 000 scans) after 20 000 scans: its CSV's time jumps.
    {"CsvTimeJump",
     [](const ScratchFolder& f) {
         std::string text = "time (s),CH0 (V)\n";
         for (int s = 0; s < 40'000; ++s) {
             text += numberText(s / 20000.0 + (s < 20'000 ? 0.0 : 0.5), std::chars_format::fixed, 6) + "," +
                     numberText(std::sin(s * 0.01), std::chars_format::general, 6) + "\n";
         }
         return writeText(f.file("jump.csv"), text);
     },
     50'000, {20'000, 10'000}, 1.0},
    // A session's NaN in every channel.
    {"SessionNaN",
     [](const ScratchFolder& f) {
         std::vector<std::vector<float>> channels(2, std::vector<float>(50'000, 0.5f));
         for (auto& channel : channels) std::fill(channel.begin() + 31'000, channel.begin() + 33'500, std::nanf(""));
         return writeSessionOf(f.file("lost.sr"), {"A0", "A1"}, channels, 4096, false, "10 kHz");
     },
     50'000, {31'000, 2'500}, 3.1},
};

class RecordingWindowGaps : public ::testing::TestWithParam<GapFile> {};

TEST_P(RecordingWindowGaps, AreListedAndDrawnAsGapsAtTheirTimes)
{
    const GapFile& row = GetParam();
    ScratchFolder folder;
    OpenWindow open(row.write(folder));
    ASSERT_TRUE(passEnds(open.window));
    FrmRecording& window = open.window;
    ASSERT_EQ(window.recording()->scans(), row.scans);
    ASSERT_EQ(window.gaps()->count(), 1);
    EXPECT_TRUE(window.gaps()->item(0)->text().startsWith(
        QString::fromStdString(quantityText(row.gapSeconds, "s", 6))))
        << window.gaps()->item(0)->text().toStdString();
    EXPECT_NEAR(window.recording()->secondsOf(row.gap.firstScan), row.gapSeconds, 1e-9);

    // Every zoom that shows it draws it at its columns, and no wave there.
    const RecordingPlot& plot = *window.plot();
    const int longest = static_cast<int>(window.view()->spans().size()) - 1;
    for (int step = longest; step >= longest - 3; --step) {
        window.setSpanStep(step);
        window.gaps()->setCurrentRow(-1);
        window.gaps()->setCurrentRow(0);
        const std::string where = "span " + std::to_string(window.view()->span()) + " s";
        const uint64_t first = window.view()->firstScan();
        ASSERT_LE(first, row.gap.firstScan) << where;
        ASSERT_GE(first + window.view()->viewScans(), row.gap.firstScan + row.gap.scans) << where;
        const int from = plot.columnOf(row.gap.firstScan);
        const int to = plot.columnOf(row.gap.firstScan + row.gap.scans - 1);
        std::vector<int> expected;
        for (int column = from; column <= to; ++column) expected.push_back(column);
        EXPECT_EQ(plot.gapColumns(), expected) << where;
        for (const auto& trace : plot.picture().traces) {
            // Columns wholly inside the gap hold no value; those clear of it do.
            for (int column = from + 1; column < to; ++column) {
                EXPECT_TRUE(trace.columns[column].empty()) << where << ", column " << column;
            }
            if (from > 2) {
                EXPECT_FALSE(trace.columns[from - 2].empty()) << where;
            }
            if (to + 2 < plot.columns() && plot.scanAt(plot.plotArea().left() + to + 2) < row.scans) {
                EXPECT_FALSE(trace.columns[to + 2].empty()) << where;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingWindowGaps, ::testing::ValuesIn(gapFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Files that can't be read ----

struct BadFile {
    const char* name;
    std::string (*write)(const ScratchFolder& folder);
    const char* fault;
    bool atOpen;  // refused when opened; otherwise met by the pass
};

void PrintTo(const BadFile& row, std::ostream* out) { *out << row.name; }

std::string flippedSession(const ScratchFolder& folder)
{
    std::vector<float> volts(3000, 1.0f);
    std::fill(volts.begin() + 1000, volts.begin() + 2000, 2.5f);
    const std::string path = writeSessionOf(folder.file("flipped.sr"), {"A0"}, {volts}, 1000);
    std::string bytes = contentsOf(path);
    bytes[bytes.find(floatBytes(std::vector<float>(8, 2.5f))) + 402] ^= 0x40;
    return writeText(path, bytes);
}

const BadFile badFiles[] = {
    {"Truncated",
     [](const ScratchFolder& f) {
         const std::string whole = writeSessionOf(f.file("whole.sr"), {"A0"}, {std::vector<float>(5000, 1.0f)}, 1000);
         const std::string bytes = contentsOf(whole);
         return writeText(f.file("cut.sr"), bytes.substr(0, bytes.size() / 2));
     },
     "cut.sr: not a readable sigrok session", true},
    {"NotARecording", [](const ScratchFolder& f) { return writeText(f.file("list.csv"), "name,age\nx,3\n"); },
     "list.csv: not a recording", true},
    {"NoAnalogChannel",
     [](const ScratchFolder& f) {
         return writeSession(f.file("logic.sr"),
                             "[device 1]\ncapturefile=logic-1\ntotal probes=2\nsamplerate=1 MHz\n"
                             "probe1=D0\nprobe2=D1\nunitsize=1\n",
                             {{"logic-1-1", std::string(100, '\x01')}});
     },
     "logic.sr: no analog channel", true},
    {"AChunkWhoseCrcFails", flippedSession, "flipped.sr: the chunk analog-1-1-2 is damaged (CRC error)", false},
    {"ACsvBadValuePastTheShownPart",
     [](const ScratchFolder& f) {
         std::string text = "time (s),CH0 (V)\n";
         for (int s = 0; s < 50000; ++s) {
             text += numberText(s / 20000.0, std::chars_format::fixed, 6) + "," + (s == 40000 ? std::string("x7") : std::string("1")) + "\n";
         }
         return writeText(f.file("late.csv"), text);
     },
     "late.csv: line 40002: \"x7\" in column CH0 is not a number", false},
};

class RecordingWindowBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(RecordingWindowBadFile, SaysWhichFileAndWhatFaultInOneSentenceAndStaysUsable)
{
    const BadFile& row = GetParam();
    ScratchFolder folder;
    const std::string good = writeSessionOf(folder.file("good.sr"), {"A0"}, {std::vector<float>(20'000, 0.75f)}, 4096);
    OpenWindow open(good);
    ASSERT_TRUE(passEnds(open.window));
    FrmRecording& window = open.window;
    const std::string bad = row.write(folder);
    const bool opened = window.open(qPath(bad));
    EXPECT_EQ(opened, !row.atOpen);
    ASSERT_TRUE(passEnds(window));
    const std::string status = window.statusLine()->text().toStdString();
    EXPECT_EQ(status.rfind(bad + ": ", 0), 0u) << status;
    EXPECT_NE(status.find(row.fault), std::string::npos) << status;
    EXPECT_EQ(status.find('\n'), std::string::npos) << status;
    ASSERT_NE(window.recording(), nullptr);
    // Refused, the file shown before stays; met by the pass, what was passed stays drawn.
    EXPECT_EQ(window.recording()->path(), row.atOpen ? good : bad);
    // Still usable: zoom, pan, Home and End, and another file opens.
    window.zoom(2, 100);
    window.pan(50);
    window.goToEnd(true);
    window.goToEnd(false);
    window.setSpanStep(0);
    EXPECT_EQ(window.view()->spanStep(), 0);
    ASSERT_TRUE(window.open(qPath(good)));
    ASSERT_TRUE(passEnds(window));
    EXPECT_EQ(window.plot()->picture().traces.at(0).columns.at(0).max, 0.75f);
    EXPECT_EQ(window.statusLine()->text().toStdString().find(row.fault), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingWindowBadFile, ::testing::ValuesIn(badFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Nothing written; the pass stopped ----

TEST(RecordingWindowFiles, OpeningBrowsingAndSearchingWriteNothingToTheFileOrBesideIt)
{
    ScratchFolder folder;
    const std::string session =
        writeSessionOf(folder.file("run.sr"), {"A0"}, {sineOf(300'000, 1000)}, 131072, true);
    const std::string csv = writeText(folder.file("run.csv"), csvOf({sineOf(30'000, 1000)}));
    const auto listing = [&folder] {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder.file("")))) {
            files[entry.path().filename().string()] = contentsOf(entry.path().string());
        }
        return files;
    };
    const auto before = listing();
    FrmRecording window;
    window.show();
    for (const std::string& path : {session, csv}) {
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        ::chmod(path.c_str(), 0444);  // a read-only file opens all the same
        ASSERT_TRUE(window.open(qPath(path))) << path;
        ASSERT_TRUE(passEnds(window));
        window.setSpanStep(3);
        window.findEdge(true);
        window.setCursorsShown(true);
        window.autoscale();
        window.goToEnd(true);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mtim.tv_sec, status.st_mtim.tv_sec) << path;
        EXPECT_EQ(after.st_mtim.tv_nsec, status.st_mtim.tv_nsec) << path;
    }
    EXPECT_EQ(listing(), before);
}

TEST(RecordingWindowPass, AnotherOpenOrTheWindowsEndStopsItAndOnlyTheNewFileIsShown)
{
    ScratchFolder folder;
    // Long enough that its pass is still going when the next file is opened.
    const std::string longFile =
        writeSessionOf(folder.file("long.sr"), {"A0", "A1"}, {std::vector<float>(6'000'000, -3.0f),
                                                             std::vector<float>(6'000'000, -3.0f)},
                       1 << 20);
    const std::string shortFile =
        writeSessionOf(folder.file("short.sr"), {"B0"}, {std::vector<float>(30'000, 2.0f)}, 4096);
    {
        FrmRecording window;
        window.show();
        ASSERT_TRUE(window.open(qPath(longFile)));
        EXPECT_TRUE(window.passing());
        ASSERT_TRUE(window.open(qPath(shortFile)));
        ASSERT_TRUE(passEnds(window));
        EXPECT_EQ(window.recording()->path(), shortFile);
        ASSERT_EQ(window.plot()->picture().traces.size(), 1u);
        EXPECT_EQ(window.plot()->picture().traces[0].columns.at(0).max, 2.0f);
        // Nothing of the long file's pass arrives after it was stopped.
        QTest::qWait(300);
        EXPECT_EQ(window.plot()->picture().traces[0].columns.at(0).max, 2.0f);
        EXPECT_EQ(window.edgeSource()->count(), 1);
        // The window ends in the middle of another pass: it stops it (a pass left running
        // would read a file the window no longer holds).
        ASSERT_TRUE(window.open(qPath(longFile)));
        EXPECT_TRUE(window.passing());
    }
    SUCCEED();
}

// ---- Beside the live scope ----

TEST(RecordingWindowBesideTheScope, OpenShowsTheFileInAWindowOfItsOwnAndTheLiveViewGoesOn)
{
    FakeCard card;
    card.cardRecord = {12, 34, 10, 16, 2};
    DllDef::ModuleState module;
    FrmMultiBuf window(module, card);
    window.show();
    FrmScope scope(window);
    scope.resize(900, 700);
    scope.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));
    window.findChild<QTimer*>(QStringLiteral("TimerAD"))->stop();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton);
    ASSERT_TRUE(scope.running());

    // The key is the scope's, as the button is.
    bool openKey = false;
    for (const QShortcut* key : scope.findChildren<QShortcut*>()) {
        openKey = openKey || key->key() == QKeySequence(QKeySequence::Open);
    }
    EXPECT_TRUE(openKey);
    ScopeOpenFile& opener = *scope.openFile();
    EXPECT_FALSE(opener.accessibleName().isEmpty());
    EXPECT_EQ(opener.recordingWindow(), nullptr) << "no window before a file";

    ScratchFolder folder;
    const std::string path = writeSessionOf(folder.file("beside.sr"), {"A0"}, {std::vector<float>(40'000, 1.5f)}, 4096);
    ASSERT_TRUE(opener.openFile(qPath(path)));
    FrmRecording* recording = opener.recordingWindow();
    ASSERT_NE(recording, nullptr);
    EXPECT_TRUE(recording->isWindow());
    EXPECT_TRUE(recording->isVisible());
    ASSERT_TRUE(passEnds(*recording));
    EXPECT_EQ(recording->plot()->picture().traces.at(0).columns.at(0).max, 1.5f);

    // The live view still follows the card: it runs, and new blocks move it on.
    EXPECT_TRUE(scope.running());
    const int64_t before = scope.viewZeroScan();
    card.queue("QueryBuf", {4});
    QMetaObject::invokeMethod(window.findChild<QTimer*>(QStringLiteral("TimerAD")), "timeout");
    QCoreApplication::processEvents();
    EXPECT_GT(scope.viewZeroScan(), before);

    // A file that can't be read: said in the recording window, the scope untouched.
    EXPECT_FALSE(opener.openFile(qPath(folder.file("missing.sr"))));
    EXPECT_NE(recording->statusLine()->text().indexOf(QStringLiteral("missing.sr")), -1);
    EXPECT_TRUE(scope.running());
    EXPECT_EQ(recording->recording()->path(), path);
}

}  // namespace
