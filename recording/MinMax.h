// A stretch of a recording in brief: its lowest and highest value, and the stretches with
// no value at all. Toolkit-free, shared by the viewer and its on-disk summary.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The lowest and highest value of a stretch of one channel, in the file's unit; both NaN
// when the stretch holds no value (a gap).
struct MinMax {
    float min = std::numeric_limits<float>::quiet_NaN();
    float max = std::numeric_limits<float>::quiet_NaN();
    bool empty() const { return std::isnan(min); }
    void add(float value)
    {
        if (std::isnan(value)) return;
        if (empty() || value < min) min = value;
        if (std::isnan(max) || value > max) max = value;
    }
    void add(const MinMax& other)
    {
        if (other.empty()) return;
        add(other.min);
        add(other.max);
    }
};

// Scans with no value in any channel: the recorder's lost blocks, a CSV's jump in time,
// a session's NaN.
struct RecordingGap {
    uint64_t firstScan = 0;
    uint64_t scans = 0;
};
