// The recording window's readings measured on a thread of their own, so that a redraw
// never waits for them: the window reads the shown scans (the file is read on the window's
// thread alone) and hands them over; the figures come back as a signal. One request is
// measured at a time and at most one waits behind it, the newest, so a screen changed
// many times during a measuring is measured once more, for the last screen. Each request
// has a generation: figures of a request that a newer one or forget() replaced are never
// reported. The window side of the program.
#pragma once

#include "recording/SpanReadings.h"

#include <QObject>
#include <QThreadPool>

#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

class SpanMeasuring : public QObject {
    Q_OBJECT
public:
    // What one request measures: readSpan's arguments, the scans owned by the request.
    struct Request {
        std::vector<float> values;
        size_t fileChannels = 0;
        std::vector<size_t> shown;
        double scansPerSecond = 0.0;
        bool withPulses = true;
        std::vector<ValueUnit> units;  // by the file's channels: which are codes
    };

    explicit SpanMeasuring(QObject* parent = nullptr);
    // Stops the measuring in flight and waits for its thread: none outlives the window.
    ~SpanMeasuring() override;

    // Measures `request` in place of any request made before it.
    void measure(Request request);
    // The request in flight is stopped, the one waiting dropped: neither is reported.
    void forget();
    // From a request until its figures are reported or forgotten.
    bool busy() const { return busy_; }

signals:
    // The figures of the newest request.
    void measured(const std::vector<SpanReading>& readings);

private:
    void run();
    void finished(uint64_t generation, const std::vector<SpanReading>& readings);

    uint64_t generation_ = 0;  // the newest request's, on the window's thread
    bool busy_ = false;
    std::mutex mutex_;  // guards the three below, shared with the measuring thread
    std::optional<std::pair<uint64_t, Request>> waiting_;
    std::stop_source inFlight_;
    bool running_ = false;
    // Last, so that it is gone before what its thread uses.
    QThreadPool pool_;
};
