// Reading a ZIP directory in the little-endian layout of the ZIP format (PKWARE
// APPNOTE). Every number comes from the file, which may be damaged or made up: each
// place is checked against the file's bounds before it is read, with no sum that can wrap.
#include "simcard/ZipDirectory.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint64_t EndLength = 22;
constexpr uint64_t MaxCommentLength = 0xFFFF;
constexpr uint64_t Zip64LocatorLength = 20;
constexpr uint64_t Zip64EndLength = 56;
// The directory is read in blocks of this size; a record longer than that grows the block.
constexpr size_t BlockBytes = 64 * 1024;

uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const unsigned char* p) { return get16(p) | static_cast<uint32_t>(get16(p + 2)) << 16; }
uint64_t get64(const unsigned char* p) { return get32(p) | static_cast<uint64_t>(get32(p + 4)) << 32; }

[[noreturn]] void fault(const std::string& sentence) { throw ZipDirectoryError(sentence); }

// count bytes at offset, all of them, or a fault.
void readAt(int fd, uint64_t offset, unsigned char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t got = ::pread(fd, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fault(std::string("the file cannot be read: ") + std::strerror(errno));
        if (got == 0) fault("the file ended while its ZIP directory was read");
        bytes += got;
        offset += static_cast<uint64_t>(got);
        count -= static_cast<size_t>(got);
    }
}

// Whether [offset, offset + length) lies within [0, limit).
bool within(uint64_t offset, uint64_t length, uint64_t limit)
{
    return offset <= limit && length <= limit - offset;
}

// The directory's extent and its count of entries, as the end records give them.
struct DirectoryEnd {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t entries = 0;
    uint64_t limit = 0;  // where the end records start: the directory must end by here
    bool zip64 = false;
};

// The classic end record: the last signature in the file's last 64 KiB whose comment
// reaches the file's end exactly, or failing that, the last whose comment fits.
DirectoryEnd findEnd(int fd, uint64_t fileSize)
{
    if (fileSize < EndLength) fault("too short for a ZIP archive");
    const uint64_t tailLength = std::min(fileSize, EndLength + MaxCommentLength + Zip64LocatorLength);
    const uint64_t tailStart = fileSize - tailLength;
    std::vector<unsigned char> tail(tailLength);
    readAt(fd, tailStart, tail.data(), tail.size());

    uint64_t found = tailLength;  // none yet
    for (uint64_t at = tailLength - EndLength + 1; at-- > 0;) {
        if (get32(&tail[at]) != ZipEndSignature) continue;
        const uint64_t end = at + EndLength + get16(&tail[at + 20]);
        if (end == tailLength) {
            found = at;
            break;
        }
        if (end < tailLength && found == tailLength) found = at;
    }
    if (found == tailLength) fault("no end of a ZIP directory: the file is cut short or not a ZIP archive");

    const unsigned char* end = &tail[found];
    DirectoryEnd directory;
    directory.limit = tailStart + found;
    directory.entries = get16(end + 10);
    directory.size = get32(end + 12);
    directory.offset = get32(end + 16);
    const uint16_t disk = get16(end + 4);
    const uint16_t directoryDisk = get16(end + 6);

    // A ZIP64 locator right before it points to the ZIP64 end record, whose fields count.
    if (found >= Zip64LocatorLength && get32(end - Zip64LocatorLength) == Zip64LocatorSignature) {
        const unsigned char* locator = end - Zip64LocatorLength;
        const uint64_t recordOffset = get64(locator + 8);
        const uint64_t locatorOffset = directory.limit - Zip64LocatorLength;
        if (!within(recordOffset, Zip64EndLength, locatorOffset)) {
            fault("the ZIP64 end record lies outside the file");
        }
        unsigned char record[Zip64EndLength];
        readAt(fd, recordOffset, record, sizeof record);
        if (get32(record) != Zip64EndSignature) fault("the ZIP64 end record is missing where its locator points");
        if (get32(record + 16) != 0 || get32(record + 20) != 0) fault("a ZIP archive split over several disks");
        directory.entries = get64(record + 32);
        directory.size = get64(record + 40);
        directory.offset = get64(record + 48);
        directory.limit = recordOffset;
        directory.zip64 = true;
    } else if ((disk != 0 && disk != ZipNoFit16) || (directoryDisk != 0 && directoryDisk != ZipNoFit16)) {
        fault("a ZIP archive split over several disks");
    }
    if (!within(directory.offset, directory.size, directory.limit)) {
        fault("the ZIP directory (" + std::to_string(directory.size) + " bytes at " +
              std::to_string(directory.offset) + ") runs past its end record: the file is damaged");
    }
    return directory;
}

// The directory's bytes from its start to its end, a block at a time.
class DirectoryBlocks {
public:
    DirectoryBlocks(int fd, uint64_t offset, uint64_t size) : fd_(fd), next_(offset), left_(size) {}

