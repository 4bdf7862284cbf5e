// Exporting a span of an opened recording: the file read back scan for scan equals the
// opened file over the span, with its names, units, rate and time, gaps and triggered files
// among the cases; and what stands at the target survives a refusal, a cancel, a failed read
// and a failed write, each said in one sentence.
#include "recording/SpanExport.h"
#include "simcard/ReplayFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>

namespace {

constexpr int Rate = 20000;
const float NoValue = std::nanf("");

// A CSV as the recorder writes it: scan s at (firstScan + s) / Rate; a scan with no value
// in any channel is no line, so the time jumps over it.
std::string csvOf(const std::vector<std::string>& names, const char* unit,
                  const std::vector<std::vector<float>>& channels, int64_t firstScan = 0)
{
    std::string text = "time (s)";
    for (const auto& name : names) text += "," + name + " (" + unit + ")";
    text += "\n";
    char field[48];
    for (size_t s = 0; s < channels[0].size(); ++s) {
        bool any = false;
        for (const auto& channel : channels) any = any || !std::isnan(channel[s]);
        if (!any) continue;
        std::snprintf(field, sizeof field, "%.9g", double(firstScan + int64_t(s)) / Rate);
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

// Channels of noise in ±4 V, every float of them as the text gives it back.
std::vector<std::vector<float>> noise(size_t channelCount, size_t scans, uint32_t seed)
{
    std::vector<std::vector<float>> channels(channelCount, std::vector<float>(scans));
    for (auto& channel : channels) {
        for (float& value : channel) {
            seed = seed * 1664525u + 1013904223u;
            value = static_cast<float>(seed >> 8) / float(1 << 24) * 8.0f - 4.0f;
        }
    }
    return channels;
}

void leaveGap(std::vector<std::vector<float>>& channels, size_t first, size_t count)
{
    for (auto& channel : channels) std::fill_n(channel.begin() + first, count, NoValue);
}

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file in the folder, so a NAME.part left over is seen.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

SpanExport spanTo(const std::string& target, CaptureFormat format, std::vector<size_t> channels,
                  uint64_t first, uint64_t scans, ExistingFile existing = ExistingFile::Replace)
{
    SpanExport span;
    span.path = target;
    span.format = format;
    span.channels = std::move(channels);
    span.firstScan = first;
    span.scans = scans;
    span.existing = existing;
    return span;
}

bool sameValue(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b)); }

// The made-up recordings every row takes its span from, built once.
class ExportSources {
public:
    ExportSources()
    {
        auto volts = noise(3, 140000, 1);
        // One channel with no value for a while: a hole in one column is no gap.
        std::fill_n(volts[1].begin() + 7000, 50, NoValue);
        write("volts.csv", csvOf({"CH0", "CH1", "CH5"}, "V", volts));
        // Triggered: time 0 at scan 10 000.
        write("triggered.csv", csvOf({"CH0", "CH31"}, "V", noise(2, 30000, 2), -10000));
        auto lost = noise(2, 40000, 3);
        leaveGap(lost, 15000, 3000);
        write("gap.csv", csvOf({"通道1", "通道2"}, "V", lost));
        std::vector<std::vector<float>> codes(2, std::vector<float>(20000));
        for (size_t s = 0; s < 20000; ++s) {
            codes[0][s] = float(s * 7 % 65536);
            codes[1][s] = float(65535 - s % 4096);
        }
        write("codes.csv", csvOf({"CH0", "CH1"}, "code", codes));
        auto session = noise(3, 150000, 4);
        leaveGap(session, 20000, 3000);
        sources_["gap.sr"] = writeSessionOf(folder_.file("gap.sr"), {"A0", "A1", "A2"}, session, 8192);
        // Floats whose plain decimals are too long for a CSV field, the smallest ones,
        // infinities and a negative zero: each must read back as itself.
        const float big = std::numeric_limits<float>::max();
        const float tiny = std::numeric_limits<float>::denorm_min();
        const float infinite = std::numeric_limits<float>::infinity();
        sources_["extremes.sr"] = writeSessionOf(
            folder_.file("extremes.sr"), {"A0", "A1"},
            {{big, -big, 1e-30f, -1.17549435e-38f, tiny, 123456789.0f, -0.0f, 0.1f},
             {infinite, -infinite, 1e20f, -3.0e-7f, 7.0f, -123.456f, 1.0f / 3.0f, 65535.0f}},
            8192);
    }
    const std::string& path(const std::string& name) const { return sources_.at(name); }
    std::string target(const std::string& name) const { return folder_.file(name); }

private:
    void write(const std::string& name, const std::string& text) { sources_[name] = writeText(folder_.file(name), text); }
    ScratchFolder folder_;
    std::map<std::string, std::string> sources_;
};

// ---- Read back scan for scan ----

struct ExportRow {
    const char* name;
    const char* source;
    CaptureFormat format;
    std::vector<size_t> channels;
    uint64_t first;
    uint64_t scans;
};

void PrintTo(const ExportRow& row, std::ostream* out) { *out << row.name; }

const ExportRow exportRows[] = {
    {"CsvOfEveryChannelAcrossChunks", "volts.csv", CaptureFormat::Csv, {0, 1, 2}, 1000, 135000},
    {"CsvOfTheShownChannelsOnly", "volts.csv", CaptureFormat::Csv, {0, 2}, 6990, 5000},
    {"CsvOfAHoleInOneColumn", "volts.csv", CaptureFormat::Csv, {1}, 6900, 200},
    {"CsvOfATriggeredFileKeepsItsTriggerAtZero", "triggered.csv", CaptureFormat::Csv, {0, 1}, 5000, 15000},
    {"CsvOfAGapJumpsInTime", "gap.csv", CaptureFormat::Csv, {0, 1}, 10000, 20000},
    {"CsvStartingInAGap", "gap.csv", CaptureFormat::Csv, {0, 1}, 16000, 4000},
    {"CsvEndingInAGap", "gap.csv", CaptureFormat::Csv, {0, 1}, 12000, 5000},
    {"CsvOfCodesKeepsCodes", "codes.csv", CaptureFormat::Csv, {0, 1}, 100, 19900},
    {"CsvOfASessionsGap", "gap.sr", CaptureFormat::Csv, {0, 1, 2}, 15000, 20000},
    {"CsvPastTheFilesEndIsClipped", "gap.sr", CaptureFormat::Csv, {2}, 149000, 5000},
    {"CsvOfExtremeFloats", "extremes.sr", CaptureFormat::Csv, {0, 1}, 0, 8},
    {"SessionOfASessionsGapAcrossChunks", "gap.sr", CaptureFormat::Session, {0, 1, 2}, 10000, 130000},
    {"SessionOfTheShownChannelsOnly", "gap.sr", CaptureFormat::Session, {1}, 0, 60000},
    {"SessionOfACsvsGap", "gap.csv", CaptureFormat::Session, {0, 1}, 14000, 6000},
    {"SessionOfATriggeredFileStartsAtItsFirstScan", "triggered.csv", CaptureFormat::Session, {1}, 9000, 2000},
};

class SpanExportReadBack : public ::testing::TestWithParam<ExportRow> {
protected:
    static void SetUpTestSuite() { sources = new ExportSources; }
    static void TearDownTestSuite() { delete sources; }
    static ExportSources* sources;
};
ExportSources* SpanExportReadBack::sources = nullptr;

TEST_P(SpanExportReadBack, EqualsTheOpenedFileOverTheSpanWithItsNamesUnitsRateAndTime)
{
    const ExportRow& row = GetParam();
    OpenedRecording source(sources->path(row.source));
    ASSERT_TRUE(source.summarise());
    const std::string target = sources->target(std::string(row.name) + (row.format == CaptureFormat::Csv ? ".csv" : ".sr"));
    const uint64_t scans = std::min(row.scans, source.scans() - row.first);
    std::vector<uint64_t> progress;
    const SpanExportEnd end = exportSpan(source, spanTo(target, row.format, row.channels, row.first, row.scans),
                                         [&](uint64_t done, uint64_t total) {
                                             progress.push_back(done);
                                             EXPECT_EQ(total, scans);
                                             return true;
                                         });
    ASSERT_TRUE(end.written) << end.message;
    EXPECT_EQ(end.scans, scans);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), scans);
    EXPECT_EQ(progress.size(), (scans + ExportChunkScans - 1) / ExportChunkScans) << "asked after every chunk";

    OpenedRecording copy(target);
    ASSERT_EQ(copy.scans(), scans);
    ASSERT_EQ(copy.channelCount(), row.channels.size());
    EXPECT_EQ(copy.scansPerSecond(), source.scansPerSecond());
    for (size_t k = 0; k < row.channels.size(); ++k) {
        EXPECT_EQ(copy.info().channelNames[k], source.info().channelNames[row.channels[k]]);
        EXPECT_EQ(copy.info().units[k], source.info().units[row.channels[k]]);
    }
    // A CSV carries the file's own time; a session has no time origin, it starts at 0.
    const double firstSeconds = row.format == CaptureFormat::Csv ? source.secondsOf(row.first) : 0.0;
    EXPECT_NEAR(copy.info().firstSeconds, firstSeconds, 1e-9);

    std::vector<float> expected;
    std::vector<float> got;
    source.scanValues(row.first, scans, expected);
    copy.scanValues(0, scans, got);
    const size_t from = source.channelCount();
    const size_t to = copy.channelCount();
    for (uint64_t s = 0; s < scans; ++s) {
        for (size_t k = 0; k < to; ++k) {
            ASSERT_TRUE(sameValue(got[s * to + k], expected[s * from + row.channels[k]]))
                << "scan " << row.first + s << ", column " << k << ": " << got[s * to + k] << " for "
                << expected[s * from + row.channels[k]];
        }
    }
    // The lost stretches are the same ones, at the same places.
    ASSERT_TRUE(copy.summarise());
    // A gap: scans with no value in any channel written.
    std::vector<std::pair<uint64_t, uint64_t>> expectedGaps;
    for (uint64_t s = 0; s < scans; ++s) {
        bool none = true;
        for (const size_t channel : row.channels) none = none && std::isnan(expected[s * from + channel]);
        if (!none) continue;
        if (!expectedGaps.empty() && expectedGaps.back().first + expectedGaps.back().second == s) {
            ++expectedGaps.back().second;
        } else {
            expectedGaps.emplace_back(s, 1);
        }
    }
    std::vector<std::pair<uint64_t, uint64_t>> gaps;
    for (const RecordingGap& gap : copy.gaps()) gaps.emplace_back(gap.firstScan, gap.scans);
    EXPECT_EQ(gaps, expectedGaps);
}

