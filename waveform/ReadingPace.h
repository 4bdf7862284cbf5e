// When the waveform window's table of readings measures again. Measuring 32 channels of
// ten seconds is more than a tick's work, and a bench scope's readings change a few times
// a second at most so that they can be read; so the table measures:
// - never while an earlier request is still being measured: the newest view waits for
//   those figures and is measured next, the ones between are never measured;
// - while the view follows the card, at most once every LiveInterval;
// - while it is held, at once: the figures follow a pan or a zoom within a tick.
// Toolkit-free; the times are the caller's seconds on a steady clock.
#pragma once

class ReadingPace {
public:
    static constexpr double LiveInterval = 0.5;  // twice a second

    // The view changed at `now`; `live`: it follows the card. True when it is to be
    // measured now; otherwise it waits (see waitsToMeasure()).
    bool asked(double now, bool live);
    // The figures of the request being measured are shown at `now`. True when a view that
    // waited is due now; when one still waits, measureAt() says when it is.
    bool shown(double now);
    // Seconds on the same clock at which a waiting view is due; only while one waits.
    double measureAt() const;
    // The waiting view was measured (after shown() or at measureAt()).
    void measuredNow(double now);

    bool measuring() const { return measuring_; }
    bool waitsToMeasure() const { return waiting_; }
    // From a request until the figures of the newest view are shown.
    bool busy() const { return measuring_ || waiting_; }

private:
    bool due(double now) const;

    bool measuring_ = false;
    bool waiting_ = false;
    bool waitingLive_ = false;
    bool measuredOnce_ = false;
    double lastMeasured_ = 0.0;
};
