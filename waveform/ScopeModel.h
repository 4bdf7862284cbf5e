// The waveform window's model: the history it reads, the trigger, and the view state a
// bench scope's front panel holds (span, followed or held, zoom and pan, Single's hold, the
// cursors' places, each channel's shown flag and scale). Toolkit-free: the window's
// widgets draw what it says and pass the user's acts to it, so its rules are plain code.
#pragma once

#include "driver/DllDef.h"
#include "waveform/CursorPair.h"
#include "waveform/LaneLayout.h"
#include "waveform/MeasurementSelection.h"
#include "waveform/ScanHistory.h"
#include "waveform/ScopeTrigger.h"
#include "waveform/ShownChannels.h"
#include "waveform/VerticalScale.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ScopeModel {
public:
    // The channels a view can show: every channel the card acquires.
    static constexpr int ChannelCount = DllDef::ScanChannels;

    // `source` must outlive the model. Channels 0 to 3 are shown at first, every channel
    // at `voltsPerDivision` around 0 V; the span is 2 s, following the newest scans.
    ScopeModel(const HistorySource& source, double voltsPerDivision);

    // ---- The source's news ----
    // The source started again (a start command): the trigger reads afresh.
    void sourceRestarted();
    // The source took new scans.
    void scansArrived();

    // ---- Run and stop ----
    // Running: the view follows the newest scans (or the trigger's frames). Held: it keeps
    // a copy of the history as it was, which can be zoomed and panned.
    bool running() const { return running_; }
    void setRunning(bool running);
    // Running again, the newest scan (or the next trigger) on the screen; arms Single.
    void showLive();
    // Held, at the oldest or the newest scan held.
    void goToEnd(bool newest);

    // ---- Span, zoom and pan ----
    int spanStep() const { return spanStep_; }
    double span() const;
    // The span nearest to `seconds`; a held view keeps its middle scan.
    void setSpan(double seconds);
    // `steps` spans shorter (negative: longer); on a held view the scan `anchor` stays
    // at its place on the screen. A running view zooms as setSpan does.
    void zoom(int steps, int64_t anchor);
    // Holds the view and moves it `scans` later (negative: earlier).
    void pan(int64_t scans);

    // ---- What is shown ----
    // The history drawn: the live one while running (or the trigger's kept copy of a frame
    // the live one has let go); the copy taken at the stop while held.
    const ScanHistory& shownHistory() const;
    double shownRate() const;
    int64_t viewFirstScan() const { return viewFirst_; }
    int64_t viewScans() const;
    int64_t viewZeroScan() const { return viewZero_; }
    // Running on the newest scans, no triggered frame: the picture rolls on with them.
    bool followsNewest() const { return running_ && followsNewest_; }
    int64_t lostBlocks() const { return source_.lostBlocks(); }

    // ---- Trigger ----
    // New settings. While Single holds its picture they wait for the next arming: the
    // picture stays held and the status says so.
    void setTriggerSettings(const ScopeTriggerSettings& settings);
    // The settings as the user gave them: those waiting for the next arming, if any.
    const ScopeTriggerSettings& triggerSettings() const;
    const ScopeTrigger& trigger() const { return trigger_; }
    // Single: arms for the next edge with the settings as they are now, and runs.
    void rearm();
    // True while the frame on the screen is a triggered one.
    bool showsTriggeredFrame() const;
    // The trigger's status in the design's words; the window shows it in its language.
    std::string triggerStatusLine() const;
    // What the run line says, as its figures with their units, so that a window can
    // write it in any language.
    struct RunStatus {
        bool running = false;
        std::string span;                              // the span, as the time base reads ("10 s")
        std::optional<std::string> historyCapacity;    // the most it keeps, when the span is longer
        std::optional<std::string> historyHeld;        // what it holds, when less than the span
        int64_t lostBlocks = 0;                        // blocks the window lost, not read in time
    };
    RunStatus runStatus() const;
    // The run line in the design's words: running or held, and what the history lacks
    // for the span.
    std::string statusLine() const;

    // ---- Cursors ----
    // Shown at a quarter and three quarters of the screen; their places are scans from the
    // view's time 0, always on the screen.
    void setCursorsShown(bool shown);
    bool cursorsShown() const { return cursors_.shown(); }
    void setCursor(int cursor, int64_t scanFromZero);
    // Moves a cursor `scans` scans (and shows both).
    void stepCursor(int cursor, int64_t scans);
    int64_t cursor(int cursor) const { return cursors_.at(cursor); }
    // The cursors as scan numbers of the shown history; none while hidden.
    std::optional<std::array<int64_t, 2>> cursorScans() const;

    // ---- Channels ----
    void setChannelShown(int channel, bool shown);
    bool channelShown(int channel) const { return shown_.shown(static_cast<size_t>(channel)); }
    // The shown flags, which the channel toggles set.
    ShownChannels& shownChannels() { return shown_; }
    const ShownChannels& shownChannels() const { return shown_; }
    // The shown channels the shown history holds, in channel order.
    std::vector<int32_t> drawnChannels() const;
    void setChannelScale(int channel, const VerticalScale::Scale& scale);
    const VerticalScale::Scale& channelScale(int channel) const { return scales_.at(channel); }
    // The channel the user picked for the vertical axis and the scale controls.
    void setScaleChannel(int channel);
    int scaleChannel() const { return scaleChannel_; }
    // The channel whose volts the vertical axis reads: the picked one while it is shown,
    // else the first shown channel; none while no channel is shown.
    std::optional<int> axisChannel() const;
    // Fits every drawn channel to the screen from the scans on the screen alone, with
    // the card's code-to-volts rule in `window`.
    void autoscale(const DllDef::WindowState& window);
    // Fits one channel alone, as a lane's own autoscale does; a channel not drawn keeps
    // its scale.
    void autoscaleChannel(int channel, const DllDef::WindowState& window);

    // ---- Display mode and lanes ----
    // Overlaid: every channel on one graticule. Lanes: each drawn channel in a band of
    // its own, stacked in the lanes' order, on its own scale.
    enum class DisplayMode { Overlaid, Lanes };
    DisplayMode displayMode() const { return displayMode_; }
    void setDisplayMode(DisplayMode mode) { displayMode_ = mode; }
    // The shown channels in the lanes' order, from the top down. The table's rows follow
    // it in both modes, so a row stands in the order its lane does.
    std::vector<int32_t> lanes() const;
    // A lane dragged by its name to place `index` among the lanes, or moved one place by
    // its keys; false when nothing moved (a hidden channel, the end reached).
    bool moveLane(int channel, size_t index);
    bool moveLaneUp(int channel);
    bool moveLaneDown(int channel);

    // ---- The table ----
    // Which measurements the table shows and which channels have a row.
    const MeasurementSelection& measurementSelection() const { return selection_; }
    void setMeasurementShown(MeasurementKind kind, bool shown) { selection_.setShown(kind, shown); }
    void setMeasurementRow(int channel, bool row) { selection_.setRow(channel, row); }
    // The table's rows: the lanes that keep a row, in the lanes' order.
    std::vector<int32_t> tableRows() const { return selection_.rows(lanes()); }

