// The CSV capture file: a header line naming each column and its unit, then one line
// per scan with its time and the value of each chosen channel. Plain C++, no toolkit.
#pragma once

#include "capture/CaptureColumns.h"
#include "capture/CaptureWriter.h"
#include "capture/OutputFile.h"

#include <array>
#include <string>
#include <vector>

class CsvWriter final : public CaptureWriter {
public:
    // `values` holds what each code is written as (codeValues): the volts, the codes
    // themselves, or NaN, written as an empty field, while the scale is unknown.
    // `firstScan` is the number of the first scan written, whose time is
    // firstScan / scansPerSecond: 0 for a capture that starts with its first scan. The
    // rate is a file's own when its scans are copied, which need not be whole.
    CsvWriter(OutputFile& file, CaptureColumns columns, const std::vector<float>& values,
              double scansPerSecond, int64_t firstScan = 0);

    void write(const BlockView& block) override;
    void writeValues(const ValueBlock& block) override;
    void lose(int64_t scans) override;
    void flush() override;
    void finish() override;
    bool salvage() noexcept override;
    int64_t scansInFile() const override { return scansInFile_; }

    // The header line, without its line end: "time (s),CH0 (V),CH5 (V)".
    static std::string header(const CaptureColumns& columns);

private:
    // One field as it is copied into a line: the comma, then the code's text, e.g.
    // ",-2.5", or "," alone for no value. The text is at most 15 characters, so a field
    // is always copied as these 16 bytes and the line advanced by its length: a fixed
    // copy, whatever the text's length, with the next field written over the rest.
    static constexpr size_t FieldBytes = 16;
    struct Field {
        std::array<char, FieldBytes> bytes;
    };
    // The most a time stamp takes.
    static constexpr size_t TimeBytes = 32;

    // Writes the shortest text that reads back as `value` into `text` (room for
    // FieldBytes - 1 characters); returns its length, 0 for NaN (no value).
    static size_t valueText(float value, char* text);
    char* appendTime(char* line) const;
    // Counts the line just ended and hands the buffer on once it is full.
    void lineEnded(char* end);
    void writeBuffer();

    OutputFile& file_;
    CaptureColumns columns_;
    std::vector<Field> fields_;        // all 65536 codes, formatted once
    std::vector<uint8_t> fieldSizes_;  // bytes of each code's field, comma included
    double scansPerSecond_;
    int64_t scan_;                     // the next scan's number, counting the lost ones
    size_t lineBound_;                 // the most bytes one line can take
    std::vector<char> buffer_;         // whole lines waiting to be written, then room for one more
    size_t buffered_ = 0;              // bytes of whole lines in buffer_
    int64_t bufferedScans_ = 0;        // scans in buffer_
    int64_t scansInFile_ = 0;          // scans in lines the file took whole
    uint64_t wholeSize_ = 0;           // the file's size at the end of its last whole line
};
