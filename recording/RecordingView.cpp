// The recording window's view rules: 1-2-5 spans up to the file's length, zoom about the
// pointer, pans and jumps held within the file, cursors kept on the screen.
#include "recording/RecordingView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

RecordingView::RecordingView(double scansPerSecond, uint64_t scans)
    : rate_(scansPerSecond > 0.0 ? scansPerSecond : 1.0), scans_(scans)
{
    const double shortest = static_cast<double>(FewestScans) / rate_;
    const double whole = std::max(static_cast<double>(scans_), 2.0) / rate_;
    // From the decade below the shortest, so that its first step is not skipped.
    for (double decade = std::pow(10.0, std::floor(std::log10(shortest))); ; decade *= 10.0) {
        for (const double mantissa : {1.0, 2.0, 5.0}) {
            const double span = mantissa * decade;
            // A thousandth's slack: 10 scans at 10 kHz is 1 ms, whatever the rounding.
            if (span < shortest * 0.999) continue;
            spans_.push_back(span);
            if (span >= whole * 0.999) break;
        }
        if (spans_.back() >= whole * 0.999) break;
    }
    spanStep_ = static_cast<int>(spans_.size()) - 1;
}

uint64_t RecordingView::viewScans() const
{
    return std::max<uint64_t>(2, static_cast<uint64_t>(std::llround(span() * rate_)));
}

void RecordingView::clamp()
{
    const uint64_t screen = viewScans();
    // The last screen ends at the file's end, or starts at 0 when the file fits.
    const uint64_t latest = scans_ > screen ? scans_ - screen : 0;
    first_ = std::min(first_, latest);
    cursors_.keepOnScreen(cursorScreen());
}

void RecordingView::setSpanStep(int step)
{
    step = std::clamp(step, 0, static_cast<int>(spans_.size()) - 1);
    const uint64_t middle = first_ + viewScans() / 2;
    spanStep_ = step;
    first_ = middle > viewScans() / 2 ? middle - viewScans() / 2 : 0;
    clamp();
}

void RecordingView::zoom(int steps, uint64_t anchor)
{
    const int step = std::clamp(spanStep_ - steps, 0, static_cast<int>(spans_.size()) - 1);
    if (step == spanStep_) return;
    const double place = (static_cast<double>(anchor) - static_cast<double>(first_)) / viewScans();
    spanStep_ = step;
    const double first = static_cast<double>(anchor) - place * viewScans();
    first_ = first > 0.0 ? static_cast<uint64_t>(std::llround(first)) : 0;
    clamp();
}

void RecordingView::pan(int64_t scans)
{
    if (scans < 0) {
        const auto back = static_cast<uint64_t>(-scans);
        first_ = first_ > back ? first_ - back : 0;
    } else {
        first_ += static_cast<uint64_t>(scans);
    }
    clamp();
}

void RecordingView::goToEnd(bool last)
{
    first_ = last ? scans_ : 0;
    clamp();
}

void RecordingView::centreOn(uint64_t scan)
{
    const uint64_t half = viewScans() / 2;
    first_ = scan > half ? scan - half : 0;
    clamp();
}

void RecordingView::setFirstScan(uint64_t scan)
{
    first_ = scan;
    clamp();
}

// A file holds fewer than 2^63 scans: its scan numbers fit the cursors' signed count.
CursorPair::Screen RecordingView::cursorScreen() const
{
    return {static_cast<int64_t>(first_), static_cast<int64_t>(viewScans())};
}

void RecordingView::setCursorsShown(bool shown)
{
    if (shown) {
        cursors_.show(cursorScreen());
    } else {
        cursors_.hide();
    }
}

void RecordingView::setCursor(int cursor, uint64_t scan)
{
    cursors_.place(cursor, static_cast<int64_t>(std::min<uint64_t>(scan, INT64_MAX)), cursorScreen());
}

void RecordingView::stepCursor(int cursor, int64_t scans)
{
    cursors_.step(cursor, scans, cursorScreen());
}

std::optional<std::array<uint64_t, 2>> RecordingView::cursors() const
{
    const auto places = cursors_.places();
    if (!places) return std::nullopt;
    // On the screen, so never before scan 0.
    return std::array<uint64_t, 2>{static_cast<uint64_t>((*places)[0]), static_cast<uint64_t>((*places)[1])};
}
