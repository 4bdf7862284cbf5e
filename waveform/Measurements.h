// The measurements of one channel over a stretch of scans: mean, minimum, maximum, peak
// to peak, RMS and frequency, and their text with units. Toolkit-free signal logic on the
// program's side of the card boundary.
#pragma once

#include "driver/DllDef.h"
#include "waveform/CodeRun.h"
#include "waveform/Trigger.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What one channel measures over a run. Volts by the window's own code-to-volts rule;
// every voltage is empty while the card's scale is unknown, and every value is empty over
// an empty run: no number is better than a made-up one.
struct Measurements {
    std::optional<double> mean;        // V: the average of the samples' voltages
    std::optional<double> minimum;     // V: the lowest sample
    std::optional<double> maximum;     // V: the highest sample
    std::optional<double> peakToPeak;  // V: maximum - minimum
    std::optional<double> rms;         // V: sqrt of the mean square, the mean included
    std::optional<double> frequency;   // Hz: see ChannelMeasurer::measure
    std::optional<double> period;      // s: 1 / frequency, the median period
    // Samples at the card's lowest or highest code: the input went beyond the range and
    // the card clipped it, so the true figures lie beyond these.
    bool clippedLow = false;
    bool clippedHigh = false;
};

// The level and hysteresis the frequency is counted with, in codes, for a run whose
// samples lie from `lowest` to `highest`, as the trigger's edge finder takes them: a
// rising crossing is the first scan at or above `level` after the signal was below
// `level - hysteresis`, a falling one the first at or below it after it was above
// `level + hysteresis`. The level sits midway, which a wave with one peak and one trough a
// period crosses once each way in every period, whatever its shape and offset. The hysteresis is a tenth of the peak to
// peak, so noise on the wave smaller than that never counts as a crossing, but at least
// a thousandth of the code span (65 codes, 10 mV, at 16 bits; 4 codes at 12): a steady
// input's own noise then arms nothing, and a steady channel reads no frequency rather
// than its noise's. A wave of at most twice that floor from peak to peak (130 codes, about
// 20 mV, at 16 bits), whose band then reaches its lowest code, has no crossings.
struct CrossingLevel {
    uint16_t level;       // lowest + (highest - lowest) / 2, a half rounded up
    uint16_t hysteresis;  // (highest - lowest) / 10 rounded down, at least codeSpan / 1000
};
// codeSpan: the scale's CodeSpan, or 0 while it is unknown, read as the 65536 codes a
// word can hold.
CrossingLevel crossingLevelOf(uint16_t lowest, uint16_t highest, int32_t codeSpan);

// The same for values in their own unit (a recording's), whose range is all there is to go
// by: the level midway, the hysteresis a tenth of the peak to peak, with no floor, as the
// values say nothing of the scale they were taken on.
struct ValueCrossingLevel {
    double level;
    double hysteresis;
};
ValueCrossingLevel crossingLevelOf(double lowest, double highest);

// The crossings a channel's frequency is counted from (see ChannelMeasurer::measure) over a
// span of scans, kept in the scans' own numbers. Kept from one span to the next, a span
// that moved on over the same scans at the same level, as while the picture rolls, reads
// only the scans it newly holds and the few at its start before the signal leaves the
// band, and keeps the crossings it still holds: the same crossings as a fresh pass.
class SpanCrossings {
public:
    // The crossings of `level` in `run`, the codes of the scans from number `first` on.
    // Those kept are read on only when they are of the same level, and of a span that
    // began at or before `first` and ended after it, at or before the run's end: the
    // caller makes sure that scans of the same number hold the same codes in both.
    void follow(const CodeRun& run, int64_t first, CrossingLevel level);
    // The frequency of those crossings at `scansPerSecond` (see ChannelMeasurer::measure).
    std::optional<double> frequency(double scansPerSecond) const;

private:
    // Between scans `scan - 1` and `scan`, `fraction` of a scan after the former.
    struct Crossing {
        int64_t scan;
        double fraction;
    };

    // The first scan of `run` before scan `before` that lies beyond the band, where a
    // finder that starts disarmed at the run's first scan arms; `before` when none does.
    size_t firstArming(const CodeRun& run, size_t before) const;
    // The crossings in `run`, the scans from number `first` on, from its scan `from` on.
    void readOn(const CodeRun& run, int64_t first, size_t from);
    // Notes in lastOutside_ the last scan beyond the band among the same, if any.
    void noteLastOutside(const CodeRun& run, int64_t first, size_t from);

