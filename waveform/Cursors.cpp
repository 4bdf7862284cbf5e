// Cursor readings: the scans under the cursors, their times and volts.
#include "waveform/Cursors.h"

#include "acquisition/ChannelValues.h"
#include "waveform/TimeBase.h"

#include <cmath>

namespace {

std::optional<double> voltsAt(const ScanHistory& history, int32_t channel, int64_t scan,
                              const DllDef::WindowState& scale)
{
    if (!history.holds(scan) || channel < 0 || channel >= history.channels()) return std::nullopt;
    const float volts = codeToVolts(history.code(channel, scan), scale);
    if (std::isnan(volts)) return std::nullopt;
    return volts;
}

}  // namespace

CursorReadings readCursors(const ScanHistory& history, const CursorPlaces& places,
                           std::span<const int32_t> channels, const DllDef::WindowState& scale)
{
    CursorReadings readings;
    if (places.rate > 0.0) {
        readings.secondsA = static_cast<double>(places.scanA - places.zeroScan) / places.rate;
        readings.secondsB = static_cast<double>(places.scanB - places.zeroScan) / places.rate;
        readings.deltaSeconds = static_cast<double>(places.scanB - places.scanA) / places.rate;
        if (places.scanA != places.scanB) readings.inverseDelta = 1.0 / std::abs(readings.deltaSeconds);
    }
    readings.channels.reserve(channels.size());
    for (const int32_t channel : channels) {
        readings.channels.push_back({channel, voltsAt(history, channel, places.scanA, scale),
                                     voltsAt(history, channel, places.scanB, scale)});
    }
    return readings;
}

std::string cursorTimeText(char cursor, double seconds)
{
    return std::string(1, cursor) + ": " + quantityText(seconds, "s");
}

std::string deltaText(const CursorReadings& readings)
{
    return "Δt: " + quantityText(readings.deltaSeconds, "s");
}

std::string inverseDeltaText(const CursorReadings& readings)
{
    return "1/Δt: " + (readings.inverseDelta ? quantityText(*readings.inverseDelta, "Hz") : "—");
}

std::string cursorValueText(const std::optional<double>& volts)
{
    return volts ? quantityText(*volts, "V") : "—";
}
