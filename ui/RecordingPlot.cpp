// Drawing an opened recording's columns, and the pointer and keys over it.
#include "ui/RecordingPlot.h"

#include "ui/CursorKeys.h"
#include "ui/ScopePlot.h"
#include "waveform/TimeBase.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int Divisions = 10;
constexpr int GrabPixels = 4;  // a cursor is taken within this many pixels of it

// scans x columns can pass 2^64 for an hour's file on a wide screen: the product is
// taken in 128 bits, an extension GCC and Clang share.
__extension__ using Wide = unsigned __int128;
}  // namespace

RecordingPlot::RecordingPlot(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("录制文件波形"));
    setAutoFillBackground(false);
    layOut();
}

void RecordingPlot::layOut()
{
    const int bottomRoom = fontMetrics().height() + 8;
    plotArea_ = rect().adjusted(8, 8, -8, -bottomRoom);
    if (plotArea_.width() < 2) plotArea_.setWidth(2);
    if (plotArea_.height() < 2) plotArea_.setHeight(2);
}

int RecordingPlot::columns() const
{
    return plotArea_.width();
}

void RecordingPlot::setPicture(Picture picture)
{
    picture_ = std::move(picture);
    update();
}

void RecordingPlot::setMessage(const QString& message)
{
    message_ = message;
    update();
}

uint64_t RecordingPlot::scanAt(int x) const
{
    // The first scan of the column, as OpenedRecording splits a screen into columns.
    const auto width = static_cast<Wide>(plotArea_.width());
    const auto column = static_cast<Wide>(std::clamp(x - plotArea_.left(), 0, plotArea_.width() - 1));
    return picture_.firstScan + static_cast<uint64_t>(picture_.scans * column / width);
}

int RecordingPlot::columnOf(uint64_t scan) const
{
    if (scan < picture_.firstScan) {
        // Left of the screen: only its side matters.
        return -1 - static_cast<int>(std::min<uint64_t>(picture_.firstScan - scan, 1u << 30) *
                                     plotArea_.width() / picture_.scans);
    }
    // The column k whose scans first + floor(k x scans / width) on hold it.
    const auto offset = static_cast<Wide>(scan - picture_.firstScan);
    const auto width = static_cast<Wide>(plotArea_.width());
    const Wide column = ((offset + 1) * width + picture_.scans - 1) / picture_.scans - 1;
    return static_cast<int>(std::min<Wide>(column, 1u << 30));
}

int RecordingPlot::xOfScan(uint64_t scan) const
{
    return plotArea_.left() + columnOf(scan);
}

