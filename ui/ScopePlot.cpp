// The scope's plot: a frame of axes, grid and legend drawn once per size and time axis,
// and over it, on every redraw, an image of the plot area with one span of pixels per
// column and channel, from the column's lowest to its highest voltage, then the cursors.
#include "ui/ScopePlot.h"

#include "acquisition/ChannelValues.h"
#include "ui/CursorKeys.h"
#include "waveform/Envelope.h"
#include "waveform/TimeBase.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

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

// A logical coordinate in device pixels, as the painter rounds it.
int devicePixels(int logical, qreal ratio)
{
    return ratio == 1.0 ? logical : static_cast<int>(std::lround(logical * ratio));
}

constexpr QColor plotBackground{255, 255, 255};
constexpr QColor gridColour{224, 224, 224};
constexpr QColor zeroLineColour{168, 168, 168};
constexpr QColor cursorColour{40, 40, 40};
// Clipped samples: a warning red beside any channel's colour.
constexpr QColor clipColour{208, 0, 0};
// Every other lane a shade darker, so that the bands read apart without a heavy line.
constexpr QColor otherLaneBackground{246, 246, 250};

// The time axis' unit for a span: seconds from 1 s up, milliseconds below.
struct TimeUnit {
    double perSecond;
    const char* title;
};
TimeUnit timeUnitFor(double spanSeconds)
{
    if (spanSeconds >= 1.0) return {1.0, QT_TRANSLATE_NOOP("ScopePlot", "时间 (s)")};
    return {1000.0, QT_TRANSLATE_NOOP("ScopePlot", "时间 (ms)")};
}

}  // namespace

ScopePlot::ScopePlot(const ScopeModel& model, const DllDef::WindowState& window, QWidget* parent)
    : QWidget(parent), model_(model), window_(window)
{
    setObjectName(QStringLiteral("scopePlot"));
    setAccessibleName(tr("波形"));
    // The plot takes the keyboard for panning, zooming and the cursors.
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel is painted: the frame covers the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    bandOf_.fill(-1);
    laneScrollBar_ = new QScrollBar(Qt::Vertical, this);
    laneScrollBar_->setObjectName(QStringLiteral("laneScroll"));
    laneScrollBar_->setAccessibleName(tr("通道滚动"));
    laneScrollBar_->hide();
    connect(laneScrollBar_, &QScrollBar::valueChanged, this, [this](int rows) {
        if (rows == laneScroll_) return;
        laneScroll_ = rows;
        layOut();
        decimate();
        update();
    });
    setView(Shows::NotStarted, View{});
}
QString ScopePlot::channelName(int channel)
{
    return tr("通道%1").arg(channel + 1);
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
        return tr("尚未开始采集：按主窗口的“开始采集”后，这里画出采到的波形。");
    case Shows::NoBlockYet:
        return tr("已开始采集，还没有收到数据块。");
    case Shows::UnknownScale:
        return tr("板卡精度未知（不是12位或16位），代码无法换算成电压，所以不画波形。");
    case Shows::Waves:
        break;
    }
    return {};
}


void ScopePlot::channelsChanged()
{
    // The legend lists the shown channels and their scales, and the axis one channel's
    // volts, so the frame is laid out again.
    layOut();
    decimate();
    update();
}

void ScopePlot::cursorsChanged()
{
    update(plotArea_);
}

void ScopePlot::setTriggerMarks(std::optional<TriggerMarks> marks)
{
    if (marks == triggerMarks_) return;
    triggerMarks_ = marks;
    update(plotArea_);
}

std::optional<int> ScopePlot::triggerColumn() const
{
    if (!triggerMarks_ || !triggerMarks_->scan) return std::nullopt;
    const int64_t scan = *triggerMarks_->scan;
    if (scan < view_.firstScan || scan >= view_.firstScan + view_.scans || plotArea_.width() < 1) {
        return std::nullopt;
    }
    // The column where the edge is drawn, by the envelope's own rule.
    return std::clamp(columnOf(scan), 0, plotArea_.width() - 1);
}

void ScopePlot::paintTriggerMarks(QPainter& painter) const
{
    // Dashed, with a "T" tag at the level's right end and the trigger's top, in the source
    // channel's colour, so a hidden source still reads as its own.
    const int line = fontMetrics().height();
    const QColor colour = channelColour(triggerMarks_->channel);
    const auto tag = [&](const QRect& place) {
        painter.fillRect(place, colour);
        painter.setPen(Qt::white);
        painter.drawText(place, Qt::AlignCenter, QStringLiteral("T"));
    };
    // In lanes the level stands in its source's lane, and a hidden source has none.
    if (!showsLanes() || bandOf_[triggerMarks_->channel] >= 0) {
        const int y = yOf(triggerMarks_->channel, triggerMarks_->volts);
        painter.setPen(QPen(colour, 1, Qt::DashLine));
        painter.drawLine(plotArea_.left(), y, plotArea_.right(), y);
        tag(QRect(plotArea_.right() - line, y - line / 2, line, line));
        // The level in the source's own volts, above its line: the axis may be another's.
        const QString level = QString::fromStdString(quantityText(triggerMarks_->volts, "V"));
        const int levelWidth = fontMetrics().horizontalAdvance(level) + line / 2;
        painter.setPen(colour);
        painter.drawText(QRect(plotArea_.right() - line - levelWidth, y - line - line / 2, levelWidth, line),
                         Qt::AlignRight | Qt::AlignVCenter, level);
    }
    const auto column = triggerColumn();
    if (!column) return;
    const int x = plotArea_.left() + *column;
    painter.setPen(QPen(colour, 1, Qt::DotLine));
    painter.drawLine(x, plotArea_.top(), x, plotArea_.bottom());
    tag(QRect(x - line / 2, plotArea_.top(), line, line));
}

