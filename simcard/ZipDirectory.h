// The central directory of a ZIP archive read straight from the file: its end records
// (ZIP64 ones included), then its entries streamed a block at a time, so that a session
// of any length is listed in the same memory and only what the reader keeps of each
// entry stays. The entries' data are read through libzip. Card side.
#pragma once

#include "common/ZipRecords.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>

// A directory that cannot be read or is not consistent, said in one sentence.
class ZipDirectoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where an entry's central record lies in the file: enough to open the entry again.
struct ZipEntryPlace {
    uint64_t recordOffset = 0;  // of the record's signature, from the file's start
    uint32_t recordLength = 0;  // the whole record: fixed part, name, extra field, comment
};

// One entry as the directory lists it.
struct ZipDirectoryEntry {
    std::string_view name;  // valid only while the caller's function runs
    ZipEntryPlace place;
    uint64_t size = 0;      // uncompressed bytes
    bool stored = false;    // kept as it is, not compressed: its bytes can be sought
};

// The fields of a central record that place its entry's data in the file.
struct ZipCentralRecord {
    uint64_t size = 0;            // uncompressed bytes
    uint64_t compressed = 0;      // bytes in the file
    uint64_t localOffset = 0;     // of its local header
    size_t localOffsetField = 0;  // where in the record that offset is written,
    int localOffsetWidth = 4;     // and in how many bytes: 8 in the ZIP64 field
    bool stored = false;
};

// Reads them from a whole record, its signature checked; false when its ZIP64 field is
// too short for the values it must hold.
bool readZipCentralRecord(const unsigned char* record, ZipCentralRecord& fields);

// The length of the local header that starts at `header` (its 30 bytes of fixed part),
// name and extra field included; 0 when it is not one.
uint64_t zipLocalHeaderLength(const unsigned char* header);

// The largest central record: its fixed part and three fields of at most 65535 bytes.
inline constexpr uint32_t ZipMaxCentralRecord = ZipCentralFixedLength + 3 * 65535;

// Reads the directory of the archive open as `fd`, `fileSize` bytes long, and calls
// `each` for every entry in the archive's order. Every entry's local header and data
// are checked to lie before the directory. Returns the directory's offset, where the
// entries' data end. Throws ZipDirectoryError when the end records, the directory or an
// entry's place are damaged or inconsistent, or the file cannot be read.
uint64_t readZipDirectory(int fd, uint64_t fileSize,
                          const std::function<void(const ZipDirectoryEntry&)>& each);
