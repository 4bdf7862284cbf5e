// A recording's span in volts for the spectrum, read once for all its channels.
#include "recording/SpanFft.h"

#include <algorithm>

ConverterScale recordingScale() { return ConverterScale{-5.0, 10.0, 16}; }

void spanSpectrumRecord(OpenedRecording& recording, const std::vector<size_t>& channels, uint64_t firstScan,
                        uint64_t scans, FftRecord& record)
{
    record.scansPerSecond = recording.scansPerSecond();
    record.scale = recordingScale();
    record.channels.clear();
    for (const size_t channel : channels) {
        if (channel < recording.channelCount()) record.channels.push_back(static_cast<int>(channel));
    }
    record.volts.resize(record.channels.size());
    const uint64_t count = std::min<uint64_t>(scans, MaxSpectrumScans);
    std::vector<float> values;
    recording.scanValues(firstScan, count, values);
    const size_t width = recording.channelCount();
    const size_t taken = values.size() / std::max<size_t>(width, 1);
    for (size_t i = 0; i < record.channels.size(); ++i) {
        const auto channel = static_cast<size_t>(record.channels[i]);
        const bool codes = channel < recording.info().units.size() && recording.info().units[channel] == ValueUnit::Code;
        std::vector<double>& volts = record.volts[i];
        volts.resize(taken);
        for (size_t scan = 0; scan < taken; ++scan) {
            const double value = values[scan * width + channel];
            volts[scan] = codes ? record.scale.voltsOfCode(value) : value;
        }
    }
}
