// Writing a capture file with plain POSIX calls, every error checked.
#include "capture/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OutputFile::OutputFile(const std::string& name) : name_(name)
{
    if (name == "-") {
        name_ = "standard output";
        fd_ = STDOUT_FILENO;
    } else {
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) fail("cannot create", errno);
        ownsFd_ = true;
    }
    struct stat status {};
    regular_ = ownsFd_ && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
}

OutputFile::~OutputFile()
{
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

void OutputFile::write(const void* bytes, size_t count)
{
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = ::write(fd_, next, count);
        if (written < 0) {
            if (errno == EINTR) continue;  // a signal arrived; its handler only noted it
            fail("cannot write", errno);
        }
        next += written;
        count -= static_cast<size_t>(written);
        size_ += static_cast<unsigned long long>(written);
    }
}

void OutputFile::close()
{
    if (!ownsFd_) {
        // Standard output stays open for whoever reads it, but what was written must
        // have reached it: a file system that delays errors reports them to fsync.
        if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail("cannot write", errno);
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) fail("cannot write", errno);
}

bool OutputFile::removeIncomplete()
{
    if (!regular_) return false;
    if (ownsFd_ && fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return ::unlink(name_.c_str()) == 0;
}

void OutputFile::fail(const char* action, int error) const
{
    throw WriteError(std::string(action) + " " + name_ + ": " + std::strerror(error));
}
