// Writing a capture file with plain POSIX calls, every error checked, nothing at the
// user's path touched before the file is finished.
#include "capture/OutputFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A FIFO, device or socket takes data as it comes; it is never replaced by a file.
bool takesDataDirectly(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode); }

// The folder a path's last part is in: "." for a bare name.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string partNameOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    const long longest = ::pathconf(folderOf(name).c_str(), _PC_NAME_MAX);
    const size_t room = (longest > 5 ? static_cast<size_t>(longest) : NAME_MAX) - 5;
    size_t baseLength = name.size() - baseStart;
    if (baseLength > room) {
        // Cut at a character's start, never inside a UTF-8 sequence.
        baseLength = room;
        while (baseLength > 0 && (name[baseStart + baseLength] & 0xC0) == 0x80) --baseLength;
    }
    return name.substr(0, baseStart + baseLength) + ".part";
}

namespace {

// Takes the lock a recorder holds on its NAME.part as long as it writes it; true
// when taken, false when another process holds it.
bool lockForWriting(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

OutputFile::OutputFile(const std::string& name, std::function<bool()> stopRequested,
                       ExistingFile existing)
    : name_(name), path_(name), stopRequested_(std::move(stopRequested)), existing_(existing)
{
    if (name == "-") {
        name_ = path_ = "standard output";
        fd_ = STDOUT_FILENO;
        return;
    }
    struct stat link {};
    struct stat target {};
    const bool exists = ::lstat(name.c_str(), &link) == 0;
    // A link to a FIFO or a device is written through: that destroys nothing. A link to
    // anything else is replaced by the finished file, its target never written.
    const bool direct = exists && (takesDataDirectly(link.st_mode) ||
                                   (S_ISLNK(link.st_mode) && ::stat(name.c_str(), &target) == 0 &&
                                    takesDataDirectly(target.st_mode)));
    if (exists && S_ISDIR(link.st_mode)) fail("cannot write", EISDIR);
    if (exists && !direct && existing_ == ExistingFile::Refuse) {
        throw WriteError(name_ + " exists, and is kept: nothing was recorded (--overwrite "
                                 "replaces it once the new recording is finished)");
    }
    if (direct) {
        openDirectly(name);
    } else {
        openPart(name);
    }
}

void OutputFile::openDirectly(const std::string& name)
{
    // Opening a FIFO waits for its reader; a signal that asks the program to end ends
    // the wait (the recorder's handlers do not restart an interrupted call).
    while ((fd_ = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)) < 0) {
        if (errno != EINTR) fail("cannot open", errno);
        if (stopRequested_ && stopRequested_()) {
            throw OutputInterrupted("interrupted while waiting for a reader of " + name_);
        }
    }
    ownsFd_ = true;
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || !takesDataDirectly(status.st_mode)) {
        // It was swapped for a regular file between the two looks: not ours to write.
        ::close(fd_);
        fd_ = -1;
        throw WriteError("cannot write " + name_ + ": it changed while it was opened");
    }
}

void OutputFile::openPart(const std::string& name)
{
    path_ = partNameOf(name);
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        if (errno == EEXIST) {
            if (partIsLocked(path_)) {
                throw WriteError("cannot create " + path_ + ": it exists; another recorder is "
                                 "writing " + name_ + " (it holds the lock of " + path_ + ")");
            }
            throw WriteError("cannot create " + path_ + ": it exists, left by a recorder that "
                             "ended abruptly ('qal4410-capture --repair " + path_ +
                             "' makes it whole and gives it its name)");
        }
        fail("cannot create", errno);
    }
    ownsFd_ = true;
    part_ = true;
    // Held until the file is closed: repair and other recorders leave it alone meanwhile.
    if (!lockForWriting(fd_)) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        ::unlink(path_.c_str());
        fail("cannot lock", error);
    }
}