int ScopePlot::groundMarkerSize() const { return std::max(6, fontMetrics().height() * 2 / 3); }

void ScopePlot::paintGroundMarkers(QPainter& painter) const
{
    // A bench scope's ground flag: a small triangle pointing into the screen at the
    // channel's 0 V, held at the top or bottom edge when 0 V is off the screen.
    if (showsLanes()) {
        paintLaneGroundMarkers(painter);
        return;
    }
    const int size = groundMarkerSize();
    for (const int32_t channel : drawnChannels_) {
        const int y = yOf(channel, 0.0);
        const QPoint tip(plotArea_.left() + size, y);
        const QPoint points[] = {{plotArea_.left(), y - size / 2 - 1}, tip, {plotArea_.left(), y + size / 2 + 1}};
        painter.setBrush(channelColour(channel));
        painter.drawPolygon(points, 3);
    }
    painter.setBrush(Qt::NoBrush);
}

void ScopePlot::collectDrawnChannels()
{
    drawnChannels_.clear();
    const int held = view_.history != nullptr ? view_.history->channels() : ChannelCount;
    for (int channel = 0; channel < std::min(ChannelCount, held); ++channel) {
        if (model_.channelShown(channel)) drawnChannels_.push_back(channel);
    }
}

double ScopePlot::spanSeconds() const
{
    return view_.rate > 0.0 ? static_cast<double>(view_.scans) / view_.rate : 0.0;
}

int ScopePlot::columnOf(int64_t scan) const
{
    // The first column whose scans reach `scan`: the one after the last that holds the
    // scan before it, unless that one holds this scan too.
    int64_t column = grid_.columnOf(scan - 1) + 1;
    if (grid_.scansOf(column).begin > scan) --column;
    column -= gridFirst_;
    return static_cast<int>(std::clamp<int64_t>(column, -1, plotArea_.width()));
}

int64_t ScopePlot::scanAt(int x) const
{
    const int width = std::max(1, plotArea_.width());
    return grid_.middleOf(gridFirst_ + std::clamp(x - plotArea_.left(), 0, width - 1));
}

bool ScopePlot::timeAxisMoved() const
{
    return view_.firstScan - view_.zeroScan != frameFirst_ || view_.scans != frameScans_ ||
           view_.rate != frameRate_;
}

void ScopePlot::setView(Shows shows, const View& view)
{
    const Shows before = shows_;
    shows_ = shows;
    view_ = view;
    view_.scans = std::max<int64_t>(2, view_.scans);
    const bool frameChanged = shows_ != before || timeAxisMoved() || frame_.isNull();
    if (frameChanged) {
        layOut();
        // What a screen reader says of the plot: why it is empty, or what it shows.
        setAccessibleDescription(
            shows_ == Shows::Waves
                ? tr("波形，每屏 %1")
                      .arg(QString::fromStdString(shortQuantityText(spanSeconds(), "s")))
                : message());
    } else {
        collectDrawnChannels();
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

    collectDrawnChannels();
    // Lanes carry their names at their left edge in place of the legend and the axis.
    const bool lanes = showsLanes();

    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("-10.000"));
    const int nameWidth = std::max(metrics.horizontalAdvance(channelName(ChannelCount - 1)),
                                   metrics.horizontalAdvance(tr("500 mV/格")));
    const int left = lanes ? gap + nameWidth + gap : gap + line + gap + labelWidth + gap;
    const int top = line;
    const int bottom = gap + line + gap + line + gap;
    const int plotHeight = std::max(1, height() - top - bottom);
    legend_ = {};
    const int legendWidth = lanes ? 0 : layOutLegend(plotHeight);
    plotArea_ = QRect(left, top, 1, plotHeight);
    layOutLaneBands();
    const int scrollWidth = lanes_.scrolls() ? laneScrollBar_->sizeHint().width() + gap : 0;
    const int right = gap + legendWidth + scrollWidth + gap;
    plotArea_.setWidth(std::max(1, width() - left - right));
    laneScrollBar_->setGeometry(plotArea_.right() + 1 + gap, top, laneScrollBar_->sizeHint().width(),
                                plotHeight);
    legendArea_ = QRect(plotArea_.right() + 1 + gap + gap, top, legendWidth, plotArea_.height());
    const QPoint legendCorner = legendArea_.topLeft();
    legend_.headingArea.translate(legendCorner);
    for (LegendEntry& entry : legend_.entries) {
        entry.chip.translate(legendCorner);
        entry.textArea.translate(legendCorner);
    }
    paintFrame();
}

