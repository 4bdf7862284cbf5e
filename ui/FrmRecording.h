// The waveform window on a recording: a file of the recorder's (CSV or sigrok session)
// opened with no card, browsed from the whole file down to single scans, measured between
// its screen's edges, searched for edges, its lost stretches listed. The file is read by
// recording/OpenedRecording, whose pass runs on a thread of its own while the window draws
// what it has passed; the view's rules are recording/RecordingView's. The window side.
#pragma once

#include "recording/OpenedRecording.h"
#include "recording/RecordingView.h"
#include "recording/SpanReadings.h"
#include "waveform/MeasurementSelection.h"
#include "waveform/ShownChannels.h"
#include "ui/ScopeFiles.h"
#include "ui/SpanMeasuring.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTableWidget;
class QToolButton;
class QHBoxLayout;
class RecordingPlot;
class RecordingFft;
class ScopeChannelToggles;

class FrmRecording : public QWidget {
    Q_OBJECT
public:
    explicit FrmRecording(QWidget* parent = nullptr);
    // Stops the pass at once.
    ~FrmRecording() override;

    // Opens `path`, in place of the file shown before, whose pass stops at once. A file
    // that cannot be opened leaves one sentence naming it and the fault, and the window as
    // it was; returns whether the file opened.
    bool open(const QString& path);
    // The file dialog, as 打开… and Ctrl+O open it.
    void chooseFile();

    // The file shown, if any, and whether its pass is still going.
    const OpenedRecording* recording() const { return recording_.get(); }
    bool passing() const { return passing_; }
    // The view's state: span, screen, cursors.
    const RecordingView* view() const { return view_ ? &*view_ : nullptr; }

    RecordingPlot* plot() const { return plot_; }
    QComboBox* timeBase() const { return timeBase_; }
    QScrollBar* scrollBar() const { return scroll_; }
    QProgressBar* progress() const { return progress_; }
    // The file's name and size, or the sentence saying why it could not be read.
    QLabel* statusLine() const { return status_; }
    // The cursors' times and the time between them, as the live view writes them.
    QLabel* cursorLine() const { return cursorLine_; }
    // One row per shown channel: name, unit, the values at the cursors while they are
    // shown, and the chosen measurements over the shown span, as the live table measures them. They are measured off the window's thread:
    // until the figures of the span on the screen come, its cells say "…" and the
    // table's accessible description says that they are being measured.
    QTableWidget* readings() const { return readings_; }
    // True from a redraw until the table holds the figures of the span it shows.
    bool measuring() const { return measuring_.busy(); }
    // Shows or hides one measurement's column, as the table's 测量项 menu does.
    void setMeasurementShown(MeasurementKind kind, bool shown);
    const MeasurementSelection& measurementSelection() const { return selection_; }
    // The lost stretches; choosing one puts it on the screen.
    QListWidget* gaps() const { return gaps_; }
    // The figures the readings show, a row each: while measuring() none but the channel.
    const std::vector<SpanReading>& spanReadings() const { return spanReadings_; }
    // The edge the last search found.
    std::optional<uint64_t> foundEdge() const { return edge_; }
    // The channel toggles, as the live view's, one for each of the file's channels.
    ScopeChannelToggles* toggles() const { return toggles_; }
    QToolButton* toggle(size_t channel) const;
    QComboBox* edgeSource() const { return edgeSource_; }
    QComboBox* edgeSlope() const { return edgeSlope_; }
    QDoubleSpinBox* edgeLevel() const { return edgeLevel_; }
    // The spectra and figures of the shown channels over the shown span, below the plot
    // while 频谱 is checked (F key).
    RecordingFft* spectrum() const { return spectrum_; }
    QPushButton* spectrumToggle() const { return spectrumToggle_; }

