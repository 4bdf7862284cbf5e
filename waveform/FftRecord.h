// The spectrum view's input: a stretch of the scope's history, each shown channel's codes
// turned into volts, with the converter's scale. Toolkit-free, on the window's side of
// the card boundary; the live view, a held picture and an opened file all hand it a span.
#pragma once

#include "driver/DllDef.h"
#include "fft/ConverterFigures.h"
#include "waveform/ScanHistory.h"

#include <cstdint>
#include <vector>

struct FftRecord {
    std::vector<int> channels;
    std::vector<std::vector<double>> volts;  // volts[i] is channels[i]'s, all of one length
    double scansPerSecond = 0.0;
    ConverterScale scale;
};

// The longest record taken: a span longer than this gives its newest scans, so that a
// screen of minutes of 32 channels costs a tick no more than 131 072 points a channel.
inline constexpr int64_t MaxSpectrumScans = int64_t{1} << 17;

// The converter's scale of the card the window shows: its span and its resolution from
// the code span (65536: 16 bits, 4096: 12). Absent for a scale the window does not know.
std::optional<ConverterScale> converterScaleOf(const DllDef::WindowState& window);

// The scans [firstScan, firstScan + scans) the history holds of each channel, in volts by
// the window's rule, capped at MaxSpectrumScans (the newest). Scans the history no longer
// holds are left out; a record shorter than the figures need still comes back, and the
// figures then say so.
FftRecord spectrumRecord(const ScanHistory& history, const std::vector<int32_t>& channels,
                              int64_t firstScan, int64_t scans, double scansPerSecond,
                              const ConverterScale& scale, const DllDef::WindowState& window);
// The same into `record`, whose vectors keep their storage: a view that takes a record
// every tick allocates (and has the system clear) nothing once it has taken the first.
void spectrumRecord(const ScanHistory& history, const std::vector<int32_t>& channels, int64_t firstScan,
                    int64_t scans, double scansPerSecond, const ConverterScale& scale,
                    const DllDef::WindowState& window, FftRecord& record);
