// Arbitrary bytes as a ZIP archive's end records and directory: no crash, no undefined
// behaviour, every failure a ZipDirectoryError, and every entry listed with its record
// inside the file, after the data the directory's offset ends.
#include "simcard/ZipDirectory.h"
#include "FuzzCheck.h"
#include "FuzzInputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzInputFile inputFile("zip-directory");
    if (!inputFile.hold(data, size)) return 0;
    const int fd = ::open(inputFile.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        uint64_t firstRecord = size;
        uint64_t lastRecordEnd = 0;
        const uint64_t dataEnd = readZipDirectory(fd, size, [&](const ZipDirectoryEntry& entry) {
            const ZipEntryPlace& place = entry.place;
            require(place.recordLength >= 46 + entry.name.size() && place.recordLength <= ZipMaxCentralRecord,
                    "a record holds its fixed part and its name", input);
            require(place.recordOffset >= lastRecordEnd, "records in the file's order, apart", input);
            require(place.recordOffset <= size && place.recordLength <= size - place.recordOffset,
                    "each record inside the file", input);
            firstRecord = std::min(firstRecord, place.recordOffset);
            lastRecordEnd = place.recordOffset + place.recordLength;
        });
        require(dataEnd <= size, "the directory starts inside the file", input);
        require(lastRecordEnd == 0 || dataEnd == firstRecord, "the directory starts at its first record", input);
    } catch (const ZipDirectoryError&) {
        // A directory that cannot be read, said so: the promise kept.
    }
    ::close(fd);
    return 0;
}
