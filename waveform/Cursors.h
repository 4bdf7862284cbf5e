// The waveform window's two time cursors: where each stands, the time between them and
// its inverse, and each shown channel's value at each, as numbers and as the texts with
// units the window shows and reads out. Toolkit-free; reads the window's history.
#pragma once

#include "driver/DllDef.h"
#include "waveform/ScanHistory.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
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
    // The channel's volts at each cursor; empty where the history holds no scan there,
    // or the card's scale is unknown.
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

// The texts: "A: -1.250 s", "Δt: 500.0 ms", "1/Δt: 2.000 Hz", a value "1.235 V" or "—".
std::string cursorTimeText(char cursor, double seconds);
std::string deltaText(const CursorReadings& readings);
std::string inverseDeltaText(const CursorReadings& readings);
std::string cursorValueText(const std::optional<double>& volts);
