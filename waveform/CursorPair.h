// Two time cursors over a screen of scans: where they stand when shown, how a drag or a
// key moves them, and how they follow a screen that moved. The live view and the
// recording window keep theirs here, each counting scans its own way. Toolkit-free.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

class CursorPair {
public:
    // The scans on the screen: [first, first + scans).
    struct Screen {
        int64_t first = 0;
        int64_t scans = 1;
    };

    // Shown at a quarter and three quarters across `screen`; shown cursors stay put.
    void show(const Screen& screen);
    void hide() { shown_ = false; }
    bool shown() const { return shown_; }

    // A cursor (0 is A, 1 is B) dragged onto `scan`; past an edge it stops at it. Hidden
    // cursors are shown first.
    void place(int cursor, int64_t scan, const Screen& screen);
    // A cursor moved `scans` scans, as the keys move it.
    void step(int cursor, int64_t scans, const Screen& screen);
    // Cursors the screen left are brought back onto its edges, in the order they stood.
    void keepOnScreen(const Screen& screen);

    // Where a cursor stands, shown or not.
    int64_t at(int cursor) const { return places_.at(static_cast<size_t>(cursor)); }
    // Both places; none while hidden.
    std::optional<std::array<int64_t, 2>> places() const;

private:
    bool shown_ = false;
    std::array<int64_t, 2> places_{};
};
