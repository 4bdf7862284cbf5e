// The waveform window's trigger controls: mode, source, slope, level and position, a
// re-arm button and the trigger's status, beside the plot. It turns the controls into the
// trigger's settings and tells the window which frame to draw; the choosing is done by
// waveform/ScopeTrigger. The window side of the program.
#pragma once

#include "driver/DllDef.h"
#include "waveform/ScopeTrigger.h"

#include <QGroupBox>

#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TriggerPanel : public QGroupBox {
    Q_OBJECT
public:
    // `window` is the main window's state, whose scale turns the level into a code; it
    // must outlive the panel.
    explicit TriggerPanel(const DllDef::WindowState& window, QWidget* parent = nullptr);

    // Sets every control at once, as `--trigger` does; the level in volts.
    void setTrigger(TriggerMode mode, int channel, Slope slope, double levelVolts);
    void setPosition(double share);

    // The frame to draw now, from the scans the live history took since the last call;
    // none to follow the newest scans. Updates the status.
    std::optional<TriggerFrame> follow(const ScanHistory& live, int64_t viewScans, double rate);
    // A start command: the history begins again.
    void restart();
    // True once after Single triggered: the window then holds its picture.
    bool takeHoldRequest() { return trigger_.takeHoldRequest(); }
    // The copy Normal keeps its frame in once the live history lets it go; else none.
    const ScanHistory* keptHistory() const { return trigger_.keptHistory(); }

    const ScopeTrigger& trigger() const { return trigger_; }
    TriggerMode mode() const;
    int channel() const;
    // The level as it is compared: the code it became, in volts; none while off or
    // while the card's scale is unknown.
    std::optional<double> levelVolts() const;
    // The status line: armed, triggered, auto, ...
    QLabel* statusLabel() const { return status_; }

signals:
    // A control changed: the window draws again with the new settings.
    void settingsChanged();
    // Re-arm was asked for (the button or R): the window runs again.
    void rearmRequested();

private:
    void apply();
    void updateStatus();

    const DllDef::WindowState& window_;
    ScopeTrigger trigger_;
    bool setting_ = false;  // the controls are being set together: apply once at the end

    QComboBox* mode_ = nullptr;
    QComboBox* source_ = nullptr;
    QComboBox* slope_ = nullptr;
    QDoubleSpinBox* level_ = nullptr;
    QSpinBox* position_ = nullptr;
    QPushButton* rearm_ = nullptr;
    QLabel* status_ = nullptr;
};
