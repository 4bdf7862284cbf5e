// Runs one of the tests' numpy scripts on one channel's codes, so that a test can set
// its own figures beside numpy's on the very same samples. numpy is Debian's, under
// /usr/bin/python3 (scripts/setup.sh installs it).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// The codes go to a temporary file as native uint16 words, whose path is the script's
// first argument, `arguments` after it; what the script prints comes back whole. A
// script that fails is a test failure.
inline std::string runNumpyScript(const char* script, const std::vector<uint16_t>& codes,
                                  const std::string& arguments)
{
    char path[] = "/tmp/qal-numpy-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    close(file);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(codes.data()),
               static_cast<std::streamsize>(codes.size() * sizeof(uint16_t)));
    const std::string command =
        std::string("/usr/bin/python3 ") + script + " " + path + " " + arguments;
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        EXPECT_EQ(pclose(pipe), 0) << command;
    } else {
        ADD_FAILURE() << "cannot run " << command;
    }
    unlink(path);
    return output;
}
