// The scope plot's traces written straight into an image of the plot area: each channel
// a span of rows per pixel column, every pixel written once by the last trace over it,
// so that a redraw costs about one pass over the image rather than one rectangle per
// column and channel through the painter. The window side of the program; the spans come from waveform/Envelope.
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <span>
#include <vector>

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

// The traces' image kept from one redraw to the next: a redraw moves what it shows left
// by the columns the view rolled on, then writes again only the columns whose pixels
// change, the same pixels as writeTraces() and fillMarks() over the whole image give.
class TraceImage {
public:
    // The grid the traces are written over; a new one is written whole next time.
    void setBackdrop(const QImage& backdrop);
    // The traces over the backdrop, the marks (one column wide each) over them in
    // `markColour`, what the image showed first moved `shift` columns to the left.
    void write(std::span<const TraceColumns> traces, std::span<const QRect> marks, QRgb markColour, int shift);
    // The picture is the part `shown()` of `image()`, in its pixels.
    const QImage& image() const { return image_; }
    QRect shown() const { return {first_, 0, backdrop_.width(), backdrop_.height()}; }

private:
    // Which columns' pixels are the ones `shift` columns to their right showed, into
    // keptColumns_.
    void findKeptColumns(std::span<const TraceColumns> traces, int shift);

    QImage backdrop_;
    // Columns of the backdrop with the same pixels share a number, so that a column
    // moved onto another of the same grid keeps its pixels.
    std::vector<int> backdropKind_;
    QImage image_;
    int first_ = 0;  // the picture's first column in image_
    bool written_ = false;  // image_ shows shown_ over backdrop_
    std::vector<TraceColumns> shown_;
    std::vector<bool> shownMarks_;  // the columns of image_ with a mark
    std::vector<bool> marked_;
    std::vector<uint8_t> keptColumns_;
    // The columns the last write() wrote again, as runs of neighbours [begin, end).
    struct ColumnRun {
        int begin;
        int end;
    };
    std::vector<ColumnRun> rewritten_;
};
