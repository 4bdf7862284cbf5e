// What a capture writes of each scan: the chosen channels, their names and unit, and
// each code's value in the file, worked out once with the window's own code-to-volts rule.
#pragma once

#include "driver/DllDef.h"

#include <cstdint>
#include <string>
#include <vector>

struct CaptureColumns {
    std::vector<int32_t> channels;   // card channels, in the order written
    std::vector<std::string> names;  // one per channel: "CH0" or "通道1"
    bool codes = false;              // the values are codes, not volts
    // Per column, where a file opened for viewing mixes volts and codes: true for a column
    // of codes. Empty: every column as `codes` says.
    std::vector<bool> codeColumns;
    bool holdsCodes(size_t column) const
    {
        return column < codeColumns.size() ? codeColumns[column] : codes;
    }
    // The unit a file names beside a column: "V", or "code" for codes.
    const char* unit(size_t column) const { return holdsCodes(column) ? "code" : "V"; }
};

// The columns for these channels, named as sigrok names channels (CH0..CH31) or as the
// window's labels do (通道1 for channel 0), holding volts or, with `codes`, codes.
CaptureColumns captureColumns(const std::vector<int32_t>& channels, bool windowNames,
                              bool codes = false);

// Every code a sample word can hold.
inline constexpr int32_t CodeCount = 65536;

// A sample word's code is its 16 bits read as unsigned: -1 is 65535.
inline uint16_t codeOf(int16_t word) { return static_cast<uint16_t>(word); }

// The value written for each of the 65536 codes: its voltage by codeToVolts on the
// card's scale, or the code itself when codes are asked for. NaN for every code while
// the scale is unknown (a resolution other than 12 or 16 bits).
std::vector<float> codeValues(const DllDef::WindowState& scale, bool codes);

// True when the card's resolution gave a scale to turn codes into volts.
inline bool scaleKnown(const DllDef::WindowState& scale) { return scale.CodeSpan != 0; }