INSTANTIATE_TEST_SUITE_P(Rows, SpanExportReadBack, ::testing::ValuesIn(exportRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpanExportByAnotherReader, SigrokCliReadsEverySampleOfAnExportedSession)
{
    ScratchFolder folder;
    auto volts = noise(2, 30000, 9);
    const std::string path = writeText(folder.file("run.csv"), csvOf({"CH0", "CH1"}, "V", volts));
    OpenedRecording source(path);
    const std::string target = folder.file("span.sr");
    const SpanExportEnd end = exportSpan(source, spanTo(target, CaptureFormat::Session, {1, 0}, 2500, 20000));
    ASSERT_TRUE(end.written) << end.message;
    // "CH1: 1.23 V DC", a line per sample in two decimals, channel after channel as sigrok-cli reads them.
    const std::string command = "timeout 60 sigrok-cli -i '" + target + "' -O analog 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<std::string, std::vector<double>> read;
    std::string said;  // the first lines, to show should sigrok-cli refuse the file
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        if (said.size() < 2000) said += line;
        char name[64];
        double value = 0.0;
        if (std::sscanf(line, "%63[^:]: %lf", name, &value) == 2) read[name].push_back(value);
    }
    // Its status is no guide: sigrok-cli 0.7 fails an assertion of its own as it ends.
    ::pclose(pipe);
    ASSERT_EQ(read.size(), 2u) << said;
    for (const auto& [name, column] : std::map<std::string, size_t>{{"CH0", 0}, {"CH1", 1}}) {
        ASSERT_EQ(read[name].size(), 20000u) << name;
        for (size_t s = 0; s < 20000; ++s) {
            ASSERT_NEAR(read[name][s], volts[column][2500 + s], 0.0051) << name << " sample " << s;
        }
    }
}

