// The CSV capture file: a header line naming the columns, then one line per scan with
// its time and the value of each chosen channel. Plain C++, no toolkit.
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
    CsvWriter(OutputFile& file, CaptureColumns columns, const std::vector<float>& values,
              int32_t scansPerSecond);

    void write(const BlockView& block) override;
    void finish() override;

private:
    // One code's text, e.g. "-2.5" or "" for no value; at most 15 characters.
    struct CodeText {
        std::array<char, 15> characters;
        uint8_t length;
    };

    void appendTime();
    void flushIfFull();

    OutputFile& file_;
    CaptureColumns columns_;
    std::vector<CodeText> codeTexts_;  // all 65536 codes, formatted once
    double scansPerSecond_;
    unsigned long long scan_ = 0;  // scans written so far; the next one's number
    std::string buffer_;           // whole lines waiting to be written
};
