// The plot of the scope window: a stretch of the window's history as min/max columns,
// each channel on its own volts per division and offset, against time at the nominal
// scan rate, with a legend, each channel's ground marker and two time cursors. It draws
// what the model says (the channels shown, their scales, the axis' channel, the cursors)
// and turns the mouse and keys into requests; the model decides what to show. The window
// side of the program; the history is read through waveform/Envelope.
#pragma once

#include "waveform/Envelope.h"
#include "driver/DllDef.h"
#include "ui/ScopeTraces.h"
#include "waveform/LaneLayout.h"
#include "waveform/RollingEnvelope.h"
#include "waveform/ScanHistory.h"
#include "waveform/ScopeModel.h"
#include "waveform/VerticalScale.h"

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

class QPainter;
class QScrollBar;

class ScopePlot : public QWidget {
    Q_OBJECT
public:
    // The channels the plot can show: every channel the program acquires.
    static constexpr int ChannelCount = ScopeModel::ChannelCount;

    // What the plot shows: the waves, or a sentence saying why there are none.
    enum class Shows { NotStarted, NoBlockYet, UnknownScale, Waves };

    // The stretch drawn: scans firstScan up to firstScan + scans of `history` across the
    // plot's width, times counted from zeroScan at `rate` scans a second. Scans the
    // history does not hold leave their columns empty. A view that follows the newest
    // scans has its columns fixed to scan numbers, as a bench scope's roll mode: from one
    // redraw to the next only the columns of new scans are read, and the picture moves
    // on by whole columns, its last column the one with the newest scan.
    struct View {
        const ScanHistory* history = nullptr;
        int64_t firstScan = 0;
        int64_t scans = 2;
        int64_t zeroScan = 0;
        double rate = 0.0;
        bool followsNewest = false;
    };

    // `model` says which channels are shown at which scale, and where the cursors stand;
    // `window` is the main window's state, whose code-to-volts scale the plot uses. Both
    // must outlive the plot.
    ScopePlot(const ScopeModel& model, const DllDef::WindowState& window, QWidget* parent = nullptr);

    // Draws `view` anew (or the message of `shows` in place of the waves).
    void setView(Shows shows, const View& view);
    const View& view() const { return view_; }

    // The model's channels changed (shown, scales, the axis' channel): the frame and the
    // legend are laid out again.
    void channelsChanged();
    bool channelShown(int channel) const { return model_.channelShown(channel); }
    // The shown channels the history holds, in channel order.
    const std::vector<int32_t>& drawnChannels() const { return drawnChannels_; }
    const VerticalScale::Scale& channelScale(int channel) const { return model_.channelScale(channel); }
    // The channel whose volts the vertical axis is labelled in; none while none is shown.
    std::optional<int> axisChannel() const { return model_.axisChannel(); }

    // The model's cursors moved or were shown or hidden.
    void cursorsChanged();

    // The trigger's marks: a line at its level on its source channel's scale, and one at
    // its scan when the frame drawn was triggered; none hides them.
    struct TriggerMarks {
        std::optional<int64_t> scan;
        int channel = 0;
        double volts = 0.0;
        bool operator==(const TriggerMarks&) const = default;
    };
    void setTriggerMarks(std::optional<TriggerMarks> marks);
    // The column (0 is the plot area's left edge) of the trigger's marker; none while it
    // is not drawn.
    std::optional<int> triggerColumn() const;

    // The width of the ground markers at the plot area's left edge, in pixels.
    int groundMarkerSize() const;
    Shows shows() const { return shows_; }
    // The sentence shown in place of the waves; empty while they are drawn.
    QString message() const;
    // The plot area inside the axes, in the widget's coordinates.
    QRect plotArea() const { return plotArea_; }

