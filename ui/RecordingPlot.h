// The plot of an opened recording: each shown channel's min/max columns across the plot's
// width on its own range in a lane of its own, the file's gaps shaded, the time axis in the file's time, two
// cursors and the last found edge. It draws the columns its window hands it and turns the
// wheel, drags and keys into requests; the view's rules are the RecordingView's. The
// window side of the program.
#pragma once

#include "recording/OpenedRecording.h"

#include <QLine>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class RecordingPlot : public QWidget {
    Q_OBJECT
public:
    // A channel drawn: its place in the file, its columns, the values at the plot's bottom
    // and top edges.
    struct Trace {
        size_t channel = 0;
        std::vector<MinMax> columns;
        double bottom = -10.0;
        double top = 10.0;
    };
    // What is drawn: scans [firstScan, firstScan + scans) across the width, the traces,
    // the stretches with no value, the cursors and the found edge as file scans.
    struct Picture {
        uint64_t firstScan = 0;
        uint64_t scans = 2;
        double firstSeconds = 0.0;  // the file's time of firstScan
        double scansPerSecond = 1.0;
        std::vector<Trace> traces;
        std::vector<RecordingGap> gaps;
        std::optional<std::array<uint64_t, 2>> cursors;
        std::optional<uint64_t> edge;
    };

    explicit RecordingPlot(QWidget* parent = nullptr);

    // The columns a picture needs: one per pixel of the plot area.
    int columns() const;
    void setPicture(Picture picture);
    const Picture& picture() const { return picture_; }
    // A sentence in place of the waves (before a file, or when none can be drawn); empty
    // to draw the waves.
    void setMessage(const QString& message);
    QString message() const { return message_; }

    QRect plotArea() const { return plotArea_; }
    // The file scan under widget x, and the column a file scan falls in.
    uint64_t scanAt(int x) const;
    int columnOf(uint64_t scan) const;
    // The columns shaded as a gap, from the picture's gaps.
    std::vector<int> gapColumns() const;

    QSize sizeHint() const override { return {900, 420}; }
    QSize minimumSizeHint() const override { return {320, 180}; }

signals:
    void zoomRequested(int steps, uint64_t anchor);
    void panRequested(int64_t scans);
    void endRequested(bool last);
    void cursorDragged(int cursor, uint64_t scan);
    // A cursor (0 is A, 1 is B) stepped by `columns` columns with Shift (A) or Ctrl (B)
    // and the arrow keys, both with Shift and Ctrl, as on the live view.
    void cursorStepped(int cursor, int columns);
    // The plot area's width changed: the window reads the columns again.
    void columnsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layOut();
    void paintAxes(QPainter& painter) const;
    int xOfScan(uint64_t scan) const;

    Picture picture_;
    QString message_;
    QRect plotArea_;
    std::optional<int> dragging_;  // a cursor's (0 or 1), or the view's (-1)
    int dragX_ = 0;
    int wheelPending_ = 0;
    QList<QLine> lines_;  // kept between paints, so that a paint allocates nothing
};