std::vector<int> RecordingPlot::gapColumns() const
{
    std::vector<int> columns;
    for (const RecordingGap& gap : picture_.gaps) {
        const int from = std::max(0, columnOf(gap.firstScan));
        const int to = std::min(plotArea_.width() - 1, columnOf(gap.firstScan + gap.scans - 1));
        for (int column = from; column <= to; ++column) columns.push_back(column);
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

void RecordingPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    paintAxes(painter);
    if (!message_.isEmpty()) {
        painter.setPen(palette().text().color());
        painter.drawText(plotArea_, Qt::AlignCenter | Qt::TextWordWrap, message_);
        return;
    }
    // Gaps first, under the traces: a stretch the file holds no value for.
    // A run of columns one fill, of grey laid over the base already blended: a lossy
    // file shades hundreds of them, and an opaque fill costs far less than a blend.
    const QColor base = palette().base().color();
    const auto over = [](int grey, int under) { return (grey * 90 + under * (255 - 90)) / 255; };
    const QColor gapColour(over(160, base.red()), over(160, base.green()), over(160, base.blue()));
    const std::vector<int> shaded = gapColumns();
    for (size_t k = 0; k < shaded.size();) {
        size_t end = k + 1;
        while (end < shaded.size() && shaded[end] == shaded[end - 1] + 1) ++end;
        painter.fillRect(QRect(plotArea_.left() + shaded[k], plotArea_.top(), static_cast<int>(end - k), plotArea_.height()),
                         gapColour);
        k = end;
    }
    painter.setClipRect(plotArea_);
    // Each channel in a lane of its own, top to bottom in channel order: 32 channels
    // drawn over each other would hide one another.
    const int lanes = static_cast<int>(picture_.traces.size());
    for (int lane = 0; lane < lanes; ++lane) {
        const Trace& trace = picture_.traces[lane];
        painter.setPen(ScopePlot::channelColour(static_cast<int>(trace.channel)));
        const double range = trace.top - trace.bottom;
        if (!(range > 0.0)) continue;
        const int laneTop = plotArea_.top() + lane * plotArea_.height() / lanes;
        const int laneBottom = plotArea_.top() + (lane + 1) * plotArea_.height() / lanes - 1;
        const auto yOf = [&](float value) {
            const double share = std::clamp((value - trace.bottom) / range, 0.0, 1.0);
            return laneBottom - static_cast<int>(std::lround(share * (laneBottom - laneTop)));
        };
        // One line a column, handed to the painter at once.
        lines_.clear();
        for (size_t column = 0; column < trace.columns.size(); ++column) {
            const MinMax& values = trace.columns[column];
            if (values.empty()) continue;
            const int x = plotArea_.left() + static_cast<int>(column);
            // One pixel at least, so a column of one value shows.
            lines_.emplace_back(x, yOf(values.max), x, yOf(values.min));
        }
        painter.drawLines(lines_);
    }
    if (picture_.edge) {
        painter.setPen(QPen(palette().text().color(), 1, Qt::DashLine));
        const int x = xOfScan(*picture_.edge);
        painter.drawLine(x, plotArea_.top(), x, plotArea_.bottom());
    }
    if (picture_.cursors) {
        for (int cursor = 0; cursor < 2; ++cursor) {
            painter.setPen(QPen(cursor == 0 ? QColor(220, 120, 0) : QColor(0, 140, 220), 1, Qt::DashDotLine));
            const int x = xOfScan((*picture_.cursors)[cursor]);
            painter.drawLine(x, plotArea_.top(), x, plotArea_.bottom());
        }
    }
}

void RecordingPlot::paintAxes(QPainter& painter) const
{
    painter.setPen(palette().mid().color());
    painter.drawRect(plotArea_.adjusted(0, 0, -1, -1));
    const double seconds = picture_.scans / picture_.scansPerSecond;
    for (int division = 0; division <= Divisions; ++division) {
        const int x = plotArea_.left() + division * (plotArea_.width() - 1) / Divisions;
        const int y = plotArea_.top() + division * (plotArea_.height() - 1) / Divisions;
        painter.setPen(QPen(palette().mid().color(), 1, Qt::DotLine));
        painter.drawLine(x, plotArea_.top(), x, plotArea_.bottom());
        painter.drawLine(plotArea_.left(), y, plotArea_.right(), y);
        if (division % 2 != 0 || !message_.isEmpty()) continue;
        // The file's time at the line.
        const double time = picture_.firstSeconds + seconds * division / Divisions;
        const QString label = QString::fromStdString(shortQuantityText(time, "s", 6));
        painter.setPen(palette().text().color());
        const int width = fontMetrics().horizontalAdvance(label);
        const int left = std::clamp(x - width / 2, 0, std::max(0, this->width() - width));
        painter.drawText(left, plotArea_.bottom() + fontMetrics().ascent() + 4, label);
    }
}

void RecordingPlot::resizeEvent(QResizeEvent*)
{
    const int before = plotArea_.width();
    layOut();
    if (plotArea_.width() != before) emit columnsChanged();
}

void RecordingPlot::wheelEvent(QWheelEvent* event)
{
    wheelPending_ += event->angleDelta().y();
    const int steps = wheelPending_ / 120;
    wheelPending_ %= 120;
    if (steps != 0) emit zoomRequested(steps, scanAt(static_cast<int>(event->position().x())));
    event->accept();
}

void RecordingPlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const int x = static_cast<int>(event->position().x());
    dragging_ = -1;
    if (picture_.cursors) {
        for (int cursor = 0; cursor < 2; ++cursor) {
            if (std::abs(xOfScan((*picture_.cursors)[cursor]) - x) <= GrabPixels) dragging_ = cursor;
        }
    }
    dragX_ = x;
}

void RecordingPlot::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) return;
    const int x = static_cast<int>(event->position().x());
    if (*dragging_ >= 0) {
        emit cursorDragged(*dragging_, scanAt(x));
        return;
    }
    // The picture follows the pointer: a drag to the right shows earlier scans.
    const double scansPerPixel = static_cast<double>(picture_.scans) / plotArea_.width();
    const auto scans = static_cast<int64_t>(std::llround((dragX_ - x) * scansPerPixel));
    if (scans == 0) return;
    dragX_ = x;
    emit panRequested(scans);
}

void RecordingPlot::mouseReleaseEvent(QMouseEvent*)
{
    dragging_.reset();
}

void RecordingPlot::keyPressEvent(QKeyEvent* event)
{
    const auto screen = static_cast<int64_t>(picture_.scans);
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int direction = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (direction != 0 && modifiers != Qt::NoModifier) {
        if (stepCursorsByKey(modifiers, direction, [this](int cursor, int columns) { emit cursorStepped(cursor, columns); })) {
            event->accept();
        } else {
            QWidget::keyPressEvent(event);
        }
        return;
    }
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        emit zoomRequested(1, picture_.firstScan + picture_.scans / 2);
        break;
    case Qt::Key_Minus:
        emit zoomRequested(-1, picture_.firstScan + picture_.scans / 2);
        break;
    case Qt::Key_Left:
        emit panRequested(-std::max<int64_t>(1, screen / 10));
        break;
    case Qt::Key_Right:
        emit panRequested(std::max<int64_t>(1, screen / 10));
        break;
    case Qt::Key_PageUp:
        emit panRequested(-screen);
        break;
    case Qt::Key_PageDown:
        emit panRequested(screen);
        break;
    case Qt::Key_Home:
        emit endRequested(false);
        break;
    case Qt::Key_End:
        emit endRequested(true);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