int ScopePlot::layOutLegend(int plotHeight)
{
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    const int gap = line / 2;
    const std::vector<int32_t>& channels = drawnChannels_;
    const int count = static_cast<int>(channels.size());
    legend_ = {};
    if (count == 0) return 0;
    const auto perDivisionOf = [this](int channel) {
        return QString::fromStdString(shortQuantityText(model_.channelScale(channel).voltsPerDivision, "V"));
    };
    const int rowsFit = std::max(1, plotHeight / line);

    // The full form: a stroke of the channel's colour, its name and its volts per
    // division, filling each column from the top; taken while it leaves the plot three
    // quarters of the width.
    const int entryWidth = 2 * line + metrics.horizontalAdvance(channelName(ChannelCount - 1) + tr(" 500 mV/格"));
    const int fullColumns = (count + rowsFit - 1) / rowsFit;
    const int fullWidth = fullColumns * (entryWidth + gap);
    if (fullWidth <= width() / 4) {
        for (int i = 0; i < count; ++i) {
            const int x = i / rowsFit * (entryWidth + gap);
            const int y = i % rowsFit * line;
            const QString text = tr("%1 %2/格").arg(channelName(channels[i]), perDivisionOf(channels[i]));
            legend_.entries.push_back({channels[i], QRect(x, y + line / 2 - 1, line + gap, 3),
                                       QRect(x + line + gap + gap / 2, y, metrics.horizontalAdvance(text) + 1, line),
                                       text});
        }
        return fullWidth;
    }

    // The compact form: the scale most channels share written once at the top, then a
    // square chip and the channel's number, with its scale only where it differs.
    legend_.compact = true;
    std::vector<std::pair<double, int>> scales;  // volts per division, channels at it
    for (const int32_t channel : channels) {
        const double perDivision = model_.channelScale(channel).voltsPerDivision;
        const auto same = std::find_if(scales.begin(), scales.end(),
                                       [&](const auto& scale) { return scale.first == perDivision; });
        if (same == scales.end()) {
            scales.emplace_back(perDivision, 1);
        } else {
            ++same->second;
        }
    }
    const double shared =
        std::max_element(scales.begin(), scales.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    const QString sharedText = QString::fromStdString(shortQuantityText(shared, "V"));
    legend_.heading = scales.size() == 1 ? tr("各通道 %1/格").arg(sharedText) : tr("其余 %1/格").arg(sharedText);
    const int headingWidth = metrics.horizontalAdvance(legend_.heading);
    legend_.headingArea = QRect(0, 0, headingWidth, line);

    const int chip = std::max(4, line * 2 / 3);
    const int rows = std::max(1, rowsFit - 1);
    int x = 0;
    int columnWidth = 0;
    for (int i = 0; i < count; ++i) {
        const int channel = channels[i];
        if (i > 0 && i % rows == 0) {
            x += columnWidth + gap;
            columnWidth = 0;
        }
        const int y = (1 + i % rows) * line;
        const QString text = model_.channelScale(channel).voltsPerDivision == shared
                                 ? QString::number(channel + 1)
                                 : tr("%1 %2/格").arg(channel + 1).arg(perDivisionOf(channel));
        const int textWidth = metrics.horizontalAdvance(text);
        legend_.entries.push_back({channel, QRect(x, y + (line - chip) / 2, chip, chip),
                                   QRect(x + chip + gap / 2, y, textWidth + 1, line), text});
        columnWidth = std::max(columnWidth, chip + gap / 2 + textWidth + 1);
    }
    return std::max(headingWidth, x + columnWidth);
}

int ScopePlot::yOf(int channel, double volts) const
{
    if (showsLanes()) return laneYOf(channel, volts);
    // The channel's offset on the middle line, its volts per division upwards from it;
    // beyond the screen's top or bottom, the edge.
    const VerticalScale::Scale& scale = model_.channelScale(channel);
    const double divisions = (volts - scale.offsetVolts) / scale.voltsPerDivision;
    const double fromTop =
        (VerticalScale::Divisions / 2.0 - divisions) / VerticalScale::Divisions * (plotArea_.height() - 1);
    const double clamped = std::clamp(fromTop, 0.0, plotArea_.height() - 1.0);
    return plotArea_.top() + static_cast<int>(std::lround(clamped));
}

void ScopePlot::paintFrame()
{
    const qreal ratio = devicePixelRatioF();
    frame_ = QPixmap(size() * ratio);
    frame_.setDevicePixelRatio(ratio);
    frame_.fill(palette().color(QPalette::Window));
    frameFirst_ = view_.firstScan - view_.zeroScan;
    frameScans_ = view_.scans;
    frameRate_ = view_.rate;

    QPainter painter(&frame_);
    painter.setFont(font());
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    const int gap = line / 2;
    const QColor text = palette().color(QPalette::WindowText);

    painter.fillRect(plotArea_, plotBackground);

    // Volts: ten divisions, labelled in the axis channel's volts; unlabelled while no
    // channel is shown, since the lines then belong to none.
    const std::optional<int> axisChannel = model_.axisChannel();
    const bool lanes = showsLanes();
    for (int division = 0; division <= VerticalScale::Divisions && !lanes; ++division) {
        const int y = plotArea_.top() + static_cast<int>(std::lround(
                                            static_cast<double>(VerticalScale::Divisions - division) /
                                            VerticalScale::Divisions * (plotArea_.height() - 1)));
        painter.setPen(division * 2 == VerticalScale::Divisions ? zeroLineColour : gridColour);
        painter.drawLine(plotArea_.left(), y, plotArea_.right(), y);
        if (!axisChannel) continue;
        const VerticalScale::Scale& axis = model_.channelScale(*axisChannel);
        const double fromMiddle = division - VerticalScale::Divisions / 2.0;
        const double volts = axis.offsetVolts + fromMiddle * axis.voltsPerDivision;
        painter.setPen(text);
        painter.drawText(QRect(0, y - line / 2, plotArea_.left() - gap, line),
                         Qt::AlignRight | Qt::AlignVCenter, tickText(volts, axis.voltsPerDivision));
    }
    // Time: round times across the view, 0 at the view's zero scan.
    const double span = spanSeconds();
    const TimeUnit unit = timeUnitFor(span);
    if (span > 0.0) {
        const double first = static_cast<double>(view_.firstScan - view_.zeroScan) / view_.rate;
        const double firstShown = first * unit.perSecond;
        const double spanShown = span * unit.perSecond;
        const int labelWidth = metrics.horizontalAdvance(QStringLiteral("-0000.00"));
        const double step = niceStep(spanShown, std::max(2, plotArea_.width() * 2 / (3 * labelWidth)));
        for (double t = std::ceil(firstShown / step - 1e-6) * step; t <= firstShown + spanShown + step * 1e-6;
             t += step) {
            const int x = plotArea_.left() +
                          static_cast<int>(std::lround((t - firstShown) / spanShown * (plotArea_.width() - 1)));
            painter.setPen(std::abs(t) < step * 1e-6 ? zeroLineColour : gridColour);
            painter.drawLine(x, plotArea_.top(), x, plotArea_.bottom());
            painter.setPen(text);
            const double shown = std::abs(t) < step * 1e-6 ? 0.0 : t;
            painter.drawText(QRect(x - labelWidth, plotArea_.bottom() + gap / 2, 2 * labelWidth, line),
                             Qt::AlignHCenter | Qt::AlignTop, tickText(shown, step));
        }
    }
    painter.setPen(zeroLineColour);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plotArea_.adjusted(0, 0, -1, -1));

    // Axis titles.
    painter.setPen(text);
    painter.drawText(QRect(plotArea_.left(), plotArea_.bottom() + gap + line, plotArea_.width(), line),
                     Qt::AlignHCenter | Qt::AlignTop, tr(unit.title));
    if (lanes) {
        paintLaneFrame(painter);
    } else {
        paintAxisTitleAndLegend(painter);
    }

    // The plot area alone, the background the traces are written over on every redraw.
    painter.end();
    const QRect devicePlot(devicePixels(plotArea_.left(), ratio), devicePixels(plotArea_.top(), ratio),
                           devicePixels(plotArea_.width(), ratio), devicePixels(plotArea_.height(), ratio));
    QImage backdrop = frame_.toImage().copy(devicePlot).convertToFormat(QImage::Format_RGB32);
    backdrop.setDevicePixelRatio(ratio);
    traceImage_.setBackdrop(backdrop);
    tracesWritten_ = false;
}

