// The waveform window's readings: the cursors' times, the table of each row's volts at the
// cursors and its measurements over the shown span, the statistics of those since
// switched on, and the buttons that choose what the table shows. The figures are measured,
// paced by ReadingPace, in requests the toolkit-free TableRequests builds out of the
// ScopeModel, the pulses and the statistics on a thread of its own; the widget only draws
// what comes back.
// The window side of the program.
#pragma once

#include "waveform/MeasurementSelection.h"
#include "waveform/ReadingPace.h"
#include "waveform/ScopeModel.h"
#include "waveform/TableMeasuring.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class QTableWidget;

class ScopeReadings : public QWidget {
    Q_OBJECT
public:
    // `model` and `scale` (the card's, as the main window holds it) must outlive the widget.
    ScopeReadings(ScopeModel& model, const DllDef::WindowState& scale, QWidget* parent);
    // Waits for the measuring: none may outlive the widget it reports to.
    ~ScopeReadings() override;

    // The choice of measurements and rows, 统计 and 重置, placed in two rows of `grid` from
    // `firstRow` on: they stand in the window's side panel, beside its other choices.
    void addChoiceTo(QGridLayout* grid, int firstRow);

    // One row per table row of the model: its name, its volts at the cursors, its
    // measurements.
    QTableWidget* table() const { return table_; }
    // Statistics over the frames since switched on or reset: one row per channel and
    // measurement shown, hidden while off.
    QTableWidget* statistics() const { return statisticsTable_; }
    // The cursors' A, B, Δt and 1/Δt, in a row above the table.
    std::vector<QWidget*> cursorTexts() const;

    // The model's table rows changed (channels shown, lanes moved): the rows follow.
    void rowsChanged();
    // The view was drawn anew: the cursor readings follow at once, the figures when the
    // pace lets them. `waves`: the screen shows waves; otherwise the rows measure nothing.
    void viewChanged(bool waves);
    // The screen moved on to scans it had not shown: the statistics count it once.
    void frameArrived() { requests_.frameArrived(); }

    // Measures the shown span of every row again, on the measuring thread, and puts the
    // figures in the table when they are ready; every redraw asks for it.
    void updateMeasurements();
    // True from a request until its figures are in the table.
    bool measuring() const { return pace_.busy(); }

    // The table's choice: which measurements it shows, which channels have a row.
    void setMeasurementShown(MeasurementKind kind, bool shown);
    void setMeasurementRow(int channel, bool row);
    // The table's column of a measurement; none while it is not shown.
    std::optional<int> measurementColumn(MeasurementKind kind) const;

    void setStatisticsOn(bool on);
    bool statisticsOn() const { return requests_.statisticsOn(); }
    void resetStatistics();

signals:
    // The table shows the measurements of the view last drawn.
    void measurementsShown();

protected:
    // The tables' share of the height follows the window's.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createTables();
    void rebuildStatisticsRows();
    void setCell(int row, int column, const QString& text);
    void updateCursorTexts();

    // Makes the request for the shown span, its readings measured, and hands it to the
    // measuring thread for the pulses and the statistics.
    void startMeasuring();
    // A request that waited is due: at its time, or when the one before it is shown.
    void measureWaiting();
    void waitForMeasuringDue();
    double now() const { return static_cast<double>(clock_.nsecsElapsed()) * 1e-9; }
    // The figures of `generation` back from the measuring thread, `request` with them.
    void measured(uint64_t generation, const std::vector<RowFigures>& figures,
                  std::shared_ptr<TableRequest> request);
    // False when they are not the newest request's, or the rows changed meanwhile.
    bool showMeasurements(uint64_t generation, const std::vector<RowFigures>& figures);
    void showStatistics(const std::vector<RowFigures>& figures);

    ScopeModel& model_;
    const DllDef::WindowState& scale_;  // the card's code-to-volts rule
    std::array<QLabel*, 4> cursorTexts_{};  // A, B, Δt, 1/Δt
    QTableWidget* table_ = nullptr;
    QTableWidget* statisticsTable_ = nullptr;
    QPushButton* statisticsButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;

    std::vector<int32_t> rows_;              // the table's rows' channels, in its order
    std::vector<MeasurementKind> columns_;  // the measurements it shows, in its order
    bool waves_ = false;                    // the screen last drawn shows waves

    TableRequests requests_;
    // Kept on the measuring thread alone; the widget asks through the next request.
    TableMeasuring measuring_;
    // A request whose figures are shown, kept for its buffers.
    std::shared_ptr<TableRequest> spare_;
    uint64_t generation_ = 0;  // the newest request
    ReadingPace pace_;
    QElapsedTimer clock_;
    QTimer due_;  // a live request that waits for its time
    QThreadPool pool_;
};
