// The statistics of the waveform window's measurements over the frames since they were
// switched on or reset, as a bench scope keeps them: each measurement's mean, standard
// deviation, minimum, maximum and count. Toolkit-free; a plain value with no thread of
// its own, so it can be kept on the thread that measures the frames and copied to the
// window with the figures.
//
// Use:
//   MeasurementStatistics statistics;
//   statistics.switchOn();                                  // forgets, then counts
//   statistics.addFrame(channel, readings, pulses);         // each frame, each row's channel
//   const RunningStatistics& rise = statistics.of(channel, MeasurementKind::RiseTime);
//   columnText(rise.mean(), MeasurementKind::RiseTime);     // "40.00 µs", "—" before any frame
//   statistics.reset();                                     // 重置: from the next frame on
#pragma once

#include "waveform/MeasurementSelection.h"

#include <array>
#include <cstdint>
#include <optional>

// One quantity's statistics over the values added. Welford's running mean and sum of
// squared deviations, so a small spread on a large value (a frequency of 1 MHz that moves
// by 1 Hz) keeps its digits, where a sum of squares less the square of the sum would
// lose them.
class RunningStatistics {
public:
    // A value that is none, or not a finite number, is a frame with no reading and is
    // not counted.
    void add(std::optional<double> value);
    void reset() { *this = RunningStatistics(); }

    int64_t count() const { return count_; }
    // None before the first value.
    std::optional<double> mean() const;
    std::optional<double> minimum() const;
    std::optional<double> maximum() const;
    // The sample standard deviation (the squared deviations divided by count - 1), as a
    // scope's statistics estimate the spread of the readings; none before two values.
    std::optional<double> standardDeviation() const;

private:
    int64_t count_ = 0;
    double mean_ = 0;
    double squaredDeviations_ = 0;  // the sum of (value - mean)^2, kept as Welford does
    double minimum_ = 0;
    double maximum_ = 0;
};

// The statistics of every measurement of every channel. While switched off, frames are
// not counted and what was counted is kept; switching on starts afresh.
class MeasurementStatistics {
public:
    static constexpr int32_t Channels = MeasurementSelection::Channels;

    bool on() const { return on_; }
    void switchOn();
    void switchOff() { on_ = false; }
    // Forgets every value; counting goes on from the next frame if switched on.
    void reset();

    // One frame's figures of `channel` (0 to 31; others are ignored), every measurement
    // at once, whichever the table shows, so that showing a column later shows its
    // statistics since the same moment as the others.
    void addFrame(int32_t channel, const Measurements& readings, const PulseMeasurements& pulses);

    const RunningStatistics& of(int32_t channel, MeasurementKind kind) const;

private:
    bool on_ = false;
    std::array<std::array<RunningStatistics, MeasurementKindCount>, Channels> statistics_{};
};
