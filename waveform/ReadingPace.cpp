// The pace of the table of readings: one request measured at a time, live ones spaced.
#include "waveform/ReadingPace.h"

bool ReadingPace::due(double now) const
{
    return !waitingLive_ || !measuredOnce_ || now - lastMeasured_ >= LiveInterval;
}

bool ReadingPace::asked(double now, bool live)
{
    waiting_ = true;
    waitingLive_ = live;
    if (measuring_ || !due(now)) return false;
    measuredNow(now);
    return true;
}

bool ReadingPace::shown(double now)
{
    measuring_ = false;
    if (!waiting_ || !due(now)) return false;
    measuredNow(now);
    return true;
}

double ReadingPace::measureAt() const
{
    return due(lastMeasured_) ? lastMeasured_ : lastMeasured_ + LiveInterval;
}

void ReadingPace::measuredNow(double now)
{
    waiting_ = false;
    measuring_ = true;
    measuredOnce_ = true;
    lastMeasured_ = now;
}
