// Reading back what the scope's Export and Record wrote: a CSV file's header and rows,
// and a sigrok session's metadata and each channel's samples through libzip, the reader
// sigrok and PulseView open sessions with.
#pragma once

#include <gtest/gtest.h>

#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CsvFile {
    std::string header;
    std::vector<std::vector<std::string>> rows;  // fields of each line after the header
};

inline CsvFile readCsv(const std::string& path)
{
    CsvFile csv;
    std::istringstream lines(fileText(path));
    std::getline(lines, csv.header);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        size_t begin = 0;
        while (true) {
            const size_t comma = line.find(',', begin);
            fields.push_back(line.substr(begin, comma - begin));
            if (comma == std::string::npos) break;
            begin = comma + 1;
        }
        csv.rows.push_back(fields);
    }
    return csv;
}

// A field as a number, with "." as the point whatever the locale; NaN when empty.
inline double fieldValue(const std::string& field)
{
    double value = std::nan("");
    std::from_chars(field.data(), field.data() + field.size(), value);
    return value;
}

// The code a voltage of the 16-bit scale stands for: (code - 32768) / 65536 x 10 V.
inline int32_t codeOfVolts(double volts)
{
    return static_cast<int32_t>(std::lround(volts / 10.0 * 65536.0 + 32768.0));
}

struct SessionFile {
    std::string metadata;
    std::vector<std::vector<float>> channels;  // every chunk of analog1, analog2, ...
};

// The session's metadata and the samples of its `channels` analog channels, chunk
// after chunk; a failure when the archive does not open.
inline SessionFile readSession(const std::string& path, int channels)
{
    SessionFile session;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        ADD_FAILURE() << path << ": libzip error " << error;
        return session;
    }
    const auto entry = [&](const std::string& name, std::string& bytes) {
        zip_stat_t stat;
        if (zip_stat(archive, name.c_str(), 0, &stat) != 0) return false;
        bytes.resize(stat.size);
        zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
        const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        return read == static_cast<zip_int64_t>(stat.size);
    };
    entry("metadata", session.metadata);
    session.channels.resize(channels);
    for (int k = 0; k < channels; ++k) {
        std::string bytes;
        for (int chunk = 1; entry("analog-1-" + std::to_string(k + 1) + "-" + std::to_string(chunk), bytes);
             ++chunk) {
            const size_t before = session.channels[k].size();
            session.channels[k].resize(before + bytes.size() / sizeof(float));
            std::memcpy(session.channels[k].data() + before, bytes.data(), bytes.size());
        }
    }
    zip_discard(archive);
    return session;
}
