// The waveform window's trigger controls: mode, source, slope, level and position, a
// re-arm button and the trigger's status, beside the plot. It turns the controls into the
// model's trigger settings and shows the status the model gives; the choosing of frames is
// done by waveform/ScopeTrigger under the model. The window side of the program.
#pragma once

#include "driver/DllDef.h"
#include "waveform/ScopeModel.h"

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
    // The controls set `model`'s trigger; `window` is the main window's state, whose scale
    // turns the level into a code. Both must outlive the panel.
    TriggerPanel(ScopeModel& model, const DllDef::WindowState& window, QWidget* parent = nullptr);

    // Sets every control at once, as `--trigger` does; the level in volts.
    void setTrigger(TriggerMode mode, int channel, Slope slope, double levelVolts);
    void setPosition(double share);

    const ScopeTrigger& trigger() const { return model_.trigger(); }
    TriggerMode mode() const;
    int channel() const;
    // The level as it is compared: the code it became, in volts; none while off or
    // while the card's scale is unknown.
    std::optional<double> levelVolts() const;
    // The status line: armed, triggered, auto, held, ...
    QLabel* statusLabel() const { return status_; }
    // Brings the status line in step with the model.
    void updateStatus();

signals:
    // A control changed: the window draws again with the new settings.
    void settingsChanged();
    // Re-arm was asked for (the button or R): the model arms and runs again.
    void rearmRequested();

private:
    void apply();

    ScopeModel& model_;
    const DllDef::WindowState& window_;
    bool setting_ = false;  // the controls are being set together: apply once at the end

    QComboBox* mode_ = nullptr;
    QComboBox* source_ = nullptr;
    QComboBox* slope_ = nullptr;
    QDoubleSpinBox* level_ = nullptr;
    QSpinBox* position_ = nullptr;
    QPushButton* rearm_ = nullptr;
    QLabel* status_ = nullptr;
};
