// The recording window's readings over the shown span, measured by the waveform window's
// own rules (measureValues, measurePulseValues): each shown channel's lowest and highest
// value, peak to peak, mean and RMS in the file's own unit, frequency and period, and the
// pulse figures. Scans with no value (a lost stretch, a session's NaN) are left out, so a
// gap on the screen neither pulls the mean towards 0, nor reads as a value, nor as an
// edge. A file in the card's codes (the recorder's --codes) is clipped where it reaches
// the card's lowest or highest code, as on the live view: its figures are marked, its
// pulse figures none. A file in volts carries no range, so nothing in it reads as
// clipped. Toolkit-free; the window's table writes them.
#pragma once

#include "recording/OpenedRecording.h"
#include "waveform/MeasurementSelection.h"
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
    // Codes at the card's lowest (0) or highest (65535) code among the scans: the input
    // lay beyond, and the figures with it.
    bool clippedLow = false;
    bool clippedHigh = false;

    std::optional<double> peakToPeak() const;
};

// The card's lowest and highest code, where a file of codes was clipped.
inline constexpr float LowestCode = 0.0f;
inline constexpr float HighestCode = 65535.0f;

// The mark the live table puts before a figure over clipped scans: ">" or "<" on the side
// the truth lies, "~" where it may lie either way (measurementTexts' rules); none when
// nothing was clipped. A figure with no value ("—") takes no mark.
const char* clipMarkOf(const SpanReading& reading, MeasurementKind kind);

// Every figure of each channel of `shown` over the scans in `values`, `fileChannels`
// values a scan in the file's order, taken at `scansPerSecond` (0 or less: no frequency,
// period or times). The pulse figures, which cost the most, only `withPulses`. Once `stop`
// is requested the rows not yet measured are left without figures. `units`, by the
// file's channels, tells the channels of codes, which may be clipped; a channel past
// them is in volts.
std::vector<SpanReading> readSpan(std::span<const float> values, size_t fileChannels,
                                  std::span<const size_t> shown, double scansPerSecond = 0.0,
                                  bool withPulses = true, std::stop_token stop = {},
                                  std::span<const ValueUnit> units = {});
// The lowest and highest values alone, from the summary's `ranges` of a span too long to
// read whole, one range a channel of `shown` in its order; a channel past the ranges
// given reads none; a channel of codes (by `units`, as above) is marked clipped where its
// range reaches the card's ends.
std::vector<SpanReading> rangeReadings(std::span<const MinMax> ranges, std::span<const size_t> shown,
                                       std::span<const ValueUnit> units = {});
