// The fuzz input as a file, for code that reads a path: one file a fuzzer process,
// written again for every input and removed when the fuzzer ends.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

class FuzzInputFile {
public:
    // The file is /tmp/qal-fuzz-NAME-PID, so fuzzers running side by side keep apart.
    explicit FuzzInputFile(const char* name)
        : path_("/tmp/qal-fuzz-" + std::string(name) + "-" + std::to_string(getpid()))
    {
    }
    ~FuzzInputFile() { unlink(path_.c_str()); }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    // The file holding these bytes and no others; false when it cannot be made.
    bool hold(const uint8_t* data, size_t size) const
    {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        if (file == nullptr) return false;
        std::fwrite(data, 1, size, file);
        std::fclose(file);
        return true;
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
