// The plot's accessible chart and its lanes.
#include "ui/ScopePlotAccessible.h"

#include "ui/ScopePlot.h"
#include "waveform/TimeBase.h"

#include <QPointer>

namespace {

// A lane: a part of the chart with no object of its own, found by its channel in the
// plot's layout, so that it reads as gone once its lane is.
class LaneAccessible : public QAccessibleInterface {
public:
    LaneAccessible(ScopePlot* plot, int channel) : plot_(plot), channel_(channel) {}

    bool isValid() const override { return plot_ != nullptr && band() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return plot_ ? plot_->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(plot_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const LaneBand* lane = band();
        state.invisible = lane == nullptr || lane->top + lane->height <= 0 || lane->top >= plot_->plotArea().height();
        state.offscreen = state.invisible;
        return state;
    }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid()) return {};
        const VerticalScale::Scale& scale = plot_->channelScale(channel_);
        switch (kind) {
        case QAccessible::Name:
            return ScopePlot::channelName(channel_);
        case QAccessible::Description:
            // The lane's scale as its left edge shows it, in the window's quantities.
            return ScopePlot::tr("分道，%1/格，中线 %2")
                .arg(QString::fromStdString(shortQuantityText(scale.voltsPerDivision, "V")),
                     QString::fromStdString(quantityText(scale.offsetVolts, "V")));
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        const LaneBand* lane = band();
        if (lane == nullptr) return {};
        const QRect area = plot_->plotArea();
        const QRect local(0, area.top() + lane->top, area.right() + 1, lane->height);
        return QRect(plot_->mapToGlobal(local.topLeft()), local.size()).intersected(
            QRect(plot_->mapToGlobal(QPoint(0, area.top())), QSize(area.right() + 1, area.height())));
    }

private:
    const LaneBand* band() const
    {
        if (!plot_) return nullptr;
        for (const LaneBand& lane : plot_->laneLayout().bands) {
            if (lane.channel == channel_) return &lane;
        }
        return nullptr;
    }

    QPointer<ScopePlot> plot_;
    int channel_;
};

}  // namespace

ScopePlotAccessible::ScopePlotAccessible(ScopePlot* plot) : QAccessibleWidget(plot, QAccessible::Chart) {}

ScopePlotAccessible::~ScopePlotAccessible()
{
    for (const auto& [channel, id] : lanes_) QAccessible::deleteAccessibleInterface(id);
}

ScopePlot* ScopePlotAccessible::plot() const
{
    return static_cast<ScopePlot*>(widget());
}

int ScopePlotAccessible::childCount() const
{
    return static_cast<int>(plot()->laneLayout().bands.size()) + QAccessibleWidget::childCount();
}

QAccessibleInterface* ScopePlotAccessible::child(int index) const
{
    const auto& bands = plot()->laneLayout().bands;
    if (index < 0) return nullptr;
    if (index >= static_cast<int>(bands.size())) return QAccessibleWidget::child(index - static_cast<int>(bands.size()));
    const int channel = bands[static_cast<size_t>(index)].channel;
    auto found = lanes_.find(channel);
    if (found == lanes_.end()) {
        found = lanes_.emplace(channel, QAccessible::registerAccessibleInterface(new LaneAccessible(plot(), channel)))
                    .first;
    }
    return QAccessible::accessibleInterface(found->second);
}

int ScopePlotAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto& bands = plot()->laneLayout().bands;
    for (size_t k = 0; k < bands.size(); ++k) {
        const auto found = lanes_.find(bands[k].channel);
        if (found != lanes_.end() && QAccessible::accessibleInterface(found->second) == child) {
            return static_cast<int>(k);
        }
    }
    const int widgetIndex = QAccessibleWidget::indexOfChild(child);
    return widgetIndex < 0 ? -1 : widgetIndex + static_cast<int>(bands.size());
}

QAccessibleInterface* ScopePlotAccessible::childAt(int x, int y) const
{
    for (int index = 0; index < childCount(); ++index) {
        QAccessibleInterface* lane = child(index);
        if (lane != nullptr && lane->rect().contains(x, y)) return lane;
    }
    return nullptr;
}
