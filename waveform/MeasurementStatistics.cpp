// The measurements' running statistics.
#include "waveform/MeasurementStatistics.h"

#include <algorithm>
#include <cmath>

void RunningStatistics::add(std::optional<double> value)
{
    if (!value || !std::isfinite(*value)) return;
    const double x = *value;
    ++count_;
    if (count_ == 1) {
        mean_ = minimum_ = maximum_ = x;
        squaredDeviations_ = 0;
        return;
    }
    // Welford: the new mean, and the squared deviations grown by the product of the
    // value's distance from the old mean and from the new one.
    const double fromOld = x - mean_;
    mean_ += fromOld / static_cast<double>(count_);
    squaredDeviations_ += fromOld * (x - mean_);
    minimum_ = std::min(minimum_, x);
    maximum_ = std::max(maximum_, x);
}

std::optional<double> RunningStatistics::mean() const
{
    return count_ > 0 ? std::optional(mean_) : std::nullopt;
}

std::optional<double> RunningStatistics::minimum() const
{
    return count_ > 0 ? std::optional(minimum_) : std::nullopt;
}

std::optional<double> RunningStatistics::maximum() const
{
    return count_ > 0 ? std::optional(maximum_) : std::nullopt;
}

std::optional<double> RunningStatistics::standardDeviation() const
{
    if (count_ < 2) return std::nullopt;
    return std::sqrt(squaredDeviations_ / static_cast<double>(count_ - 1));
}

void MeasurementStatistics::switchOn()
{
    reset();
    on_ = true;
}

void MeasurementStatistics::reset()
{
    for (auto& channel : statistics_) {
        for (RunningStatistics& statistics : channel) statistics.reset();
    }
}

void MeasurementStatistics::addFrame(int32_t channel, const Measurements& readings,
                                     const PulseMeasurements& pulses)
{
    if (!on_ || channel < 0 || channel >= Channels) return;
    for (size_t kind = 0; kind < MeasurementKindCount; ++kind) {
        const auto measurement = static_cast<MeasurementKind>(kind);
        statistics_[channel][kind].add(measurementValue(measurement, readings, pulses));
    }
}

const RunningStatistics& MeasurementStatistics::of(int32_t channel, MeasurementKind kind) const
{
    static const RunningStatistics none;
    if (channel < 0 || channel >= Channels) return none;
    return statistics_[channel][static_cast<size_t>(kind)];
}
