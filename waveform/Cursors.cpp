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

void readChannels(CursorReadings& readings, int64_t scanA, int64_t scanB, std::span<const int32_t> channels,
                  const CursorValueAt& valueAt)
{
    readings.channels.reserve(channels.size());
    for (const int32_t channel : channels) {
        readings.channels.push_back({channel, valueAt(channel, scanA), valueAt(channel, scanB)});
    }
}

}  // namespace

CursorReadings readCursors(const ScanHistory& history, const CursorPlaces& places,
                           std::span<const int32_t> channels, const DllDef::WindowState& scale)
{
    CursorReadings readings;
    if (places.rate > 0.0) {
        readings.secondsA = static_cast<double>(places.scanA - places.zeroScan) / places.rate;
        readings.secondsB = static_cast<double>(places.scanB - places.zeroScan) / places.rate;
        // From the scans apart, not the two times: a difference of rounded times would
        // lose digits far from time 0.
        readings.deltaSeconds = static_cast<double>(places.scanB - places.scanA) / places.rate;
        if (places.scanA != places.scanB) readings.inverseDelta = 1.0 / std::abs(readings.deltaSeconds);
    }
    readChannels(readings, places.scanA, places.scanB, channels, [&](int32_t channel, int64_t scan) {
        return voltsAt(history, channel, scan, scale);
    });
    return readings;
}

CursorReadings readCursors(int64_t scanA, double secondsA, int64_t scanB, double secondsB,
                           std::span<const int32_t> channels, const CursorValueAt& valueAt)
{
    CursorReadings readings;
    readings.secondsA = secondsA;
    readings.secondsB = secondsB;
    readings.deltaSeconds = secondsB - secondsA;
    if (scanA != scanB && readings.deltaSeconds != 0.0) readings.inverseDelta = 1.0 / std::abs(readings.deltaSeconds);
    readChannels(readings, scanA, scanB, channels, valueAt);
    return readings;
}

std::string cursorTimeText(char cursor, double seconds, int significant)
{
    return std::string(1, cursor) + ": " + quantityText(seconds, "s", significant);
}

std::string deltaText(const CursorReadings& readings)
{
    return "Δt: " + quantityText(readings.deltaSeconds, "s");
}

std::string inverseDeltaText(const CursorReadings& readings)
{
    return "1/Δt: " + (readings.inverseDelta ? quantityText(*readings.inverseDelta, "Hz") : "—");
}

std::string cursorValueText(const std::optional<double>& value, std::string_view unit)
{
    return value ? quantityText(*value, unit) : "—";
}