    // The overlaid plot's legend, beside the plot area and never wider than a quarter of
    // the widget while its full form fits there: each drawn channel's colour chip with its
    // name and volts per division. With many channels it takes a compact form, so that the
    // plot keeps its room: a heading gives the scale most channels share, and each entry
    // its chip, the channel's number and only a scale that differs. Empty in lanes.
    struct LegendEntry {
        int channel = 0;
        QRect chip;  // in the channel's colour, in the widget's coordinates
        QRect textArea;
        QString text;
    };
    struct Legend {
        bool compact = false;
        QRect headingArea;
        QString heading;  // the shared scale of the compact form; empty in the full form
        std::vector<LegendEntry> entries;
    };
    const Legend& legend() const { return legend_; }
    // The span of the view in seconds; 0 before the rate is known.
    double spanSeconds() const;
    // The column (0 is the plot area's left edge) a scan falls in (the first of them when
    // columns share a scan), and the scan under a widget x coordinate.
    int columnOf(int64_t scan) const;
    int64_t scanAt(int x) const;

    // In the lanes mode: each drawn lane's band, the scroll taken off, in the plot area's
    // rows; no bands in the overlaid mode.
    const LaneLayout& laneLayout() const { return lanes_; }
    bool showsLanes() const { return model_.displayMode() == ScopeModel::DisplayMode::Lanes; }
    // The lanes' scroll bar, shown while the lanes are taller than the plot.
    QScrollBar* laneScrollBar() const { return laneScrollBar_; }
    // The lane whose band holds widget row `y`; none outside the lanes.
    std::optional<int> laneChannelAt(int y) const;

    // Channel 0 is "通道1", as the main window names it.
    static QString channelName(int channel);
    static QColor channelColour(int channel);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The wheel, or + and -: `steps` time base steps shorter (negative: longer), the
    // scan `anchor` staying where it is on the screen.
    void zoomRequested(int steps, int64_t anchor);
    // A drag, or the arrow keys: the view moved `scans` scans later (negative: earlier).
    void panRequested(int64_t scans);
    // Home and End: to the oldest or the newest scan held.
    void endRequested(bool newest);
    // A cursor (0 is A, 1 is B) dragged onto `scan`, or stepped by `columns` columns
    // with Shift (A) or Ctrl (B) and the arrow keys.
    void cursorDragged(int cursor, int64_t scan);
    void cursorStepped(int cursor, int columns);
    // A lane's name clicked (its lane picked for the vertical controls), double-clicked
    // (that lane alone autoscaled), or dragged and dropped at place `index` among the lanes.
    void lanePicked(int channel);
    void laneAutoscaleRequested(int channel);
    void laneMoveRequested(int channel, int index);
    // Alt with the up and down keys: the picked lane one place up (-1) or down (1).
    void laneStepRequested(int places);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void collectDrawnChannels();
    // Places the plot area, axes and legend for the widget's size and font.
    void layOut();
    // The legend's entries for a plot `plotHeight` high, from the legend's top left
    // corner at (0, 0); returns its width.
    int layOutLegend(int plotHeight);
    // Axes, grid, labels and legend into frame_, drawn once per layout and time axis.
    void paintFrame();
    // The envelope of the view and its columns as spans of the plot image's pixels.
    void decimate();
    // The envelope of the channels on the screen into ranges_ (or rolling_), and which
    // columns changed since the last redraw.
    RollingEnvelope::Changes readEnvelope(int columns);
    std::span<const CodeRange> rangesOf(size_t index) const;
    // Each column's rows from its envelope, for the columns the envelope changed; whether
    // the other columns' rows were kept.
    bool placeColumns(const RollingEnvelope::Changes& changes, int columns);
    // The traces and their clip marks written over the grid into traceImage_.
    void writeTraceImage();
    int yOf(int channel, double volts) const;
    void paintTriggerMarks(QPainter& painter) const;
    // A small flag at each drawn channel's 0 V on the plot's left edge, in its colour.
    void paintGroundMarkers(QPainter& painter) const;
    // The lanes' bands for the plot area's height and the scroll, and the scroll bar.
    void layOutLaneBands();
    // The overlaid plot's volts title and its legend of the drawn channels.
    void paintAxisTitleAndLegend(QPainter& painter) const;
    // Each lane's band, middle line and name with its volts per division at its left edge.
    void paintLaneFrame(QPainter& painter) const;
    int laneYOf(int channel, double volts) const;
    // The rows of the trace image a channel's trace may cover: its lane's, or all of them.
    std::pair<int, int> traceRows(int channel, int imageHeight) const;
    // Whether a drawn lane's band reaches into the plot area, the scroll taken off.
    bool laneOnScreen(int channel) const;
    // Each lane's ground marker, pointing up or down when its 0 V lies beyond the band.
    void paintLaneGroundMarkers(QPainter& painter) const;
    // The time axis' first label and unit: whether the frame must be painted again.
    bool timeAxisMoved() const;

