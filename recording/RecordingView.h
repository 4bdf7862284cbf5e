// What the window shows of an opened recording: the span per screen in 1-2-5 steps from a
// few scans up to the whole file, where the screen stands, and the two cursors. Plain
// state and rules under the recording's window, so they are tested with no display.
#pragma once

#include "waveform/CursorPair.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class RecordingView {
public:
    // The shortest screen: this many scans, so that single scans can be told apart.
    static constexpr uint64_t FewestScans = 10;

    // A file of `scans` scans at `scansPerSecond`, shown whole at first.
    RecordingView(double scansPerSecond, uint64_t scans);

    // The spans a screen can show, in seconds: the 1-2-5 steps from the first one that
    // holds FewestScans up to the first one that holds the whole file.
    const std::vector<double>& spans() const { return spans_; }
    int spanStep() const { return spanStep_; }
    double span() const { return spans_[spanStep_]; }
    // Scans on one screen: the span's, at least 2.
    uint64_t viewScans() const;
    // The first scan on the screen; a screen may reach past the file's end, never start
    // before its first scan.
    uint64_t firstScan() const { return first_; }
    uint64_t fileScans() const { return scans_; }

    // The step nearest `step`, the screen's middle scan kept.
    void setSpanStep(int step);
    // `steps` shorter spans (negative: longer), scan `anchor` kept where it stands.
    void zoom(int steps, uint64_t anchor);
    // `scans` later (negative: earlier), held within the file.
    void pan(int64_t scans);
    // The file's start or its end on the screen.
    void goToEnd(bool last);
    // `scan` in the screen's middle, as a search or a listed gap puts it.
    void centreOn(uint64_t scan);
    // The screen starting at `scan`, as the scroll bar moves it.
    void setFirstScan(uint64_t scan);

    // Two cursors at file scans, by the live view's rules: shown at a quarter and three
    // quarters, kept on the screen; none while hidden.
    void setCursorsShown(bool shown);
    bool cursorsShown() const { return cursors_.shown(); }
    void setCursor(int cursor, uint64_t scan);
    // Moves a cursor `scans` scans (and shows both).
    void stepCursor(int cursor, int64_t scans);
    std::optional<std::array<uint64_t, 2>> cursors() const;

private:
    void clamp();
    CursorPair::Screen cursorScreen() const;

    double rate_;
    uint64_t scans_;
    std::vector<double> spans_;
    int spanStep_ = 0;
    uint64_t first_ = 0;
    CursorPair cursors_;
};
