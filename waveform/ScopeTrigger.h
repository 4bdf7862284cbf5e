// The waveform window's trigger: which stretch of the window's history a frame shows, with
// the trigger's scan at time 0, in the modes of a bench oscilloscope. Toolkit-free; it reads
// the history through the edge finder and calls nothing on the card.
#pragma once

#include "waveform/ScanHistory.h"
#include "waveform/Trigger.h"

#include <cstdint>
#include <optional>
#include <vector>

enum class TriggerMode {
    Off,     // no trigger: the picture follows the newest scans
    Auto,    // triggered frames; past a time-out with none, the newest scans, untriggered
    Normal,  // triggered frames only; the last one stays until the next
    Single,  // the first triggered frame after arming, then held until armed again
};

// What the trigger is doing, as the window tells the user.
enum class TriggerStatus {
    Off,        // mode Off
    Armed,      // waiting for an edge (Normal and Single before the first, Auto within its time-out)
    Triggered,  // the frame shown was triggered
    Auto,       // Auto past its time-out: the frame shown is untriggered
    Held,       // Single after its trigger: held until armed again
};

struct ScopeTriggerSettings {
    TriggerMode mode = TriggerMode::Off;
    int32_t channel = 0;  // the source, 0 to 31; it need not be shown
    EdgeSettings edge;    // slope, level and hysteresis in codes
    // Where the trigger stands on the screen: the share of the frame before it, 0 (the
    // left edge) to 1 (the right edge); the middle by default.
    double position = 0.5;
};

// A frame: the trigger's scan, which is time 0, and the first scan on the screen.
struct TriggerFrame {
    int64_t zeroScan = 0;
    int64_t firstScan = 0;
};

class ScopeTrigger {
public:
    // Auto draws untriggered when no trigger came for a screen's span, and at least this long.
    static constexpr double AutoTimeoutSeconds = 0.5;

    // New settings arm afresh: edges already read are forgotten, and only scans that come
    // from now on can trigger.
    void setSettings(const ScopeTriggerSettings& settings);
    const ScopeTriggerSettings& settings() const { return settings_; }

    // Reads the scans the history took since the last call and gives the frame to draw
    // now: for Auto and Normal the newest triggered frame whose scans have all come,
    // else the last one; for Single the first one after arming; none to follow the newest
    // scans (mode Off, Auto past its time-out, nothing triggered yet). `viewScans` is
    // the screen's span in scans, `rate` scans a second.
    std::optional<TriggerFrame> follow(const ScanHistory& history, int64_t viewScans, double rate);

    // The history the window starts again with (a start command): nothing read yet.
    void restart();
    // Single: wait for the next trigger. In the other modes, the same as new settings.
    void rearm();

    TriggerStatus status() const { return status_; }
    // True once after Single triggered, so that the window holds its picture.
    bool takeHoldRequest();

    // Normal keeps its last frame for as long as no trigger comes, longer than the
    // history keeps scans: before they leave it, the history is copied here once, and the
    // window draws from the copy. Empty while the live history holds the frame.
    const ScanHistory* keptHistory() const { return kept_ ? &*kept_ : nullptr; }

private:
    // The frame of a trigger at `scan` on a screen of `viewScans`.
    TriggerFrame frameAt(int64_t scan, int64_t viewScans) const;
    void readNewScans(const ScanHistory& history);
    // The newest edge (the oldest, for Single) whose frame the history now holds to its end.
    std::optional<int64_t> takeCompleteEdge(int64_t endScan, int64_t viewScans);

    ScopeTriggerSettings settings_;
    EdgeFinder finder_{EdgeSettings{}};
    std::optional<int64_t> readTo_;       // one past the last scan the finder read
    std::vector<int64_t> pending_;        // edges read whose frames have not all come, oldest first
    std::optional<int64_t> lastTrigger_;  // the scan of the last frame drawn
    int64_t lastTriggerAt_ = 0;           // the history's end when that frame was chosen, or the arming
    bool armedAtEnd_ = false;             // lastTriggerAt_ is still to be set from the history's end
    TriggerStatus status_ = TriggerStatus::Off;
    bool holdRequested_ = false;
    std::optional<ScanHistory> kept_;
};

// The status as the window writes it: 等待触发, 已触发, ...
const char* triggerStatusText(TriggerStatus status);
