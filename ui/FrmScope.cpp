// The scope window: the plot above, a row of channel toggles below, both following the
// main window's ticks.
#include "ui/FrmScope.h"

#include "ui/FrmMultiBuf.h"
#include "ui/ScopePlot.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A toggle shows its channel's colour while the channel is drawn, like the legend.
QString toggleStyle(const QColor& colour)
{
    return QStringLiteral("QToolButton { padding: 1px 2px; }"
                          "QToolButton:checked { background-color: %1; color: white;"
                          " border: 1px solid %1; }")
        .arg(colour.name());
}

}  // namespace

FrmScope::FrmScope(FrmMultiBuf& mainWindow, QWidget* parent)
    : QWidget(parent, Qt::Window), mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("FrmScope"));
    setWindowTitle(QStringLiteral("QAL4410波形显示"));
    // The main window keeps the keyboard focus, and only it ends the program.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);

    plot_ = new ScopePlot(mainWindow.moduleState(), mainWindow.windowState(), this);

    // Two rows of sixteen keep the window narrow enough to stand beside the main one.
    auto* toggleRows = new QGridLayout;
    toggleRows->setSpacing(2);
    toggleRows->addWidget(new QLabel(QStringLiteral("显示通道:"), this), 0, 0);
    for (int channel = 0; channel < static_cast<int>(toggles_.size()); ++channel) {
        auto* toggle = new QToolButton(this);
        toggle->setObjectName(QStringLiteral("toggle_%1").arg(channel));
        toggle->setText(QString::number(channel + 1));
        toggle->setToolTip(ScopePlot::channelName(channel));
        toggle->setAccessibleName(ScopePlot::channelName(channel));
        toggle->setCheckable(true);
        // As wide as its column, so that the two rows line up.
        toggle->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        toggle->setChecked(plot_->channelShown(channel));
        toggle->setStyleSheet(toggleStyle(ScopePlot::channelColour(channel)));
        connect(toggle, &QToolButton::toggled, this,
                [this, channel](bool shown) { plot_->setChannelShown(channel, shown); });
        toggleRows->addWidget(toggle, channel / 16, 1 + channel % 16);
        toggles_[channel] = toggle;
    }
    toggleRows->setColumnStretch(17, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plot_, 1);
    layout->addLayout(toggleRows);

    // The ring as it is now; blocks already in it are counted from the next tick on.
    fill_.started(mainWindow.moduleState(), mainWindow.windowState());
    plot_->refresh(fill_.heldBlocks());

    connect(&mainWindow, &FrmMultiBuf::blocksTaken, this, &FrmScope::blocksTaken);
    // Connected after the main window's own handler, so this runs once the start has.
    if (auto* cmdStart = mainWindow.findChild<QPushButton*>(QStringLiteral("cmdStart"))) {
        connect(cmdStart, &QPushButton::clicked, this, &FrmScope::acquisitionStarted);
    }
}

void FrmScope::acquisitionStarted()
{
    fill_.started(mainWindow_.moduleState(), mainWindow_.windowState());
    plot_->refresh(fill_.heldBlocks());
}

void FrmScope::blocksTaken()
{
    fill_.blocksTaken(mainWindow_.moduleState(), mainWindow_.windowState());
    plot_->refresh(fill_.heldBlocks());
}