void ScopePlot::paintAxisTitleAndLegend(QPainter& painter) const
{
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    const int gap = line / 2;
    const QColor text = palette().color(QPalette::WindowText);
    const std::optional<int> axisChannel = model_.axisChannel();
    painter.save();
    painter.translate(gap, plotArea_.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-plotArea_.height() / 2, 0, plotArea_.height(), line),
                     Qt::AlignHCenter | Qt::AlignTop,
                     axisChannel ? tr("电压 (V)，%1").arg(channelName(*axisChannel))
                                 : tr("电压 (V)，未显示通道"));
    painter.restore();

    painter.setPen(text);
    if (!legend_.heading.isEmpty()) {
        painter.drawText(legend_.headingArea, Qt::AlignLeft | Qt::AlignVCenter, legend_.heading);
    }
    for (const LegendEntry& entry : legend_.entries) {
        painter.fillRect(entry.chip, channelColour(entry.channel));
        painter.drawText(entry.textArea, Qt::AlignLeft | Qt::AlignVCenter, entry.text);
    }
}

RollingEnvelope::Changes ScopePlot::readEnvelope(int columns)
{
    // A view that follows the newest scans keeps its columns from redraw to redraw; one
    // of fewer scans than columns costs little and keeps its scans where they are.
    rolls_ = view_.followsNewest && view_.scans >= columns;
    if (rolls_) {
        const RollingEnvelope::Changes changes =
            rolling_.follow(*view_.history, channelsOnScreen_, view_.scans, columns);
        grid_ = rolling_.grid();
        gridFirst_ = rolling_.firstColumn();
        return changes;
    }
    rolling_.forget();
    grid_ = ColumnGrid{view_.firstScan, view_.scans, columns};
    gridFirst_ = 0;
    ranges_.resize(channelsOnScreen_.size() * static_cast<size_t>(columns));
    for (size_t k = 0; k < channelsOnScreen_.size(); ++k) {
        historyEnvelope(*view_.history, channelsOnScreen_[k], view_.firstScan, view_.scans, columns,
                        {ranges_.data() + k * static_cast<size_t>(columns), static_cast<size_t>(columns)});
    }
    return {};
}

