// The channel toggles, in rows of sixteen under the table.
#include "ui/ScopeChannelToggles.h"

#include "ui/ScopePlot.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

// Two rows of sixteen keep the live window narrow enough to stand beside the main one.
constexpr int TogglesPerRow = 16;

// A toggle shows its channel's colour while the channel is drawn, like the legend.
QString toggleStyle(const QColor& colour)
{
    return QStringLiteral("QToolButton { padding: 1px 2px; }"
                          "QToolButton:checked { background-color: %1; color: white;"
                          " border: 1px solid %1; }")
        .arg(colour.name());
}

QStringList cardChannelNames()
{
    QStringList names;
    for (int channel = 0; channel < DllDef::ScanChannels; ++channel) names << ScopePlot::channelName(channel);
    return names;
}

}  // namespace

ScopeChannelToggles::ScopeChannelToggles(ShownChannels& shown, QWidget* parent)
    : ScopeChannelToggles(shown, cardChannelNames(), parent)
{
}

ScopeChannelToggles::ScopeChannelToggles(ShownChannels& shown, const QStringList& names, QWidget* parent)
    : QWidget(parent), shown_(shown)
{
    setObjectName(QStringLiteral("channelToggles"));
    auto* rows = new QGridLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    rows->addWidget(new QLabel(tr("显示通道:"), this), 0, 0);
    for (int channel = 0; channel < names.size(); ++channel) {
        auto* toggle = new QToolButton(this);
        toggle->setObjectName(QStringLiteral("toggle_%1").arg(channel));
        toggle->setText(QString::number(channel + 1));
        toggle->setToolTip(names[channel]);
        toggle->setAccessibleName(names[channel]);
        toggle->setCheckable(true);
        // Tab reaches them too; a tool button takes no focus by default.
        toggle->setFocusPolicy(Qt::StrongFocus);
        // As wide as its column, so that the rows line up.
        toggle->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        toggle->setChecked(shown_.shown(static_cast<size_t>(channel)));
        toggle->setStyleSheet(toggleStyle(ScopePlot::channelColour(channel)));
        connect(toggle, &QToolButton::toggled, this, [this, channel](bool shown) {
            shown_.setShown(static_cast<size_t>(channel), shown);
            emit shownChanged();
        });
        rows->addWidget(toggle, channel / TogglesPerRow, 1 + channel % TogglesPerRow);
        toggles_.push_back(toggle);
    }
    // Every channel at once, as lanes of 32 want, in one press: under the label, or
    // after the toggles when they fill one row.
    auto* all = new QPushButton(tr("全部"), this);
    all->setObjectName(QStringLiteral("showAll"));
    all->setAutoDefault(false);
    all->setToolTip(tr("显示全部%1个通道（Ctrl+A）").arg(names.size()));
    all->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(all, &QPushButton::clicked, this, &ScopeChannelToggles::showAll);
    if (names.size() > TogglesPerRow) {
        rows->addWidget(all, 1, 0);
    } else {
        rows->addWidget(all, 0, 1 + static_cast<int>(names.size()));
    }
    rows->setColumnStretch(TogglesPerRow + 1, 1);
}

void ScopeChannelToggles::showAll()
{
    // One change for all: the toggles follow the flags without a signal each.
    shown_.showAll();
    showFlags();
    emit shownChanged();
}

void ScopeChannelToggles::showFlags()
{
    for (size_t channel = 0; channel < toggles_.size(); ++channel) {
        const QSignalBlocker quiet(toggles_[channel]);
        toggles_[channel]->setChecked(shown_.shown(channel));
    }
}
