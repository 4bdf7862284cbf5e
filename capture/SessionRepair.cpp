// Reading a stored ZIP archive from its local headers, entry by entry, each checked
// against its CRC, and appending the directory of those found whole.
#include "capture/SessionRepair.h"

#include "capture/ZipStream.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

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

// Every whole entry from the start, in order; `end` is where the last one ends.
std::vector<ZipEntryRecord> wholeEntries(int fd, uint64_t fileSize, uint64_t& end)
{
    std::vector<ZipEntryRecord> entries;
    end = 0;
    unsigned char header[ZipLocalHeaderSize];
    while (end + sizeof header <= fileSize && readAt(fd, header, sizeof header, end) &&
           get32(header) == ZipLocalHeaderSignature) {
        const uint32_t flags = get16(header + 6);
        const uint32_t method = get16(header + 8);
        const uint32_t size = get32(header + 18);
        const uint32_t nameLength = get16(header + 26);
        const uint32_t extraLength = get16(header + 28);
        const uint64_t dataAt = end + sizeof header + nameLength + extraLength;
        // Stored, with its size in the header (no trailing descriptor): as the recorder
        // writes them. An entry running past the end is the one a crash cut.
        if (method != 0 || (flags & 0x0008) != 0 || size != get32(header + 22) ||
            dataAt + size > fileSize) {
            break;
        }
        ZipEntryRecord entry;
        entry.name.resize(nameLength);
        if (!readAt(fd, entry.name.data(), nameLength, end + sizeof header)) break;
        const auto crc = crcOf(fd, dataAt, size);
        if (!crc || *crc != get32(header + 14)) break;
        entry.crc = *crc;
        entry.size = size;
        entry.offset = end;
        entry.dosTime = static_cast<uint16_t>(get16(header + 10));
        entry.dosDate = static_cast<uint16_t>(get16(header + 12));
        entries.push_back(std::move(entry));
        end = dataAt + size;
    }
    return entries;
}

// Keeps the entries of a chunk number only when every channel has its chunk: a
// session's channels then all end at the same sample, as sigrok expects.
std::vector<ZipEntryRecord> wholeChunks(std::vector<ZipEntryRecord> entries)
{
    std::set<int> channels;
    std::map<int, int> channelsOfChunk;
    const auto parse = [](const std::string& name, int& channel, int& chunk) {
        return std::sscanf(name.c_str(), "analog-1-%d-%d", &channel, &chunk) == 2;
    };
    for (const auto& entry : entries) {
        int channel = 0;
        int chunk = 0;
        if (parse(entry.name, channel, chunk)) {
            channels.insert(channel);
            ++channelsOfChunk[chunk];
        }
    }
    std::vector<ZipEntryRecord> kept;
    for (auto& entry : entries) {
        int channel = 0;
        int chunk = 0;
        if (parse(entry.name, channel, chunk) &&
            channelsOfChunk[chunk] != static_cast<int>(channels.size())) {
            continue;
        }
        kept.push_back(std::move(entry));
    }
    return kept;
}

// True when the file ends with a classic end record that closes a directory.
bool endsWhole(int fd, uint64_t fileSize)
{
    unsigned char end[22];
    return fileSize >= sizeof end && readAt(fd, end, sizeof end, fileSize - sizeof end) &&
           get32(end) == 0x06054b50;
}

std::string samplesText(const std::vector<ZipEntryRecord>& entries)
{
    uint64_t bytes = 0;
    for (const auto& entry : entries) {
        if (entry.name.starts_with("analog-1-1-")) bytes += entry.size;
    }
    return std::to_string(bytes / sizeof(float)) + " samples a channel";
}

}  // namespace

RepairOutcome repairSession(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {1, "cannot open " + path + ": " + std::strerror(errno)};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return {1, path + " is not a regular file"};
    }
    const auto fileSize = static_cast<uint64_t>(status.st_size);
    if (endsWhole(fd, fileSize)) {
        ::close(fd);
        return {0, path + " is whole already; nothing to repair"};
    }
    uint64_t wholeEnd = 0;
    std::vector<ZipEntryRecord> entries = wholeChunks(wholeEntries(fd, fileSize, wholeEnd));
    if (entries.empty() || entries.front().name != "version") {
        ::close(fd);
        return {1, path + " holds no session entry the recorder writes; nothing was changed"};
    }

    // The directory goes after everything in the file, torn entry and all, so that not
    // a byte of what is there changes.
    std::string directory;
    for (const auto& entry : entries) directory += zipCentralRecord(entry);
    directory += zipEndRecords(entries.size(), directory.size(), fileSize);
    if (!writeAt(fd, directory, fileSize) || ::fdatasync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return {1, "cannot write " + path + ": " + std::strerror(error)};
    }
    ::close(fd);

    std::string message = "repaired " + path + ": " + std::to_string(entries.size()) +
                          " entries, " + samplesText(entries);
    if (path.ends_with(".part") && path.size() > 5) {
        const std::string finished = path.substr(0, path.size() - 5);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, finished.c_str(), RENAME_NOREPLACE) == 0) {
            message += "; it is now " + finished;
        } else if (errno == EEXIST) {
            message += "; left as " + path + ", since " + finished + " exists";
        } else {
            message += "; left as " + path + " (" + std::strerror(errno) + ")";
        }
    }
    return {0, message};
}
