// The recording window's readings over the shown span. Toolkit-free.
#include "recording/SpanReadings.h"

#include "waveform/Measurements.h"

#include <cmath>

std::optional<double> SpanReading::peakToPeak() const
{
    if (!minimum || !maximum) return std::nullopt;
    return *maximum - *minimum;
}

namespace {

// The lowest and highest of `range`, none while it holds no value.
void putRange(SpanReading& reading, const MinMax& range)
{
    if (range.empty()) return;
    reading.minimum = range.min;
    reading.maximum = range.max;
}

}  // namespace

std::vector<SpanReading> readSpan(std::span<const float> values, size_t fileChannels,
                                  std::span<const size_t> shown, double scansPerSecond)
{
    const size_t scans = fileChannels > 0 ? values.size() / fileChannels : 0;
    std::vector<SpanReading> readings;
    readings.reserve(shown.size());
    std::vector<float> channelValues;
    for (const size_t channel : shown) {
        SpanReading reading;
        reading.channel = channel;
        channelValues.clear();
        for (size_t scan = 0; channel < fileChannels && scan < scans; ++scan) {
            channelValues.push_back(values[scan * fileChannels + channel]);
        }
        const Measurements figures = measureValues(channelValues, scansPerSecond);
        reading.minimum = figures.minimum;
        reading.maximum = figures.maximum;
        reading.mean = figures.mean;
        reading.rms = figures.rms;
        reading.frequency = figures.frequency;
        reading.period = figures.period;
        reading.pulses = measurePulseValues(channelValues, scansPerSecond);
        readings.push_back(reading);
    }
    return readings;
}

std::vector<SpanReading> rangeReadings(std::span<const MinMax> ranges, std::span<const size_t> shown)
{
    std::vector<SpanReading> readings;
    readings.reserve(shown.size());
    for (size_t row = 0; row < shown.size(); ++row) {
        SpanReading reading;
        reading.channel = shown[row];
        if (row < ranges.size()) putRange(reading, ranges[row]);
        readings.push_back(reading);
    }
    return readings;
}