    CrossingLevel level_{};
    EdgeFinder finder_{EdgeSettings{}};  // as it stands after scan end_ - 1
    int64_t first_ = 0;                  // the span read: scans first_ up to end_
    int64_t end_ = 0;
    int64_t lastOutside_ = -1;  // the last scan read beyond the band; -1 while none was
    std::vector<Crossing> rising_;
    std::vector<Crossing> falling_;
};

// Measures channels on one scale at one scan rate. The voltage of each of the 65536
// codes is worked out once, with codeToVolts, when the measurer is made, so a table of
// many channels and long runs costs one look-up per sample; make a new measurer when the
// scale or the rate changes. measure() changes nothing and may run on several threads
// at once.
class ChannelMeasurer {
public:
    // scale: CodeSpan, CodeOffset and VoltSpan as the window holds them (CodeSpan 0 is
    // an unknown scale). scansPerSecond: the rate the run was taken at; 0 or less gives
    // no frequency.
    ChannelMeasurer(const DllDef::WindowState& scale, double scansPerSecond);

    bool scaleKnown() const { return !volts_.empty(); }

    // Every measurement of `run`. The same samples give the same figures, bit for bit,
    // wherever the ring's seam splits them into `older` and `newer`.
    //
    // Frequency: the rising and the falling crossings of the level and hysteresis of
    // crossingLevelOf(lowest code, highest code, CodeSpan), each timed between its scan
    // and the one before it, where the straight line between their codes meets the
    // level. Like crossings only, rising with rising or falling with falling, of the
    // slope with more crossings (rising on a tie of count and time). The period is the
    // median of the times between consecutive ones (of an even count, the mean of the two
    // middle ones), so a burst reads its own frequency, not its crossings spread over the
    // gaps between bursts; the frequency is its inverse. Empty with fewer than two like crossings, and
    // when the run holds fewer than two periods of that frequency (scans x frequency <
    // 2 x rate): a span that shows less than two periods reads no frequency. It needs no
    // volts, so it is there on an unknown scale too.
    Measurements measure(const CodeRun& run) const;
    // The same figures, bit for bit, of `run`, the codes of the scans from number `first`
    // on, whose sums are known already (ScanHistory::sums over the same scans), with the
    // crossings kept from the span measured before it (see SpanCrossings::follow).
    Measurements measure(const CodeRun& run, int64_t first, const CodeSums& sums, SpanCrossings& crossings) const;

private:
    std::vector<float> volts_;  // codeToVolts of every code; empty on an unknown scale
    int32_t codeSpan_;          // the scale's CodeSpan, 0 while unknown
    int32_t codeOffset_;        // the scale's CodeOffset
    double voltSpan_;           // the scale's VoltSpan
    double scansPerSecond_;
};

// Every measurement of `values`, a channel's scans in its own unit, taken at
// `scansPerSecond`: a recording's, NaN where a scan holds no value. By the rules of
// ChannelMeasurer::measure over the scans that hold values: a gap adds nothing to the
// sums and is no crossing, the finder waiting beyond the band again after it; the
// crossings keep their times in the run's scans, gaps included, and the frequency needs
// two periods in the scans that hold values. The level and hysteresis are those of
// crossingLevelOf(lowest, highest) above. Values carry no card's range, so nothing reads
// as clipped.
Measurements measureValues(std::span<const float> values, double scansPerSecond);

// Shown in place of a measurement that has no value.
inline constexpr const char* NoMeasurementMark = "\u2014";  // "—"

// A measurement as text with its unit, written as the window writes its cursor readings
// (quantityText: four significant digits and an SI prefix, "." for the point in every
// locale): "1.235 V", "-500.0 mV", "50.00 Hz", "0 V"; NoMeasurementMark when it has no
// value or is not a finite number.
std::string measurementText(std::optional<double> value, std::string_view unit);

// The texts of one channel's row of the measurement table, in the order of the fields
// of Measurements: mean, minimum, maximum, peak to peak and RMS in V, frequency in Hz,
// period in s. Over clipped samples a figure says which way the truth lies: ">" before
// the maximum, and before the peak to peak and the RMS, which clipping only makes
// smaller; "<" before the minimum; ">" or "<" before the mean by the side clipped; "~"
// before a mean clipped on both sides and before the frequency and the period, whose
// truth may lie either way: ">5.000 V", "<-5.000 V", "~1.000 kHz".
std::array<std::string, 7> measurementTexts(const Measurements& measurements);
