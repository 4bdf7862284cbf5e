// The ZIP records, written in the little-endian layout of the ZIP format
// (PKWARE APPNOTE): local header and data per entry, then the central directory.
#include "capture/ZipStream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <vector>

namespace {

// 2.0 reads stored entries; 4.5 is needed once a ZIP64 field is used.
constexpr uint16_t VersionPlain = 20;
constexpr uint16_t VersionZip64 = 45;
constexpr uint16_t MadeOnUnix = 3 << 8;
// The ZIP64 end record's size field counts the bytes after itself: its fixed part.
constexpr uint64_t Zip64EndRecordRest = 44;

void put16(std::string& out, uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void put32(std::string& out, uint32_t value)
{
    put16(out, static_cast<uint16_t>(value & 0xFFFF));
    put16(out, static_cast<uint16_t>(value >> 16));
}

void put64(std::string& out, uint64_t value)
{
    put32(out, static_cast<uint32_t>(value & 0xFFFFFFFF));
    put32(out, static_cast<uint32_t>(value >> 32));
}

WriteError temporaryFileError(const char* action, const std::string& folder)
{
    return WriteError(std::string("cannot ") + action + " the archive's directory file in " +
                      folder + ": " + std::strerror(errno));
}

// A file with no name in `folder`, gone when closed: O_TMPFILE, or where the file system
// lacks it, a name made and removed at once.
std::FILE* unnamedFile(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = folder + "/.qal4410-directory-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "w+b");
    if (file == nullptr) ::close(fd);
    return file;
}

}  // namespace

std::string zipCentralRecord(const ZipEntryRecord& entry)
{
    // Only the entry's offset can outgrow 32 bits: entries themselves stay small.
    const bool farOffset = entry.offset >= ZipNoFit32;
    std::string central;
    put32(central, ZipCentralHeaderSignature);
    put16(central, MadeOnUnix | VersionZip64);
    put16(central, farOffset ? VersionZip64 : VersionPlain);
    put16(central, 0);
    put16(central, 0);
    put16(central, entry.dosTime);
    put16(central, entry.dosDate);
    put32(central, entry.crc);
    put32(central, entry.size);
    put32(central, entry.size);
    put16(central, static_cast<uint16_t>(entry.name.size()));
    put16(central, farOffset ? 12 : 0);  // extra field: the ZIP64 offset
    put16(central, 0);                   // no comment
    put16(central, 0);                   // disk 0
    put16(central, 0);                   // internal attributes
    put32(central, 0100644u << 16);      // a plain file, rw-r--r--
    put32(central, farOffset ? ZipNoFit32 : static_cast<uint32_t>(entry.offset));
    central += entry.name;
    if (farOffset) {
        put16(central, Zip64ExtraId);
        put16(central, 8);
        put64(central, entry.offset);
    }
    return central;
}

std::string zipEndRecords(uint64_t entries, uint64_t directorySize, uint64_t directoryOffset)
{
    const bool zip64 = entries >= ZipNoFit16 || directoryOffset >= ZipNoFit32 || directorySize >= ZipNoFit32;
    std::string end;
    if (zip64) {
        const uint64_t zip64EndOffset = directoryOffset + directorySize;
        put32(end, Zip64EndSignature);
        put64(end, Zip64EndRecordRest);
        put16(end, MadeOnUnix | VersionZip64);
        put16(end, VersionZip64);
        put32(end, 0);  // this disk
        put32(end, 0);  // the directory's disk
        put64(end, entries);
        put64(end, entries);
        put64(end, directorySize);
        put64(end, directoryOffset);
        put32(end, Zip64LocatorSignature);
        put32(end, 0);
        put64(end, zip64EndOffset);
        put32(end, 1);  // disks in all
    }
    const auto fit16 = [&](uint64_t value) { return zip64 ? ZipNoFit16 : static_cast<uint16_t>(value); };
    const auto fit32 = [&](uint64_t value) { return zip64 ? ZipNoFit32 : static_cast<uint32_t>(value); };
    put32(end, ZipEndSignature);
    put16(end, 0);
    put16(end, 0);
    put16(end, fit16(entries));
    put16(end, fit16(entries));
    put32(end, fit32(directorySize));
    put32(end, fit32(directoryOffset));
    put16(end, 0);  // no comment
    return end;
}

ZipStream::ZipStream(OutputFile& file)
    : file_(file), directoryFolder_(file.scratchFolder()),
      directory_(unnamedFile(directoryFolder_)), wholeSize_(file.size())
{
    if (directory_ == nullptr) throw temporaryFileError("create", directoryFolder_);
    // Every entry carries the time the capture began, in the archive's DOS form.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    dosTime_ = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    dosDate_ = static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 |
                                     local.tm_mday);
}

