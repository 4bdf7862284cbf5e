// The scope's plot: a frame of axes, grid and legend drawn once per size, and over it,
// on every tick that took blocks, one rectangle per pixel column and channel, from the
// column's lowest to its highest voltage.
#include "ui/ScopePlot.h"

#include "acquisition/BlockLayout.h"
#include "acquisition/ChannelValues.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A step of 1, 2, 2.5 or 5 times a power of ten that gives at most `most` steps over
// `range`; with `dividing`, only a step that divides it, so both ends get a label.
double niceStep(double range, int most, double dividing = 0.0)
{
    const double raw = range / std::max(most, 1);
    const double firstPower = std::pow(10.0, std::floor(std::log10(raw)));
    for (const bool mustDivide : {dividing > 0.0, false}) {
        for (double power = firstPower; power <= firstPower * 100.0; power *= 10.0) {
            for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
                const double step = factor * power;
                const double steps = dividing / step;
                if (step >= raw && (!mustDivide || std::abs(steps - std::round(steps)) < 1e-6)) {
                    return step;
                }
            }
        }
    }
    return raw;
}

// Tick labels with just the decimals the step needs: "2.5", "-5", "150".
QString tickText(double value, double step)
{
    int decimals = 0;
    while (decimals < 6) {
        const double scaled = step * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) < 1e-6) break;
        ++decimals;
    }
    // QString::number is independent of the locale: the point is always ".".
    return QString::number(value, 'f', decimals);
}

constexpr QColor plotBackground{255, 255, 255};
constexpr QColor gridColour{224, 224, 224};
constexpr QColor zeroLineColour{168, 168, 168};

}  // namespace

ScopePlot::ScopePlot(const DllDef::ModuleState& module, const DllDef::WindowState& window,
                     QWidget* parent)
    : QWidget(parent), module_(module), window_(window)
{
    setObjectName(QStringLiteral("scopePlot"));
    setAccessibleName(QStringLiteral("波形"));
    // Channels 0 to 3 by default, as the main window shows them.
    for (int channel = 0; channel < 4; ++channel) shown_[channel] = true;
    // Every pixel is painted: the frame covers the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    refresh(0);
}

QString ScopePlot::channelName(int channel)
{
    return QStringLiteral("通道%1").arg(channel + 1);
}

QColor ScopePlot::channelColour(int channel)
{
    // Ten colours that stay apart on white and for most colour-blind readers; the
    // first four, for the default channels, are the most distinct of them.
    static constexpr QColor first[] = {
        {31, 119, 180}, {214, 39, 40},  {44, 160, 44},  {255, 127, 14}, {148, 103, 189},
        {140, 86, 75},  {227, 119, 194}, {127, 127, 127}, {188, 189, 34}, {23, 190, 207}};
    constexpr int firstCount = static_cast<int>(std::size(first));
    if (channel < firstCount) return first[channel];
    // The rest walk round the hue circle in steps that do not repeat soon.
    return QColor::fromHsv((channel - firstCount) * 47 % 360, 210, 180);
}

QSize ScopePlot::sizeHint() const
{
    const int line = fontMetrics().height();
    return {line * 50, line * 26};
}

QSize ScopePlot::minimumSizeHint() const
{
    const int line = fontMetrics().height();
    return {line * 24, line * 12};
}

QString ScopePlot::message() const
{
    switch (shows_) {
    case Shows::NotStarted:
        return QStringLiteral("尚未开始采集：按主窗口的“开始采集”后，这里画出环形缓冲区中的波形。");
    case Shows::NoBlockYet:
        return QStringLiteral("已开始采集，还没有收到数据块。");
    case Shows::UnknownScale:
        return QStringLiteral("板卡精度未知（不是12位或16位），代码无法换算成电压，所以不画波形。");
    case Shows::Waves:
        break;
    }
    return {};
}

void ScopePlot::setChannelShown(int channel, bool shown)
{
    if (shown_.at(channel) == shown) return;
    shown_[channel] = shown;
    // The legend lists the shown channels, so the frame is laid out again.
    layOut();
    decimate();
    update();
}

void ScopePlot::collectDrawnChannels(std::vector<int32_t>& channels) const
{
    channels.clear();
    const int acquired = scans_ ? scans_->channels : ChannelCount;
    for (int channel = 0; channel < std::min(ChannelCount, acquired); ++channel) {
        if (shown_[channel]) channels.push_back(channel);
    }
}

