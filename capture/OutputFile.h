// The file a capture goes to: created whole, written in large pieces, closed with its
// errors checked. Plain POSIX; nothing of the card.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// A failed write, with a message that names the file and the system's reason.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OutputFile {
public:
    // Creates (or truncates) the file, or takes standard output for "-". Throws
    // WriteError when the file cannot be created.
    explicit OutputFile(const std::string& name);
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all the bytes or throws WriteError (a full disk, a closed pipe).
    void write(const void* bytes, size_t count);
    // Closes the file, reporting the errors a delayed write can give only here.
    void close();
    // After a failure: removes a regular file this object created, so that no
    // half-written capture is left looking like a whole one. True when removed.
    bool removeIncomplete();

    const std::string& name() const { return name_; }
    // Bytes written so far.
    unsigned long long size() const { return size_; }

private:
    [[noreturn]] void fail(const char* action, int error) const;

    std::string name_;
    int fd_ = -1;
    bool ownsFd_ = false;  // false for standard output, which is not ours to close
    bool regular_ = false;
    unsigned long long size_ = 0;
};
