// A recording opened for viewing: a one-scan spike at every level of the summary, spans
// against numpy, edges of the card's square through the whole file, gaps at their times,
// the pass stopped and followed, files that can't be viewed, and nothing written.
#include "recording/OpenedRecording.h"
#include "simcard/ReplayFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

std::string csvOf(const std::vector<std::vector<float>>& channels, int rate = 20000,
                  double firstSeconds = 0.0)
{
    std::string text = "time (s)";
    for (size_t c = 0; c < channels.size(); ++c) text += ",CH" + std::to_string(c) + " (V)";
    text += "\n";
    char field[48];
    for (size_t s = 0; s < channels[0].size(); ++s) {
        std::snprintf(field, sizeof field, "%.6f", firstSeconds + double(s) / rate);
        text += field;
        for (const auto& channel : channels) {
            if (std::isnan(channel[s])) {
                text += ",";
            } else {
                std::snprintf(field, sizeof field, ",%.9g", channel[s]);
                text += field;
            }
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

// The summaries of every test's recordings go to a folder of the tests' own, gone at the
// end, never to the home folder of whoever runs them.
class CacheOfTheTests : public ::testing::Environment {
public:
    void SetUp() override { setenv("XDG_CACHE_HOME", folder_.file("").c_str(), 1); }

private:
    ScratchFolder folder_;
};
const auto* const cacheOfTheTests = ::testing::AddGlobalTestEnvironment(new CacheOfTheTests);

// Two screens alike, an empty column (NaN) equal to an empty one.
bool sameScreens(const std::vector<std::vector<MinMax>>& a, const std::vector<std::vector<MinMax>>& b)
{
    const auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k].size() != b[k].size()) return false;
        for (size_t c = 0; c < a[k].size(); ++c) {
            if (!same(a[k][c].min, b[k][c].min) || !same(a[k][c].max, b[k][c].max)) return false;
        }
    }
    return true;
}

// Summaries kept in a folder of the test's own while it lives, so that each opening of
// it starts with no cache, then finds the one the last opening left.
class FreshCache {
public:
    FreshCache() : before_(std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "")
    {
        ::setenv("XDG_CACHE_HOME", folder_.file("").c_str(), 1);
    }
    ~FreshCache()
    {
        if (before_.empty()) {
            ::unsetenv("XDG_CACHE_HOME");
        } else {
            ::setenv("XDG_CACHE_HOME", before_.c_str(), 1);
        }
    }
    // Every file the summaries' folder holds.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        const std::filesystem::path folder = std::filesystem::path(folder_.file("")) / "qal4410" / "summaries";
        if (!std::filesystem::exists(folder)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
        return names;
    }

private:
    ScratchFolder folder_;
    std::string before_;
};

// ---- A spike of one scan, at every zoom ----

struct SpikeScreen {
    const char* name;
    uint64_t around;   // scans shown, centred on the spike; 0: the whole file
    size_t columns;
    bool fromSummary;  // drawn with no scan read
};

void PrintTo(const SpikeScreen& row, std::ostream* out) { *out << row.name; }

constexpr uint64_t SpikeFileScans = 4 * 1024 * 1024 + 777;
// The last scan of a piece the pass reads and of a summary entry, where an off-by-one
// would drop it.
constexpr uint64_t SpikeScan = 611 * 4096 - 1;
constexpr float SpikeVolts = 4.5f;

const SpikeScreen spikeScreens[] = {
    {"WholeFileFrom4MiScanEntries", 0, 1, true},
    {"WholeFileFrom256KiScanEntries", 0, 2, true},
    {"WholeFileFrom16KiScanEntries", 0, 100, true},
    {"WholeFileFrom1KiScanEntries", 0, 4000, true},
    {"FiveSecondsFrom64ScanEntries", 100000, 1400, true},
    {"ATenthOfASecondFromTheFileItself", 2000, 1000, false},
    {"SingleScans", 11, 11, false},
};

class RecordingSpike : public ::testing::TestWithParam<SpikeScreen> {
protected:
    // One session for every row: 4 Mi scans, a slow ramp below 1 V and one scan of 4.5 V.
    static void SetUpTestSuite()
    {
        folder = new ScratchFolder;
        std::vector<float> volts(SpikeFileScans);
        for (uint64_t s = 0; s < SpikeFileScans; ++s) volts[s] = 0.001f * static_cast<float>(s % 1000);
        volts[SpikeScan] = SpikeVolts;
        path = writeSessionOf(folder->file("spike.sr"), {"A0"}, {volts}, 131072);
    }
    static void TearDownTestSuite() { delete folder; }
    static ScratchFolder* folder;
    static std::string path;
};
ScratchFolder* RecordingSpike::folder = nullptr;
std::string RecordingSpike::path;

