// A ZIP archive written front to back: each entry whole, stored uncompressed, and the
// central directory at the end, with the ZIP64 records once the archive outgrows the
// 32-bit fields. It never seeks, so the archive can go to a pipe as well as a file.
#pragma once

#include "capture/OutputFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class ZipStream {
public:
    explicit ZipStream(OutputFile& file);
    ~ZipStream();

    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    // Appends one entry holding these bytes (less than 4 GiB). Throws WriteError.
    void addEntry(const std::string& name, const void* bytes, uint32_t size);
    // Writes the central directory and the end records; the archive is then complete.
    void finish();

    uint64_t entries() const { return entries_; }

private:
    OutputFile& file_;
    // The central directory waits in an unnamed temporary file, not in memory, so a
    // capture of any length holds the same memory.
    std::FILE* directory_ = nullptr;
    uint64_t directorySize_ = 0;
    uint64_t entries_ = 0;
    uint16_t dosTime_ = 0;
    uint16_t dosDate_ = 0;
};