void ScopePlot::refresh(int32_t heldBlocks)
{
    heldBlocks_ = heldBlocks;
    scans_ = ringScans(module_, heldBlocks_);

    Shows shows = Shows::Waves;
    // Without a scale no code has a voltage: the plot draws nothing rather than guess.
    if (window_.CodeSpan == 0 || !(window_.VoltSpan > 0.0f)) {
        shows = Shows::UnknownScale;
    } else if (!scans_ || module_.StartArg5 <= 0) {
        shows = Shows::NotStarted;
    } else if (scans_->scans == 0) {
        shows = Shows::NoBlockYet;
    }
    // X in milliseconds at the nominal rate: StartArg5 scans a second.
    const double span =
        scans_ && module_.StartArg5 > 0 ? scans_->ringScans * 1000.0 / module_.StartArg5 : 0.0;

    const bool frameChanged = shows != shows_ || span != spanMilliseconds_ || frame_.isNull();
    shows_ = shows;
    spanMilliseconds_ = span;
    if (frameChanged) {
        layOut();
        // What a screen reader says of the plot: why it is empty, or that it shows waves.
        setAccessibleDescription(shows_ == Shows::Waves ? QStringLiteral("环形缓冲区中的波形")
                                                         : message());
    }
    decimate();
    if (frameChanged) {
        update();
    } else if (shows_ == Shows::Waves) {
        // Only the traces moved: the axes and legend around them stay as painted.
        update(plotArea_);
    }
}

void ScopePlot::layOut()
{
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    const int gap = line / 2;

    // The legend: one line per drawn channel, a short stroke of its colour and its name,
    // in as many columns as the height needs.
    collectDrawnChannels(drawnChannels_);
    const std::vector<int32_t>& channels = drawnChannels_;
    const int entryWidth = 2 * line + metrics.horizontalAdvance(channelName(ChannelCount - 1));
    const int rowsFit = std::max(1, (height() - 2 * line) / line);
    const int legendColumns =
        channels.empty() ? 0 : (static_cast<int>(channels.size()) + rowsFit - 1) / rowsFit;
    const int legendWidth = legendColumns * (entryWidth + gap);

    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("-10.0"));
    const int left = gap + line + gap + labelWidth + gap;
    const int top = line;
    const int bottom = gap + line + gap + line + gap;
    const int right = gap + legendWidth + gap;
    plotArea_ = QRect(left, top, std::max(1, width() - left - right),
                      std::max(1, height() - top - bottom));
    legendArea_ = QRect(plotArea_.right() + 1 + gap + gap, top, legendWidth, plotArea_.height());
    paintFrame();
}

int ScopePlot::yOf(double volts) const
{
    // +VoltSpan/2 at the top row, -VoltSpan/2 at the bottom row; beyond them, the edge.
    const double half = window_.VoltSpan / 2.0;
    const double fromTop = (half - volts) / window_.VoltSpan * (plotArea_.height() - 1);
    const double clamped = std::clamp(fromTop, 0.0, plotArea_.height() - 1.0);
    return plotArea_.top() + static_cast<int>(std::lround(clamped));
}

void ScopePlot::paintFrame()
{
    const qreal ratio = devicePixelRatioF();
    frame_ = QPixmap(size() * ratio);
    frame_.setDevicePixelRatio(ratio);
    frame_.fill(palette().color(QPalette::Window));

    QPainter painter(&frame_);
    painter.setFont(font());
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    const int gap = line / 2;
    const QColor text = palette().color(QPalette::WindowText);

    painter.fillRect(plotArea_, plotBackground);

    // Volts: the card's span, -VoltSpan/2 to +VoltSpan/2.
    if (window_.VoltSpan > 0.0f) {
        const double half = window_.VoltSpan / 2.0;
        const double step =
            niceStep(window_.VoltSpan, std::max(2, plotArea_.height() / (3 * line)), half);
        for (double volts = -std::floor(half / step) * step; volts <= half + step * 1e-6;
             volts += step) {
            const int y = yOf(volts);
            painter.setPen(std::abs(volts) < step * 1e-6 ? zeroLineColour : gridColour);
            painter.drawLine(plotArea_.left(), y, plotArea_.right(), y);
            painter.setPen(text);
            painter.drawText(QRect(0, y - line / 2, plotArea_.left() - gap, line),
                             Qt::AlignRight | Qt::AlignVCenter, tickText(volts, step));
        }
    }
    // Milliseconds: the whole ring, oldest scan at 0.
    if (spanMilliseconds_ > 0.0) {
        const int labelWidth = metrics.horizontalAdvance(QStringLiteral("0000.0"));
        const double step = niceStep(spanMilliseconds_, std::max(2, plotArea_.width() / (2 * labelWidth)));
        for (double ms = 0.0; ms <= spanMilliseconds_ + step * 1e-6; ms += step) {
            const int x = plotArea_.left() +
                          static_cast<int>(std::lround(ms / spanMilliseconds_ * (plotArea_.width() - 1)));
            painter.setPen(gridColour);
            painter.drawLine(x, plotArea_.top(), x, plotArea_.bottom());
            painter.setPen(text);
            painter.drawText(QRect(x - labelWidth, plotArea_.bottom() + gap / 2, 2 * labelWidth, line),
                             Qt::AlignHCenter | Qt::AlignTop, tickText(ms, step));
        }
    }
    painter.setPen(zeroLineColour);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plotArea_.adjusted(0, 0, -1, -1));

    // Axis titles.
    painter.setPen(text);
    painter.drawText(QRect(plotArea_.left(), plotArea_.bottom() + gap + line, plotArea_.width(), line),
                     Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("时间 (ms)"));
    painter.save();
    painter.translate(gap, plotArea_.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-plotArea_.height() / 2, 0, plotArea_.height(), line),
                     Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("电压 (V)"));
    painter.restore();

    // The legend, in channel order, filling each column from the top.
    const std::vector<int32_t>& channels = drawnChannels_;
    const int rowsFit = std::max(1, legendArea_.height() / line);
    const int entryWidth = 2 * line + metrics.horizontalAdvance(channelName(ChannelCount - 1));
    for (size_t i = 0; i < channels.size(); ++i) {
        const int column = static_cast<int>(i) / rowsFit;
        const int row = static_cast<int>(i) % rowsFit;
        const int x = legendArea_.left() + column * (entryWidth + gap);
        const int y = legendArea_.top() + row * line;
        painter.fillRect(QRect(x, y + line / 2 - 1, line + gap, 3), channelColour(channels[i]));
        painter.setPen(text);
        painter.drawText(QRect(x + line + gap + gap / 2, y, entryWidth, line),
                         Qt::AlignLeft | Qt::AlignVCenter, channelName(channels[i]));
    }
}