std::span<const CodeRange> ScopePlot::rangesOf(size_t index) const
{
    if (rolls_) return rolling_.ranges(index);
    const auto columns = static_cast<size_t>(grid_.columns);
    return {ranges_.data() + index * columns, columns};
}

bool ScopePlot::placeColumns(const RollingEnvelope::Changes& changes, int columns)
{
    // Placed anew when anything but the codes moved them: the plot's size, the mode, a
    // scale or a lane, the card's code-to-volts rule.
    placement_.plotArea = plotArea_;
    placement_.lanes = showsLanes();
    placement_.codeSpan = window_.CodeSpan;
    placement_.codeOffset = window_.CodeOffset;
    placement_.voltSpan = window_.VoltSpan;
    placement_.channels.clear();
    for (const int32_t channel : channelsOnScreen_) {
        const VerticalScale::Scale& scale = model_.channelScale(channel);
        const LaneBand band = bandOf_[channel] >= 0 ? lanes_.bands[bandOf_[channel]] : LaneBand{};
        placement_.channels.emplace_back(channel, scale.voltsPerDivision, scale.offsetVolts, band.top, band.height);
    }
    const size_t size = channelsOnScreen_.size() * static_cast<size_t>(columns);
    const bool keep = placement_ == placedFor_ && columnRows_.size() == size && !changes.everything();
    placedFor_ = placement_;
    columnRows_.resize(size);

    // The card's own ends of its range: a sample there was clipped by the card.
    const int32_t topCode = (window_.CodeSpan > 0 ? window_.CodeSpan : 65536) - 1;
    for (size_t k = 0; k < channelsOnScreen_.size(); ++k) {
        const int channel = channelsOnScreen_[k];
        ColumnRows* const rows = columnRows_.data() + k * static_cast<size_t>(columns);
        const std::span<const CodeRange> ranges = rangesOf(k);
        const auto place = [&](int from, int to) {
            for (int x = from; x < to; ++x) {
                const CodeRange range = ranges[static_cast<size_t>(x)];
                if (!holdsScans(range)) {
                    rows[x] = {};
                    continue;
                }
                // The same code-to-volts rule and scale as the window's voltages.
                rows[x] = {static_cast<int16_t>(yOf(channel, codeToVolts(range.high, window_))),
                           static_cast<int16_t>(yOf(channel, codeToVolts(range.low, window_))), true,
                           range.high >= topCode, range.low == 0};
            }
        };
        if (!keep) {
            place(0, columns);
            continue;
        }
        // The columns kept move left with the envelope's; the changed ones are placed.
        if (changes.moved > 0) std::copy(rows + changes.moved, rows + changes.newestBegin + changes.moved, rows);
        place(0, changes.oldestEnd);
        place(changes.newestBegin, columns);
    }
    return keep;
}

