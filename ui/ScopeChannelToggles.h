// The channel toggles of the waveform window and the recording window: one button a
// channel, checked while the channel is shown, in its colour like the legend, and 全部
// (Ctrl+A) to show every channel. They set a ShownChannels, the live model's or the
// recording's. The window side.
#pragma once

#include "waveform/ShownChannels.h"

#include <QStringList>
#include <QWidget>

#include <vector>

class QToolButton;

class ScopeChannelToggles : public QWidget {
    Q_OBJECT
public:
    // The live view's: the card's channels, named 通道1 to 通道32. `shown` must outlive
    // the toggles; they start as its flags are.
    ScopeChannelToggles(ShownChannels& shown, QWidget* parent);
    // A recording's: one toggle for each of `names`, the file's channels.
    ScopeChannelToggles(ShownChannels& shown, const QStringList& names, QWidget* parent);

    // The toggle of one channel: its number from 1, its name read out and in its tip.
    QToolButton* toggle(int channel) const { return toggles_.at(static_cast<size_t>(channel)); }
    // 全部: every channel shown, in one change.
    void showAll();
    // The toggles as the flags are now, set from elsewhere; no signal.
    void showFlags();

signals:
    // The user showed or hid channels; the flags hold the new state.
    void shownChanged();

private:
    ShownChannels& shown_;
    std::vector<QToolButton*> toggles_;
};
