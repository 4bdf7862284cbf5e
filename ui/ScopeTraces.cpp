// The traces' spans written into the plot's image, column by column.
#include "ui/ScopeTraces.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_map>

void TraceColumns::clear(int columns, int bandTopRow, int bandEndRow)
{
    top.assign(static_cast<size_t>(columns), std::numeric_limits<int16_t>::max());
    end.assign(static_cast<size_t>(columns), std::numeric_limits<int16_t>::min());
    bandTop = bandTopRow;
    bandEnd = bandEndRow;
}

void TraceColumns::set(int x, int from, int to)
{
    from = std::max(from, bandTop);
    to = std::min(to, bandEnd);
    if (from >= to) return;
    top[static_cast<size_t>(x)] = static_cast<int16_t>(from);
    end[static_cast<size_t>(x)] = static_cast<int16_t>(to);
}

void TraceColumns::empty(int x)
{
    top[static_cast<size_t>(x)] = std::numeric_limits<int16_t>::max();
    end[static_cast<size_t>(x)] = std::numeric_limits<int16_t>::min();
}

namespace {

// Rows [begin, end) of one pixel column.
struct Rows {
    int begin;
    int end;
};

// Fills the rows [from, to) of `column` that no trace in `covered` (sorted, apart) has
// taken, and adds them to it: each pixel is written once, by the last trace over it.
void fillUncovered(QRgb* column, qsizetype stride, Rows rows, QRgb colour, std::vector<Rows>& covered)
{
    const auto fill = [&](int from, int to) {
        for (int y = from; y < to; ++y) column[y * stride] = colour;
    };
    auto first = std::find_if(covered.begin(), covered.end(), [&](Rows taken) { return taken.end > rows.begin; });
    auto after = first;
    int y = rows.begin;
    for (; after != covered.end() && after->begin < rows.end; ++after) {
        fill(y, after->begin);
        y = std::max(y, after->end);
    }
    fill(y, rows.end);
    if (first == after) {
        covered.insert(first, rows);
    } else {
        // The rows join the taken ones they meet into one.
        first->begin = std::min(first->begin, rows.begin);
        first->end = std::max(std::prev(after)->end, rows.end);
        covered.erase(std::next(first), after);
    }
}

// Writes column x of the traces into the pixel column from `column` down: each pixel
// once, by the last trace over it.
void writeColumn(QRgb* column, qsizetype stride, int height, std::span<const TraceColumns> traces, int x,
                 std::vector<Rows>& covered)
{
    covered.clear();
    for (auto trace = traces.rbegin(); trace != traces.rend(); ++trace) {
        if (static_cast<size_t>(x) >= trace->top.size()) continue;
        const Rows rows{std::max<int>(trace->top[static_cast<size_t>(x)], 0),
                        std::min<int>(trace->end[static_cast<size_t>(x)], height)};
        if (rows.begin < rows.end) fillUncovered(column, stride, rows, trace->colour, covered);
    }
}

}  // namespace

void writeTraces(QImage& image, const QImage& backdrop, std::span<const TraceColumns> traces)
{
    // The grid, row by row.
    const int height = std::min(image.height(), backdrop.height());
    const size_t rowBytes = static_cast<size_t>(std::min(image.bytesPerLine(), backdrop.bytesPerLine()));
    for (int y = 0; y < height; ++y) std::memcpy(image.scanLine(y), backdrop.constScanLine(y), rowBytes);

    // Then column by column, the traces from the last to the first, so that a pixel
    // takes the colour of the last one over it, as overlapping rectangles painted in
    // order do, and is written only once however many traces cross it. Neighbouring
    // columns share their cache lines, so going down the columns stays in the cache.
    auto* const bits = reinterpret_cast<QRgb*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    std::vector<Rows> covered;
    covered.reserve(traces.size() + 1);
    for (int x = 0; x < image.width(); ++x) writeColumn(bits + x, stride, height, traces, x, covered);
}

void fillMarks(QImage& image, std::span<const QRect> rectangles, QRgb colour, const QRect& band)
{
    const QRect inside = band.intersected(image.rect());
    for (const QRect& rectangle : rectangles) {
        const QRect filled = rectangle.intersected(inside);
        for (int y = filled.top(); y <= filled.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::fill(row + filled.left(), row + filled.right() + 1, colour);
        }
    }
}