// ---- What stands at the target ----

enum class Target { Kept, MissingFolder, TheOpenedFile, LinkToTheOpenedFile };

struct RefusalRow {
    const char* name;
    Target target;
    CaptureFormat format;
    std::vector<size_t> channels;
    ExistingFile existing;
    bool cancel;           // the caller says stop after the first chunk
    bool badValue;         // the source holds a value that is no number inside the span
    rlim_t fileSizeLimit;  // RLIM_INFINITY, or the bytes a write may reach before it fails
    const char* said;      // in the sentence
    double rate = Rate;    // the source's scans a second
};

void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.name; }

const RefusalRow refusalRows[] = {
    {"ExistingFileKeptWhenTheUserDeclined", Target::Kept, CaptureFormat::Csv, {0}, ExistingFile::Refuse, false, false,
     RLIM_INFINITY, "exists"},
    {"MissingFolder", Target::MissingFolder, CaptureFormat::Csv, {0}, ExistingFile::Replace, false, false,
     RLIM_INFINITY, "No such file or directory"},
    {"TheOpenedFileItself", Target::TheOpenedFile, CaptureFormat::Csv, {0}, ExistingFile::Replace, false, false,
     RLIM_INFINITY, "is the file shown"},
    {"ALinkToTheOpenedFile", Target::LinkToTheOpenedFile, CaptureFormat::Session, {0}, ExistingFile::Replace, false,
     false, RLIM_INFINITY, "is the file shown"},
    {"NoChannelShown", Target::Kept, CaptureFormat::Csv, {}, ExistingFile::Replace, false, false, RLIM_INFINITY,
     "no channel"},
    {"CodesToASession", Target::Kept, CaptureFormat::Session, {1}, ExistingFile::Replace, false, false,
     RLIM_INFINITY, "holds codes"},
    {"CancelledAfterItsFirstChunk", Target::Kept, CaptureFormat::Session, {0}, ExistingFile::Replace, true, false,
     RLIM_INFINITY, ""},
    {"ABadValueInTheSpan", Target::Kept, CaptureFormat::Csv, {0, 1}, ExistingFile::Replace, false, true,
     RLIM_INFINITY, "is not a number"},
    {"AWriteThatFails", Target::Kept, CaptureFormat::Csv, {0, 1}, ExistingFile::Replace, false, false, 200000,
     "File too large"},
    {"ARateOfNoWholeHertzToASession", Target::Kept, CaptureFormat::Session, {0}, ExistingFile::Replace, false,
     false, RLIM_INFINITY, "whole number of scans a second", 1000.0 / 3.0},
};

