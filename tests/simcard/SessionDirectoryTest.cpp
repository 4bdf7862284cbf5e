// A session's ZIP directory read by the replay itself: archives built byte by byte here,
// whole in the forms other writers give (ZIP64 records, offsets past 4 GiB, a comment,
// bytes after the end) and broken on purpose, each fault said in one sentence.
#include "ReplayFiles.h"

#include "simcard/SessionReplayFile.h"
#include "simcard/ZipDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

uint32_t crc32Of(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put(std::string& out, uint64_t value, int bytes)
{
    for (int k = 0; k < bytes; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
}

void patch(std::string& bytes, size_t at, uint64_t value, int width)
{
    for (int k = 0; k < width; ++k) bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

uint16_t get16(const std::string& bytes, size_t at)
{
    const auto byte = [&bytes](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    return static_cast<uint16_t>(byte(at) | byte(at + 1) << 8);
}

struct ArchiveShape {
    bool zip64 = false;  // ZIP64 fields in every record, and the ZIP64 end records
    uint64_t hole = 0;   // bytes never written after the first entry: a sparse file
    std::string comment; // the end record's
    std::string after;   // bytes after the end record
};

ArchiveShape zip64Shape(uint64_t hole = 0)
{
    ArchiveShape shape;
    shape.zip64 = true;
    shape.hole = hole;
    return shape;
}

ArchiveShape endedBy(std::string comment, std::string after)
{
    ArchiveShape shape;
    shape.comment = std::move(comment);
    shape.after = std::move(after);
    return shape;
}

// A stored ZIP archive and the places of its parts, for the rows to break.
struct Archive {
    std::string bytes;
    size_t holeAt = std::string::npos;  // where in `bytes` the hole is
    uint64_t hole = 0;
    std::vector<size_t> locals;    // each local header
    size_t directory = 0;          // the first central record
    std::vector<size_t> records;   // each central record
    size_t locator = 0;            // the ZIP64 locator, when there is one
    size_t end = 0;                // the classic end record

    void write(const std::string& path) const
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("cannot create " + path);
        const size_t split = std::min(holeAt, bytes.size());
        bool written = ::pwrite(fd, bytes.data(), split, 0) == static_cast<ssize_t>(split);
        written = written && ::pwrite(fd, bytes.data() + split, bytes.size() - split,
                                      static_cast<off_t>(split + hole)) ==
                                 static_cast<ssize_t>(bytes.size() - split);
        ::close(fd);
        if (!written) throw std::runtime_error("cannot write " + path);
    }
};

Archive buildArchive(const std::vector<SessionEntry>& entries, const ArchiveShape& shape)
{
    constexpr uint64_t NoFit32 = 0xFFFFFFFF;
    Archive archive;
    std::string& out = archive.bytes;
    const auto fileOffset = [&](size_t at) { return at + (at >= archive.holeAt ? archive.hole : 0); };
    archive.holeAt = shape.hole > 0 ? 0 : std::string::npos;
    std::vector<uint64_t> localOffsets;
    for (const auto& [name, data] : entries) {
        archive.locals.push_back(out.size());
        localOffsets.push_back(fileOffset(out.size()));
        put(out, 0x04034b50, 4);
        put(out, 20, 2);
        put(out, 0, 2);
        put(out, 0, 2);  // stored
        put(out, 0, 4);  // time and date
        put(out, crc32Of(data), 4);
        put(out, data.size(), 4);
        put(out, data.size(), 4);
        put(out, name.size(), 2);
        put(out, 0, 2);
        out += name + data;
        if (archive.holeAt == 0) {
            archive.holeAt = out.size();
            archive.hole = shape.hole;
        }
    }
    archive.directory = out.size();
    for (size_t k = 0; k < entries.size(); ++k) {
        const auto& [name, data] = entries[k];
        archive.records.push_back(out.size());
        put(out, 0x02014b50, 4);
        put(out, 45, 2);
        put(out, shape.zip64 ? 45 : 20, 2);
        put(out, 0, 2);
        put(out, 0, 2);
        put(out, 0, 4);
        put(out, crc32Of(data), 4);
        put(out, shape.zip64 ? NoFit32 : data.size(), 4);
        put(out, shape.zip64 ? NoFit32 : data.size(), 4);
        put(out, name.size(), 2);
        put(out, shape.zip64 ? 28 : 0, 2);
        put(out, 0, 2);  // comment
        put(out, 0, 2);  // disk
        put(out, 0, 2);
        put(out, 0, 4);
        put(out, shape.zip64 ? NoFit32 : localOffsets[k], 4);
        out += name;
        if (shape.zip64) {
            put(out, 0x0001, 2);
            put(out, 24, 2);
            put(out, data.size(), 8);
            put(out, data.size(), 8);
            put(out, localOffsets[k], 8);
        }
    }
    const uint64_t directorySize = out.size() - archive.directory;
    const uint64_t directoryOffset = fileOffset(archive.directory);
    if (shape.zip64) {
        const uint64_t zip64End = fileOffset(out.size());
        put(out, 0x06064b50, 4);
        put(out, 44, 8);
        put(out, 45, 2);
        put(out, 45, 2);
        put(out, 0, 4);
        put(out, 0, 4);
        put(out, entries.size(), 8);
        put(out, entries.size(), 8);
        put(out, directorySize, 8);
        put(out, directoryOffset, 8);
        archive.locator = out.size();
        put(out, 0x07064b50, 4);
        put(out, 0, 4);
        put(out, zip64End, 8);
        put(out, 1, 4);
    }
    archive.end = out.size();
    put(out, 0x06054b50, 4);
    put(out, 0, 2);
    put(out, 0, 2);
    // Without ZIP64, a count past 65535 is kept modulo 65536, as Info-ZIP writes it.
    put(out, shape.zip64 ? 0xFFFF : entries.size() & 0xFFFF, 2);
    put(out, shape.zip64 ? 0xFFFF : entries.size() & 0xFFFF, 2);
    put(out, shape.zip64 ? NoFit32 : directorySize, 4);
    put(out, shape.zip64 ? NoFit32 : directoryOffset, 4);
    put(out, shape.comment.size(), 2);
    out += shape.comment + shape.after;
    return archive;
}

// A session of one channel A0 counting its 200 samples, in two chunks of 100.
std::vector<float> counting(int first, int count)
{
    std::vector<float> values;
    for (int s = first; s < first + count; ++s) values.push_back(static_cast<float>(s));
    return values;
}

Archive countingSession(const ArchiveShape& shape)
{
    return buildArchive({{"version", "2"},
                         {"metadata", sessionMetadata({"A0"})},
                         {"analog-1-1-1", floatBytes(counting(0, 100))},
                         {"analog-1-1-2", floatBytes(counting(100, 100))}},
                        shape);
}

struct DirectoryCase {
    const char* name;
    ArchiveShape shape;
    void (*breakIt)(Archive& archive);  // null: the archive as built
    const char* fault;                  // null: the session opens and reads as written
};

void PrintTo(const DirectoryCase& row, std::ostream* out) { *out << row.name; }

constexpr uint64_t FourAndAHalfGiB = 9ull << 29;

const DirectoryCase directoryCases[] = {
    {"Plain", {}, nullptr, nullptr},
    {"Zip64RecordsAndFields", zip64Shape(), nullptr, nullptr},
    {"OffsetsPast4GiBInASparseFile", zip64Shape(FourAndAHalfGiB), nullptr, nullptr},
    // The comment starts with an end record's signature whose own comment would fit.
    {"ACommentHoldingAnEndSignature",
     endedBy(std::string("PK\x05\x06", 4) + std::string(16, 'x') + std::string("\x02\x00", 2) +
                 std::string(18, 'y'),
             ""),
     nullptr, nullptr},
    {"BytesAfterTheEndRecord", endedBy("", std::string(300, 'x')), nullptr, nullptr},
    {"NotAZipArchiveAfterItsSignature", {},
     [](Archive& a) { a.bytes = "PK\x03\x04" + std::string(500, 'x'); },
     "not a readable sigrok session (no end of a ZIP directory: the file is cut short or not a ZIP archive)"},
    {"CutShortInItsDirectory", {}, [](Archive& a) { a.bytes.resize(a.directory + 30); },
     "no end of a ZIP directory: the file is cut short"},
    {"TooShortForAnyArchive", {}, [](Archive& a) { a.bytes.resize(10); }, "too short for a ZIP archive"},
    {"ADirectoryShorterThanItsEndRecordSays", {},
     [](Archive& a) {
         a.bytes.erase(a.end - 20, 20);
         a.end -= 20;
     },
     "runs past its end record: the file is damaged"},
    {"AnEndRecordCountingMoreEntries", {},
     [](Archive& a) {
         patch(a.bytes, a.end + 8, 5, 2);
         patch(a.bytes, a.end + 10, 5, 2);
     },
     "the ZIP directory holds 4 entries and its end record counts 5: the file is damaged"},
    {"ARecordRunningPastTheDirectorysSize", {},
     [](Archive& a) { patch(a.bytes, a.end + 12, a.end - a.directory - 10, 4); },
     "the ZIP directory's entry 4 is cut short"},
    {"ARecordWithoutItsSignature", {}, [](Archive& a) { a.bytes[a.records[2]] = 'X'; },
     "the ZIP directory's entry 3 is damaged"},
    {"AnEntryOffsetPastTheEnd", {},
     [](Archive& a) { patch(a.bytes, a.records[2] + 42, a.bytes.size() + 1000, 4); },
     "the ZIP directory's entry 3 lies past the end of the archive's data"},
    {"AnEntryWhoseDataRunIntoTheDirectory", {},
     [](Archive& a) { patch(a.bytes, a.records[3] + 20, a.directory, 4); },
     "the ZIP directory's entry 4 lies past the end of the archive's data"},
    {"AnOffsetThatWouldWrapPast64Bits", zip64Shape(),
     [](Archive& a) { patch(a.bytes, a.records[2] + 46 + get16(a.bytes, a.records[2] + 28) + 20, ~0ull - 8, 8); },
     "the ZIP directory's entry 3 lies past the end of the archive's data"},
    {"ALocalHeaderWithoutItsSignature", {}, [](Archive& a) { a.bytes[a.locals[2]] = 'X'; },
     "the chunk analog-1-1-1 cannot be opened (its local header is damaged)"},
    {"ALocalHeaderWhoseNameRunsIntoTheDirectory", {},
     [](Archive& a) { patch(a.bytes, a.locals[2] + 26, 0xFFFF, 2); },
     "the chunk analog-1-1-1 cannot be opened (its local header is damaged)"},
    {"SplitOverDisks", {}, [](Archive& a) { patch(a.bytes, a.end + 4, 1, 2); },
     "a ZIP archive split over several disks"},
    {"AZip64LocatorPointingPastTheFile", zip64Shape(),
     [](Archive& a) { patch(a.bytes, a.locator + 8, ~0ull - 20, 8); }, "the ZIP64 end record lies outside the file"},
    {"AZip64LocatorPointingElsewhere", zip64Shape(), [](Archive& a) { patch(a.bytes, a.locator + 8, 0, 8); },
     "the ZIP64 end record is missing where its locator points"},
    {"AZip64FieldTooShortForItsSizes", zip64Shape(),
     [](Archive& a) { patch(a.bytes, a.records[2] + 46 + get16(a.bytes, a.records[2] + 28) + 2, 8, 2); },
     "the ZIP directory's entry 3 is damaged: its ZIP64 field is too short"},
};

class SessionDirectory : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(SessionDirectory, OpensWhatIsWholeAndNamesTheFaultOfWhatIsNot)
{
    const DirectoryCase& row = GetParam();
    Archive archive = countingSession(row.shape);
    if (row.breakIt != nullptr) row.breakIt(archive);
    ScratchFolder folder;
    const std::string path = folder.file("run.sr");
    archive.write(path);

    if (row.fault != nullptr) {
        try {
            SessionReplayFile file(path);
            FAIL() << "opened";
        } catch (const ReplayFileError& error) {
            const std::string said = error.what();
            EXPECT_EQ(said.rfind(path + ": ", 0), 0u) << said;
            EXPECT_NE(said.find(row.fault), std::string::npos) << said;
            EXPECT_EQ(said.find('\n'), std::string::npos) << said;
        }
        return;
    }
    SessionReplayFile file(path);
    ASSERT_EQ(file.info().scans, 200u);
    std::vector<float> values(200);
    ASSERT_EQ(file.read(values.data(), 200), 200u);
    EXPECT_EQ(values, counting(0, 200));
    file.seek(150);
    ASSERT_EQ(file.read(values.data(), 50), 50u);
    EXPECT_EQ(std::vector<float>(values.begin(), values.begin() + 50), counting(150, 50));
}

INSTANTIATE_TEST_SUITE_P(Rows, SessionDirectory, ::testing::ValuesIn(directoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZipDirectory, CountsMoreThan65535EntriesWithoutZip64AsInfoZipWritesThem)
{
    // 65 538 entries, counted 2 in the end record: read through to the directory's size.
    std::vector<SessionEntry> entries;
    for (int k = 0; k < 65'538; ++k) entries.emplace_back("e" + std::to_string(k), "");
    entries.back().second = "last";
    ScratchFolder folder;
    const std::string path = folder.file("many.zip");
    buildArchive(entries, {}).write(path);

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    uint64_t count = 0;
    uint64_t lastSize = 0;
    std::string lastName;
    readZipDirectory(fd, static_cast<uint64_t>(::lseek(fd, 0, SEEK_END)), [&](const ZipDirectoryEntry& entry) {
        ++count;
        lastName = entry.name;
        lastSize = entry.size;
    });
    ::close(fd);
    EXPECT_EQ(count, 65'538u);
    EXPECT_EQ(lastName, "e65537");
    EXPECT_EQ(lastSize, 4u);
}

}  // namespace