void TraceImage::setBackdrop(const QImage& backdrop)
{
    backdrop_ = backdrop;
    written_ = false;
    width_ = backdrop_.width();
    height_ = backdrop_.height();
    plain_.clear();
    apartColumns_.clear();
    apartPlace_.clear();
    apartBackdrop_ = QImage();
    if (width_ <= 0 || height_ <= 0) return;
    // Columns told apart by a sum of their pixels, then checked pixel by pixel against
    // the first column of that sum; the most common one is the plain backdrop.
    std::vector<uint64_t> sums(static_cast<size_t>(width_), 0);
    for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(backdrop_.constScanLine(y));
        for (int x = 0; x < width_; ++x) sums[static_cast<size_t>(x)] = sums[static_cast<size_t>(x)] * 31 + row[x];
    }
    std::unordered_map<uint64_t, int> count;
    for (const uint64_t sum : sums) ++count[sum];
    int plainColumn = 0;
    for (int x = 0; x < width_; ++x) {
        if (count[sums[static_cast<size_t>(x)]] > count[sums[static_cast<size_t>(plainColumn)]]) plainColumn = x;
    }
    std::vector<bool> plain(static_cast<size_t>(width_));
    for (int x = 0; x < width_; ++x) plain[static_cast<size_t>(x)] = sums[static_cast<size_t>(x)] == sums[static_cast<size_t>(plainColumn)];
    plain_.resize(static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(backdrop_.constScanLine(y));
        plain_[static_cast<size_t>(y)] = row[plainColumn];
        for (int x = 0; x < width_; ++x) {
            if (plain[static_cast<size_t>(x)] && row[x] != row[plainColumn]) plain[static_cast<size_t>(x)] = false;
        }
    }
    apartPlace_.assign(static_cast<size_t>(width_), -1);
    for (int x = 0; x < width_; ++x) {
        if (plain[static_cast<size_t>(x)]) continue;
        apartPlace_[static_cast<size_t>(x)] = static_cast<int>(apartColumns_.size());
        apartColumns_.push_back(x);
    }
    // Their backdrop side by side, a few kilobytes read on every write rather than a
    // pixel from each of the backdrop's rows, which by the next tick have left the cache.
    const auto apartCount = static_cast<int>(apartColumns_.size());
    apartBackdrop_ = QImage(apartCount, height_, backdrop_.format());
    for (int y = 0; y < height_ && apartCount > 0; ++y) {
        const auto* grid = reinterpret_cast<const QRgb*>(backdrop_.constScanLine(y));
        auto* row = reinterpret_cast<QRgb*>(apartBackdrop_.scanLine(y));
        for (int place = 0; place < apartCount; ++place) row[place] = grid[apartColumns_[static_cast<size_t>(place)]];
    }
}

int TraceImage::placeOf(int x) const
{
    const int place = first_ + x;
    return place < width_ ? place : place - width_;
}

void TraceImage::findKeptColumns(std::span<const TraceColumns> traces, int shift)
{
    // A column keeps its pixels where the column `shift` to its right showed no mark and
    // the same span of every trace; compared trace by trace, so each comparison runs
    // along two arrays.
    const int kept = std::max(0, width_ - shift);
    keptColumns_.assign(static_cast<size_t>(width_), 0);
    for (int x = 0; x < kept; ++x) {
        keptColumns_[static_cast<size_t>(x)] = !marked_[static_cast<size_t>(x)] && !shownMarks_[static_cast<size_t>(x + shift)];
    }
    for (size_t k = 0; k < traces.size(); ++k) {
        const int16_t* const top = traces[k].top.data();
        const int16_t* const end = traces[k].end.data();
        const int16_t* const shownTop = shown_[k].top.data() + shift;
        const int16_t* const shownEnd = shown_[k].end.data() + shift;
        uint8_t* const keep = keptColumns_.data();
        for (int x = 0; x < kept; ++x) keep[x] &= static_cast<uint8_t>(top[x] == shownTop[x] && end[x] == shownEnd[x]);
    }
}

