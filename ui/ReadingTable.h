// The waveform window's table of readings: a row per shown channel, its volts at the
// cursors and its measurements over the shown span, measured on a thread of its own.
// The window side of the program; the figures come from waveform/Measurements and
// waveform/Cursors over what the model shows.
#pragma once

#include "driver/DllDef.h"
#include "waveform/Cursors.h"
#include "waveform/Measurements.h"
#include "waveform/ScopeModel.h"

#include <QTableWidget>
#include <QThreadPool>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ReadingTable : public QTableWidget {
    Q_OBJECT
public:
    // `model` and `window` (the card's scale) must outlive the table.
    ReadingTable(const ScopeModel& model, const DllDef::WindowState& window, QWidget* parent);
    // No measuring may outlive the table it reports to.
    ~ReadingTable() override;

    // A row per channel the model shows, in channel order, its figures "—" until measured.
    void rebuildRows();
    const std::vector<int32_t>& rowChannels() const { return rowChannels_; }
    // The volts at the cursors, or their columns hidden while the cursors are.
    void showCursorValues(const CursorReadings* readings);
    // Measures the model's shown span of every row's channel again, on a thread of its
    // own, and puts the figures in when they are ready; `waves`: false when the plot
    // shows none, and the figures are "—".
    void measure(bool waves);
    // True from a request until its figures are in the table.
    bool measuring() const { return measuring_; }

signals:
    // The table shows the measurements of the view last asked for.
    void measurementsShown();

private:
    void showMeasurements(uint64_t generation, const std::vector<Measurements>& results);
    void setCell(int row, int column, const QString& text);

    const ScopeModel& model_;
    const DllDef::WindowState& window_;
    std::vector<int32_t> rowChannels_;
    // The measurements' code-to-volts table, made again when the scale or the rate changes.
    std::shared_ptr<const ChannelMeasurer> measurer_;
    std::array<double, 4> measurerMadeFor_{};  // CodeSpan, CodeOffset, VoltSpan, rate
    uint64_t generation_ = 0;                  // the newest request
    // The copies of the shown scans handed to the measuring thread, one vector a row, kept
    // for the next request once their figures are shown: a tick then allocates and zeroes
    // no fresh pages for them (12.8 MB at 32 channels over 10 s).
    using ShownCodes = std::vector<std::vector<uint16_t>>;
    std::vector<std::shared_ptr<ShownCodes>> spareCodes_;
    bool measuring_ = false;
    QThreadPool pool_;
};