class SpanExportTarget : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(SpanExportTarget, IsLeftAsItWasWithNoPartAndOneSentence)
{
    const RefusalRow& row = GetParam();
    ScratchFolder folder;
    // Volts in CH0, codes in CH1, with a bad value in the second chunk when the row asks.
    std::string text = "time (s),CH0 (V),CH1 (code)\n";
    for (int s = 0; s < 100000; ++s) {
        text += std::to_string(s / row.rate) + "," + std::to_string((s % 200) / 100.0) + "," +
                (row.badValue && s == 80000 ? "x" : std::to_string(s % 65536)) + "\n";
    }
    const std::string sourcePath = writeText(folder.file("run.csv"), text);
    OpenedRecording source(sourcePath);
    std::string target = folder.file("kept.csv");
    const std::string before = "what the user had\n";
    writeText(target, before);
    if (row.target == Target::MissingFolder) target = folder.file("no-such-folder/span.csv");
    if (row.target == Target::TheOpenedFile) target = sourcePath;
    if (row.target == Target::LinkToTheOpenedFile) {
        target = folder.file("link.sr");
        std::filesystem::create_symlink(sourcePath, target);
    }
    const std::vector<std::string> filesBefore = filesIn(folder.file(""));

    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const struct rlimit saved = limit;
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = row.fileSizeLimit;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int chunks = 0;
    const SpanExportEnd end = exportSpan(source, spanTo(target, row.format, row.channels, 0, 100000, row.existing),
                                         [&](uint64_t, uint64_t) { return !row.cancel || ++chunks < 1; });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    EXPECT_FALSE(end.written);
    EXPECT_EQ(end.cancelled, row.cancel);
    if (row.cancel) {
        EXPECT_EQ(end.message, "");
    } else {
        EXPECT_NE(end.message.find(row.said), std::string::npos) << end.message;
        EXPECT_EQ(end.message.find('\n'), std::string::npos) << "one sentence: " << end.message;
        const std::string named = row.badValue ? "run.csv" : std::filesystem::path(target).filename().string();
        EXPECT_NE(end.message.find(named), std::string::npos) << "names " << named << ": " << end.message;
    }
    EXPECT_EQ(contentsOf(folder.file("kept.csv")), before);
    EXPECT_EQ(contentsOf(sourcePath), text) << "the opened file is never written";
    EXPECT_EQ(filesIn(folder.file("")), filesBefore) << "no NAME.part is left, nothing else is made";
}

INSTANTIATE_TEST_SUITE_P(Rows, SpanExportTarget, ::testing::ValuesIn(refusalRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpanExportTarget, AnExistingFileIsReplacedOnlyOnceTheExportIsWhole)
{
    ScratchFolder folder;
    const std::string path = writeText(folder.file("run.csv"), csvOf({"CH0"}, "V", noise(1, 1000, 5)));
    OpenedRecording source(path);
    const std::string target = writeText(folder.file("old.csv"), "what the user had\n");
    const SpanExportEnd end = exportSpan(source, spanTo(target, CaptureFormat::Csv, {0}, 0, 1000),
                                         [&](uint64_t, uint64_t) {
                                             // While it is written, the old file is still whole at its name.
                                             EXPECT_EQ(contentsOf(target), "what the user had\n");
                                             return true;
                                         });
    ASSERT_TRUE(end.written) << end.message;
    EXPECT_EQ(OpenedRecording(target).scans(), 1000u);
    EXPECT_EQ(filesIn(folder.file("")), (std::vector<std::string>{"old.csv", "run.csv"}));
}

}  // namespace