void TraceImage::write(std::span<const TraceColumns> traces, std::span<const QRect> marks, QRgb markColour, int shift)
{
    const int width = width_;
    const int height = height_;
    marked_.assign(static_cast<size_t>(width), false);
    for (const QRect& mark : marks) {
        for (int x = std::max(mark.left(), 0); x <= std::min(mark.right(), width - 1); ++x) {
            marked_[static_cast<size_t>(x)] = true;
        }
    }
    // The last picture can be kept in part for the same traces in the same bands.
    bool keep = written_ && shift >= 0 && shift < width && shown_.size() == traces.size();
    for (size_t k = 0; keep && k < traces.size(); ++k) {
        keep = traces[k].colour == shown_[k].colour && traces[k].bandTop == shown_[k].bandTop &&
               traces[k].bandEnd == shown_[k].bandEnd && traces[k].top.size() == static_cast<size_t>(width) &&
               shown_[k].top.size() == static_cast<size_t>(width);
    }
    if (ring_.width() != width || ring_.height() != height || ring_.format() != backdrop_.format()) {
        ring_ = QImage(width, height, backdrop_.format());
        // Touched whole now, once, rather than a page at a time by the first rolls.
        ring_.fill(0);
        keep = false;
    }
    const int apartCount = static_cast<int>(apartColumns_.size());
    // A copy of their backdrop, to be written over.
    apart_ = apartBackdrop_.copy();
    ring_.setDevicePixelRatio(backdrop_.devicePixelRatio());
    apart_.setDevicePixelRatio(backdrop_.devicePixelRatio());

    // The columns to write again, as runs of neighbours in the ring [begin, end).
    struct Run {
        int begin;
        int end;
    };
    std::vector<Run> runs;
    const auto addColumn = [&](int x) {
        const int place = placeOf(x);
        if (!runs.empty() && runs.back().end == place) {
            ++runs.back().end;
        } else {
            runs.push_back({place, place + 1});
        }
    };
    if (keep) {
        findKeptColumns(traces, shift);
        first_ = placeOf(shift);
        for (int x = 0; x < width; ++x) {
            if (keptColumns_[static_cast<size_t>(x)] == 0) addColumn(x);
        }
    } else {
        first_ = 0;
        if (width > 0) runs.push_back({0, width});
    }
    const qsizetype stride = ring_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    auto* const bits = reinterpret_cast<QRgb*>(ring_.bits());
    // The plain backdrop under the columns written again, row by row and a run at a
    // time, so that each row's cache lines and pages are visited once rather than once
    // for every column; then the traces column by column.
    for (int y = 0; y < height; ++y) {
        QRgb* const row = bits + y * stride;
        for (const Run run : runs) std::fill(row + run.begin, row + run.end, plain_[static_cast<size_t>(y)]);
    }
    std::vector<Rows> covered;
    covered.reserve(traces.size() + 1);
    for (const Run run : runs) {
        for (int place = run.begin; place < run.end; ++place) {
            const int x = place >= first_ ? place - first_ : place + width - first_;
            writeColumn(bits + place, stride, height, traces, x, covered);
        }
    }
    // The columns apart over their own backdrop, every time: they are few.
    const qsizetype apartStride = apart_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    auto* const apartBits = reinterpret_cast<QRgb*>(apart_.bits());
    for (int place = 0; place < apartCount; ++place) {
        writeColumn(apartBits + place, apartStride, height, traces, apartColumns_[static_cast<size_t>(place)], covered);
    }
    // Every mark over its columns again, kept columns having none.
    for (const QRect& mark : marks) {
        for (int x = std::max(mark.left(), 0); x <= std::min(mark.right(), width - 1); ++x) {
            const int apartPlace = apartPlace_[static_cast<size_t>(x)];
            const QRect column(apartPlace >= 0 ? apartPlace : placeOf(x), mark.top(), 1, mark.height());
            QImage& image = apartPlace >= 0 ? apart_ : ring_;
            fillMarks(image, {&column, 1}, markColour, QRect(0, 0, width, height));
        }
    }
    shown_.assign(traces.begin(), traces.end());
    shownMarks_ = marked_;
    written_ = true;
}

void TraceImage::paint(QPainter& painter, const QPointF& topLeft) const
{
    if (!written_) return;
    const qreal ratio = ring_.devicePixelRatio();
    // The ring in at most two pieces, up to its end and then from its start; the runs of
    // neighbouring columns apart over it.
    const int firstPiece = width_ - first_;
    painter.drawImage(topLeft, ring_, QRect(first_, 0, firstPiece, height_));
    if (first_ > 0) painter.drawImage(topLeft + QPointF(firstPiece / ratio, 0), ring_, QRect(0, 0, first_, height_));
    for (size_t k = 0; k < apartColumns_.size();) {
        size_t last = k;
        while (last + 1 < apartColumns_.size() && apartColumns_[last + 1] == apartColumns_[last] + 1) ++last;
        painter.drawImage(topLeft + QPointF(apartColumns_[k] / ratio, 0), apart_,
                          QRect(static_cast<int>(k), 0, static_cast<int>(last - k + 1), height_));
        k = last + 1;
    }
}
