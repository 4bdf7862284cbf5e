// The scope: a second top-level window beside the main window that plots its own history
// of the channels, filled from the main window's ring on every tick that took blocks:
// a time base, Run and Stop with zoom and pan over the held picture, each channel's
// volts per division and offset, two time cursors and a table of readings. Its state and
// rules are the ScopeModel's; the window lays out the widgets and connects them to it.
// The window side of the program; it only reads the main window's state.
#pragma once

#include "waveform/ScanHistory.h"
#include "waveform/ScopeModel.h"
#include "waveform/VerticalScale.h"

#include <QWidget>

class FrmMultiBuf;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ScopeChannelToggles;
class ScopeExport;
class ScopePlot;
class ScopeOpenFile;
class ScopeReadings;
class ScopeRecorder;
class ScopeFft;
class ScopeVerticalScale;
class TriggerPanel;

class FrmScope : public QWidget {
    Q_OBJECT
public:
    // Follows `mainWindow`, which must outlive the scope. The scope never takes the
    // keyboard focus when shown, and closing it leaves the program running.
    explicit FrmScope(FrmMultiBuf& mainWindow, QWidget* parent = nullptr);
    ~FrmScope() override;

    ScopePlot* plot() const { return plot_; }
    // The trigger's controls, in the side panel.
    TriggerPanel* triggerPanel() const { return trigger_; }
    // The toggle of one channel, 0 to 31: "1" to "32", checked while the channel is shown.
    QToolButton* toggle(int channel) const;

    // The span per screen, in seconds: one of TimeBase::spans(), the nearest to `seconds`.
    void setSpan(double seconds);
    double span() const;

    // The state the window shows and its rules.
    const ScopeModel& model() const { return model_; }

    // Running: the picture follows the newest scans. Stopped: it holds what it showed,
    // which can then be zoomed and panned, while acquisition and the history go on.
    bool running() const { return model_.running(); }
    void setRunning(bool running);
    // Running again, the newest scan at the right edge.
    void showLive();

    // The history being filled, and the one drawn (the same while running; the copy
    // taken at the stop while stopped).
    const HistoryFeed& feed() const { return feed_; }
    const ScanHistory& shownHistory() const { return model_.shownHistory(); }
    double shownRate() const { return model_.shownRate(); }
    // The drawn stretch: its first scan, its scans and the scan at time 0.
    int64_t viewFirstScan() const { return model_.viewFirstScan(); }
    int64_t viewScans() const { return model_.viewScans(); }
    int64_t viewZeroScan() const { return model_.viewZeroScan(); }

    // The cursors: shown or not, and where, as scans from the view's time 0.
    void setCursorsShown(bool shown);
    bool cursorsShown() const { return model_.cursorsShown(); }
    void setCursor(int cursor, int64_t scanFromZero);
    int64_t cursor(int cursor) const { return model_.cursor(cursor); }

    // Each channel's vertical scale; autoscale fits every shown channel to the screen.
    void setChannelScale(int channel, const VerticalScale::Scale& scale);
    void autoscale();

    // The line of texts over the plot: the run status.
    QLabel* statusLine() const { return status_; }
    // Under the plot: the cursors' times, the table of readings and the statistics, and
    // their choice in the side panel.
    ScopeReadings* readings() const { return readings_; }

    // Overlaid or in lanes; the lanes' order; one lane's autoscale.
    void setDisplayMode(ScopeModel::DisplayMode mode);
    // 全部: every channel shown.
    void showAllChannels();
    void moveLane(int channel, int index);
    void autoscaleLane(int channel);
    // Room kept in the layout for controls added beside these: the end of the toolbar
    // row (recording and export), and a panel right of the plot (the trigger).
    QHBoxLayout* toolbarEnd() const { return toolbarEnd_; }
    QVBoxLayout* sidePanel() const { return sidePanel_; }

    // Export (the picture, or the shown scans to a file) and Record, at the toolbar's end.
    ScopeExport* exporter() const { return export_; }
    ScopeRecorder* recorder() const { return recorder_; }
    // 打开… (and Ctrl+O): a recording in a window of its own beside the live view.
    ScopeOpenFile* openFile() const { return openFile_; }

    // The spectrum beside the time view, made when first shown (F key): the shown span's
    // spectra and each shown channel's converter figures. Null until then.
    void setSpectrumShown(bool shown);
    ScopeFft* spectrum() const { return spectrum_; }

signals:
    // The view was drawn anew: after a tick while running, a zoom, a pan, a scale.
    void viewChanged();

private slots:
    // After cmdStart's own handler: a start sizes the ring anew, zero-filled.
    void acquisitionStarted();
    // After a tick that took blocks.
    void blocksTaken();

private:
    void createToolbar(QVBoxLayout* column);
    void setUpKeys();

    // Draws the model's view and brings the controls and texts in step with it.
    void redraw();
    // The channels' shown flags or scales changed: the plot, the rows and the controls follow.
    void channelsChanged();
    void updateStatus();

    void stepCursor(int cursor, int columns);

    FrmMultiBuf& mainWindow_;
    TickReader ticks_;  // each tick's new blocks, read once for the history and Record
    HistoryFeed feed_;  // the live history the model reads
    ScopeModel model_;

    ScopePlot* plot_ = nullptr;
    TriggerPanel* trigger_ = nullptr;
    QPushButton* runStop_ = nullptr;
    QPushButton* live_ = nullptr;
    QComboBox* timeBase_ = nullptr;
    QPushButton* autoscale_ = nullptr;
    QPushButton* cursors_ = nullptr;
    QPushButton* spectrumToggle_ = nullptr;
    QHBoxLayout* views_ = nullptr;  // the time view's column, the spectrum, the side panel
    ScopeFft* spectrum_ = nullptr;
    ScopeVerticalScale* verticalScale_ = nullptr;
    QLabel* status_ = nullptr;
    ScopeReadings* readings_ = nullptr;
    QHBoxLayout* toolbarEnd_ = nullptr;
    QVBoxLayout* sidePanel_ = nullptr;
    ScopeExport* export_ = nullptr;
    ScopeRecorder* recorder_ = nullptr;
    ScopeOpenFile* openFile_ = nullptr;
    ScopeChannelToggles* toggles_ = nullptr;

    QComboBox* displayMode_ = nullptr;
    QLabel* displayModeCaption_ = nullptr;
};
