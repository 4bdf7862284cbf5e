// The waveform window's channel toggles: one button a channel, checked while the channel
// is shown, in its colour like the legend, and 全部 (Ctrl+A) to show every channel. They
// set the ScopeModel's shown flags. The window side.
#pragma once

#include "waveform/ScopeModel.h"

#include <QWidget>

#include <array>

class QToolButton;

class ScopeChannelToggles : public QWidget {
    Q_OBJECT
public:
    // `model` must outlive the toggles; they start as its shown flags are.
    ScopeChannelToggles(ScopeModel& model, QWidget* parent);

    // The toggle of one channel, 0 to 31: "1" to "32".
    QToolButton* toggle(int channel) const { return toggles_.at(static_cast<size_t>(channel)); }
    // 全部: every channel shown, in one change.
    void showAll();

signals:
    // The user showed or hid channels; the model holds the new flags.
    void shownChanged();

private:
    ScopeModel& model_;
    std::array<QToolButton*, ScopeModel::ChannelCount> toggles_{};
};
