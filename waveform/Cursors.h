// The two time cursors' readings: where each stands, the time between them and its
// inverse, and each shown channel's value at each, as numbers and as the texts with
// units the window shows and reads out. The live view reads its history in volts; the
// recording window reads its file in the file's unit. Toolkit-free.
#pragma once

#include "driver/DllDef.h"
#include "waveform/ScanHistory.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Cursors stand on scans: A and B are scan numbers of the history, whose times are
// counted from `zeroScan` (the view's time 0) at `rate` scans a second.
struct CursorPlaces {
    int64_t scanA = 0;
    int64_t scanB = 0;
    int64_t zeroScan = 0;
    double rate = 0.0;
};

struct CursorChannel {
    int32_t channel = 0;
    // The channel's value at each cursor, in volts on the live view and in the file's
    // unit on a recording; empty where there is no scan there, or the card's scale is
    // unknown.
    std::optional<double> voltsA;
    std::optional<double> voltsB;
};

struct CursorReadings {
    double secondsA = 0.0;  // A's time on the view's axis
    double secondsB = 0.0;
    double deltaSeconds = 0.0;  // B - A; negative when B stands left of A
    // 1 / |B - A|; empty while both stand on one scan.
    std::optional<double> inverseDelta;
    std::vector<CursorChannel> channels;  // in the order asked
};

// The readings of `channels` at both cursors, the codes turned into volts by the
// window's code-to-volts rule and scale.
CursorReadings readCursors(const ScanHistory& history, const CursorPlaces& places,
                           std::span<const int32_t> channels, const DllDef::WindowState& scale);

// A channel's value at a scan, in the channel's unit; empty where there is none.
using CursorValueAt = std::function<std::optional<double>(int32_t channel, int64_t scan)>;

// The readings at scans A and B of a file, whose times `secondsA` and `secondsB` are
// the file's own (a time column may jump over lost blocks), each channel's value by
// `valueAt`.
CursorReadings readCursors(int64_t scanA, double secondsA, int64_t scanB, double secondsB,
                           std::span<const int32_t> channels, const CursorValueAt& valueAt);

// The texts: "A: -1.250 s", "Δt: 500.0 ms", "1/Δt: 2.000 Hz", a value "1.235 V" or "—";
// a value in another unit with that unit's symbol, none for codes.
std::string cursorTimeText(char cursor, double seconds, int significant = 4);
std::string deltaText(const CursorReadings& readings);
std::string inverseDeltaText(const CursorReadings& readings);
std::string cursorValueText(const std::optional<double>& value, std::string_view unit = "V");
