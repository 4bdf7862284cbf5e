// Repairing sessions left unfinished, as one table over .part files made as the recorder
// makes them and then damaged, cut or left complete; every result opened by libzip with
// its consistency checks and read back against the block numbers the card gave.
#include "capture/CaptureColumns.h"
#include "capture/OutputFile.h"
#include "capture/SessionRepair.h"
#include "capture/SessionWriter.h"
#include "capture/ZipStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace {

constexpr int Channels = 2;
// Sets of chunks as the writer stores them once a second: two of 1000 samples, one of 500.
const std::vector<uint32_t> SetSamples{1000, 1000, 500};
constexpr uint32_t SamplesPerBlock = 100;

// Sample i of a channel: the first holds i, the second the card's number of its block.
float sampleOf(int channel, uint64_t i)
{
    return channel == 1 ? static_cast<float>(i) : static_cast<float>(i / SamplesPerBlock + 1);
}

// Where each entry lies in the crafted file: its local header's offset and its data's.
struct EntryPlace {
    uint64_t header = 0;
    uint64_t data = 0;
    uint64_t end = 0;
};

struct Crafted {
    std::string part;                                     // the .part made
    std::map<std::pair<int, int>, EntryPlace> chunks;     // (channel, set) → place
    EntryPlace metadata;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A session's .part written entry by entry as the recorder writes it; `left` names the
// chunks not written, and `finished` gives it its directory too (never renamed).
Crafted craft(const std::string& name, std::set<std::pair<int, int>> left = {}, bool finished = false)
{
    Crafted crafted;
    OutputFile output(name);
    crafted.part = output.path();
    ZipStream archive(output);
    const auto add = [&](const std::string& entry, const void* bytes, uint32_t size) {
        EntryPlace place;
        place.header = output.size();
        archive.addEntry(entry, bytes, size);
        place.end = output.size();
        place.data = place.end - size;
        return place;
    };
    add("version", "2", 1);
    const std::string meta = SessionWriter::metadata(captureColumns({0, 31}, false), 1000);
    crafted.metadata = add("metadata", meta.data(), static_cast<uint32_t>(meta.size()));
    uint64_t first = 0;
    for (size_t set = 1; set <= SetSamples.size(); ++set) {
        for (int channel = 1; channel <= Channels; ++channel) {
            if (left.count({channel, static_cast<int>(set)}) != 0) continue;
            std::vector<float> samples(SetSamples[set - 1]);
            for (size_t i = 0; i < samples.size(); ++i) samples[i] = sampleOf(channel, first + i);
            crafted.chunks[{channel, static_cast<int>(set)}] =
                add("analog-1-" + std::to_string(channel) + "-" + std::to_string(set),
                    samples.data(), static_cast<uint32_t>(samples.size() * sizeof(float)));
        }
        first += SetSamples[set - 1];
    }
    if (finished) archive.finish();
    return crafted;  // the OutputFile closes without a rename, as a kill leaves it
}

// A session to a disk that fills in the middle of the third set: the file size limit
// stands in for the full disk (EFBIG for ENOSPC). The recorder then finishes it with
// the sets it holds whole, or leaves it at its last whole set.
Crafted craftOnAFullDisk(const std::string& name)
{
    Crafted crafted;
    OutputFile output(name);
    crafted.part = output.path();
    std::vector<float> values(65536);
    for (size_t code = 0; code < values.size(); ++code) values[code] = static_cast<float>(code);
    SessionWriter writer(output, captureColumns({0, 31}, false), values, 1000);
    uint64_t block = 0;
    std::vector<int16_t> words(SamplesPerBlock * 32);
    const auto writeSet = [&](uint32_t samples) {
        for (uint32_t b = 0; b < samples / SamplesPerBlock; ++b, ++block) {
            for (uint32_t s = 0; s < SamplesPerBlock; ++s) {
                // Codes as the card gives them: column 0 the sample's index, 31 its block's number.
                words[s * 32] = static_cast<int16_t>(block * SamplesPerBlock + s);
                words[s * 32 + 31] = static_cast<int16_t>(block + 1);
            }
            writer.write({words.data(), 32, static_cast<int32_t>(SamplesPerBlock)});
        }
        writer.flush();
    };
    writeSet(SetSamples[0]);
    writeSet(SetSamples[1]);
    rlimit unlimited{};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    // Room for the first channel's chunk of the third set, not for the second's.
    rlimit full = unlimited;
    full.rlim_cur = output.size() + SetSamples[2] * sizeof(float) + 600;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &full);
    bool failed = false;
    try {
        writeSet(SetSamples[2]);
    } catch (const WriteError&) {
        failed = true;
        writer.salvage();
    }
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(failed) << "the disk never filled";
    return crafted;
}

