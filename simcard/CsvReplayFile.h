// The recorder's CSV file as a recording: a header naming the time and the channels
// with their units, then one line per scan. Read through a buffer of fixed size; a
// sparse table of places in the file lets a replay move far ahead without reading
// everything between. Card side.
#pragma once

#include "simcard/ReplayFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CsvReplayFile final : public ReplayFile {
public:
    // Opens the file, reads its header and goes through its lines once: how many there
    // are, the rate the time column steps at, the last line whole. Values are read
    // only when replayed.
    explicit CsvReplayFile(const std::string& path);
    ~CsvReplayFile() override;

    CsvReplayFile(const CsvReplayFile&) = delete;
    CsvReplayFile& operator=(const CsvReplayFile&) = delete;

    uint64_t read(float* values, uint64_t count) override;
    void seek(uint64_t scan) override;
    // The same file opened again, its survey shared: parsing a long stretch of lines
    // is what a fine screen waits for, and readers on several threads share it out.
    std::unique_ptr<ReplayFile> anotherReader() const override;

private:
    struct Reopened {};
    CsvReplayFile(const CsvReplayFile& other, Reopened);

    // A line the replay can start reading at.
    struct Place {
        uint64_t scan;    // the scan the line holds
        uint64_t line;    // its line number in the file, from 1, for messages
        uint64_t offset;  // its first byte
    };

    // Lines of the file, one at a time, through the buffer.
    bool nextLine(std::string_view& line);
    void moveToByte(uint64_t offset);

    void readHeader(std::string_view header);
    void surveyLines();
    // The scan a line's time stands for, counted from the first line's time.
    uint64_t scanOfTime(std::string_view line) const;
    uint64_t scanAt(double time) const;
    [[noreturn]] void failTimeGoesBack() const;
    double timeOf(std::string_view line) const;
    void parseValues(std::string_view line, float* values) const;
    size_t fieldCount(std::string_view line) const;

    int fd_ = -1;
    std::vector<char> buffer_;
    size_t begin_ = 0;             // the next unread byte in the buffer
    size_t end_ = 0;               // the end of the bytes in the buffer
    uint64_t bufferOffset_ = 0;    // the file offset of buffer_[0]
    bool endOfFile_ = false;
    uint64_t lineNumber_ = 0;      // of the line nextLine gave last
    uint64_t lineOffset_ = 0;      // its first byte

    double firstTime_ = 0.0;       // the first line's time
    double rate_ = 0.0;            // scans per second the time steps at; 0: one line only
    // Every PlaceEvery-th line, the first one included; shared by the readers made again.
    std::shared_ptr<const std::vector<Place>> places_;

    uint64_t scan_ = 0;            // the scan the next read gives
    uint64_t nextLineScan_ = 0;    // the scan of the line nextLine gives next
    bool lineAhead_ = false;       // a line was read and holds a scan after a gap
    std::string aheadLine_;        // that line
    bool positioned_ = false;      // the last read or seek ended whole: scan_ and the line agree
};
