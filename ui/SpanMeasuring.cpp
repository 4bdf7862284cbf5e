// The recording window's readings, measured off the window's thread.
#include "ui/SpanMeasuring.h"

#include <utility>

SpanMeasuring::SpanMeasuring(QObject* parent) : QObject(parent)
{
    pool_.setMaxThreadCount(1);
}

SpanMeasuring::~SpanMeasuring()
{
    forget();
    pool_.waitForDone();
}

void SpanMeasuring::measure(Request request)
{
    const uint64_t generation = ++generation_;
    busy_ = true;
    const std::scoped_lock lock(mutex_);
    // A newer screen: what the one before still measures is of no use.
    inFlight_.request_stop();
    waiting_.emplace(generation, std::move(request));
    if (!running_) {
        running_ = true;
        pool_.start([this] { run(); });
    }
}

void SpanMeasuring::forget()
{
    ++generation_;
    busy_ = false;
    const std::scoped_lock lock(mutex_);
    inFlight_.request_stop();
    waiting_.reset();
}

void SpanMeasuring::run()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        if (!waiting_) {
            running_ = false;
            return;
        }
        auto [generation, request] = std::move(*waiting_);
        waiting_.reset();
        inFlight_ = std::stop_source();
        const std::stop_token stop = inFlight_.get_token();
        lock.unlock();
        std::vector<SpanReading> readings = readSpan(request.values, request.fileChannels, request.shown,
                                                     request.scansPerSecond, request.withPulses, stop,
                                                     request.units);
        if (stop.stop_requested()) continue;
        QMetaObject::invokeMethod(
            this, [this, generation, readings = std::move(readings)] { finished(generation, readings); },
            Qt::QueuedConnection);
    }
}

void SpanMeasuring::finished(uint64_t generation, const std::vector<SpanReading>& readings)
{
    if (generation != generation_) return;
    busy_ = false;
    emit measured(readings);
}