void ScopePlot::decimate()
{
    tracesWritten_ = false;
    clips_.clear();
    if (shows_ != Shows::Waves || view_.history == nullptr) {
        traces_.clear();
        rolling_.forget();
        return;
    }
    const int columns = plotArea_.width();
    // Asked once: the screen's ratio is looked up on every call.
    const qreal ratio = devicePixelRatioF();
    const int imageWidth = devicePixels(columns, ratio);
    const int imageHeight = devicePixels(plotArea_.height(), ratio);
    // A lane scrolled away is not drawn at all.
    channelsOnScreen_.clear();
    for (const int32_t channel : drawnChannels_) {
        if (!showsLanes() || laneOnScreen(channel)) channelsOnScreen_.push_back(channel);
    }
    const RollingEnvelope::Changes changes = readEnvelope(columns);
    // Where a column is a pixel and the columns only moved on, the spans move with them
    // and only the changed columns, and the one after each, are spanned again.
    const bool moveSpans = placeColumns(changes, columns) && ratio == 1.0 && spannedChannels_ == drawnChannels_ &&
                           traces_.size() == drawnChannels_.size();
    spannedChannels_ = drawnChannels_;

    traces_.resize(drawnChannels_.size());
    size_t onScreen = 0;
    for (size_t k = 0; k < drawnChannels_.size(); ++k) {
        const int channel = drawnChannels_[k];
        TraceColumns& trace = traces_[k];
        const bool shown = onScreen < channelsOnScreen_.size() && channelsOnScreen_[onScreen] == channel;
        if (!moveSpans || !shown) {
            // A lane's trace stays within its band.
            const auto [bandTop, bandEnd] = traceRows(channel, imageHeight);
            trace.clear(imageWidth, bandTop, bandEnd);
            trace.colour = channelColour(channel).rgb();
        }
        if (!shown) continue;
        ColumnRows* const rows = columnRows_.data() + onScreen * static_cast<size_t>(columns);
        ++onScreen;

        // Rows [from, to) from the plot area's top, in column x, as the image's pixels.
        const auto fill = [&](int x, int from, int to) {
            const int deviceFrom = devicePixels(from - plotArea_.top(), ratio);
            const int deviceTo = devicePixels(to - plotArea_.top(), ratio);
            for (int column = devicePixels(x, ratio); column < devicePixels(x + 1, ratio); ++column) {
                trace.set(column, deviceFrom, deviceTo);
            }
        };
        const auto span = [&](int x) {
            ColumnRows& column = rows[x];
            if (!column.holdsScans) return;
            // Each column reaches to its neighbour's nearest end, so that a step or a
            // steep slope is drawn joined up rather than as separate dashes.
            column.drawnTop = column.top;
            column.drawnBottom = column.bottom;
            if (x > 0 && rows[x - 1].holdsScans) {
                column.drawnTop = std::min(column.drawnTop, rows[x - 1].bottom);
                column.drawnBottom = std::max(column.drawnBottom, rows[x - 1].top);
            }
            // Two pixels high at least, so a steady level stays visible.
            fill(x, column.drawnTop, column.drawnBottom + 2);
        };
        if (moveSpans) {
            const auto moved = static_cast<size_t>(changes.moved);
            const auto kept = static_cast<size_t>(changes.newestBegin);
            for (std::vector<int16_t>* ends : {&trace.top, &trace.end}) {
                if (moved > 0) std::copy(ends->begin() + moved, ends->begin() + kept + moved, ends->begin());
            }
            const auto respan = [&](int from, int to) {
                for (int x = from; x < to; ++x) {
                    trace.empty(x);
                    span(x);
                }
            };
            respan(0, std::min(changes.oldestEnd + 1, columns));
            respan(changes.newestBegin, columns);
        } else {
            for (int x = 0; x < columns; ++x) span(x);
        }
        // A clipped column is marked beyond the trace's end it was clipped at.
        for (int x = 0; x < columns; ++x) {
            const ColumnRows& column = rows[x];
            if (!column.holdsScans || !(column.clippedHigh || column.clippedLow)) continue;
            const auto mark = [&](int from) {
                const int deviceFrom = devicePixels(from - plotArea_.top(), ratio);
                const int deviceX = devicePixels(x, ratio);
                clips_.emplace_back(deviceX, deviceFrom, devicePixels(x + 1, ratio) - deviceX,
                                    devicePixels(from + 3 - plotArea_.top(), ratio) - deviceFrom);
            };
            if (column.clippedHigh) mark(column.drawnTop - 4);
            if (column.clippedLow) mark(column.drawnBottom + 3);
        }
    }
}

void ScopePlot::writeTraceImage()
{
    // A rolling picture moved on by whole columns since the image was written: so many
    // device pixels, where a column is a whole number of them.
    const qreal ratio = devicePixelRatioF();
    int shift = 0;
    if (rolls_ && writtenGrid_.origin == grid_.origin && writtenGrid_.viewScans == grid_.viewScans &&
        writtenGrid_.columns == grid_.columns &&
        ratio == std::round(ratio) && gridFirst_ >= writtenFirst_) {
        shift = static_cast<int>(std::min<int64_t>(gridFirst_ - writtenFirst_, grid_.columns) * std::lround(ratio));
    }
    // Over every channel's trace, as they were drawn after all of them.
    traceImage_.write(traces_, clips_, clipColour.rgb(), shift);
    writtenGrid_ = grid_;
    writtenFirst_ = gridFirst_;
    tracesWritten_ = true;
}

