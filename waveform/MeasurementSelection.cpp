// The table's choice of measurements and rows, and each measurement's title, unit and value.
#include "waveform/MeasurementSelection.h"

#include "waveform/TimeBase.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct KindFacts {
    std::string_view title;
    std::string_view unit;
};

constexpr std::array<KindFacts, MeasurementKindCount> Facts = {{
    {"平均值", "V"},
    {"最小值", "V"},
    {"最大值", "V"},
    {"峰峰值", "V"},
    {"有效值", "V"},
    {"频率", "Hz"},
    {"周期", "s"},
    {"正占空比", "%"},
    {"负占空比", "%"},
    {"正脉宽", "s"},
    {"负脉宽", "s"},
    {"上升时间", "s"},
    {"下降时间", "s"},
    {"上升沿数", ""},
}};

const KindFacts& factsOf(MeasurementKind kind) { return Facts[static_cast<size_t>(kind)]; }

}  // namespace

std::string_view measurementTitle(MeasurementKind kind) { return factsOf(kind).title; }
std::string_view measurementUnit(MeasurementKind kind) { return factsOf(kind).unit; }

std::optional<double> measurementValue(MeasurementKind kind, const Measurements& readings,
                                       const PulseMeasurements& pulses)
{
    switch (kind) {
    case MeasurementKind::Mean: return readings.mean;
    case MeasurementKind::Minimum: return readings.minimum;
    case MeasurementKind::Maximum: return readings.maximum;
    case MeasurementKind::PeakToPeak: return readings.peakToPeak;
    case MeasurementKind::Rms: return readings.rms;
    case MeasurementKind::Frequency: return readings.frequency;
    case MeasurementKind::Period:
        if (!readings.frequency || !(*readings.frequency > 0.0)) return std::nullopt;
        return 1.0 / *readings.frequency;
    case MeasurementKind::PositiveDutyCycle: return pulses.positiveDutyCycle;
    case MeasurementKind::NegativeDutyCycle: return pulses.negativeDutyCycle;
    case MeasurementKind::PositiveWidth: return pulses.positiveWidth;
    case MeasurementKind::NegativeWidth: return pulses.negativeWidth;
    case MeasurementKind::RiseTime: return pulses.riseTime;
    case MeasurementKind::FallTime: return pulses.fallTime;
    case MeasurementKind::RisingEdges:
        if (!pulses.risingEdges) return std::nullopt;
        return static_cast<double>(*pulses.risingEdges);
    }
    return std::nullopt;
}

std::string columnText(std::optional<double> value, MeasurementKind kind)
{
    if (!value || !std::isfinite(*value)) return NoMeasurementMark;
    switch (kind) {
    case MeasurementKind::PositiveDutyCycle:
    case MeasurementKind::NegativeDutyCycle: {
        PulseMeasurements share;
        share.positiveDutyCycle = value;
        return pulseMeasurementTexts(share)[0];
    }
    case MeasurementKind::RisingEdges:
        // A count is whole; its mean and spread over frames are not.
        if (*value == std::round(*value) && std::abs(*value) < 1e15) {
            return std::to_string(static_cast<int64_t>(*value));
        }
        {
            std::string text = quantityText(*value, "");
            if (text.ends_with(' ')) text.pop_back();  // no unit to part it from
            return text;
        }
    default:
        return quantityText(*value, measurementUnit(kind));
    }
}

MeasurementSelection::MeasurementSelection()
{
    for (const MeasurementKind kind :
         {MeasurementKind::Mean, MeasurementKind::Minimum, MeasurementKind::Maximum,
          MeasurementKind::PeakToPeak, MeasurementKind::Rms, MeasurementKind::Frequency,
          MeasurementKind::Period}) {
        setShown(kind, true);
    }
    rows_.set();
}

std::vector<MeasurementKind> MeasurementSelection::columns() const
{
    std::vector<MeasurementKind> shown;
    for (size_t kind = 0; kind < MeasurementKindCount; ++kind) {
        if (columns_[kind]) shown.push_back(static_cast<MeasurementKind>(kind));
    }
    return shown;
}

bool MeasurementSelection::hasRow(int32_t channel) const
{
    return channel >= 0 && channel < Channels && rows_[static_cast<size_t>(channel)];
}

void MeasurementSelection::setRow(int32_t channel, bool row)
{
    if (channel >= 0 && channel < Channels) rows_[static_cast<size_t>(channel)] = row;
}

std::vector<int32_t> MeasurementSelection::rows(std::span<const int32_t> shownChannels) const
{
    std::vector<int32_t> rows;
    for (const int32_t channel : shownChannels) {
        if (hasRow(channel)) rows.push_back(channel);
    }
    return rows;
}

TableRowFit fitTableRows(int rows, int height, int naturalRowHeight, int smallestRowHeight)
{
    const int lines = std::max(rows, 0) + 1;  // the header is a line too
    smallestRowHeight = std::clamp(smallestRowHeight, 1, std::max(naturalRowHeight, 1));
    const int shared = std::max(height, 0) / lines;
    const int rowHeight = std::clamp(shared, smallestRowHeight, std::max(naturalRowHeight, 1));
    return {rowHeight, lines * rowHeight > height};
}