    // Makes the next `count` bytes available at data(); false when the directory ends first.
    bool have(size_t count)
    {
        if (filled_ - start_ >= count) return true;
        if (start_ > 0) {
            std::memmove(bytes_.data(), bytes_.data() + start_, filled_ - start_);
            filled_ -= start_;
            start_ = 0;
        }
        if (bytes_.size() < std::max(count, BlockBytes)) bytes_.resize(std::max(count, BlockBytes));
        const size_t more = static_cast<size_t>(std::min<uint64_t>(bytes_.size() - filled_, left_));
        readAt(fd_, next_, bytes_.data() + filled_, more);
        filled_ += more;
        next_ += more;
        left_ -= more;
        return filled_ >= count;
    }
    const unsigned char* data() const { return bytes_.data() + start_; }
    void skip(size_t count) { start_ += count; }

private:
    int fd_;
    uint64_t next_;  // the file's offset of the first byte not read yet
    uint64_t left_;  // the directory's bytes not read yet
    std::vector<unsigned char> bytes_;
    size_t start_ = 0;   // of the bytes not used yet
    size_t filled_ = 0;  // the end of the bytes read
};

}  // namespace

bool readZipCentralRecord(const unsigned char* record, ZipCentralRecord& fields)
{
    fields.compressed = get32(record + 20);
    fields.size = get32(record + 24);
    fields.localOffset = get32(record + 42);
    fields.localOffsetField = 42;
    fields.localOffsetWidth = 4;
    fields.stored = get16(record + 10) == 0;
    // The ZIP64 extra field holds, in this order, each of the three that overflows its
    // 32-bit field. With none, the 32-bit values stand as they are, as other readers take them.
    const size_t extraStart = ZipCentralFixedLength + get16(record + 28);
    const size_t extraLength = get16(record + 30);
    for (size_t at = 0; at + 4 <= extraLength;) {
        const uint16_t id = get16(record + extraStart + at);
        const size_t fieldLength = get16(record + extraStart + at + 2);
        at += 4;
        if (fieldLength > extraLength - at) return id != Zip64ExtraId;
        if (id != Zip64ExtraId) {
            at += fieldLength;
            continue;
        }
        size_t used = 0;
        for (uint64_t* value : {&fields.size, &fields.compressed, &fields.localOffset}) {
            if (*value != ZipNoFit32) continue;
            if (fieldLength - used < 8) return false;
            if (value == &fields.localOffset) {
                fields.localOffsetField = extraStart + at + used;
                fields.localOffsetWidth = 8;
            }
            *value = get64(record + extraStart + at + used);
            used += 8;
        }
        return true;
    }
    return true;
}

uint64_t zipLocalHeaderLength(const unsigned char* header)
{
    if (get32(header) != ZipLocalHeaderSignature) return 0;
    return ZipLocalFixedLength + get16(header + 26) + get16(header + 28);
}

uint64_t readZipDirectory(int fd, uint64_t fileSize,
                          const std::function<void(const ZipDirectoryEntry&)>& each)
{
    const DirectoryEnd end = findEnd(fd, fileSize);
    DirectoryBlocks blocks(fd, end.offset, end.size);
    uint64_t recordOffset = end.offset;
    uint64_t count = 0;
    while (recordOffset - end.offset < end.size) {
        const auto entryFault = [count](const std::string& what) {
            fault("the ZIP directory's entry " + std::to_string(count + 1) + " " + what);
        };
        if (!blocks.have(ZipCentralFixedLength)) entryFault("is cut short");
        const unsigned char* record = blocks.data();
        if (get32(record) != ZipCentralHeaderSignature) entryFault("is damaged");
        const size_t nameLength = get16(record + 28);
        const size_t recordLength = ZipCentralFixedLength + nameLength + get16(record + 30) + get16(record + 32);
        if (!blocks.have(recordLength)) entryFault("is cut short");
        record = blocks.data();

        ZipCentralRecord fields;
        if (!readZipCentralRecord(record, fields)) entryFault("is damaged: its ZIP64 field is too short");
        // Its local header and data before the directory: an entry is then read within
        // the bytes the directory does not hold.
        if (!within(fields.localOffset, ZipLocalFixedLength, end.offset) ||
            !within(fields.localOffset + ZipLocalFixedLength, fields.compressed, end.offset)) {
            entryFault("lies past the end of the archive's data: the file is damaged");
        }

        ZipDirectoryEntry entry;
        entry.name = std::string_view(reinterpret_cast<const char*>(record + ZipCentralFixedLength), nameLength);
        entry.place = {recordOffset, static_cast<uint32_t>(recordLength)};
        entry.size = fields.size;
        entry.stored = fields.stored;
        each(entry);

        blocks.skip(recordLength);
        recordOffset += recordLength;
        ++count;
    }
    // Without ZIP64 records, an archive of more than 65535 entries counts them modulo
    // 65536, as Info-ZIP writes it.
    const uint64_t counted = end.zip64 ? count : count & 0xFFFF;
    if (counted != end.entries) {
        fault("the ZIP directory holds " + std::to_string(count) + " entries and its end record counts " +
              std::to_string(end.entries) + ": the file is damaged");
    }
    return end.offset;
}