private:
    // The view a running model shows now: the trigger's frame or the newest scans.
    void followNewest();
    // Keeps a held view over the held scans: at least a tenth of the screen holds some.
    void clampHeldView();
    // The screen in scans from the view's time 0, where the cursors stand.
    CursorPair::Screen cursorScreen() const;
    // The view changed: the cursors follow.
    void viewMoved();

    const HistorySource& source_;
    ScopeTrigger trigger_;
    ScanHistory frozen_;  // the history as it was at the stop
    double frozenRate_ = 0.0;
    bool running_ = true;
    // Settings given while Single held its picture, for the next arming.
    std::optional<ScopeTriggerSettings> waitingSettings_;
    int spanStep_ = 0;
    int64_t viewFirst_ = 0;
    int64_t viewZero_ = 0;
    bool followsNewest_ = true;  // the last followNewest() took the newest scans
    CursorPair cursors_;  // in scans from the view's time 0
    ShownChannels shown_{ChannelCount, 4};  // channels 0 to 3 at first, as the main window shows them
    std::array<VerticalScale::Scale, ChannelCount> scales_{};
    int scaleChannel_ = 0;
    DisplayMode displayMode_ = DisplayMode::Overlaid;
    LaneOrder laneOrder_;
    MeasurementSelection selection_;

    LaneOrder::Shown shownSet() const;
};
