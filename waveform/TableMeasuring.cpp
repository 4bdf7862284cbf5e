// The table of readings' requests and their measuring, on either side of the thread that
// measures them. Toolkit-free.
#include "waveform/TableMeasuring.h"

#include <algorithm>
#include <thread>
#include <utility>

bool needsPulses(std::span<const MeasurementKind> columns)
{
    // A kind is read from the pulses when it has a value among figures only the pulses hold.
    return std::any_of(columns.begin(), columns.end(), [](MeasurementKind kind) {
        const Measurements none;
        PulseMeasurements one;
        one.positiveDutyCycle = one.negativeDutyCycle = one.positiveWidth = one.negativeWidth = 1.0;
        one.riseTime = one.fallTime = 1.0;
        one.risingEdges = 1;
        return measurementValue(kind, none, one).has_value();
    });
}

void TableRequests::setStatisticsOn(bool on)
{
    // Switched on, they count afresh.
    if (on && !statisticsOn_) restart_ = true;
    statisticsOn_ = on;
}

void TableRequests::fill(TableRequest& request, const ShownSpan& span, const DllDef::WindowState& window,
                         double rate)
{
    const std::array<double, 4> madeFor{static_cast<double>(window.CodeSpan), static_cast<double>(window.CodeOffset),
                                        static_cast<double>(window.VoltSpan), rate};
    if (!measurer_ || madeFor != madeFor_) {
        measurer_ = std::make_shared<const ChannelMeasurer>(window, rate);
        pulseMeasurer_ = std::make_shared<const PulseMeasurer>(window.CodeSpan, rate);
        madeFor_ = madeFor;
    }
    request.pulseMeasurer = pulseMeasurer_;
    request.channels.assign(span.channels.begin(), span.channels.end());
    // The statistics count every measurement, the hidden columns' too.
    request.measurePulses = span.pulsesShown || statisticsOn_;
    request.readings.assign(span.channels.size(), Measurements{});
    request.codes.resize(span.channels.size());
    keepRowsFor(span);
    for (size_t row = 0; row < span.channels.size(); ++row) {
        std::vector<uint16_t>& copy = request.codes[row];
        copy.clear();
        if (!span.measurable) continue;
        const int32_t channel = span.channels[row];
        const CodeRun run = span.history.run(channel, span.firstScan, span.scans);
        const int64_t first = std::max(span.firstScan, span.history.firstScan());
        const CodeSums sums = span.history.sums(channel, first, first + static_cast<int64_t>(run.size()));
        request.readings[row] = measurer_->measure(run, first, sums, kept_[row].crossings);
        if (!request.measurePulses) continue;
        copy.reserve(run.size());
        copy.insert(copy.end(), run.older.begin(), run.older.end());
        copy.insert(copy.end(), run.newer.begin(), run.newer.end());
    }
    // A frame is counted once, by the request that first measures it.
    request.countFrame = std::exchange(newFrame_, false) && span.measurable;
    request.restartStatistics = std::exchange(restart_, false);
    request.statisticsOn = statisticsOn_;
}

void TableRequests::keepRowsFor(const ShownSpan& span)
{
    // Crossings found in another history, or of another channel, are of other codes.
    if (span.history.filling() != filling_) kept_.clear();
    filling_ = span.history.filling();
    kept_.resize(std::max(kept_.size(), span.channels.size()));
    for (size_t row = 0; row < span.channels.size(); ++row) {
        if (kept_[row].channel != span.channels[row]) kept_[row] = {span.channels[row], {}};
    }
}

std::vector<RowFigures> TableMeasuring::measure(const TableRequest& request)
{
    if (request.restartStatistics) statistics_.switchOn();
    if (!request.statisticsOn) statistics_.switchOff();
    const size_t rows = request.readings.size();
    std::vector<RowFigures> figures(rows);
    for (size_t row = 0; row < rows; ++row) figures[row].readings = request.readings[row];
    // The pulses' measurer reads and changes nothing, so the rows can share it.
    const size_t workers =
        request.measurePulses ? std::min(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, Threads), rows) : 0;
    {
        std::vector<std::jthread> threads;
        for (size_t worker = 0; worker < workers; ++worker) {
            threads.emplace_back([&, worker] {
                for (size_t row = worker; row < rows; row += workers) {
                    figures[row].pulses = request.pulseMeasurer->measure(CodeRun{request.codes[row], {}});
                }
            });
        }
    }
    if (!statistics_.on()) return figures;
    for (size_t row = 0; row < rows; ++row) {
        RowFigures& rowFigures = figures[row];
        const int32_t channel = request.channels[row];
        if (request.countFrame) statistics_.addFrame(channel, rowFigures.readings, rowFigures.pulses);
        for (size_t kind = 0; kind < MeasurementKindCount; ++kind) {
            rowFigures.statistics[kind] = statistics_.of(channel, static_cast<MeasurementKind>(kind));
        }
    }
    return figures;
}