TEST_P(RecordingSpike, IsDrawnInTheColumnThatHoldsIt)
{
    const SpikeScreen& row = GetParam();
    FreshCache cache;
    // Summarised by the pass, then by the cache it left.
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "from the cache" : "from the pass");
        OpenedRecording recording(path);
        ASSERT_TRUE(recording.summarise());
        EXPECT_EQ(recording.summaryFromCache(), cached);
        const uint64_t first = row.around == 0 ? 0 : SpikeScan - row.around / 2;
        const uint64_t count = row.around == 0 ? recording.scans() : row.around;
        const uint64_t readBefore = recording.scansRead();
        const std::vector<MinMax> columns = recording.screen(0, first, count, row.columns);
        const uint64_t read = recording.scansRead() - readBefore;
        if (row.fromSummary) {
            // Nothing, or the screen's two ends where they fall inside an entry.
            EXPECT_LE(read, row.around == 0 ? 0 : 4 * OpenedRecording::BlockScans);
        } else {
            // Only the blocks that hold the scans shown.
            EXPECT_GT(read, 0u);
            EXPECT_LE(read, count + 2 * OpenedRecording::BlockScans);
        }

        const std::vector<uint64_t> edges = recording.columnEdges(first, count, row.columns);
        ASSERT_EQ(edges.size(), row.columns + 1);
        const auto spikeColumn =
            static_cast<size_t>(std::upper_bound(edges.begin(), edges.end(), SpikeScan) - edges.begin() - 1);
        ASSERT_LT(spikeColumn, row.columns);
        EXPECT_EQ(columns[spikeColumn].max, SpikeVolts);
        for (size_t k = 0; k < columns.size(); ++k) {
            if (k != spikeColumn) {
                ASSERT_LT(columns[k].max, 1.0f) << "column " << k;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingSpike, ::testing::ValuesIn(spikeScreens),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Spans against numpy ----

TEST(RecordingSpan, MinAndMaxEqualNumpysOverTheSameScans)
{
    // 300 000 scans of two channels of noise, a stretch of the second left empty.
    ScratchFolder folder;
    std::vector<std::vector<float>> channels(2, std::vector<float>(300000));
    uint32_t seed = 12345;
    for (auto& channel : channels) {
        for (float& value : channel) {
            seed = seed * 1664525u + 1013904223u;
            value = static_cast<float>(seed >> 8) / float(1 << 24) * 8.0f - 4.0f;
        }
    }
    std::fill(channels[1].begin() + 100000, channels[1].begin() + 103000, std::nanf(""));
    // Extremes at a span's first and last scan, read from the file beside the summary.
    channels[0][1000] = 7.0f;
    channels[0][1023] = 7.5f;
    channels[0][6047] = -7.0f;
    const std::string path = writeText(folder.file("noise.csv"), csvOf(channels));

    struct Span {
        uint64_t first, count;
    };
    const Span spans[] = {{0, 300000}, {0, 1}, {17, 900}, {1000, 1048}, {5000, 123457},
                          {99999, 4002}, {100500, 1000}, {299000, 1000}, {1023, 2}};
    OpenedRecording recording(path);
    ASSERT_TRUE(recording.summarise());
    std::string arguments;
    for (const Span& span : spans) arguments += " " + std::to_string(span.first) + ":" + std::to_string(span.count);
    const std::string script = folder.file("spans.py");
    writeText(script,
              "import sys, warnings\nimport numpy as np\n"
              "table = np.genfromtxt(sys.argv[1], delimiter=',', skip_header=1, dtype=np.float32)\n"
              "warnings.simplefilter('ignore')\n"
              "for span in sys.argv[2:]:\n"
              "    first, count = map(int, span.split(':'))\n"
              "    part = table[first:first + count, 1:]\n"
              "    print(' '.join('%r %r' % (float(np.nanmin(part[:, c])), float(np.nanmax(part[:, c])))\n"
              "                   for c in range(part.shape[1])))\n");
    const std::string command = "/usr/bin/python3 " + script + " " + path + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (const size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    ASSERT_EQ(pclose(pipe), 0) << output;

    std::istringstream lines(output);
    for (const Span& span : spans) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << output;
        std::istringstream numbers(line);
        for (size_t c = 0; c < 2; ++c) {
            std::string low, high;
            numbers >> low >> high;
            const MinMax found = recording.span(c, span.first, span.count);
            const auto asFloat = [](const std::string& text) { return text == "nan" ? std::nanf("") : std::stof(text); };
            const std::string where = "channel " + std::to_string(c) + ", scans " + std::to_string(span.first) +
                                      " on, " + std::to_string(span.count);
            if (low == "nan") {
                EXPECT_TRUE(found.empty()) << where;
            } else {
                EXPECT_EQ(found.min, asFloat(low)) << where;
                EXPECT_EQ(found.max, asFloat(high)) << where;
            }
        }
    }
}

TEST(RecordingScreens, AFineScreenOfSeveralChannelsHoldsEachColumnsExactSpan)
{
    // Three channels of noise, a different one in each, read once for all three.
    ScratchFolder folder;
    std::vector<std::vector<float>> channels(3, std::vector<float>(20000));
    uint32_t seed = 99;
    for (auto& channel : channels) {
        for (float& value : channel) {
            seed = seed * 1664525u + 1013904223u;
            value = static_cast<float>(seed >> 8) / float(1 << 24);
        }
    }
    OpenedRecording recording(writeSessionOf(folder.file("three.sr"), {"A0", "A1", "A2"}, channels, 1020, true));
    ASSERT_TRUE(recording.summarise());
    struct Screen {
        uint64_t first, count;
        size_t columns;
    };
    for (const Screen& screen : {Screen{0, 20000, 400}, Screen{1234, 777, 100}, Screen{19990, 10, 40}}) {
        const uint64_t readBefore = recording.scansRead();
        const auto columns = recording.screens({2, 0, 1}, screen.first, screen.count, screen.columns);
        EXPECT_LE(recording.scansRead() - readBefore, screen.count + 2 * OpenedRecording::BlockScans)
            << "the blocks of the scans shown, read once";
        const uint64_t readOnce = recording.scansRead();
        EXPECT_TRUE(sameScreens(recording.screens({2, 0, 1}, screen.first, screen.count, screen.columns), columns));
        EXPECT_EQ(recording.scansRead(), readOnce) << "drawn again from the scans held";
        ASSERT_EQ(columns.size(), 3u);
        const size_t order[] = {2, 0, 1};
        const std::vector<uint64_t> edges = recording.columnEdges(screen.first, screen.count, screen.columns);
        for (size_t k = 0; k < 3; ++k) {
            for (size_t c = 0; c < screen.columns; ++c) {
                const uint64_t begin = screen.first + c * screen.count / screen.columns;
                const uint64_t end = screen.first + (c + 1) * screen.count / screen.columns;
                ASSERT_EQ(edges[c], begin) << "a fine screen's columns are split where the scans fall";
                MinMax expected;
                for (uint64_t s = begin; s < end; ++s) expected.add(channels[order[k]][s]);
                // A column narrower than a scan holds none.
                ASSERT_EQ(columns[k][c].empty(), expected.empty()) << "channel " << order[k] << ", column " << c;
                if (expected.empty()) continue;
                ASSERT_EQ(columns[k][c].min, expected.min) << "channel " << order[k] << ", column " << c;
                ASSERT_EQ(columns[k][c].max, expected.max) << "channel " << order[k] << ", column " << c;
            }
        }
    }
}

// A CSV's fine screen is read by several readers at once: each column still holds exactly
// its scans, gaps included, and a bad value is told by the first line that holds one.
struct CsvFineScreen {
    const char* name;
    uint64_t first, count;
    size_t columns;
    std::vector<uint64_t> badScans;  // scans whose first channel's value is no number
    const char* fault;               // the sentence's end, when any is bad
};

void PrintTo(const CsvFineScreen& row, std::ostream* out) { *out << row.name; }

class RecordingCsvFineScreen : public ::testing::TestWithParam<CsvFineScreen> {};

TEST_P(RecordingCsvFineScreen, HoldsEachColumnsExactSpanOrTellsTheFirstBadLine)
{
    constexpr uint64_t Scans = 120'000;
    constexpr uint64_t LostFirst = 50'000, LostEnd = 51'000;  // lines the recorder lost
    const CsvFineScreen& row = GetParam();
    std::vector<std::vector<float>> channels(2, std::vector<float>(Scans));
    uint32_t seed = 7;
    for (auto& channel : channels) {
        for (float& value : channel) {
            seed = seed * 1664525u + 1013904223u;
            value = static_cast<float>(seed >> 8) / float(1 << 24);
        }
    }
    std::string text = "time (s),CH0 (V),CH1 (V)\n";
    char line[96];
    for (uint64_t s = 0; s < Scans; ++s) {
        if (s >= LostFirst && s < LostEnd) continue;
        const bool bad = std::find(row.badScans.begin(), row.badScans.end(), s) != row.badScans.end();
        std::snprintf(line, sizeof line, "%.6f,%s%.9g,%.9g\n", s / 20000.0, bad ? "x" : "",
                      channels[0][s], channels[1][s]);
        text += line;
    }
    ScratchFolder folder;
    OpenedRecording recording(writeText(folder.file("fine.csv"), text));
    std::vector<std::vector<MinMax>> columns;
    std::string message;
    try {
        columns = recording.screens({1, 0}, row.first, row.count, row.columns);
    } catch (const RecordingError& error) {
        message = error.what();
    }
    if (row.fault != nullptr) {
        EXPECT_NE(message.find(row.fault), std::string::npos) << message;
        return;
    }
    ASSERT_EQ(message, "");
    const size_t order[] = {1, 0};
    for (size_t k = 0; k < 2; ++k) {
        for (size_t c = 0; c < row.columns; ++c) {
            const uint64_t begin = row.first + c * row.count / row.columns;
            const uint64_t end = row.first + (c + 1) * row.count / row.columns;
            MinMax expected;
            for (uint64_t s = begin; s < end; ++s) {
                if (s < LostFirst || s >= LostEnd) expected.add(channels[order[k]][s]);
            }
            ASSERT_EQ(columns[k][c].empty(), expected.empty()) << "channel " << order[k] << ", column " << c;
            if (expected.empty()) continue;
            ASSERT_EQ(columns[k][c].min, expected.min) << "channel " << order[k] << ", column " << c;
            ASSERT_EQ(columns[k][c].max, expected.max) << "channel " << order[k] << ", column " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RecordingCsvFineScreen,
    ::testing::Values(
        CsvFineScreen{"FromTheStart", 0, 40'000, 1000, {}, nullptr},
        CsvFineScreen{"OverTheLostLinesAndAPlaceOfTheIndex", 40'000, 40'000, 1882, {}, nullptr},
        CsvFineScreen{"UnevenEndsToTheFilesEnd", 100'001, 19'999, 777, {}, nullptr},
        // Line 76 002 holds scan 77 000: the header counted, the lost lines not.
        CsvFineScreen{"TwoBadValuesTheFirstTold", 60'000, 60'000, 1500, {115'000, 77'000},
                      "line 76002: \"x"},
        CsvFineScreen{"ABadValueAtTheLastScan", 90'000, 30'000, 1000, {119'999}, "line 119001: \"x"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Every screen and span exact, at every level ----

// Two channels of noise over 5 000 000 scans with rare spikes, a stretch of the second
// empty, and the same values kept to compare with.
struct NoiseFile {
    ScratchFolder folder;
    std::vector<std::vector<float>> channels;
    std::string path;
    NoiseFile()
        : channels(2, std::vector<float>(5'000'000))
    {
        uint32_t seed = 2024;
        for (auto& channel : channels) {
            for (float& value : channel) {
                seed = seed * 1664525u + 1013904223u;
                value = static_cast<float>(seed >> 8) / float(1 << 24) * 2.0f - 1.0f;
                // One scan in 65 536 far out, where any level's entry would show it.
                if ((seed >> 4) % 65536 == 0) value *= 9.0f;
            }
        }
        std::fill(channels[1].begin() + 1'234'567, channels[1].begin() + 1'300'001, std::nanf(""));
        path = writeSessionOf(folder.file("noise.sr"), {"A0", "A1"}, channels, 131072);
    }
    MinMax exact(size_t channel, uint64_t begin, uint64_t end) const
    {
        MinMax range;
        end = std::min<uint64_t>(end, channels[channel].size());
        for (uint64_t s = begin; s < end; ++s) range.add(channels[channel][s]);
        return range;
    }
};

struct ExactScreen {
    const char* name;
    uint64_t first, count;
    size_t columns;
};

void PrintTo(const ExactScreen& row, std::ostream* out) { *out << row.name; }

const ExactScreen exactScreens[] = {
    {"WholeFileInOneColumn", 0, 5'000'000, 1},
    {"WholeFileIn1400Columns", 0, 5'000'000, 1400},
    {"WholeFileInFewerColumnsThanTheCoarsestEntry", 0, 5'000'000, 3},
    {"OffsetFrom256KiEntries", 777'777, 3'000'001, 7},
    {"OffsetFrom16KiEntries", 1'000'003, 400'009, 19},
    {"From1KiEntriesAcrossTheGap", 1'200'001, 150'000, 97},
    {"From64EntriesAtOddEdges", 2'345'677, 100'003, 1400},
    {"ExactlyOneEntryAColumn", 64 * 1000, 64 * 1400, 1400},
    {"ReachingPastTheFilesEnd", 4'990'001, 100'000, 700},
    {"TheFilesLastScans", 4'999'936, 64, 1},
    {"FinerThanTheSummary", 3'000'017, 60'000, 1400},
};

class RecordingExactScreens : public ::testing::TestWithParam<ExactScreen> {
protected:
    static void SetUpTestSuite() { noise = new NoiseFile; }
    static void TearDownTestSuite() { delete noise; }
    static NoiseFile* noise;
};
NoiseFile* RecordingExactScreens::noise = nullptr;

TEST_P(RecordingExactScreens, EveryColumnHoldsTheExactRangeOfTheScansItsEdgesSay)
{
    const ExactScreen& row = GetParam();
    FreshCache cache;
    OpenedRecording recording(noise->path);
    ASSERT_TRUE(recording.summarise());
    const std::vector<uint64_t> edges = recording.columnEdges(row.first, row.count, row.columns);
    ASSERT_EQ(edges.size(), row.columns + 1);
    EXPECT_EQ(edges.front(), row.first);
    EXPECT_EQ(edges.back(), row.first + row.count);
    const uint64_t width = row.count / row.columns;
    for (size_t k = 1; k < row.columns; ++k) {
        const uint64_t even = row.first + row.count / row.columns * k + row.count % row.columns * k / row.columns;
        ASSERT_LT(edges[k - 1], edges[k]) << "edge " << k;
        // Moved back by less than a column, to the start of an entry.
        ASSERT_LE(edges[k], even) << "edge " << k;
        ASSERT_LT(even - edges[k], std::max<uint64_t>(width, 1)) << "edge " << k;
    }
    const uint64_t readBefore = recording.scansRead();
    const auto screens = recording.screens({1, 0}, row.first, row.count, row.columns);
    if (width >= OpenedRecording::LevelScans[0]) {
        // From the summary: the file read only at the screen's two ends.
        EXPECT_LE(recording.scansRead() - readBefore, 4 * OpenedRecording::BlockScans);
    }
    for (size_t k = 0; k < row.columns; ++k) {
        for (const size_t channel : {0u, 1u}) {
            const MinMax expected = noise->exact(channel, edges[k], edges[k + 1]);
            const MinMax& found = screens[channel == 1 ? 0 : 1][k];
            ASSERT_EQ(found.empty(), expected.empty()) << "channel " << channel << ", column " << k;
            if (expected.empty()) continue;
            ASSERT_EQ(found.min, expected.min) << "channel " << channel << ", column " << k;
            ASSERT_EQ(found.max, expected.max) << "channel " << channel << ", column " << k;
        }
    }
    // The span of the whole screen, and of a few stretches inside it, exact as well.
    for (const auto& [begin, end] : {std::pair{row.first, row.first + row.count},
                                     std::pair{row.first + 1, row.first + row.count / 3 + 65},
                                     std::pair{row.first + row.count / 2, row.first + row.count / 2 + 1}}) {
        const auto ranges = recording.spans({0, 1}, begin, end - begin);
        for (const size_t channel : {0u, 1u}) {
            const MinMax expected = noise->exact(channel, begin, end);
            ASSERT_EQ(ranges[channel].empty(), expected.empty()) << "span " << begin << " to " << end;
            if (expected.empty()) continue;
            EXPECT_EQ(ranges[channel].min, expected.min) << "span " << begin << " to " << end;
            EXPECT_EQ(ranges[channel].max, expected.max) << "span " << begin << " to " << end;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingExactScreens, ::testing::ValuesIn(exactScreens),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The summary's cache ----

struct CacheCase {
    const char* name;
    // Done between the first opening and the second: to the cache, or to the recording.
    void (*change)(const std::string& cachePath, const std::string& recordingPath);
    bool reused;  // the second opening takes the cache
};

void PrintTo(const CacheCase& row, std::ostream* out) { *out << row.name; }

void flipByte(const std::string& path, int64_t at)
{
    std::string bytes = contentsOf(path);
    bytes[at < 0 ? bytes.size() + at : at] ^= 0x10;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The recording's values once it is written anew: its second channel lifted.
constexpr float Lifted = 0.5f;

std::vector<std::vector<float>> cacheValues(float lift)
{
    std::vector<std::vector<float>> channels(2, std::vector<float>(300'000));
    for (size_t s = 0; s < channels[0].size(); ++s) {
        channels[0][s] = static_cast<float>(s % 977) / 977.0f;
        channels[1][s] = static_cast<float>(s % 1301) / 1301.0f + lift;
    }
    channels[0][123'456] = 3.0f;
    return channels;
}

const CacheCase cacheCases[] = {
    {"Unchanged", [](const std::string&, const std::string&) {}, true},
    {"RecordingWrittenAnew",
     [](const std::string&, const std::string& recording) {
         // The same length, other values, a later time of change.
         std::filesystem::last_write_time(recording, std::filesystem::last_write_time(recording));
         writeSessionOf(recording, {"A0", "A1"}, cacheValues(Lifted), 131072);
         std::filesystem::last_write_time(recording,
                                          std::filesystem::last_write_time(recording) + std::chrono::seconds(2));
     },
     false},
    {"RecordingTouched",
     [](const std::string&, const std::string& recording) {
         std::filesystem::last_write_time(recording,
                                          std::filesystem::last_write_time(recording) + std::chrono::seconds(2));
     },
     false},
    {"CacheCutShort",
     [](const std::string& cache, const std::string&) {
         std::filesystem::resize_file(cache, std::filesystem::file_size(cache) / 2);
     },
     false},
    {"CacheHeaderDamaged", [](const std::string& cache, const std::string&) { flipByte(cache, 20); }, false},
    {"CacheTailDamaged", [](const std::string& cache, const std::string&) { flipByte(cache, -9); }, false},
    {"CacheNotACache",
     [](const std::string& cache, const std::string&) { std::ofstream(cache, std::ios::trunc) << "notes\n"; },
     false},
    // Found only when the block is read: made anew from the file, and put right.
    {"CacheFineEntryDamaged", [](const std::string& cache, const std::string&) { flipByte(cache, 4096 + 8 * 100); },
     true},
};

class RecordingCache : public ::testing::TestWithParam<CacheCase> {};

TEST_P(RecordingCache, IsTakenOnlyWholeAndForTheFileAsItIsNow)
{
    const CacheCase& row = GetParam();
    FreshCache cache;
    ScratchFolder folder;
    const std::string path = writeSessionOf(folder.file("run.sr"), {"A0", "A1"}, cacheValues(0.0f), 131072);
    // Screens from every disk and memory level, and one of the file's scans.
    struct Screen {
        uint64_t first, count;
        size_t columns;
    };
    const Screen shown[] = {{0, 300'000, 1}, {0, 300'000, 1000}, {100'000, 50'000, 700}, {123'000, 1000, 500}};
    std::vector<std::vector<std::vector<MinMax>>> fresh;
    {
        OpenedRecording recording(path);
        ASSERT_TRUE(recording.summarise());
        EXPECT_FALSE(recording.summaryFromCache());
        for (const Screen& screen : shown) fresh.push_back(recording.screens({0, 1}, screen.first, screen.count, screen.columns));
    }
    const std::string cachePath = summaryCachePath(std::filesystem::absolute(path).string());
    ASSERT_EQ(cache.files(), std::vector<std::string>{cachePath}) << "one file, where it is looked for";
    const std::string kept = contentsOf(cachePath);
    row.change(cachePath, path);
    const bool rewritten = std::string(row.name) == "RecordingWrittenAnew";
    {
        OpenedRecording recording(path);
        uint64_t progressed = 0;
        ASSERT_TRUE(recording.summarise({}, [&](uint64_t done, uint64_t) { progressed = done; }));
        EXPECT_EQ(recording.summaryFromCache(), row.reused);
        EXPECT_EQ(progressed, recording.scans());
        for (size_t k = 0; k < std::size(shown); ++k) {
            const auto screens = recording.screens({0, 1}, shown[k].first, shown[k].count, shown[k].columns);
            if (rewritten) {
                EXPECT_EQ(screens[1][0].min, fresh[k][1][0].min + Lifted) << "screen " << k << " of the new values";
            } else {
                EXPECT_TRUE(sameScreens(screens, fresh[k])) << "screen " << k;
            }
        }
        EXPECT_EQ(recording.screen(0, 0, 300'000, 1)[0].max, 3.0f);
    }
    // Whatever the second opening found, it leaves a whole cache for the third.
    OpenedRecording third(path);
    ASSERT_TRUE(third.summarise());
    EXPECT_TRUE(third.summaryFromCache());
    EXPECT_EQ(cache.files(), std::vector<std::string>{cachePath});
    if (!rewritten && std::string(row.name) != "RecordingTouched") {
        EXPECT_EQ(contentsOf(cachePath), kept) << "made again as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingCache, ::testing::ValuesIn(cacheCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingCache, WithNoCacheFolderTheSummaryStillGoesToDiskAndIsGoneAfter)
{
    ScratchFolder folder;
    const std::string path = writeSessionOf(folder.file("run.sr"), {"A0", "A1"}, cacheValues(0.0f), 131072);
    // A cache folder that cannot be made: its place is taken by a file.
    const std::string blocked = writeText(folder.file("blocked"), "a file\n");
    const char* before = std::getenv("XDG_CACHE_HOME");
    const std::string kept = before ? before : "";
    ::setenv("XDG_CACHE_HOME", blocked.c_str(), 1);
    {
        OpenedRecording recording(path);
        ASSERT_TRUE(recording.summarise());
        // The spike at scan 123 456, in the column from 123 264 to 123 584.
        EXPECT_EQ(recording.screen(0, 0, 300'000, 1000)[411].max, 3.0f);
    }
    OpenedRecording again(path);
    ASSERT_TRUE(again.summarise());
    EXPECT_FALSE(again.summaryFromCache());
    if (kept.empty()) {
        ::unsetenv("XDG_CACHE_HOME");
    } else {
        ::setenv("XDG_CACHE_HOME", kept.c_str(), 1);
    }
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder.file("")))) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"blocked", "run.sr"}));
}

// ---- Edges of the card's square ----

struct EdgeFile {
    const char* name;
    size_t chunkSamples;
    bool deflated;
    uint64_t delay;  // scans the square starts late by, at -3 V
};

void PrintTo(const EdgeFile& row, std::ostream* out) { *out << row.name; }

class RecordingEdges : public ::testing::TestWithParam<EdgeFile> {};

TEST_P(RecordingEdges, NextAndPreviousFindEveryEdgeOfTheCardsSquareInOrder)
{
    // The simulated card's channel 1: a 0.5 Hz square of ±3 V, +3 V in the first half of
    // each period, 10 s at 20 000 scans a second, a little noise on it.
    ScratchFolder folder;
    constexpr uint64_t Scans = 200000;
    std::vector<float> volts(Scans);
    uint32_t seed = 7;
    for (uint64_t s = 0; s < Scans; ++s) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = (static_cast<float>(seed >> 8) / float(1 << 24) - 0.5f) * 0.004f;
        const uint64_t phase = (s + 40000 - GetParam().delay) % 40000;
        volts[s] = (s >= GetParam().delay && phase < 20000 ? 3.0f : -3.0f) + noise;
    }
    const std::string path =
        writeSessionOf(folder.file("square.sr"), {"CH1"}, {volts}, GetParam().chunkSamples, GetParam().deflated);
    OpenedRecording recording(path);
    ASSERT_TRUE(recording.summarise());

    struct SlopeRow {
        Slope slope;
        std::vector<uint64_t> edges;
    };
    std::vector<SlopeRow> slopes = {
        {Slope::Rising, {40000, 80000, 120000, 160000}},
        {Slope::Falling, {20000, 60000, 100000, 140000, 180000}},
        {Slope::Either, {20000, 40000, 60000, 80000, 100000, 120000, 140000, 160000, 180000}},
    };
    const uint64_t delay = GetParam().delay;
    for (SlopeRow& row : slopes) {
        for (uint64_t& edge : row.edges) edge += delay;
        if (delay > 0 && row.slope != Slope::Falling) row.edges.insert(row.edges.begin(), delay);
        while (row.edges.back() >= Scans) row.edges.pop_back();
    }
    for (const SlopeRow& row : slopes) {
        const EdgeSearch search{0, row.slope, 0.5f, 0.1f};
        std::vector<uint64_t> forward;
        const uint64_t readBefore = recording.scansRead();
        for (auto edge = recording.nextEdge(search, 0); edge; edge = recording.nextEdge(search, *edge + 1)) {
            forward.push_back(*edge);
        }
        EXPECT_EQ(forward, row.edges) << "next, slope " << int(row.slope);
        // The summary passes over the flat stretches: a few entries read round each edge.
        EXPECT_LT(recording.scansRead() - readBefore, 16 * 1024 * (row.edges.size() + 1));

        std::vector<uint64_t> backward;
        for (auto edge = recording.previousEdge(search, Scans); edge; edge = recording.previousEdge(search, *edge)) {
            backward.insert(backward.begin(), *edge);
        }
        EXPECT_EQ(backward, row.edges) << "previous, slope " << int(row.slope);
    }
    // From the middle of a half period, the edges on either side of it.
    const EdgeSearch rising{0, Slope::Rising, 0.5f, 0.1f};
    EXPECT_EQ(recording.nextEdge(rising, 90000 + delay), 120000u + delay);
    EXPECT_EQ(recording.previousEdge(rising, 90000 + delay), 80000u + delay);
    EXPECT_EQ(recording.nextEdge(rising, 80000 + delay), 80000u + delay) << "an edge at the start scan is found";
    EXPECT_EQ(recording.previousEdge(rising, slopes[0].edges[0]), std::nullopt) << "none before the first";
    EXPECT_EQ(recording.nextEdge({0, Slope::Rising, 3.5f, 0.1f}, 0), std::nullopt) << "a level never reached";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RecordingEdges,
    ::testing::Values(EdgeFile{"RecordersStoredChunks", 131072, false, 0},
                      EdgeFile{"SigroksDeflatedChunks", 1020, true, 0},
                      EdgeFile{"AnEdgeAtEveryChunksFirstScan", 20000, false, 0},
                      // Rising edges at 960 + 40 000 k: 40 960 is a summary entry's first scan.
                      EdgeFile{"AnEdgeAtASummaryEntrysFirstScan", 131072, false, 960}),
    [](const auto& info) { return std::string(info.param.name); });

// Stretches of a channel, one after another: a level, or a gap for NaN.
struct Stretch {
    uint64_t scans;
    float volts;
};

struct GapEdgeCase {
    const char* name;
    std::vector<Stretch> stretches;
    std::vector<uint64_t> rising;  // the rising edges through 0.5 V
};

void PrintTo(const GapEdgeCase& row, std::ostream* out) { *out << row.name; }

class RecordingEdgesAndGaps : public ::testing::TestWithParam<GapEdgeCase> {};

TEST_P(RecordingEdgesAndGaps, AGapForgetsTheSideAndABandEntirelyInOneEntryStillArms)
{
    std::vector<float> volts;
    for (const Stretch& stretch : GetParam().stretches) volts.insert(volts.end(), stretch.scans, stretch.volts);
    ScratchFolder folder;
    OpenedRecording recording(writeSessionOf(folder.file("gaps.sr"), {"A0"}, {volts}, 131072));
    ASSERT_TRUE(recording.summarise());
    const EdgeSearch search{0, Slope::Rising, 0.5f, 0.1f};
    std::vector<uint64_t> forward;
    for (auto edge = recording.nextEdge(search, 0); edge; edge = recording.nextEdge(search, *edge + 1)) {
        forward.push_back(*edge);
    }
    EXPECT_EQ(forward, GetParam().rising);
    std::vector<uint64_t> backward;
    for (auto edge = recording.previousEdge(search, volts.size()); edge; edge = recording.previousEdge(search, *edge)) {
        backward.insert(backward.begin(), *edge);
    }
    EXPECT_EQ(backward, GetParam().rising);
}

const float Gap = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Rows, RecordingEdgesAndGaps,
    ::testing::Values(
        // Each stretch a whole number of the summary's 1024-scan entries.
        GapEdgeCase{"BelowOnlyInWholeEntriesAfterAGapThenUp", {{10240, 3}, {2048, Gap}, {8192, -3}, {4096, 3}}, {20480}},
        GapEdgeCase{"UpAcrossAGapIsNoEdge", {{4096, -3}, {2048, Gap}, {4096, 3}}, {}},
        GapEdgeCase{"UpRightAfterAGapIsNoEdge", {{4096, 3}, {1000, Gap}, {3000, 3}, {2000, -3}, {100, 3}}, {10096}},
        // The gap at the end of an entry below the band: the summary alone would arm.
        GapEdgeCase{"UpAfterAGapThatEndsAnEntryIsNoEdge", {{1000, -3}, {24, Gap}, {1024, 3}, {1024, -3}, {10, 3}}, {3072}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Time and gaps ----

TEST(RecordingTime, ACsvsJumpInTimeIsAGapAtItsTimeAndATriggeredFileHasItsTriggerAtZero)
{
    ScratchFolder folder;
    // 1000 scans from -7.5 ms, the recorder then lost 0.5 s (10 000 scans), 1000 more.
    std::string text = "time (s),CH0 (V),CH1 (V)\n";
    char line[64];
    for (int s = 0; s < 2000; ++s) {
        const double seconds = -0.0075 + s / 20000.0 + (s < 1000 ? 0.0 : 0.5);
        std::snprintf(line, sizeof line, "%.6f,%d,1\n", seconds, s % 7);
        text += line;
    }
    OpenedRecording recording(writeText(folder.file("jump.csv"), text));
    ASSERT_TRUE(recording.summarise());
    EXPECT_EQ(recording.scans(), 12000u);
    EXPECT_DOUBLE_EQ(recording.scansPerSecond(), 20000.0);
    EXPECT_NEAR(recording.secondsOf(0), -0.0075, 1e-9);
    EXPECT_NEAR(recording.secondsOf(150), 0.0, 1e-9) << "the trigger's scan";
    ASSERT_EQ(recording.gaps().size(), 1u);
    EXPECT_EQ(recording.gaps()[0].firstScan, 1000u);
    EXPECT_EQ(recording.gaps()[0].scans, 10000u);
    EXPECT_NEAR(recording.secondsOf(recording.gaps()[0].firstScan), 0.0425, 1e-9);
    // A screen over the gap shows nothing there, the values on each side of it: a
    // column is empty when all its scans lie in the gap.
    const auto columns = recording.screen(0, 0, 12000, 12);
    const auto edges = recording.columnEdges(0, 12000, 12);
    EXPECT_FALSE(columns[0].empty());
    for (size_t k = 1; k < 11; ++k) {
        EXPECT_EQ(columns[k].empty(), edges[k] >= 1000 && edges[k + 1] <= 11000) << "column " << k;
    }
    for (size_t k = 2; k < 10; ++k) EXPECT_TRUE(columns[k].empty()) << "column " << k;
    EXPECT_FALSE(columns[11].empty());
    EXPECT_EQ(recording.info().channelNames, (std::vector<std::string>{"CH0", "CH1"}));
    EXPECT_EQ(recording.info().units[0], ValueUnit::Volts);
}

TEST(RecordingTime, ASessionsNaNInEveryChannelIsAGapAndInOneChannelIsNot)
{
    ScratchFolder folder;
    std::vector<std::vector<float>> channels(2, std::vector<float>(100000, 1.0f));
    std::fill(channels[0].begin() + 5000, channels[0].begin() + 6000, std::nanf(""));
    std::fill(channels[1].begin() + 5000, channels[1].begin() + 6000, std::nanf(""));
    std::fill(channels[1].begin() + 70000, channels[1].begin() + 70500, std::nanf(""));
    std::fill(channels[0].begin() + 99000, channels[0].end(), std::nanf(""));
    std::fill(channels[1].begin() + 99000, channels[1].end(), std::nanf(""));
    OpenedRecording recording(writeSessionOf(folder.file("lost.sr"), {"A0", "A1"}, channels, 131072, false, "50 kHz"));
    ASSERT_TRUE(recording.summarise());
    ASSERT_EQ(recording.gaps().size(), 2u);
    EXPECT_EQ(recording.gaps()[0].firstScan, 5000u);
    EXPECT_EQ(recording.gaps()[0].scans, 1000u);
    EXPECT_DOUBLE_EQ(recording.secondsOf(5000), 0.1);
    EXPECT_EQ(recording.gaps()[1].firstScan, 99000u) << "a gap at the very end";
    EXPECT_EQ(recording.gaps()[1].scans, 1000u);
    EXPECT_TRUE(recording.span(1, 70000, 500).empty());
    EXPECT_EQ(recording.span(1, 69000, 2000).max, 1.0f);
}

// A lossy CSV's screens: the gaps reaching into each, found by halving the list and
// merged where less than a column apart, shade exactly the columns the whole list shades.
struct GapScreen {
    const char* name;
    uint64_t first, count;
    size_t columns;
};

void PrintTo(const GapScreen& row, std::ostream* out) { *out << row.name; }

class RecordingLossyScreens : public ::testing::TestWithParam<GapScreen> {};

TEST_P(RecordingLossyScreens, ShadeExactlyTheColumnsOfEveryGapWithAtMostOneStretchAColumn)
{
    // 60 000 scans, the recorder losing 1 to 300 scans after every 1 to 400.
    constexpr uint64_t Scans = 60'000;
    std::vector<bool> lost(Scans, false);
    uint32_t seed = 11;
    const auto next = [&seed](uint32_t most) {
        seed = seed * 1664525u + 1013904223u;
        return 1 + (seed >> 8) % most;
    };
    for (uint64_t s = 1; s < Scans;) {
        s += next(400);
        for (uint64_t end = std::min(Scans - 1, s + next(300)); s < end; ++s) lost[s] = true;
    }
    std::string text = "time (s),CH0 (V)\n";
    char line[64];
    for (uint64_t s = 0; s < Scans; ++s) {
        if (lost[s]) continue;
        std::snprintf(line, sizeof line, "%.6f,%d\n", s / 20000.0, static_cast<int>(s % 5));
        text += line;
    }
    ScratchFolder folder;
    OpenedRecording recording(writeText(folder.file("lossy.csv"), text));
    ASSERT_TRUE(recording.summarise());
    ASSERT_EQ(recording.scans(), Scans);
    ASSERT_GT(recording.gaps().size(), 150u);

    const GapScreen& screen = GetParam();
    // The columns a list of gaps shades, by the plot's rule: column k holds the scans
    // from first + floor(k x count / columns) on.
    const auto shaded = [&screen](const std::vector<RecordingGap>& gaps) {
        std::set<uint64_t> columns;
        const uint64_t end = screen.first + screen.count;
        const auto columnOf = [&](uint64_t scan) { return ((scan - screen.first + 1) * screen.columns - 1) / screen.count; };
        for (const RecordingGap& gap : gaps) {
            const uint64_t from = std::max(gap.firstScan, screen.first);
            const uint64_t to = std::min(gap.firstScan + gap.scans, end);
            if (from >= to) continue;
            for (uint64_t column = columnOf(from); column <= columnOf(to - 1); ++column) columns.insert(column);
        }
        return columns;
    };
    const std::vector<RecordingGap> shown = recording.gapsIn(screen.first, screen.count, screen.columns);
    EXPECT_EQ(shaded(shown), shaded(recording.gaps()));
    EXPECT_LE(shown.size(), screen.columns + 1) << "at most a stretch a column";
    for (size_t k = 0; k < shown.size(); ++k) {
        EXPECT_GT(shown[k].firstScan + shown[k].scans, screen.first) << "stretch " << k << " reaches into the screen";
        EXPECT_LT(shown[k].firstScan, screen.first + screen.count) << "stretch " << k;
        if (k > 0) EXPECT_GT(shown[k].firstScan, shown[k - 1].firstScan + shown[k - 1].scans) << "in order, apart";
    }
    // Each stretch begins where a gap begins and ends where one ends.
    for (const RecordingGap& stretch : shown) {
        const auto& gaps = recording.gaps();
        EXPECT_TRUE(std::any_of(gaps.begin(), gaps.end(), [&](const RecordingGap& g) { return g.firstScan == stretch.firstScan; }));
        EXPECT_TRUE(std::any_of(gaps.begin(), gaps.end(), [&](const RecordingGap& g) {
            return g.firstScan + g.scans == stretch.firstScan + stretch.scans;
        }));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingLossyScreens,
                         ::testing::Values(GapScreen{"WholeFileWide", 0, 60'000, 1882},
                                           GapScreen{"WholeFileInFewColumns", 0, 60'000, 37},
                                           GapScreen{"AColumnOfTwoScans", 10'000, 3764, 1882},
                                           GapScreen{"SingleScansWide", 20'000, 300, 1882},
                                           GapScreen{"AMiddleStretch", 12'345, 23'456, 1000},
                                           GapScreen{"APartReachingPastTheEnd", 50'000, 20'000, 700}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingLossyScreens, AScreenFromInsideAGapShowsThatGapAndOneBetweenGapsNone)
{
    ScratchFolder folder;
    std::string text = "time (s),CH0 (V)\n";
    char line[64];
    for (int s = 0; s < 3000; ++s) {
        if ((s >= 1000 && s < 1200) || (s >= 2000 && s < 2100)) continue;
        std::snprintf(line, sizeof line, "%.6f,1\n", s / 1000.0);
        text += line;
    }
    OpenedRecording recording(writeText(folder.file("two.csv"), text));
    ASSERT_TRUE(recording.summarise());
    ASSERT_EQ(recording.gaps().size(), 2u);
    const auto inside = recording.gapsIn(1100, 50, 100);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].firstScan, 1000u);
    EXPECT_TRUE(recording.gapsIn(1200, 800, 100).empty()) << "between the two";
    EXPECT_EQ(recording.gapsIn(0, 3000, 3000).size(), 2u) << "a column a scan: none merged";
    EXPECT_EQ(recording.gapsIn(0, 3000, 3).size(), 1u) << "a column of 1000 scans: one stretch";
}

// ---- The pass ----

TEST(RecordingPass, ReportsItsProgressAndStopsAtOnceWhenAsked)
{
    ScratchFolder folder;
    const std::string path =
        writeSessionOf(folder.file("long.sr"), {"A0"}, {std::vector<float>(1'000'000, 0.5f)}, 131072);
    {
        OpenedRecording recording(path);
        std::vector<uint64_t> done;
        ASSERT_TRUE(recording.summarise({}, [&](uint64_t scans, uint64_t total) {
            EXPECT_EQ(total, 1'000'000u);
            done.push_back(scans);
        }));
        ASSERT_FALSE(done.empty());
        EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
        EXPECT_EQ(done.back(), 1'000'000u);
        EXPECT_TRUE(recording.summarised());
    }
    // With no summary to take from the cache, and none left there by a stopped pass.
    FreshCache cache;
    OpenedRecording recording(path);
    std::stop_source stop;
    int calls = 0;
    EXPECT_FALSE(recording.summarise(stop.get_token(), [&](uint64_t, uint64_t) {
        ++calls;
        stop.request_stop();
    }));
    EXPECT_EQ(calls, 1) << "no further piece read once stopped";
    EXPECT_FALSE(recording.summarised());
    EXPECT_EQ(cache.files(), std::vector<std::string>{}) << "the unfinished summary removed";
    // Unsummarised, a screen is read from the file all the same.
    EXPECT_EQ(recording.screen(0, 0, 1000, 10)[3].max, 0.5f);
}

TEST(RecordingPass, WhatItHasPassedCanBeDrawnWhileItGoesAndNothingBeyond)
{
    // 1 000 000 scans of one channel at 1.0, a spike late in the file.
    ScratchFolder folder;
    std::vector<float> volts(1'000'000, 1.0f);
    volts[905'001] = 5.0f;
    OpenedRecording recording(writeSessionOf(folder.file("long.sr"), {"A0"}, {volts}, 131072));
    constexpr size_t Columns = 100;  // 10 000 scans each
    EXPECT_TRUE(recording.passedScreens({0}, 0, recording.scans(), Columns)[0][0].empty())
        << "nothing passed before the pass";
    int checks = 0;
    recording.summarise({}, [&](uint64_t done, uint64_t total) {
        if (done == total || ++checks % 16 != 0) return;
        const uint64_t passed = recording.passedScans();
        EXPECT_LE(passed, done);
        EXPECT_GT(passed + OpenedRecording::LevelScans[0], done);
        const auto screen = recording.passedScreens({0}, 0, recording.scans(), Columns)[0];
        for (size_t column = 0; column < Columns; ++column) {
            const uint64_t begin = column * 10'000;
            // A column is drawn once its first whole entry is passed, and only then.
            const bool reached = begin / 1024 * 1024 + 1024 <= passed;
            EXPECT_EQ(!screen[column].empty(), reached) << "column " << column << " at " << passed;
        }
    });
    EXPECT_GT(checks, 16);
    EXPECT_EQ(recording.passedScans(), recording.scans());
    const auto whole = recording.passedScreens({0}, 0, recording.scans(), Columns)[0];
    EXPECT_EQ(whole[90].max, 5.0f) << "the spike, once passed";
    EXPECT_EQ(whole[89].max, 1.0f);
    // Finer than the summary, nothing is drawn from it.
    EXPECT_TRUE(recording.passedScreens({0}, 0, 6'000, Columns)[0][0].empty());
}

// ---- Files that can't be viewed ----

struct BadRecording {
    const char* name;
    std::string (*write)(const ScratchFolder& folder);
    const char* fault;  // in the one sentence, after the file's name
    bool atOpen;        // found when opening; otherwise by the pass
};

void PrintTo(const BadRecording& row, std::ostream* out) { *out << row.name; }

std::string flippedSession(const ScratchFolder& folder)
{
    std::vector<float> volts(3000, 1.0f);
    std::fill(volts.begin() + 1000, volts.begin() + 2000, 2.5f);
    const std::string path = writeSessionOf(folder.file("flipped.sr"), {"A0"}, {volts}, 1000);
    std::string bytes = contentsOf(path);
    bytes[bytes.find(floatBytes(std::vector<float>(8, 2.5f))) + 402] ^= 0x40;
    return writeText(path, bytes);
}

const BadRecording badRecordings[] = {
    {"Truncated",
     [](const ScratchFolder& f) {
         const std::string whole =
             writeSessionOf(f.file("whole.sr"), {"A0"}, {std::vector<float>(5000, 1.0f)}, 1000);
         const std::string bytes = contentsOf(whole);
         return writeText(f.file("cut.sr"), bytes.substr(0, bytes.size() / 2));
     },
     "cut.sr: not a readable sigrok session", true},
    {"NotARecording",
     [](const ScratchFolder& f) { return writeText(f.file("list.csv"), "name,age\nx,3\n"); },
     "list.csv: not a recording: the first column is \"name\"", true},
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
             text += std::to_string(s / 20000.0) + "," + (s == 40000 ? std::string("x7") : std::string("1")) + "\n";
         }
         return writeText(f.file("late.csv"), text);
     },
     "late.csv: line 40002: \"x7\" in column CH0 is not a number", false},
};

class RecordingBadFile : public ::testing::TestWithParam<BadRecording> {};

TEST_P(RecordingBadFile, GivesOneSentenceNamingTheFileAndTheFault)
{
    const BadRecording& row = GetParam();
    ScratchFolder folder;
    const std::string path = row.write(folder);
    std::string message;
    try {
        OpenedRecording recording(path);
        EXPECT_FALSE(row.atOpen) << "opened";
        // What was shown before the fault was met stays readable.
        EXPECT_FALSE(recording.screen(0, 0, 800, 8)[0].empty());
        recording.summarise();
        ADD_FAILURE() << "summarised";
    } catch (const RecordingError& error) {
        message = error.what();
    }
    EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(row.fault), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingBadFile, ::testing::ValuesIn(badRecordings),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Nothing written ----

TEST(RecordingFiles, OpeningAndReadingWriteNothingToTheFileOrBesideIt)
{
    ScratchFolder folder;
    const std::string session =
        writeSessionOf(folder.file("run.sr"), {"A0"}, {std::vector<float>(300000, 0.25f)}, 131072, true);
    std::vector<std::vector<float>> columns(1, std::vector<float>(3000, 1.0f));
    const std::string csv = writeText(folder.file("run.csv"), csvOf(columns));
    const auto listing = [&folder] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder.file("")))) {
            names.insert(entry.path().filename().string());
        }
        return names;
    };
    const std::set<std::string> before = listing();
    for (const std::string& path : {session, csv}) {
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        const std::string bytes = contentsOf(path);
        ::chmod(path.c_str(), 0444);  // a read-only file opens all the same
        {
            OpenedRecording recording(path);
            ASSERT_TRUE(recording.summarise());
            recording.screen(0, 0, recording.scans(), 100);
            recording.nextEdge({0, Slope::Rising, 0.5f, 0.0f}, 0);
        }
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mtim.tv_sec, status.st_mtim.tv_sec) << path;
        EXPECT_EQ(after.st_mtim.tv_nsec, status.st_mtim.tv_nsec) << path;
        EXPECT_EQ(contentsOf(path), bytes) << path;
    }
    EXPECT_EQ(listing(), before);
}

}  // namespace
