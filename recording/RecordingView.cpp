// The recording window's view rules: 1-2-5 spans up to the file's length, zoom about the
// pointer, pans and jumps held within the file, cursors kept on the screen.
#include "recording/RecordingView.h"

#include <algorithm>
#include <cmath>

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
    if (cursors_) {
        for (uint64_t& cursor : *cursors_) cursor = std::clamp(cursor, first_, first_ + screen - 1);
    }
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

void RecordingView::setCursorsShown(bool shown)
{
    if (shown == cursorsShown()) return;
    if (!shown) {
        cursors_.reset();
        return;
    }
    // A quarter and three quarters across the screen.
    cursors_ = std::array<uint64_t, 2>{first_ + viewScans() / 4, first_ + viewScans() * 3 / 4};
    clamp();
}

void RecordingView::setCursor(int cursor, uint64_t scan)
{
    setCursorsShown(true);
    cursors_->at(cursor) = scan;
    clamp();
}