void ScopePlot::paintEvent(QPaintEvent* event)
{
    if (frame_.devicePixelRatio() != devicePixelRatioF()) {
        paintFrame();
        decimate();
    }

    QPainter painter(this);
    if (shows_ == Shows::Waves) {
        // The traces' image covers the plot area whole: the frame only around it, and
        // nothing of it when only the traces moved.
        const QRegion around = event->region().subtracted(plotArea_);
        if (!around.isEmpty()) {
            painter.setClipRegion(around);
            painter.drawPixmap(0, 0, frame_);
            painter.setClipping(false);
        }
        if (!tracesWritten_) writeTraceImage();
        traceImage_.paint(painter, plotArea_.topLeft());
    } else {
        painter.drawPixmap(0, 0, frame_);
    }
    // Focus is shown round the plot area, never over a trace.
    if (hasFocus()) {
        painter.save();
        painter.setClipRegion(QRegion(rect()).subtracted(plotArea_));
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(plotArea_.adjusted(-2, -2, 1, 1));
        painter.restore();
    }
    if (shows_ == Shows::Waves) {
        painter.setClipRect(plotArea_);
        painter.setPen(Qt::NoPen);
        if (triggerMarks_) paintTriggerMarks(painter);
        painter.setPen(Qt::NoPen);
        paintGroundMarkers(painter);
        if (const auto cursors = model_.cursorScans()) {
            const int line = fontMetrics().height();
            for (int cursor = 0; cursor < 2; ++cursor) {
                const int64_t scan = (*cursors)[cursor];
                if (scan < view_.firstScan || scan >= view_.firstScan + view_.scans) continue;
                // A rolling picture starts up to a column after the view: its edge column.
                const int column = std::clamp(columnOf(scan), 0, plotArea_.width() - 1);
                const int x = plotArea_.left() + column;
                painter.setPen(QPen(cursorColour, 1, cursor == 0 ? Qt::DashLine : Qt::DashDotLine));
                painter.drawLine(x, plotArea_.top(), x, plotArea_.bottom());
                const QRect tag(x + 2, plotArea_.top() + 2, line, line);
                painter.fillRect(tag, cursorColour);
                painter.setPen(Qt::white);
                painter.drawText(tag, Qt::AlignCenter, cursor == 0 ? QStringLiteral("A") : QStringLiteral("B"));
            }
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

void ScopePlot::wheelEvent(QWheelEvent* event)
{
    // Over the lanes' names the wheel scrolls the lanes; over the waves it zooms.
    if (showsLanes() && lanes_.scrolls() && event->position().x() < plotArea_.left()) {
        QCoreApplication::sendEvent(laneScrollBar_, event);
        return;
    }
    // One notch of a common wheel is 120; finer wheels add up to it.
    wheelPending_ += event->angleDelta().y();
    const int steps = wheelPending_ / 120;
    wheelPending_ %= 120;
    if (steps != 0) emit zoomRequested(steps, scanAt(static_cast<int>(event->position().x())));
    event->accept();
}

void ScopePlot::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void ScopePlot::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void ScopePlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int x = static_cast<int>(event->position().x());
    // A lane's name picks its lane, and dragging it moves the lane.
    if (const auto lane = showsLanes() && x < plotArea_.left()
                              ? laneChannelAt(static_cast<int>(event->position().y()))
                              : std::nullopt) {
        draggedLane_ = *lane;
        emit lanePicked(*lane);
        event->accept();
        return;
    }
    dragging_ = -1;
    // A press within a few pixels of a cursor takes the cursor; anywhere else, the view.
    if (const auto cursors = model_.cursorScans()) {
        const int reach = std::max(4, fontMetrics().height() / 3);
        for (int cursor = 0; cursor < 2; ++cursor) {
            if (std::abs(plotArea_.left() + columnOf((*cursors)[cursor]) - x) <= reach) {
                dragging_ = cursor;
                break;
            }
        }
    }
    dragX_ = x;
    dragRemainder_ = 0.0;
    event->accept();
}

void ScopePlot::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) return;
    const int x = static_cast<int>(event->position().x());
    if (*dragging_ >= 0) {
        emit cursorDragged(*dragging_, scanAt(x));
    } else {
        // Dragging the picture right shows earlier scans.
        const double scans =
            static_cast<double>(dragX_ - x) * view_.scans / std::max(1, plotArea_.width()) + dragRemainder_;
        const auto whole = static_cast<int64_t>(std::trunc(scans));
        dragRemainder_ = scans - static_cast<double>(whole);
        if (whole != 0) emit panRequested(whole);
    }
    dragX_ = x;
    event->accept();
}

void ScopePlot::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_.reset();
    if (const auto lane = std::exchange(draggedLane_, std::nullopt)) {
        const auto place = laneAt(lanes_, static_cast<int>(event->position().y()) - plotArea_.top());
        if (place && lanes_.bands[*place].channel != *lane) emit laneMoveRequested(*lane, static_cast<int>(*place));
    }
    event->accept();
}

void ScopePlot::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int x = static_cast<int>(event->position().x());
    if (showsLanes() && x < plotArea_.left()) {
        if (const auto lane = laneChannelAt(static_cast<int>(event->position().y()))) {
            emit laneAutoscaleRequested(*lane);
            event->accept();
            return;
        }
    }
    QWidget::mouseDoubleClickEvent(event);
}

