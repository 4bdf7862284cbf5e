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

bool inCodes(std::span<const ValueUnit> units, size_t channel)
{
    return channel < units.size() && units[channel] == ValueUnit::Code;
}

// The lowest and highest of `range`, none while it holds no value; a range of codes
// that reaches the card's ends marked clipped there.
void putRange(SpanReading& reading, const MinMax& range, bool codes)
{
    if (range.empty()) return;
    reading.minimum = range.min;
    reading.maximum = range.max;
    reading.clippedLow = codes && range.min <= LowestCode;
    reading.clippedHigh = codes && range.max >= HighestCode;
}

}  // namespace

std::vector<SpanReading> readSpan(std::span<const float> values, size_t fileChannels,
                                  std::span<const size_t> shown, double scansPerSecond, bool withPulses,
                                  std::stop_token stop, std::span<const ValueUnit> units)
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
                const bool codes = inCodes(units, reading.channel);
                reading.clippedLow = codes && figures.minimum && *figures.minimum <= LowestCode;
                reading.clippedHigh = codes && figures.maximum && *figures.maximum >= HighestCode;
                // Where the card clipped, the edges and levels are unknown: no pulse
                // figure, as on the live view.
                const bool clipped = reading.clippedLow || reading.clippedHigh;
                if (withPulses && !clipped) reading.pulses = measurePulseValues(columns[k], scansPerSecond);
            }
        });
    }
    return readings;
}

std::vector<SpanReading> rangeReadings(std::span<const MinMax> ranges, std::span<const size_t> shown,
                                       std::span<const ValueUnit> units)
{
    std::vector<SpanReading> readings;
    readings.reserve(shown.size());
    for (size_t row = 0; row < shown.size(); ++row) {
        SpanReading reading;
        reading.channel = shown[row];
        if (row < ranges.size()) putRange(reading, ranges[row], inCodes(units, reading.channel));
        readings.push_back(reading);
    }
    return readings;
}

const char* clipMarkOf(const SpanReading& reading, MeasurementKind kind)
{
    const bool low = reading.clippedLow;
    const bool high = reading.clippedHigh;
    switch (kind) {
    case MeasurementKind::Mean: return low && high ? "~" : high ? ">" : low ? "<" : nullptr;
    case MeasurementKind::Minimum: return low ? "<" : nullptr;
    case MeasurementKind::Maximum: return high ? ">" : nullptr;
    // Clipping only makes these smaller.
    case MeasurementKind::PeakToPeak:
    case MeasurementKind::Rms: return low || high ? ">" : nullptr;
    case MeasurementKind::Frequency:
    case MeasurementKind::Period: return low || high ? "~" : nullptr;
    // The pulse figures of clipped scans are none already.
    default: return nullptr;
    }
}
