// The summaries' cache kept bounded: summaries unused for long and the least recently
// used beyond a size go, the one in use and every file the program did not write stay,
// and an opening marks its summary used. Each case in a cache folder of its own.
#include "recording/OpenedRecording.h"
#include "recording/SummaryFile.h"
#include "simcard/ReplayFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>

namespace {

namespace fs = std::filesystem;

// XDG_CACHE_HOME set to a folder of the test's own while it lives.
class CacheHome {
public:
    CacheHome() : before_(std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "")
    {
        ::setenv("XDG_CACHE_HOME", folder_.file("").c_str(), 1);
        fs::create_directories(summaries());
    }
    ~CacheHome()
    {
        if (before_.empty()) {
            ::unsetenv("XDG_CACHE_HOME");
        } else {
            ::setenv("XDG_CACHE_HOME", before_.c_str(), 1);
        }
    }
    fs::path summaries() const { return fs::path(folder_.file("qal4410")) / "summaries"; }
    fs::path home() const { return folder_.file(""); }
    // The names left in the summaries' folder.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(summaries())) found.insert(entry.path().filename().string());
        return found;
    }

private:
    ScratchFolder folder_;
    std::string before_;
};

enum class Kind { Summary, Link, Folder };

struct PlacedFile {
    const char* name;
    int daysUnused;
    uint64_t bytes;
    Kind kind = Kind::Summary;
};

struct PruneCase {
    const char* name;
    std::vector<PlacedFile> files;
    const char* keep;  // the summary in use, or ""
    uint64_t mostBytes;
    std::set<std::string> left;
};

void PrintTo(const PruneCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr uint64_t Plenty = uint64_t{1} << 40;

const PruneCase pruneCases[] = {
    {"UnusedForAMonthGoesUsedLatelyStays",
     {{"00000000000000a1.summary", 31, 100}, {"00000000000000a2.summary", 29, 100}, {"00000000000000a3.summary", 0, 100}},
     "", Plenty, {"00000000000000a2.summary", "00000000000000a3.summary"}},
    {"OverTheSizeTheLeastRecentlyUsedGoFirst",
     {{"00000000000000b1.summary", 1, 400}, {"00000000000000b2.summary", 3, 400}, {"00000000000000b3.summary", 2, 400}},
     "", 900, {"00000000000000b1.summary", "00000000000000b3.summary"}},
    {"TheOneInUseCountsTowardsTheSize",
     {{"00000000000000c1.summary", 0, 500}, {"00000000000000c2.summary", 1, 400}, {"00000000000000c3.summary", 2, 400}},
     "00000000000000c1.summary", 1000, {"00000000000000c1.summary", "00000000000000c2.summary"}},
    {"TheOneInUseStaysHoweverOldAndLarge",
     {{"00000000000000d1.summary", 400, 5000}, {"00000000000000d2.summary", 400, 100}},
     "00000000000000d1.summary", 1000, {"00000000000000d1.summary"}},
    {"AnUnfinishedOneLeftADayAgoGoesOneBeingWrittenStays",
     {{"00000000000000e1.summary.Ab3xYz", 2, 100}, {"00000000000000e2.summary.Qr7tUv", 0, 100}},
     "", Plenty, {"00000000000000e2.summary.Qr7tUv"}},
    {"FilesNotNamedAsOursStayHoweverOldOrLarge",
     {{"notes.txt", 400, 5000},
      {"00000000000000f1.summary.bak", 400, 5000},
      {"00000000000000F2.summary", 400, 5000},
      {"0000000000000f3.summary", 400, 5000},
      {"00000000000000f4.summary", 400, 100}},
     "", 10,
     {"notes.txt", "00000000000000f1.summary.bak", "00000000000000F2.summary", "0000000000000f3.summary"}},
    {"ALinkOrAFolderNamedAsOursIsNotOursAndStays",
     {{"00000000000000a5.summary", 400, 0, Kind::Link}, {"00000000000000a6.summary", 400, 0, Kind::Folder}},
     "", 0, {"00000000000000a5.summary", "00000000000000a6.summary"}},
};

class SummaryCachePruning : public ::testing::TestWithParam<PruneCase> {};

TEST_P(SummaryCachePruning, RemovesOnlyOurOwnSummariesBeyondTheLimits)
{
    const PruneCase& row = GetParam();
    CacheHome cache;
    // A file beside the folder, of another program, that a link may point at.
    const fs::path outside = cache.home() / "other.summary";
    writeText(outside.string(), "another program's\n");
    fs::last_write_time(outside, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    for (const PlacedFile& file : row.files) {
        const fs::path path = cache.summaries() / file.name;
        switch (file.kind) {
        case Kind::Summary: writeText(path.string(), std::string(file.bytes, 's')); break;
        case Kind::Link: fs::create_symlink(outside, path); continue;
        case Kind::Folder: fs::create_directory(path); break;
        }
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * file.daysUnused) -
                                      std::chrono::minutes(1));
    }
    const std::string keep = row.keep[0] != '\0' ? (cache.summaries() / row.keep).string() : std::string();
    const size_t removed = pruneSummaryCache(keep, {std::chrono::hours(24 * 30), row.mostBytes});
    EXPECT_EQ(cache.names(), row.left);
    EXPECT_EQ(removed, row.files.size() - row.left.size());
    EXPECT_TRUE(fs::exists(outside)) << "nothing outside the summaries' folder";
}

INSTANTIATE_TEST_SUITE_P(Rows, SummaryCachePruning, ::testing::ValuesIn(pruneCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SummaryCachePruning, AnOpeningMarksItsSummaryUsedAndPrunesTheOldOnes)
{
    CacheHome cache;
    ScratchFolder folder;
    std::vector<float> values(5000);
    for (size_t s = 0; s < values.size(); ++s) values[s] = static_cast<float>(s % 7);
    const std::string path = writeText(folder.file("run.csv"), [&values] {
        std::string text = "time (s),CH0 (V)\n";
        for (size_t s = 0; s < values.size(); ++s) {
            text += std::to_string(s / 1000.0) + "," + std::to_string(values[s]) + "\n";
        }
        return text;
    }());
    { OpenedRecording(path).summarise(); }
    const fs::path summary = summaryCachePath(fs::absolute(path).string());
    ASSERT_TRUE(fs::exists(summary));
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 60);
    fs::last_write_time(summary, longAgo);
    const fs::path old = cache.summaries() / "0123456789abcdef.summary";
    writeText(old.string(), "an old summary\n");
    fs::last_write_time(old, longAgo);

    OpenedRecording again(path);
    ASSERT_TRUE(again.summarise());
    EXPECT_TRUE(again.summaryFromCache());
    EXPECT_GT(fs::last_write_time(summary), longAgo + std::chrono::hours(24 * 59)) << "used now";
    EXPECT_EQ(cache.names(), std::set<std::string>{summary.filename().string()});
}

}  // namespace