struct RepairCase {
    const char* name;
    std::set<std::pair<int, int>> left;  // chunks never written
    bool finished = false;               // complete, with its directory, but not renamed
    bool fullDisk = false;
    // The damage done to the .part once written.
    std::function<void(const Crafted&, std::string& bytes)> damage;
    int status = 0;
    uint64_t samples = 0;                 // a channel's after the repair
    std::set<std::pair<int, int>> nan;    // (channel, set) read back as NaN
};

// A row is named by its name alone, not by its bytes.
void PrintTo(const RepairCase& row, std::ostream* out) { *out << row.name; }

void flipByteIn(const EntryPlace& place, std::string& bytes) { bytes[place.data + 7] ^= 0x40; }

class SessionRepairTest : public ::testing::TestWithParam<RepairCase> {
protected:
    SessionRepairTest()
    {
        char name[] = "/tmp/qal4410-repair-test-XXXXXX";
        folder = mkdtemp(name);
        path = folder + "/run.sr";
    }
    ~SessionRepairTest() override { std::filesystem::remove_all(folder); }

    std::string folder;
    std::string path;
};

// Every sample of every channel, chunk after chunk, as libzip reads them.
std::vector<std::vector<float>> channelsThroughLibzip(zip_t* archive)
{
    std::vector<std::vector<float>> channels(Channels);
    for (int channel = 1; channel <= Channels; ++channel) {
        for (int chunk = 1;; ++chunk) {
            const std::string name = "analog-1-" + std::to_string(channel) + "-" + std::to_string(chunk);
            zip_stat_t stat;
            if (zip_stat(archive, name.c_str(), 0, &stat) != 0) break;
            std::vector<float> samples(stat.size / sizeof(float));
            zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
            EXPECT_NE(file, nullptr) << name;
            if (file == nullptr) break;
            EXPECT_EQ(zip_fread(file, samples.data(), stat.size), static_cast<zip_int64_t>(stat.size))
                << name << ": its CRC or its bytes are wrong";
            zip_fclose(file);
            channels[channel - 1].insert(channels[channel - 1].end(), samples.begin(), samples.end());
        }
    }
    return channels;
}

