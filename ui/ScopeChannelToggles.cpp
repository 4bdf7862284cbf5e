// The channel toggles of the waveform window, in two rows under the table.
#include "ui/ScopeChannelToggles.h"

#include "ui/ScopePlot.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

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

ScopeChannelToggles::ScopeChannelToggles(ScopeModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("channelToggles"));
    // Two rows of sixteen keep the window narrow enough to stand beside the main one.
    auto* rows = new QGridLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    rows->addWidget(new QLabel(tr("显示通道:"), this), 0, 0);
    for (int channel = 0; channel < ScopeModel::ChannelCount; ++channel) {
        auto* toggle = new QToolButton(this);
        toggle->setObjectName(QStringLiteral("toggle_%1").arg(channel));
        toggle->setText(QString::number(channel + 1));
        toggle->setToolTip(ScopePlot::channelName(channel));
        toggle->setAccessibleName(ScopePlot::channelName(channel));
        toggle->setCheckable(true);
        // Tab reaches them too; a tool button takes no focus by default.
        toggle->setFocusPolicy(Qt::StrongFocus);
        // As wide as its column, so that the two rows line up.
        toggle->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        toggle->setChecked(model_.channelShown(channel));
        toggle->setStyleSheet(toggleStyle(ScopePlot::channelColour(channel)));
        connect(toggle, &QToolButton::toggled, this, [this, channel](bool shown) {
            model_.setChannelShown(channel, shown);
            emit shownChanged();
        });
        rows->addWidget(toggle, channel / 16, 1 + channel % 16);
        toggles_[static_cast<size_t>(channel)] = toggle;
    }
    // Every channel at once, as lanes of 32 want, in one press.
    auto* all = new QPushButton(tr("全部"), this);
    all->setObjectName(QStringLiteral("showAll"));
    all->setAutoDefault(false);
    all->setToolTip(tr("显示全部32个通道（Ctrl+A）"));
    all->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(all, &QPushButton::clicked, this, &ScopeChannelToggles::showAll);
    rows->addWidget(all, 1, 0);
    rows->setColumnStretch(17, 1);
}

void ScopeChannelToggles::showAll()
{
    // One change for all: the toggles follow the model without a signal each.
    for (int channel = 0; channel < ScopeModel::ChannelCount; ++channel) {
        model_.setChannelShown(channel, true);
        const QSignalBlocker quiet(toggles_[static_cast<size_t>(channel)]);
        toggles_[static_cast<size_t>(channel)]->setChecked(true);
    }
    emit shownChanged();
}
