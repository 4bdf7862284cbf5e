// Reading a stored ZIP archive from its local headers, entry by entry, each checked
// against its CRC, and appending the directory of those found whole.
#include "capture/SessionRepair.h"

#include "capture/SessionWriter.h"
#include "capture/ZipStream.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <sys/file.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

std::string countOfChunks(int count)
{
    return std::to_string(count) + (count == 1 ? " chunk" : " chunks");
}

uint32_t get16(const unsigned char* at) { return at[0] | at[1] << 8; }
uint32_t get32(const unsigned char* at) { return get16(at) | get16(at + 2) << 16; }

bool readAt(int fd, void* bytes, size_t count, uint64_t offset)
{
    auto* next = static_cast<char*>(bytes);
    while (count > 0) {
        const ssize_t got = ::pread(fd, next, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        next += got;
        count -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

bool writeAt(int fd, const std::string& bytes, uint64_t offset)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// The CRC of `size` bytes from `offset`, read a piece at a time; empty when short.
std::optional<uint32_t> crcOf(int fd, uint64_t offset, uint64_t size)
{
    std::vector<unsigned char> piece(1 << 20);
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const size_t want = size < piece.size() ? static_cast<size_t>(size) : piece.size();
        if (!readAt(fd, piece.data(), want, offset)) return std::nullopt;
        crc = crc32(crc, piece.data(), static_cast<uInt>(want));
        offset += want;
        size -= want;
    }
    return static_cast<uint32_t>(crc);
}

// One entry as found from its local header: whole and CRC-true, or damaged.
struct FoundEntry {
    ZipEntryRecord record;
    bool damaged = false;  // its bytes are all there, but not those its CRC was taken of
};

// Every entry from the start whose bytes are all in the file, in order; the walk ends
// at the first header that is not one or an entry that runs past the file's end.
std::vector<FoundEntry> entriesFound(int fd, uint64_t fileSize)
{
    std::vector<FoundEntry> entries;
    uint64_t at = 0;
    unsigned char header[ZipLocalFixedLength];
    while (at + sizeof header <= fileSize && readAt(fd, header, sizeof header, at) &&
           get32(header) == ZipLocalHeaderSignature) {
        const uint32_t flags = get16(header + 6);
        const uint32_t method = get16(header + 8);
        const uint32_t size = get32(header + 18);
        const uint32_t nameLength = get16(header + 26);
        const uint32_t extraLength = get16(header + 28);
        const uint64_t dataAt = at + sizeof header + nameLength + extraLength;
        // Stored, with its size in the header (no trailing descriptor): as the recorder
        // writes them. An entry that runs past the end is the one a crash cut.
        if (method != 0 || (flags & 0x0008) != 0 || size != get32(header + 22) ||
            dataAt + size > fileSize) {
            break;
        }
        FoundEntry entry;
        entry.record.name.resize(nameLength);
        if (!readAt(fd, entry.record.name.data(), nameLength, at + sizeof header)) break;
        const auto crc = crcOf(fd, dataAt, size);
        if (!crc) break;
        entry.damaged = *crc != get32(header + 14);
        entry.record.crc = *crc;
        entry.record.size = size;
        entry.record.offset = at;
        entry.record.dosTime = static_cast<uint16_t>(get16(header + 10));
        entry.record.dosDate = static_cast<uint16_t>(get16(header + 12));
        entries.push_back(std::move(entry));
        at = dataAt + size;
    }
    return entries;
}

bool chunkOf(const std::string& name, int& channel, int& chunk)
{
    return std::sscanf(name.c_str(), "analog-1-%d-%d", &channel, &chunk) == 2 && channel >= 1 &&
           chunk >= 1;
}

// The channels the metadata names ("total analog=N"); 0 when it names none.
int channelsOf(int fd, const ZipEntryRecord& metadata)
{
    std::string text(metadata.size, '\0');
    const uint64_t dataAt = metadata.offset + ZipLocalFixedLength + metadata.name.size();
    if (!readAt(fd, text.data(), text.size(), dataAt)) return 0;
    constexpr std::string_view key = "\ntotal analog=";
    const size_t at = text.find(key);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size());
}

// A repaired session's entries: version and metadata, then the sets of chunks, one
// chunk a channel, in order. A chunk whose bytes are not those its CRC was taken of, and
// a channel's chunk missing from a set, become NaN of the set's length, as lost scans
// are, so that every later sample keeps its time; only a set cut short by the file's end
// is dropped. Every channel then ends at the same sample.
struct RepairPlan {
    std::vector<ZipEntryRecord> listed;  // in the directory's order
    std::vector<ZipEntryRecord> added;   // NaN chunks, to append: offsets still to set
    int damaged = 0;
    uint64_t samples = 0;  // a channel's
};

RepairPlan planRepair(const std::vector<FoundEntry>& found, int channels)
{
    RepairPlan plan;
    plan.listed = {found[0].record, found[1].record};
    // Sets in the order written; each maps a channel to its entry.
    std::map<int, std::map<int, const FoundEntry*>> sets;
    for (size_t i = 2; i < found.size(); ++i) {
        int channel = 0;
        int chunk = 0;
        if (chunkOf(found[i].record.name, channel, chunk) && channel <= channels) {
            sets[chunk].emplace(channel, &found[i]);
        }
    }
    const int lastChunk = sets.empty() ? 0 : sets.rbegin()->first;
    for (const auto& [chunk, entries] : sets) {
        // The writer writes a set's channels one after another: a set short of one at the
        // file's end is where it stopped.
        if (chunk == lastChunk && static_cast<int>(entries.size()) < channels) break;
        uint32_t size = 0;
        for (const auto& [channel, entry] : entries) size = std::max(size, entry->record.size);
        for (int channel = 1; channel <= channels; ++channel) {
            const auto kept = entries.find(channel);
            if (kept != entries.end() && !kept->second->damaged &&
                kept->second->record.size == size) {
                plan.listed.push_back(kept->second->record);
                continue;
            }
            if (kept != entries.end()) ++plan.damaged;
            ZipEntryRecord blank;
            blank.name = "analog-1-" + std::to_string(channel) + "-" + std::to_string(chunk);
            blank.size = size;
            blank.dosTime = found[0].record.dosTime;
            blank.dosDate = found[0].record.dosDate;
            plan.added.push_back(blank);
            plan.listed.push_back(blank);  // its offset is set once it is placed
        }
        plan.samples += size / sizeof(float);
    }
    return plan;
}

// The local header of an entry written as the recorder writes them: stored, its size and
// CRC in the header.
std::string localHeader(const ZipEntryRecord& entry)
{
    std::string header;
    const auto put16 = [&](uint32_t value) {
        header += static_cast<char>(value & 0xFF);
        header += static_cast<char>(value >> 8 & 0xFF);
    };
    const auto put32 = [&](uint32_t value) {
        put16(value & 0xFFFF);
        put16(value >> 16);
    };
    put32(ZipLocalHeaderSignature);
    put16(20);
    put16(0);
    put16(0);
    put16(entry.dosTime);
    put16(entry.dosDate);
    put32(entry.crc);
    put32(entry.size);
    put32(entry.size);
    put16(static_cast<uint32_t>(entry.name.size()));
    put16(0);
    return header + entry.name;
}

// Renames NAME.part to NAME unless NAME exists; the sentence that says what became of it.
std::string renamed(const std::string& path)
{
    if (!path.ends_with(".part") || path.size() <= 5) return "";
    const std::string finished = path.substr(0, path.size() - 5);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, finished.c_str(), RENAME_NOREPLACE) == 0) {
        return "; it is now " + finished;
    }
    if (errno == EEXIST) return "; left as " + path + ", since " + finished + " exists";
    return "; left as " + path + " (" + std::strerror(errno) + ")";
}