ZipStream::~ZipStream()
{
    if (directory_ != nullptr) std::fclose(directory_);
}

void ZipStream::addEntry(const std::string& name, const void* bytes, uint32_t size)
{
    // The same CRC-32 as zlib's, at many bytes a cycle.
    addEntry(name, bytes, size, libdeflate_crc32(0, bytes, size));
}

void ZipStream::addEntry(const std::string& name, const void* bytes, uint32_t size, uint32_t crc)
{
    ZipEntryRecord entry;
    entry.name = name;
    entry.offset = file_.size();
    entry.crc = crc;
    entry.size = size;
    entry.dosTime = dosTime_;
    entry.dosDate = dosDate_;

    std::string local;
    put32(local, ZipLocalHeaderSignature);
    put16(local, VersionPlain);
    put16(local, 0);  // flags: sizes and CRC are in this header
    put16(local, 0);  // stored
    put16(local, dosTime_);
    put16(local, dosDate_);
    put32(local, entry.crc);
    put32(local, size);  // compressed
    put32(local, size);  // uncompressed
    put16(local, static_cast<uint16_t>(name.size()));
    put16(local, 0);  // no extra field
    local += name;
    file_.write(local.data(), local.size());
    file_.write(bytes, size);

    // The entry is listed only once it is whole in the archive.
    const std::string central = zipCentralRecord(entry);
    if (std::fwrite(central.data(), 1, central.size(), directory_) != central.size()) {
        throw temporaryFileError("write", directoryFolder_);
    }
    directorySize_ += central.size();
    ++entries_;
}

void ZipStream::markWhole()
{
    wholeSize_ = file_.size();
    wholeDirectorySize_ = directorySize_;
    wholeEntries_ = entries_;
}

void ZipStream::finish()
{
    const uint64_t directoryOffset = file_.size();
    if (std::fflush(directory_) != 0) throw temporaryFileError("write", directoryFolder_);
    std::rewind(directory_);
    std::vector<char> piece(1 << 16);
    for (uint64_t left = directorySize_; left > 0;) {
        const size_t want = left < piece.size() ? static_cast<size_t>(left) : piece.size();
        if (std::fread(piece.data(), 1, want, directory_) != want) throw temporaryFileError("read", directoryFolder_);
        file_.write(piece.data(), want);
        left -= want;
    }
    const std::string end = zipEndRecords(entries_, directorySize_, directoryOffset);
    file_.write(end.data(), end.size());
}

bool ZipStream::salvage() noexcept
{
    try {
        if (file_.size() != wholeSize_ && !file_.cutTo(wholeSize_)) return false;
        // The directory keeps the records of the entries kept; what a failed finish wrote
        // of it in the archive has just been cut away.
        if (std::fflush(directory_) != 0 ||
            ::ftruncate(fileno(directory_), static_cast<off_t>(wholeDirectorySize_)) != 0) {
            return false;
        }
        directorySize_ = wholeDirectorySize_;
        entries_ = wholeEntries_;
        std::fseek(directory_, 0, SEEK_END);
        finish();
        return true;
    } catch (const WriteError&) {
        file_.cutTo(wholeSize_);
        return false;
    }
}