bool partIsLocked(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    int result = 0;
    while ((result = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    const bool locked = result != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

std::string OutputFile::scratchFolder() const
{
    if (part_) return folderOf(path_);
    const char* temporary = std::getenv("TMPDIR");
    return temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
}

OutputFile::~OutputFile()
{
    stopSyncThread();
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

void OutputFile::write(const void* bytes, size_t count)
{
    throwSyncError();
    const char* next = static_cast<const char*>(bytes);
    bool first = true;
    while (count > 0) {
        // A pipe or FIFO whose reader has stalled: the signal that asks the program to
        // end breaks the blocked write, either before any byte (EINTR) or after some (a
        // short count). Either way the next write would wait on, so it is not tried.
        if (!first && stopRequested_ && stopRequested_()) {
            throw OutputInterrupted("interrupted while " + name_ + " took no more data");
        }
        first = false;
        const ssize_t written = ::write(fd_, next, count);
        if (written < 0) {
            if (errno != EINTR) fail("cannot write", errno);
            continue;
        }
        next += written;
        count -= static_cast<size_t>(written);
        size_ += static_cast<uint64_t>(written);
    }
}

void OutputFile::requestSync()
{
    throwSyncError();
    if (!part_ || fd_ < 0) return;
    std::lock_guard lock(syncMutex_);
    syncRequested_ = true;
    if (!syncThread_.joinable()) {
        syncThread_ = std::thread([this] {
            std::unique_lock lock(syncMutex_);
            while (true) {
                syncWanted_.wait(lock, [this] { return syncRequested_ || syncStopping_; });
                if (syncStopping_) return;
                syncRequested_ = false;
                const int fd = fd_;
                lock.unlock();
                const int result = ::fdatasync(fd);
                const int error = errno;
                lock.lock();
                if (result != 0 && syncError_ == 0) syncError_ = error;
            }
        });
    }
    syncWanted_.notify_one();
}

void OutputFile::stopSyncThread()
{
    if (!syncThread_.joinable()) return;
    {
        std::lock_guard lock(syncMutex_);
        syncStopping_ = true;
    }
    syncWanted_.notify_one();
    syncThread_.join();
}

void OutputFile::throwSyncError()
{
    int error = 0;
    {
        std::lock_guard lock(syncMutex_);
        std::swap(error, syncError_);
    }
    if (error != 0) fail("cannot write", error);
}

void OutputFile::skip(uint64_t bytes)
{
    if (!part_ || fd_ < 0) fail("cannot skip in", ESPIPE);
    const uint64_t end = size_ + bytes;
    if (::ftruncate(fd_, static_cast<off_t>(end)) != 0) fail("cannot write", errno);
    if (::lseek(fd_, static_cast<off_t>(end), SEEK_SET) < 0) fail("cannot write", errno);
    size_ = end;
}

bool OutputFile::cutTo(uint64_t size)
{
    if (!part_ || fd_ < 0) return false;
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return false;
    if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) return false;
    size_ = size;
    return true;
}

void OutputFile::finish()
{
    stopSyncThread();
    throwSyncError();
    if (!ownsFd_) {
        // Standard output stays open for whoever reads it, but what was written must
        // have reached it: a file system that delays errors reports them to fsync.
        if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail("cannot write", errno);
        return;
    }
    if (fd_ < 0) return;
    if (part_) {
        // A file replaced keeps its mode, as an editor's save keeps it.
        struct stat replaced {};
        if (::lstat(name_.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
            ::fchmod(fd_, replaced.st_mode & 07777);
        }
    }
    // Durable before it takes the name, so that a power cut never leaves NAME empty.
    if (part_ && ::fdatasync(fd_) != 0) fail("cannot write", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) fail("cannot write", errno);
    if (part_) {
        // Refusing to replace, a NAME made while recording is not replaced either.
        const unsigned flags = existing_ == ExistingFile::Refuse ? RENAME_NOREPLACE : 0;
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, name_.c_str(), flags) != 0) {
            const int error = errno;
            throw WriteError("cannot rename " + path_ + " to " + name_ + ": " +
                             std::strerror(error) + "; the recording is whole in " + path_);
        }
        path_ = name_;
        part_ = false;
    }
}

bool OutputFile::discard()
{
    stopSyncThread();
    if (!part_) return false;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    part_ = false;
    return ::unlink(path_.c_str()) == 0;
}

void OutputFile::fail(const char* action, int error) const
{
    throw WriteError(std::string(action) + " " + path_ + ": " + std::strerror(error));
}
