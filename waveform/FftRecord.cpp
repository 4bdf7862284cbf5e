// A span of the history as the spectrum's records, in volts.
#include "waveform/FftRecord.h"

#include <algorithm>

std::optional<ConverterScale> converterScaleOf(const DllDef::WindowState& window)
{
    if (!(window.VoltSpan > 0.0f)) return std::nullopt;
    int bits = 0;
    if (window.CodeSpan == 65536) bits = 16;
    if (window.CodeSpan == 4096) bits = 12;
    if (bits == 0) return std::nullopt;
    const double span = window.VoltSpan;
    // Code 0 lies CodeOffset codes below zero volts.
    return ConverterScale{-span * window.CodeOffset / window.CodeSpan, span, bits};
}

FftRecord spectrumRecord(const ScanHistory& history, const std::vector<int32_t>& channels,
                              int64_t firstScan, int64_t scans, double scansPerSecond,
                              const ConverterScale& scale, const DllDef::WindowState& window)
{
    FftRecord record;
    spectrumRecord(history, channels, firstScan, scans, scansPerSecond, scale, window, record);
    return record;
}

void spectrumRecord(const ScanHistory& history, const std::vector<int32_t>& channels, int64_t firstScan,
                    int64_t scans, double scansPerSecond, const ConverterScale& scale,
                    const DllDef::WindowState& window, FftRecord& record)
{
    record.scansPerSecond = scansPerSecond;
    record.scale = scale;
    record.channels.clear();
    for (const int32_t channel : channels) {
        if (channel >= 0 && channel < history.channels()) record.channels.push_back(channel);
    }
    record.volts.resize(record.channels.size());
    const int64_t end = std::min(firstScan + scans, history.endScan());
    const int64_t first = std::max({firstScan, history.firstScan(), end - MaxSpectrumScans});
    const int64_t count = std::max<int64_t>(0, end - first);
    // The window's own rule, in double: (code - CodeOffset) / CodeSpan x VoltSpan.
    const double voltsPerCode = static_cast<double>(window.VoltSpan) / window.CodeSpan;
    const auto toVolts = [&](uint16_t code) { return (code - window.CodeOffset) * voltsPerCode; };
    for (size_t i = 0; i < record.channels.size(); ++i) {
        const CodeRun run = history.run(record.channels[i], first, count);
        std::vector<double>& volts = record.volts[i];
        volts.resize(run.size());
        const auto afterOlder = std::transform(run.older.begin(), run.older.end(), volts.begin(), toVolts);
        std::transform(run.newer.begin(), run.newer.end(), afterOlder, toVolts);
    }
}