void ScopePlot::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int64_t division = std::max<int64_t>(1, view_.scans / 10);
    const int64_t middle = view_.firstScan + view_.scans / 2;
    const int direction = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (direction != 0) {
        if (!stepCursorsByKey(modifiers, direction, [this](int cursor, int columns) { emit cursorStepped(cursor, columns); })) {
            emit panRequested(direction * division);
        }
        return;
    }
    if (showsLanes() && modifiers == Qt::AltModifier &&
        (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        emit laneStepRequested(event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    switch (event->key()) {
    case Qt::Key_PageUp:
        emit panRequested(-view_.scans);
        return;
    case Qt::Key_PageDown:
        emit panRequested(view_.scans);
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        emit zoomRequested(1, middle);
        return;
    case Qt::Key_Minus:
        emit zoomRequested(-1, middle);
        return;
    case Qt::Key_Home:
        emit endRequested(false);
        return;
    case Qt::Key_End:
        emit endRequested(true);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// ---- Lanes ----

void ScopePlot::layOutLaneBands()
{
    bandOf_.fill(-1);
    if (!showsLanes()) {
        lanes_ = {};
        laneScrollBar_->hide();
        return;
    }
    const int line = fontMetrics().height();
    lanes_ = layOutLanes(model_.lanes(), plotArea_.height(), line, laneScroll_);
    laneScroll_ = lanes_.scrollOffset;
    for (size_t k = 0; k < lanes_.bands.size(); ++k) bandOf_[lanes_.bands[k].channel] = static_cast<int>(k);
    const QSignalBlocker quiet(laneScrollBar_);
    laneScrollBar_->setRange(0, lanes_.maximumScroll);
    laneScrollBar_->setPageStep(plotArea_.height());
    laneScrollBar_->setSingleStep(line);
    laneScrollBar_->setValue(laneScroll_);
    laneScrollBar_->setVisible(lanes_.scrolls());
}

std::pair<int, int> ScopePlot::traceRows(int channel, int imageHeight) const
{
    if (!showsLanes() || bandOf_[channel] < 0) return {0, imageHeight};
    const LaneBand& band = lanes_.bands[bandOf_[channel]];
    const qreal ratio = devicePixelRatioF();
    return {std::clamp(devicePixels(band.top, ratio), 0, imageHeight),
            std::clamp(devicePixels(band.top + band.height, ratio), 0, imageHeight)};
}

bool ScopePlot::laneOnScreen(int channel) const
{
    const int index = bandOf_[channel];
    if (index < 0) return false;
    const LaneBand& band = lanes_.bands[index];
    return band.top + band.height > 0 && band.top < plotArea_.height();
}

std::optional<int> ScopePlot::laneChannelAt(int y) const
{
    const int row = y - plotArea_.top();
    if (row < 0 || row >= plotArea_.height()) return std::nullopt;
    for (const LaneBand& band : lanes_.bands) {
        if (row >= band.top && row < band.top + band.height) return band.channel;
    }
    return std::nullopt;
}

int ScopePlot::laneYOf(int channel, double volts) const
{
    const int index = bandOf_[channel];
    if (index < 0) return plotArea_.top();
    // Held within the lane's own rows, as the overlaid plot holds a trace to the screen.
    const LaneBand& band = lanes_.bands[index];
    const double row = laneRowOf(band, model_.channelScale(channel), volts);
    const double clamped = std::clamp(row, static_cast<double>(band.top),
                                      band.top + std::max(band.height, 2) - 2.0);
    return plotArea_.top() + static_cast<int>(std::lround(clamped));
}

void ScopePlot::paintLaneFrame(QPainter& painter) const
{
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    const int gap = line / 2;
    const QColor text = palette().color(QPalette::WindowText);
    const std::optional<int> picked = model_.axisChannel();
    painter.save();
    painter.setClipRect(QRect(0, plotArea_.top(), width(), plotArea_.height()));
    for (size_t k = 0; k < lanes_.bands.size(); ++k) {
        const LaneBand& band = lanes_.bands[k];
        if (band.top + band.height <= 0 || band.top >= plotArea_.height()) continue;
        const int top = plotArea_.top() + band.top;
        const QRect inside(plotArea_.left() + 1, top, plotArea_.width() - 2, band.height);
        // The shade goes under the time grid, which is drawn again over it.
        if (k % 2 == 1) {
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_Darken);
            painter.fillRect(inside, otherLaneBackground);
            painter.restore();
        }
        painter.setPen(gridColour);
        const int middle = top + band.height / 2;
        painter.drawLine(plotArea_.left(), middle, plotArea_.right(), middle);
        if (k + 1 < lanes_.bands.size()) {
            painter.setPen(zeroLineColour);
            painter.drawLine(plotArea_.left(), top + band.height - 1, plotArea_.right(), top + band.height - 1);
        }
        // The name in the lane's colour, the picked lane's in bold; its scale under it
        // where the lane has room for a second line.
        QFont nameFont = font();
        nameFont.setBold(picked == band.channel);
        painter.setFont(nameFont);
        painter.setPen(channelColour(band.channel));
        const QRect nameRect(gap / 2, top, plotArea_.left() - gap, line);
        painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, channelName(band.channel));
        painter.setFont(font());
        if (band.height >= 2 * line) {
            painter.setPen(text);
            const QString perDivision = QString::fromStdString(
                shortQuantityText(model_.channelScale(band.channel).voltsPerDivision, "V"));
            painter.drawText(nameRect.translated(0, line), Qt::AlignLeft | Qt::AlignVCenter,
                             tr("%1/格").arg(perDivision));
        }
    }
    painter.restore();
}

void ScopePlot::paintLaneGroundMarkers(QPainter& painter) const
{
    const int size = groundMarkerSize();
    const int left = plotArea_.left();
    for (const LaneBand& band : lanes_.bands) {
        if (band.top + band.height <= 0 || band.top >= plotArea_.height()) continue;
        const GroundMarker marker = groundMarkerOf(band, model_.channelScale(band.channel));
        const int y = plotArea_.top() + marker.row;
        painter.setBrush(channelColour(band.channel));
        switch (marker.place) {
        case GroundMarker::Place::Inside: {
            const QPoint points[] = {{left, y - size / 2 - 1}, {left + size, y}, {left, y + size / 2 + 1}};
            painter.drawPolygon(points, 3);
            break;
        }
        case GroundMarker::Place::Above: {
            const QPoint points[] = {{left, y + size}, {left + size / 2 + 1, y}, {left + size + 1, y + size}};
            painter.drawPolygon(points, 3);
            break;
        }
        case GroundMarker::Place::Below: {
            const QPoint points[] = {{left, y - size}, {left + size / 2 + 1, y}, {left + size + 1, y - size}};
            painter.drawPolygon(points, 3);
            break;
        }
        }
    }
    painter.setBrush(Qt::NoBrush);
}