TEST_P(SessionRepairTest, KeepsEveryWholeChunkAndTheTimeOfEverySample)
{
    const RepairCase& row = GetParam();
    const Crafted crafted = row.fullDisk ? craftOnAFullDisk(path) : craft(path, row.left, row.finished);
    std::string bytes = readFile(crafted.part);
    if (row.damage) {
        row.damage(crafted, bytes);
        writeFile(crafted.part, bytes);
    }
    const RepairOutcome outcome = repairSession(crafted.part);
    ASSERT_EQ(outcome.status, row.status) << outcome.message;
    if (row.status != 0) {
        EXPECT_EQ(readFile(crafted.part), bytes) << "a refused file is left as it was";
        EXPECT_FALSE(std::filesystem::exists(path));
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << "not renamed: " << outcome.message;
    EXPECT_EQ(readFile(path).substr(0, bytes.size()), bytes) << "a byte of what was there changed";

    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr) << "libzip's consistency checks refuse it: error " << error;
    const auto channels = channelsThroughLibzip(archive);
    zip_close(archive);

    // Set by set, the first sample of each: the time of every sample is its index.
    std::vector<uint64_t> setStart{0};
    for (uint32_t samples : SetSamples) setStart.push_back(setStart.back() + samples);
    for (int channel = 1; channel <= Channels; ++channel) {
        const auto& samples = channels[channel - 1];
        ASSERT_EQ(samples.size(), row.samples) << "channel " << channel;
        for (uint64_t i = 0; i < samples.size(); ++i) {
            int set = 1;
            while (i >= setStart[set]) ++set;
            if (row.nan.count({channel, set}) != 0) {
                ASSERT_TRUE(std::isnan(samples[i])) << "channel " << channel << " sample " << i;
            } else {
                ASSERT_EQ(samples[i], sampleOf(channel, i)) << "channel " << channel << " sample " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionRepairTest,
    ::testing::Values(
        RepairCase{"AByteFlippedInTheFirstSet", {}, false, false,
                   [](const Crafted& c, std::string& b) { flipByteIn(c.chunks.at({2, 1}), b); }, 0,
                   2500, {{2, 1}}},
        RepairCase{"AByteFlippedInALaterSet", {}, false, false,
                   [](const Crafted& c, std::string& b) { flipByteIn(c.chunks.at({1, 2}), b); }, 0,
                   2500, {{1, 2}}},
        // The last whole second after a kill: the file ends exactly at an entry's end.
        RepairCase{"CutAtTheLastEntrysEnd", {}, false, false, {}, 0, 2500, {}},
        RepairCase{"CutAtAnEntrysEndInsideTheLastSet", {}, false, false,
                   [](const Crafted& c, std::string& b) { b.resize(c.chunks.at({1, 3}).end); }, 0,
                   2000, {}},
        RepairCase{"CutInsideAnEntry", {}, false, false,
                   [](const Crafted& c, std::string& b) { b.resize(c.chunks.at({2, 3}).data + 10); },
                   0, 2000, {}},
        RepairCase{"ASetWrittenForOnlySomeChannels", {{2, 2}}, false, false, {}, 0, 2500, {{2, 2}}},
        RepairCase{"AFullDisk", {}, false, true, {}, 0, 2000, {}},
        RepairCase{"ACompletePartNeverRenamed", {}, true, false, {}, 0, 2500, {}},
        RepairCase{"CutInTheMetadata", {}, false, false,
                   [](const Crafted& c, std::string& b) { b.resize(c.metadata.data + 5); }, 1, 0, {}}),
    [](const auto& info) { return info.param.name; });

TEST(SessionRepairLockTest, APartARecorderIsWritingIsLeftAlone)
{
    char name[] = "/tmp/qal4410-repair-lock-XXXXXX";
    const std::string folder = mkdtemp(name);
    const std::string path = folder + "/run.sr";
    {
        OutputFile output(path);  // holds the lock while open, as a running recorder does
        ZipStream archive(output);
        archive.addEntry("version", "2", 1);
        const RepairOutcome outcome = repairSession(output.path());
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.message, output.path() + ": a recorder is writing it; nothing was changed");
        EXPECT_TRUE(partIsLocked(output.path()));
        try {
            OutputFile second(path);
            ADD_FAILURE() << "a second recorder took the path";
        } catch (const WriteError& error) {
            EXPECT_NE(std::string(error.what()).find("another recorder is writing " + path),
                      std::string::npos) << error.what();
        }
    }
    EXPECT_FALSE(partIsLocked(path + ".part")) << "the lock outlives the recorder";
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::remove_all(folder);
}

// The entries' DOS date and time, read back through libzip, are those of the start.
TEST(SessionDateTest, EntriesCarryTheDayAndTimeTheRecordingBegan)
{
    char name[] = "/tmp/qal4410-date-test-XXXXXX";
    const std::string folder = mkdtemp(name);
    const std::string path = folder + "/run.sr";
    const std::time_t before = std::time(nullptr);
    {
        OutputFile output(path);
        ZipStream archive(output);
        archive.addEntry("version", "2", 1);
        archive.finish();
        output.finish();
    }
    const std::time_t after = std::time(nullptr);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr) << error;
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(archive, "version", 0, &stat), 0);
    zip_close(archive);
    // DOS times count in steps of two seconds.
    EXPECT_GE(stat.mtime, before - 2);
    EXPECT_LE(stat.mtime, after);
    std::tm written{};
    std::tm now{};
    localtime_r(&stat.mtime, &written);
    localtime_r(&before, &now);
    EXPECT_EQ(written.tm_mon, now.tm_mon) << "the month";
    EXPECT_EQ(written.tm_year, now.tm_year);
    std::filesystem::remove_all(folder);
}

}  // namespace
