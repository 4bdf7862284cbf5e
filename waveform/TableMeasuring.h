// The figures of the waveform window's table of readings, measured mostly away from the
// window. The window's side makes a request: each row's readings, out of the history's
// sums and the crossings it keeps from one request to the next, a small part of a pass
// over the scans; while the pulses are measured, the scans its screen shows of each
// row's channel, copied out of the history the ticks go on filling, with the pulses'
// measurer for the card's scale and the rate; and what the statistics are to do. The
// measuring side measures the pulses on a few threads and keeps the statistics where the
// frames are measured. Toolkit-free; the table's widget runs measure() on a thread of
// its own and draws the figures it returns.
//
// Use:
//   TableRequests requests;                               // on the window's thread
//   TableMeasuring measuring;                             // on the measuring thread
//   requests.setStatisticsOn(true);
//   requests.frameArrived();                              // the ticks brought a new screen
//   TableRequest request;                                 // kept, its buffers reused
//   requests.fill(request, {history, rows, first, scans, true}, window, rate);
//   std::vector<RowFigures> figures = measuring.measure(request);   // another thread
#pragma once

#include "driver/DllDef.h"
#include "waveform/MeasurementSelection.h"
#include "waveform/MeasurementStatistics.h"
#include "waveform/Measurements.h"
#include "waveform/PulseMeasurements.h"
#include "waveform/ScanHistory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// One row's figures: the readings, the pulses and, while switched on, the statistics of
// its channel since they were switched on or reset.
struct RowFigures {
    Measurements readings;
    PulseMeasurements pulses;
    std::array<RunningStatistics, MeasurementKindCount> statistics{};
};

// What one request measures, copied so that the history can change meanwhile.
struct TableRequest {
    std::shared_ptr<const PulseMeasurer> pulseMeasurer;
    std::vector<int32_t> channels;         // the rows' channels, in the table's order
    std::vector<Measurements> readings;    // each row's, measured as the request was made
    // False while no figure shown or counted needs the pulses: their measuring, a pass over
    // every shown scan, is then left out, `pulses` stays empty and no scan is copied.
    bool measurePulses = true;
    std::vector<std::vector<uint16_t>> codes;  // each row's shown scans, for the pulses
    bool countFrame = false;         // a frame the ticks brought: the statistics count it
    bool restartStatistics = false;  // switched on or reset since the request before
    bool statisticsOn = false;
};

// The stretch the screen shows and the rows that measure it.
struct ShownSpan {
    const ScanHistory& history;
    std::span<const int32_t> channels;  // the table's rows
    int64_t firstScan = 0;
    int64_t scans = 0;
    // False while the screen shows no waves (no scale, nothing taken yet): the rows then
    // measure no scans, and no frame is counted.
    bool measurable = true;
    // Whether the table shows a pulse measurement (see needsPulses()).
    bool pulsesShown = true;
};

// Whether any of the table's `columns` is read from the pulses (duty cycles, widths,
// rise and fall times, edges) rather than from the readings.
bool needsPulses(std::span<const MeasurementKind> columns);

// The window's side: builds the requests, keeps the measurers until the scale or the rate
// changes, and the statistics' switch until the next request takes it.
class TableRequests {
public:
    void setStatisticsOn(bool on);
    bool statisticsOn() const { return statisticsOn_; }
    // 重置: the statistics start again from the next frame.
    void resetStatistics() { restart_ = true; }
    // The screen moved on to scans it had not shown: the next request counts a frame.
    void frameArrived() { newFrame_ = true; }

    // Makes `request` the one for `span` on the card's `window` scale at `rate` scans a
    // second, its readings measured. The vectors `request` holds from an earlier request
    // are reused, so that a request of the same size allocates and zeroes no fresh pages
    // (12.8 MB of scans at 32 channels over 10 s).
    void fill(TableRequest& request, const ShownSpan& span, const DllDef::WindowState& window, double rate);

private:
    // What each row keeps from one request to the next: the crossings of the span it
    // measured, so that a span that rolled on reads little more than its new scans.
    struct KeptRow {
        int32_t channel = -1;
        SpanCrossings crossings;
    };
    // The kept rows for `span`, those of another channel or history made afresh.
    void keepRowsFor(const ShownSpan& span);

    uint64_t filling_ = 0;  // of the history the rows' crossings were found in
    std::vector<KeptRow> kept_;
    std::shared_ptr<const ChannelMeasurer> measurer_;
    std::shared_ptr<const PulseMeasurer> pulseMeasurer_;
    std::array<double, 4> madeFor_{};  // CodeSpan, CodeOffset, VoltSpan, rate
    bool statisticsOn_ = false;
    bool restart_ = false;
    bool newFrame_ = false;
};

// The measuring side: one request at a time, from one thread at a time.
class TableMeasuring {
public:
    // The rows' pulses are shared among up to this many threads: a few, so that 32
    // channels' figures come in good time without taking the machine.
    static constexpr size_t Threads = 4;

    // Every row's figures, in the request's order; the statistics counted as it says.
    std::vector<RowFigures> measure(const TableRequest& request);

private:
    MeasurementStatistics statistics_;
};
