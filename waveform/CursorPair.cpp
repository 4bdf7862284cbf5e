// The two cursors' rules: a quarter and three quarters across, kept on the screen.
#include "waveform/CursorPair.h"

#include <algorithm>

void CursorPair::show(const Screen& screen)
{
    if (shown_) return;
    shown_ = true;
    places_ = {screen.first + screen.scans / 4, screen.first + screen.scans * 3 / 4};
}

void CursorPair::place(int cursor, int64_t scan, const Screen& screen)
{
    show(screen);
    places_.at(static_cast<size_t>(cursor)) = std::clamp(scan, screen.first, screen.first + screen.scans - 1);
}

void CursorPair::step(int cursor, int64_t scans, const Screen& screen)
{
    show(screen);
    place(cursor, at(cursor) + scans, screen);
}

void CursorPair::keepOnScreen(const Screen& screen)
{
    if (!shown_) return;
    const int64_t left = screen.first;
    const int64_t right = screen.first + screen.scans - 1;
    auto& [a, b] = places_;
    const auto onScreen = [&](int64_t place) { return place >= left && place <= right; };
    if (onScreen(a) && onScreen(b)) return;
    const bool apart = a != b;
    const bool aFirst = a < b;
    a = std::clamp(a, left, right);
    b = std::clamp(b, left, right);
    // Both pushed onto one edge would hide one under the other: a quarter and three
    // quarters across, in the order they stood.
    if (apart && a == b) {
        const int64_t quarter = left + screen.scans / 4;
        const int64_t threeQuarters = left + screen.scans * 3 / 4;
        a = aFirst ? quarter : threeQuarters;
        b = aFirst ? threeQuarters : quarter;
    }
}

std::optional<std::array<int64_t, 2>> CursorPair::places() const
{
    if (!shown_) return std::nullopt;
    return places_;
}