// True when the file ends with a classic end record that closes a directory.
bool endsWhole(int fd, uint64_t fileSize)
{
    unsigned char end[22];
    return fileSize >= sizeof end && readAt(fd, end, sizeof end, fileSize - sizeof end) &&
           get32(end) == 0x06054b50;
}

}  // namespace

RepairOutcome repairSession(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {1, "cannot open " + path + ": " + std::strerror(errno)};
    const auto refuse = [fd](std::string message) {
        ::close(fd);
        return RepairOutcome{1, std::move(message)};
    };
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return refuse(path + " is not a regular file");
    }
    // A running recorder holds this lock for as long as it writes the file.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return refuse(path + ": a recorder is writing it; nothing was changed");
    }
    const auto fileSize = static_cast<uint64_t>(status.st_size);
    unsigned char head[4] = {};
    const bool zip = readAt(fd, head, sizeof head, 0) && get32(head) == ZipLocalHeaderSignature;
    if (!zip && path.ends_with(".csv.part")) {
        // A CSV reads as it stands, up to its last line: it only needs its name.
        ::close(fd);
        return {0, path + " is a CSV, readable as it stands" + renamed(path)};
    }
    if (endsWhole(fd, fileSize)) {
        // Complete, but never renamed: an end during the final sync.
        ::close(fd);
        const std::string name = renamed(path);
        return {0, path + " is whole already" + (name.empty() ? "; nothing to repair" : name)};
    }
    const std::vector<FoundEntry> found = entriesFound(fd, fileSize);
    if (found.empty() || found[0].record.name != "version" || found[0].damaged) {
        return refuse(path + " holds no session entry the recorder writes; nothing was changed");
    }
    const int channels =
        found.size() >= 2 && found[1].record.name == "metadata" && !found[1].damaged
            ? channelsOf(fd, found[1].record)
            : 0;
    if (channels <= 0) {
        return refuse(path + " is cut inside its metadata, so it is no session; nothing was "
                             "changed");
    }
    RepairPlan plan = planRepair(found, channels);

    // New entries and the directory go after everything in the file, torn entry and all,
    // so that not a byte of what is there changes.
    std::string appended;
    const std::vector<float> nan(SessionWriter::ChunkSamples * 2,
                                 std::numeric_limits<float>::quiet_NaN());
    std::map<std::string, uint64_t> placedAt;
    for (auto& entry : plan.added) {
        const auto* bytes = reinterpret_cast<const Bytef*>(nan.data());
        for (uint32_t done = 0; done < entry.size;) {
            const uint32_t piece = std::min<uint32_t>(entry.size - done, nan.size() * sizeof(float));
            entry.crc = static_cast<uint32_t>(crc32(done == 0 ? crc32(0L, Z_NULL, 0) : entry.crc,
                                                    bytes, piece));
            done += piece;
        }
        placedAt[entry.name] = fileSize + appended.size();
        appended += localHeader(entry);
        for (uint32_t done = 0; done < entry.size;) {
            const uint32_t piece = std::min<uint32_t>(entry.size - done, nan.size() * sizeof(float));
            appended.append(reinterpret_cast<const char*>(nan.data()), piece);
            done += piece;
        }
    }
    std::string directory;
    for (auto& entry : plan.listed) {
        if (const auto placed = placedAt.find(entry.name); placed != placedAt.end()) {
            for (const auto& added : plan.added) {
                if (added.name == entry.name) entry.crc = added.crc;
            }
            entry.offset = placed->second;
        }
        directory += zipCentralRecord(entry);
    }
    const uint64_t directoryOffset = fileSize + appended.size();
    directory += zipEndRecords(plan.listed.size(), directory.size(), directoryOffset);
    if (!writeAt(fd, appended + directory, fileSize) || ::fdatasync(fd) != 0) {
        const int error = errno;
        return refuse("cannot write " + path + ": " + std::strerror(error));
    }
    ::close(fd);

    std::string message = "repaired " + path + ": " + std::to_string(plan.listed.size()) +
                          " entries, " + std::to_string(plan.samples) + " samples a channel";
    if (plan.damaged > 0) {
        message += ", " + countOfChunks(plan.damaged) + " damaged read as NaN";
    }
    return {0, message + renamed(path)};
}
