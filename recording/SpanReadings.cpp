// The recording window's readings over the shown span. Toolkit-free.
#include "recording/SpanReadings.h"

#include "waveform/Measurements.h"

#include <algorithm>
#include <cmath>
#include <thread>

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
                                  std::span<const size_t> shown, double scansPerSecond, bool withPulses,
                                  std::stop_token stop)
{
    const size_t scans = fileChannels > 0 ? values.size() / fileChannels : 0;
    std::vector<SpanReading> readings(shown.size());
    // The rows are shared among a few threads, as the live table's are: each reads the
    // scans and changes only its own rows.
    const size_t workers = std::min(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4), shown.size());
    std::vector<std::jthread> threads;
    for (size_t worker = 0; worker < workers; ++worker) {
        threads.emplace_back([&, worker] {
            // This worker's rows' scans, read out of the scans in one pass, which reads
            // each of their cache lines once for all of its rows.
            std::vector<size_t> rows;
            for (size_t row = worker; row < shown.size(); row += workers) rows.push_back(row);
            std::vector<std::vector<float>> columns(rows.size());
            for (size_t k = 0; k < rows.size(); ++k) columns[k].resize(shown[rows[k]] < fileChannels ? scans : 0);
            for (size_t scan = 0; scan < scans; ++scan) {
                const float* line = values.data() + scan * fileChannels;
                for (size_t k = 0; k < rows.size(); ++k) {
                    if (!columns[k].empty()) columns[k][scan] = line[shown[rows[k]]];
                }
            }
            for (size_t k = 0; k < rows.size(); ++k) {
                SpanReading& reading = readings[rows[k]];
                reading.channel = shown[rows[k]];
                if (stop.stop_requested()) continue;
                const Measurements figures = measureValues(columns[k], scansPerSecond);
                reading.minimum = figures.minimum;
                reading.maximum = figures.maximum;
                reading.mean = figures.mean;
                reading.rms = figures.rms;
                reading.frequency = figures.frequency;
                reading.period = figures.period;
                if (withPulses) reading.pulses = measurePulseValues(columns[k], scansPerSecond);
            }
        });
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