void ScopePlot::decimate()
{
    if (shows_ != Shows::Waves || !scans_) {
        for (auto& trace : traces_) trace.clear();
        return;
    }
    collectDrawnChannels(drawnChannels_);
    if (drawnChannels_.empty()) return;

    // The held scans fill the plot from the left in proportion to the whole ring, so a
    // ring still filling after a start grows towards the right.
    const int width = plotArea_.width();
    const auto columns = static_cast<int32_t>(std::max<int64_t>(
        1, (int64_t{width} * scans_->scans + scans_->ringScans / 2) / scans_->ringScans));
    ranges_.resize(drawnChannels_.size() * columns);
    ringEnvelope(*scans_, drawnChannels_, columns, ranges_);

    traces_.resize(drawnChannels_.size());
    for (size_t k = 0; k < drawnChannels_.size(); ++k) {
        std::vector<QRect>& trace = traces_[k];
        trace.resize(columns);
        int previousTop = 0;
        int previousBottom = 0;
        for (int32_t x = 0; x < columns; ++x) {
            const CodeRange range = ranges_[k * columns + x];
            // The same code-to-volts rule and scale as the window's voltages.
            const int top = yOf(codeToVolts(range.high, window_));
            const int bottom = yOf(codeToVolts(range.low, window_));
            // Each column reaches to its neighbour's nearest end, so that a step or a
            // steep slope is drawn joined up rather than as separate dashes.
            int drawnTop = top;
            int drawnBottom = bottom;
            if (x > 0) {
                drawnTop = std::min(drawnTop, previousBottom);
                drawnBottom = std::max(drawnBottom, previousTop);
            }
            // Two pixels high at least, so a steady level stays visible.
            trace[x] = QRect(plotArea_.left() + x, drawnTop, 1, drawnBottom - drawnTop + 2);
            previousTop = top;
            previousBottom = bottom;
        }
    }
}

void ScopePlot::paintEvent(QPaintEvent* /*event*/)
{
    if (frame_.devicePixelRatio() != devicePixelRatioF()) paintFrame();

    QPainter painter(this);
    painter.drawPixmap(0, 0, frame_);
    if (shows_ == Shows::Waves) {
        painter.setClipRect(plotArea_);
        painter.setPen(Qt::NoPen);
        for (size_t k = 0; k < drawnChannels_.size() && k < traces_.size(); ++k) {
            painter.setBrush(channelColour(drawnChannels_[k]));
            painter.drawRects(traces_[k].data(), static_cast<int>(traces_[k].size()));
        }
        return;
    }
    QFont font = painter.font();
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 1.25);
    painter.setFont(font);
    const int margin = fontMetrics().height();
    const QRect room = plotArea_.adjusted(margin, margin, -margin, -margin);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    // On a plain patch, so that no grid line runs through the words.
    const QRect words = painter.boundingRect(room, flags, message());
    painter.fillRect(words.adjusted(-margin / 2, -margin / 4, margin / 2, margin / 4),
                     plotBackground);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(room, flags, message());
}

void ScopePlot::resizeEvent(QResizeEvent* /*event*/)
{
    // The envelope follows the plot's width: its columns are its pixels.
    layOut();
    decimate();
}

void ScopePlot::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        layOut();
        decimate();
        update();
    }
    QWidget::changeEvent(event);
}
