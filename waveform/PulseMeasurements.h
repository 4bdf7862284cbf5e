// The pulse measurements of one channel over a stretch of scans, as a bench scope makes
// them: duty cycles, pulse widths, rise and fall times and the count of rising edges, and
// their text with units. Toolkit-free signal logic on the program's side of the card
// boundary; it reads codes only, so it needs no volts and works on an unknown scale too.
//
// Use:
//   const PulseMeasurer measurer(window.CodeSpan, 20000.0);   // once per scale and rate
//   const PulseMeasurements m = measurer.measure(run);        // any thread, any number at once
//   const auto texts = pulseMeasurementTexts(m);              // "50.00 %", "12.50 ms", "—", "5"
//
// How each figure is made (all times interpolated between the two scans around a level):
//  - Top and base levels: the histogram way of IEC 60469 (and IEEE 181). The codes from the
//    lowest to the highest are counted into PulseHistogramBins bins; the base is the mean
//    code of the fullest bin of the lower half of the bins, the top that of the fullest bin
//    of the upper half (on a tie, the bin farther out). A half with no clear mode, whose
//    fullest bin holds less than 1/20 of that half's scans (a triangle, a sawtooth), takes
//    its extreme instead: the lowest or the highest code.
//  - Reference levels: 10 %, 50 % and 90 % of the amplitude (top - base) above the base.
//  - A rising transition runs from the last scan at or below the 10 % level to the first
//    scan after it at or above the 90 % level; a falling one from the last scan at or above
//    90 % to the first at or below 10 %. So noise smaller than 80 % of the amplitude never
//    makes an edge. Each transition's 50 % crossing is the last crossing of the 50 % level
//    within it.
//  - Rise time: the mean over the run's rising transitions of the time from the 10 % to
//    the 90 % crossing; fall time likewise, 90 % to 10 %, over the falling ones.
//  - Positive pulse width: the mean time from a rising 50 % crossing to the next falling
//    one; negative pulse width from a falling one to the next rising one.
//  - Positive duty cycle: over the whole periods of the run, each from one rising 50 %
//    crossing to the next, the time high (rising to falling crossing) as a share of their
//    time, in %; negative duty cycle is 100 % minus it, the time low.
//  - Rising edges: the number of rising transitions.
// No reading is better than a wrong one, so a figure is empty (reads "—"):
//  - every figure, the edge count too, over a run holding a clipped scan: one at the
//    card's lowest code (0) or highest (CodeSpan - 1; 65535 on an unknown scale), where the
//    true signal lay beyond what the card shows;
//  - the duty cycles without a whole period (two rising transitions);
//  - a width without a pulse of its sign (a rising transition followed by a falling one,
//    or the other way round), a rise or fall time without a transition of its slope.
// A run whose codes span less than PulseMinimumSpanShare of the code span (1 %, 0.1 V: a
// steady input with its noise) has no edges: it reads 0 rising edges and "—" otherwise.
#pragma once

#include "waveform/CodeRun.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// What one channel's pulses measure over a run.
struct PulseMeasurements {
    std::optional<double> positiveDutyCycle;  // %: time high in whole periods
    std::optional<double> negativeDutyCycle;  // %: 100 - positiveDutyCycle
    std::optional<double> positiveWidth;      // s: rising to falling 50 % crossing
    std::optional<double> negativeWidth;      // s: falling to rising 50 % crossing
    std::optional<double> riseTime;           // s: 10 % to 90 %
    std::optional<double> fallTime;           // s: 90 % to 10 %
    std::optional<int64_t> risingEdges;       // rising transitions in the run
};

// The histogram the top and base levels are found in has this many bins.
inline constexpr int32_t PulseHistogramBins = 100;
// Runs that span fewer codes than the code span divided by this have no edges.
inline constexpr int32_t PulseMinimumSpanShare = 100;

// The levels a run's pulses are measured against, in codes.
struct PulseLevels {
    double base = 0;  // the low state
    double top = 0;   // the high state
};
// The top and base of a run whose codes lie from `lowest` to `highest`, found as above.
PulseLevels pulseLevelsOf(const CodeRun& run, uint16_t lowest, uint16_t highest);

// Measures channels on one scale at one scan rate. measure() changes nothing and may run
// on several threads at once (each thread keeps its own scratch buffer).
class PulseMeasurer {
public:
    // codeSpan: the scale's CodeSpan (65536 or 4096), 0 while unknown, read as 65536.
    // scansPerSecond: the rate the run was taken at; 0 or less gives no times and no
    // duty cycles, only the edge count.
    PulseMeasurer(int32_t codeSpan, double scansPerSecond);

    PulseMeasurements measure(const CodeRun& run) const;

private:
    int32_t codeSpan_;
    double scansPerSecond_;
};

// The same figures of `values`, a channel's scans in its own unit taken at
// `scansPerSecond` (a recording's), NaN where a scan holds no value. The levels are the
// histogram's over the scans that hold values, its bins sharing the range from the lowest
// to the highest value evenly; each stretch between gaps is searched on its own, so a gap
// is no transition and no width or period runs across it, and the duty cycles are over
// the whole periods of all stretches. Values carry no card's range: none is clipped, and
// any range wider than none may have edges.
PulseMeasurements measurePulseValues(std::span<const float> values, double scansPerSecond);

// The seven texts of one channel's pulse measurements, in the order of the fields of
// PulseMeasurements: duty cycles as "50.00 %" (two decimals), widths and times as the
// window's quantities ("12.50 ms", "50.00 µs"), the edge count as a whole number ("5");
// NoMeasurementMark ("—") where a figure is empty.
std::array<std::string, 7> pulseMeasurementTexts(const PulseMeasurements& measurements);