    // The view's acts, as the plot, the keys and the controls ask for them.
    void setSpanStep(int step);
    void zoom(int steps, uint64_t anchor);
    void pan(int64_t scans);
    void goToEnd(bool last);
    void setCursorsShown(bool shown);
    void setCursor(int cursor, uint64_t scan);
    // A cursor moved `columns` of the plot's columns, as Shift (A) or Ctrl (B) with the
    // arrow keys move it.
    void stepCursor(int cursor, int columns);
    void setChannelShown(size_t channel, bool shown);
    // Fits every shown channel to the values on the screen, by the live view's rule in
    // the file's unit.
    void autoscale();
    // The next or the previous edge from the screen's trigger point (the edge last found
    // while it is on the screen, else the screen's middle), through the whole file; puts it
    // in the middle of the screen. False when there is none, which the status line says.
    bool findEdge(bool next);
    // The gap of the list on the screen.
    void showGap(int row);
    // The save dialog, as 导出… and E open it: the plot as a PNG picture, or the shown
    // span of the shown channels as CSV or a sigrok session.
    void chooseExport();
    // Writes the file and says in the status line what it holds or why it could not. A
    // regular file at `path` is replaced once the export is whole, or with
    // ExistingFile::Refuse kept and the export refused. A long span shows its progress
    // and can be cancelled.
    bool exportTo(const QString& path, ScopeFiles::Format format,
                  ExistingFile existing = ExistingFile::Replace);
    QPushButton* exportButton() const { return export_; }

signals:
    // Drawn anew.
    void viewChanged();
    // The pass ended: done, stopped or failed.
    void passEnded();
    // The table holds the figures of the span on the screen.
    void readingsShown();

private:
    void createControls();
    void setUpKeys();
    void startPass();
    void stopPass();
    void passProgressed(uint64_t generation, uint64_t done, uint64_t total);
    void passFinished(uint64_t generation, bool done, const QString& error);
    void fileOpened();
    void fileChanged();
    void redraw();
    void updateReadings();
    void showReadings(bool measured);
    void updateReadingColumns();
    // The cursors' times in the cursor line, and each row's values at them in the table's
    // 光标A and 光标B columns, which are hidden with the cursors.
    void updateCursorTexts();
    void say(const QString& text, bool error);
    QString fileSentence() const;
    bool inCodes(size_t channel) const;
    QString unitOf(size_t channel) const;

    std::unique_ptr<OpenedRecording> recording_;
    std::optional<RecordingView> view_;
    std::jthread pass_;
    uint64_t generation_ = 0;  // of the pass whose news the window takes
    bool passing_ = false;
    bool exporting_ = false;  // an export reads the file, another may not replace it
    bool passFailed_ = false;
    ShownChannels shown_;
    std::vector<std::pair<double, double>> ranges_;  // each channel's bottom and top
    std::optional<uint64_t> edge_;
    std::vector<SpanReading> spanReadings_;
    // The span whose figures the table holds or awaits, read whole.
    struct MeasuredSpan {
        uint64_t first = 0;
        uint64_t scans = 0;
        std::vector<size_t> channels;
        bool withPulses = false;
        bool operator==(const MeasuredSpan&) const = default;
    };
    std::optional<MeasuredSpan> measuredSpan_;
    MeasurementSelection selection_;

    RecordingPlot* plot_ = nullptr;
    QPushButton* open_ = nullptr;
    QComboBox* timeBase_ = nullptr;
    QPushButton* autoscale_ = nullptr;
    QPushButton* cursors_ = nullptr;
    QPushButton* spectrumToggle_ = nullptr;
    RecordingFft* spectrum_ = nullptr;
    QPushButton* export_ = nullptr;
    QComboBox* edgeSource_ = nullptr;
    QComboBox* edgeSlope_ = nullptr;
    QDoubleSpinBox* edgeLevel_ = nullptr;
    QPushButton* previousEdge_ = nullptr;
    QPushButton* nextEdge_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* cursorLine_ = nullptr;
    QTableWidget* readings_ = nullptr;
    QListWidget* gaps_ = nullptr;
    QHBoxLayout* toggleRow_ = nullptr;
    ScopeChannelToggles* toggles_ = nullptr;  // made anew for each file
    bool updatingControls_ = false;
    // Last, so that its thread has stopped before the window's parts go.
    SpanMeasuring measuring_;
};