    const ScopeModel& model_;
    const DllDef::WindowState& window_;

    Shows shows_ = Shows::NotStarted;
    View view_;
    std::optional<TriggerMarks> triggerMarks_;

    QRect plotArea_;
    QRect legendArea_;
    Legend legend_;
    QPixmap frame_;  // everything but the traces, the cursors and the message
    // The plot area with the traces over the grid of frame_, drawn over frame_.
    TraceImage traceImage_;
    bool tracesWritten_ = false;  // traceImage_ shows traces_ and clips_
    ColumnGrid writtenGrid_;      // the columns traceImage_ shows, from writtenFirst_
    int64_t writtenFirst_ = 0;
    // The time axis frame_ was painted for.
    int64_t frameFirst_ = 0;
    int64_t frameScans_ = 0;
    double frameRate_ = -1.0;

    // A drag in progress: a cursor's (0 or 1), or the view's (-1), from dragX_.
    std::optional<int> dragging_;
    int dragX_ = 0;
    double dragRemainder_ = 0.0;
    int wheelPending_ = 0;  // wheel turns short of a notch

    // Kept between ticks so that a redraw allocates nothing.
    std::vector<int32_t> drawnChannels_;
    std::vector<int32_t> channelsOnScreen_;  // the drawn ones but lanes scrolled away
    // Where the columns fall among the scans: the view's own, or the rolling grid.
    ColumnGrid grid_;
    int64_t gridFirst_ = 0;  // the grid's column at the plot's left edge
    RollingEnvelope rolling_;
    bool rolls_ = false;  // the last redraw read rolling_
    std::vector<CodeRange> ranges_;  // of a view that does not roll, per channel on the screen
    // A column's trace before it is joined to its neighbours, in widget rows, per column
    // of each channel on the screen; kept while what places them stays the same.
    struct ColumnRows {
        int16_t top = 0;
        int16_t bottom = 0;
        bool holdsScans = false;
        bool clippedHigh = false;
        bool clippedLow = false;
        // Reaching to the column before it, as drawn.
        int16_t drawnTop = 0;
        int16_t drawnBottom = 0;
    };
    std::vector<ColumnRows> columnRows_;
    // What places a column's rows besides its codes.
    struct Placement {
        QRect plotArea;
        bool lanes = false;
        int32_t codeSpan = 0;
        int32_t codeOffset = 0;
        float voltSpan = 0.0f;
        // channel, volts per division, offset, band top and height
        std::vector<std::tuple<int32_t, double, double, int, int>> channels;
        bool operator==(const Placement&) const = default;
    };
    Placement placement_;
    Placement placedFor_;
    std::vector<TraceColumns> traces_;  // one span per pixel column, per drawn channel
    std::vector<int32_t> spannedChannels_;  // the drawn channels traces_ were spanned for
    std::vector<QRect> clips_;          // the marks of clipped columns, in the image's pixels

    LaneLayout lanes_;
    std::array<int, ChannelCount> bandOf_{};  // each drawn lane's index in lanes_.bands, or -1
    int laneScroll_ = 0;
    QScrollBar* laneScrollBar_ = nullptr;
    std::optional<int> draggedLane_;  // the channel whose name is being dragged
};
