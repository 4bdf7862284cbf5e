// The waveform window's vertical scale controls: the channel they set, its volts per
// division in the 1-2-5 steps and the volts at the screen's middle line. They show the
// ScopeModel's scale of the picked channel and give it the user's edits. The window side.
#pragma once

#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class ScopeModel;

class ScopeVerticalScale : public QWidget {
    Q_OBJECT
public:
    // `model` must outlive the controls. Channel 0 is picked at first.
    ScopeVerticalScale(ScopeModel& model, QWidget* parent);

    // Picks `channel` for the controls (and the axis), as a lane's name does.
    void pickChannel(int channel);
    // The picked channel's scale changed in the model (autoscale, a scale set): the
    // controls follow.
    void showScale();

signals:
    // The user picked another channel or edited its scale: the plot draws it anew.
    void scaleEdited();

private:
    void edited();

    ScopeModel& model_;
    QComboBox* channel_ = nullptr;
    QComboBox* perDivision_ = nullptr;
    QDoubleSpinBox* offset_ = nullptr;
    bool showing_ = false;  // the controls being set from the model's scale
};
