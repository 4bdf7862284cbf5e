// Opening a recording: its format told by its first bytes, not by its name.
#include "simcard/ReplayFile.h"

#include "simcard/CsvReplayFile.h"
#include "simcard/SessionReplayFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::unique_ptr<ReplayFile> openReplayFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw ReplayFileError(path + ": " + std::strerror(errno));
    char magic[4] = {};
    const size_t got = std::fread(magic, 1, sizeof magic, file);
    const int readError = std::ferror(file) ? errno : 0;  // a folder, for one
    std::fclose(file);
    if (readError != 0) throw ReplayFileError(path + ": " + std::strerror(readError));
    if (got == 0) throw ReplayFileError(path + ": empty file");
    // Every ZIP archive, and so every sigrok session, starts with a local file header.
    if (got == sizeof magic && std::memcmp(magic, "PK\x03\x04", 4) == 0) {
        return std::make_unique<SessionReplayFile>(path);
    }
    return std::make_unique<CsvReplayFile>(path);
}
