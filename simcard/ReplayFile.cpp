// Opening a recording: its format told by its first bytes, not by its name.
#include "simcard/ReplayFile.h"

#include "simcard/CsvReplayFile.h"
#include "simcard/SessionReplayFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::unique_ptr<ReplayFile> openReplayFile(const std::string& path)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer, and the program that loads
    // the card would hang at its start, deaf to everything but a kill.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw ReplayFileError(path + ": " + std::strerror(errno));
    struct stat status {};
    char magic[4] = {};
    ssize_t got = 0;
    int readError = 0;
    if (::fstat(fd, &status) != 0) {
        readError = errno;
    } else if (S_ISDIR(status.st_mode)) {
        readError = EISDIR;
    } else if (S_ISREG(status.st_mode)) {
        got = ::read(fd, magic, sizeof magic);
        if (got < 0) readError = errno;
    }
    ::close(fd);
    if (readError != 0) throw ReplayFileError(path + ": " + std::strerror(readError));
    // A replay goes back to the file's start at its end and skips what the card dropped:
    // it must be a file it can move about in.
    if (!S_ISREG(status.st_mode)) {
        throw ReplayFileError(path + ": not a regular file (" +
                              (S_ISFIFO(status.st_mode) ? "a FIFO" : "a device") +
                              "); a replay moves about in its file and reads it again at its end");
    }
    if (got == 0) throw ReplayFileError(path + ": empty file");
    // Every ZIP archive, and so every sigrok session, starts with a local file header.
    if (got == sizeof magic && std::memcmp(magic, "PK\x03\x04", 4) == 0) {
        return std::make_unique<SessionReplayFile>(path);
    }
    return std::make_unique<CsvReplayFile>(path);
}
