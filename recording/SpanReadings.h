// The recording window's readings over the shown span, measured by the waveform window's
// own rules (measureValues, measurePulseValues): each shown channel's lowest and highest
// value, peak to peak, mean and RMS in the file's own unit, frequency and period, and the
// pulse figures. Scans with no value (a lost stretch, a session's NaN) are left out, so a
// gap on the screen neither pulls the mean towards 0, nor reads as a value, nor as an
// edge. Toolkit-free; the window's table writes them.
#pragma once

#include "recording/OpenedRecording.h"
#include "waveform/PulseMeasurements.h"

#include <cstddef>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

// One shown channel's figures; none where the span holds no value, or (all but the
// lowest and highest) where only the summary's lowest and highest value were read.
struct SpanReading {
    size_t channel = 0;
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> mean;
    std::optional<double> rms;
    std::optional<double> frequency;  // Hz
    std::optional<double> period;     // s
    PulseMeasurements pulses;

    std::optional<double> peakToPeak() const;
};

// Every figure of each channel of `shown` over the scans in `values`, `fileChannels`
// values a scan in the file's order, taken at `scansPerSecond` (0 or less: no frequency,
// period or times). The pulse figures, which cost the most, only `withPulses`. Once `stop`
// is requested the rows not yet measured are left without figures.
std::vector<SpanReading> readSpan(std::span<const float> values, size_t fileChannels,
                                  std::span<const size_t> shown, double scansPerSecond = 0.0,
                                  bool withPulses = true, std::stop_token stop = {});
// The lowest and highest values alone, from the summary's `ranges` of a span too long to
// read whole, one range a channel of `shown` in its order; a channel past the ranges
// given reads none.
std::vector<SpanReading> rangeReadings(std::span<const MinMax> ranges, std::span<const size_t> shown);
