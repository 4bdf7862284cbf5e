// The recording window's readings over the shown span. Toolkit-free.
#include "recording/SpanReadings.h"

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
                                  std::span<const size_t> shown)
{
    const size_t scans = fileChannels > 0 ? values.size() / fileChannels : 0;
    std::vector<SpanReading> readings;
    readings.reserve(shown.size());
    for (const size_t channel : shown) {
        SpanReading reading;
        reading.channel = channel;
        MinMax range;
        // Sums in double: a float sum of 131 072 values would lose the mean's last digits.
        double sum = 0.0;
        double squares = 0.0;
        uint64_t counted = 0;
        for (size_t scan = 0; channel < fileChannels && scan < scans; ++scan) {
            const float value = values[scan * fileChannels + channel];
            if (std::isnan(value)) continue;
            range.add(value);
            sum += value;
            squares += static_cast<double>(value) * value;
            ++counted;
        }
        putRange(reading, range);
        if (counted > 0) {
            reading.mean = sum / static_cast<double>(counted);
            reading.rms = std::sqrt(squares / static_cast<double>(counted));
        }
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
