// The window's trigger: edges read from the history as it fills, frames chosen from them.
#include "waveform/ScopeTrigger.h"

#include <algorithm>
#include <cmath>

namespace {

// Edges kept waiting for their frames to come in: more than a screen can ever need on a
// signal the window can still draw, so a fast signal costs a bounded list.
constexpr size_t MostPendingEdges = 4096;

}  // namespace

void ScopeTrigger::setSettings(const ScopeTriggerSettings& settings)
{
    const ScopeTriggerSettings before = settings_;
    settings_ = settings;
    settings_.position = std::clamp(settings.position, 0.0, 1.0);
    // A new place on the screen alone keeps the frame; anything else arms afresh.
    const bool samePlace = before.mode == settings_.mode && before.channel == settings_.channel &&
                           before.edge.slope == settings_.edge.slope &&
                           before.edge.level == settings_.edge.level &&
                           before.edge.hysteresis == settings_.edge.hysteresis;
    if (samePlace && status_ != TriggerStatus::Off) return;
    rearm();
}

void ScopeTrigger::restart()
{
    readTo_.reset();
    kept_.reset();
    rearm();
}

void ScopeTrigger::rearm()
{
    finder_ = EdgeFinder(settings_.edge);
    pending_.clear();
    lastTrigger_.reset();
    kept_.reset();
    holdRequested_ = false;
    // Only what comes from now on: the finder starts at the history's end.
    armedAtEnd_ = true;
    status_ = settings_.mode == TriggerMode::Off ? TriggerStatus::Off : TriggerStatus::Armed;
}

bool ScopeTrigger::takeHoldRequest()
{
    const bool requested = holdRequested_;
    holdRequested_ = false;
    return requested;
}

TriggerFrame ScopeTrigger::frameAt(int64_t scan, int64_t viewScans) const
{
    const auto before = static_cast<int64_t>(std::llround(settings_.position * viewScans));
    return TriggerFrame{scan, scan - before};
}

void ScopeTrigger::readNewScans(const ScanHistory& history)
{
    const int64_t end = history.endScan();
    if (armedAtEnd_) {
        armedAtEnd_ = false;
        readTo_ = end;
        lastTriggerAt_ = end;
    }
    // A history started again numbers from 0: what was read belongs to another run.
    if (!readTo_ || *readTo_ > end) {
        finder_.disarm();
        pending_.clear();
        lastTrigger_.reset();
        readTo_ = history.firstScan();
        lastTriggerAt_ = history.firstScan();
    }
    // Scans lost in between: the signal's side of the band before them says nothing.
    if (*readTo_ < history.firstScan()) {
        finder_.disarm();
        readTo_ = history.firstScan();
    }
    if (settings_.channel >= history.channels()) {
        readTo_ = end;
        return;
    }
    const int64_t first = *readTo_;
    const CodeRun run = history.run(settings_.channel, first, end - first);
    size_t from = 0;
    while (const auto edge = finder_.next(run, from)) {
        pending_.push_back(first + static_cast<int64_t>(edge->scan));
        from = edge->scan + 1;
    }
    if (pending_.size() > MostPendingEdges) {
        pending_.erase(pending_.begin(), pending_.end() - MostPendingEdges);
    }
    readTo_ = end;
}

std::optional<int64_t> ScopeTrigger::takeCompleteEdge(int64_t endScan, int64_t viewScans)
{
    const TriggerFrame probe = frameAt(0, viewScans);
    const int64_t after = viewScans + probe.firstScan;  // scans from the trigger to the frame's end
    // Edges are in time order, so the complete ones come first.
    const auto incomplete = std::find_if(pending_.begin(), pending_.end(),
                                         [&](int64_t scan) { return scan + after > endScan; });
    if (incomplete == pending_.begin()) return std::nullopt;
    const auto chosen = settings_.mode == TriggerMode::Single ? pending_.begin() : incomplete - 1;
    const int64_t scan = *chosen;
    pending_.erase(pending_.begin(), chosen + 1);
    return scan;
}

std::optional<TriggerFrame> ScopeTrigger::follow(const ScanHistory& history, int64_t viewScans,
                                                 double rate)
{
    if (settings_.mode == TriggerMode::Off) {
        status_ = TriggerStatus::Off;
        return std::nullopt;
    }
    if (status_ == TriggerStatus::Held) {
        // Asked for a frame while held: the window runs again, which arms a Single anew.
        rearm();
    }
    readNewScans(history);
    const int64_t end = history.endScan();
    if (const auto scan = takeCompleteEdge(end, viewScans)) {
        lastTrigger_ = scan;
        lastTriggerAt_ = end;
        kept_.reset();
        if (settings_.mode == TriggerMode::Single) {
            status_ = TriggerStatus::Held;
            holdRequested_ = true;
            pending_.clear();
        } else {
            status_ = TriggerStatus::Triggered;
        }
        return frameAt(*scan, viewScans);
    }
    if (settings_.mode == TriggerMode::Auto) {
        const int64_t timeout =
            std::max(viewScans, static_cast<int64_t>(std::llround(AutoTimeoutSeconds * rate)));
        if (end - lastTriggerAt_ > timeout) {
            status_ = TriggerStatus::Auto;
            lastTrigger_.reset();
            return std::nullopt;
        }
    }
    if (!lastTrigger_) return std::nullopt;
    const TriggerFrame frame = frameAt(*lastTrigger_, viewScans);
    // Normal keeps its frame: before the history lets its first scan go (within the next
    // second, ticks bring a fifth of one), it is copied once and drawn from the copy.
    const auto margin = static_cast<int64_t>(std::llround(rate));
    if (!kept_ && frame.firstScan < history.firstScan() + margin && history.holds(frame.zeroScan)) {
        kept_ = history;
    }
    return frame;
}

const char* triggerStatusText(TriggerStatus status)
{
    switch (status) {
    case TriggerStatus::Off: return "触发关闭";
    case TriggerStatus::Armed: return "等待触发";
    case TriggerStatus::Triggered: return "已触发";
    case TriggerStatus::Auto: return "自动：无触发，画面未触发";
    case TriggerStatus::Held: return "单次已触发，画面定格";
    }
    return "";
}
