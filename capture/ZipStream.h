// A ZIP archive written front to back: each entry whole, stored uncompressed, and the
// central directory at the end, with the ZIP64 records once the archive outgrows the
// 32-bit fields. It never seeks, so the archive can go to a pipe as well as a file;
// and each entry's local header carries its size and CRC, so an archive cut short
// before its directory can be made whole again from its entries (SessionRepair).
#pragma once

#include "capture/OutputFile.h"
#include "common/ZipRecords.h"

#include <cstdint>
#include <cstdio>
#include <string>

// One entry as the central directory lists it.
struct ZipEntryRecord {
    std::string name;
    uint32_t crc = 0;
    uint32_t size = 0;     // stored: the same compressed and not
    uint64_t offset = 0;   // of its local header, from the archive's start
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
};

// The central directory's record of one entry.
std::string zipCentralRecord(const ZipEntryRecord& entry);
// The records that end an archive whose directory of `entries` records and
// `directorySize` bytes starts at `directoryOffset`: the ZIP64 end record and its
// locator when a count or an offset outgrows its classic field, then the classic one.
std::string zipEndRecords(uint64_t entries, uint64_t directorySize, uint64_t directoryOffset);

class ZipStream {
public:
    explicit ZipStream(OutputFile& file);
    ~ZipStream();

    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    // Appends one entry holding these bytes (less than 4 GiB). Throws WriteError.
    void addEntry(const std::string& name, const void* bytes, uint32_t size);
    // The same, with the bytes' CRC-32 (zlib's, as libdeflate_crc32 gives it) worked out
    // already, by a writer that took it while the bytes were still in the cache.
    void addEntry(const std::string& name, const void* bytes, uint32_t size, uint32_t crc);
    // Marks the entries added so far as a whole the archive keeps: salvage() cuts back
    // to here, so that a set of entries that belong together is kept whole or not at all.
    void markWhole();
    // Writes the central directory and the end records; the archive is then complete.
    void finish();
    // After a WriteError: cuts the file back to where markWhole() was last called and
    // writes the directory of the entries before it. True when the archive is then complete; false
    // when it ends at its last whole entry with no directory, to be repaired.
    bool salvage() noexcept;

    uint64_t entries() const { return entries_; }

private:
    OutputFile& file_;
    std::string directoryFolder_;  // where the directory's file is, for its errors
    // The central directory waits in an unnamed temporary file, not in memory, so a
    // capture of any length holds the same memory.
    std::FILE* directory_ = nullptr;
    uint64_t directorySize_ = 0;
    uint64_t entries_ = 0;
    // At the last markWhole(): the archive's size, its directory's size and entries.
    uint64_t wholeSize_ = 0;
    uint64_t wholeDirectorySize_ = 0;
    uint64_t wholeEntries_ = 0;
    uint16_t dosTime_ = 0;
    uint16_t dosDate_ = 0;
};
