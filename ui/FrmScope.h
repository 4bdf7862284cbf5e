// The scope: a second top-level window beside the main window that plots the block
// ring it holds, redrawn on every tick that took blocks, with a toggle per channel.
// The window side of the program; it only reads the main window's state.
#pragma once

#include "acquisition/RingEnvelope.h"

#include <QWidget>

#include <array>

class FrmMultiBuf;
class QToolButton;
class ScopePlot;

class FrmScope : public QWidget {
    Q_OBJECT
public:
    // Follows `mainWindow`, which must outlive the scope. The scope never takes the
    // keyboard focus when shown, and closing it leaves the program running.
    explicit FrmScope(FrmMultiBuf& mainWindow, QWidget* parent = nullptr);

    ScopePlot* plot() const { return plot_; }
    // The toggle of one channel, 0 to 31: "1" to "32", checked while the channel is shown.
    QToolButton* toggle(int channel) const { return toggles_.at(channel); }

private slots:
    // Right after cmdStart's own handler: a start sizes the ring anew, zero-filled.
    void acquisitionStarted();
    // After a tick that took blocks.
    void blocksTaken();

private:
    FrmMultiBuf& mainWindow_;
    RingFill fill_;
    ScopePlot* plot_ = nullptr;
    std::array<QToolButton*, 32> toggles_{};
};
