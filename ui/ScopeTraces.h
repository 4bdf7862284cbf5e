// The scope plot's traces written straight into an image of the plot area: each channel
// a span of rows per pixel column, every pixel written once by the last trace over it,
// so that a redraw costs about one pass over the image rather than one rectangle per
// column and channel through the painter. The window side of the program; the spans come from waveform/Envelope.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>

#include <cstdint>
#include <span>
#include <vector>

class QPainter;

// One channel's trace in an image's pixels: column x covers rows top[x] up to, not
// including, end[x] (none where top[x] >= end[x]), and nothing outside the rows of `band`
// (its lane, or the whole image when the channels are overlaid).
struct TraceColumns {
    std::vector<int16_t> top;
    std::vector<int16_t> end;
    QRgb colour = 0;
    int bandTop = 0;
    int bandEnd = 0;

    // Every column empty, `columns` of them, in the rows of `band`.
    void clear(int columns, int bandTopRow, int bandEndRow);
    // Column x covers rows [from, to), clipped to the band.
    void set(int x, int from, int to);
    // Column x empty.
    void empty(int x);
};

// Copies `backdrop` (the grid, of the same size and format) into `image` and writes
// `traces` over it as if in their order: a later trace covers an earlier one where they
// meet, as the painter's rectangles did. Both 32 bits a pixel.
void writeTraces(QImage& image, const QImage& backdrop, std::span<const TraceColumns> traces);

// Fills `rectangles` (in the image's pixels) with `colour`, only within the rows of `band`
// and the image; for the few small marks drawn over the traces.
void fillMarks(QImage& image, std::span<const QRect> rectangles, QRgb colour, const QRect& band);

// The traces' image kept from one redraw to the next, for a picture that rolls on by
// whole columns. Its columns are a ring: a roll moves where the picture starts in it, so
// nothing is copied, and a redraw writes again only the columns whose pixels change. The
// grid's lines stay where they are on the screen while the traces roll past them, so
// the columns whose grid differs from the plain background's are kept apart, in an
// image of their own written afresh each time. paint() gives the same pixels as
// writeTraces() and fillMarks() over the whole image.
class TraceImage {
public:
    // The grid the traces are written over; a new one is written whole next time.
    void setBackdrop(const QImage& backdrop);
    // The traces over the backdrop, the marks (one column wide each) over them in
    // `markColour`, what the image showed first moved `shift` columns to the left.
    void write(std::span<const TraceColumns> traces, std::span<const QRect> marks, QRgb markColour, int shift);
    // Paints the picture, the backdrop's size, with its top left corner at `topLeft`.
    void paint(QPainter& painter, const QPointF& topLeft) const;

private:
    // Which columns' pixels are the ones `shift` columns to their right showed, into
    // keptColumns_.
    void findKeptColumns(std::span<const TraceColumns> traces, int shift);
    // The ring's place of the picture's column x.
    int placeOf(int x) const;

    QImage backdrop_;
    int width_ = 0;
    int height_ = 0;
    // The plain columns' pixels, the most common column of the backdrop, down the column.
    std::vector<QRgb> plain_;
    // The columns whose backdrop is not plain, in order; each one's place in apart_, or -1.
    std::vector<int> apartColumns_;
    std::vector<int> apartPlace_;
    // Every column over the plain backdrop: the picture's column x at placeOf(x).
    QImage ring_;
    int first_ = 0;  // the ring's place of the picture's first column
    // The columns apart over their own backdrop, one after the other; and that backdrop.
    QImage apart_;
    QImage apartBackdrop_;
    bool written_ = false;  // the images show shown_ over backdrop_
    std::vector<TraceColumns> shown_;
    std::vector<bool> shownMarks_;  // the picture's columns with a mark
    std::vector<bool> marked_;
    std::vector<uint8_t> keptColumns_;
};
