// The traces' spans written into the plot's image, column by column.
#include "ui/ScopeTraces.h"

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

// Writes column x of the traces into `bits`: each pixel once, by the last trace over it.
void writeColumn(QRgb* bits, qsizetype stride, int height, std::span<const TraceColumns> traces, int x,
                 std::vector<Rows>& covered)
{
    covered.clear();
    for (auto trace = traces.rbegin(); trace != traces.rend(); ++trace) {
        if (static_cast<size_t>(x) >= trace->top.size()) continue;
        const Rows rows{std::max<int>(trace->top[static_cast<size_t>(x)], 0),
                        std::min<int>(trace->end[static_cast<size_t>(x)], height)};
        if (rows.begin < rows.end) fillUncovered(bits + x, stride, rows, trace->colour, covered);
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
    for (int x = 0; x < image.width(); ++x) writeColumn(bits, stride, height, traces, x, covered);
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
    // Most columns of a grid are alike: told apart by a sum of their pixels, then checked
    // pixel by pixel against the first column of that sum, row by row.
    const int width = backdrop_.width();
    const int height = backdrop_.height();
    std::vector<uint64_t> sums(static_cast<size_t>(width), 0);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(backdrop_.constScanLine(y));
        for (int x = 0; x < width; ++x) sums[static_cast<size_t>(x)] = sums[static_cast<size_t>(x)] * 31 + row[x];
    }
    std::unordered_map<uint64_t, int> firstOfSum;
    backdropKind_.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        backdropKind_[static_cast<size_t>(x)] = firstOfSum.try_emplace(sums[static_cast<size_t>(x)], x).first->second;
    }
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(backdrop_.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            int& kind = backdropKind_[static_cast<size_t>(x)];
            if (row[x] != row[kind]) kind = x;
        }
    }
}

void TraceImage::findKeptColumns(std::span<const TraceColumns> traces, int shift)
{
    // A column keeps its pixels where the column `shift` to its right showed the same
    // grid, no mark, and the same span of every trace; compared trace by trace, so each
    // comparison runs along two arrays.
    const int width = backdrop_.width();
    const int kept = std::max(0, width - shift);
    keptColumns_.assign(static_cast<size_t>(width), 0);
    for (int x = 0; x < kept; ++x) {
        keptColumns_[static_cast<size_t>(x)] =
            backdropKind_[static_cast<size_t>(x)] == backdropKind_[static_cast<size_t>(x + shift)] &&
            !marked_[static_cast<size_t>(x)] && !shownMarks_[static_cast<size_t>(x + shift)];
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
    const int width = backdrop_.width();
    const int height = backdrop_.height();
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
    // Twice the picture's width, so that it moves on by the place it is shown from, and
    // is moved back to the start only once it reaches the end.
    if (image_.width() != 2 * width || image_.height() != height || image_.format() != backdrop_.format()) {
        image_ = QImage(2 * width, height, backdrop_.format());
        keep = false;
    }
    image_.setDevicePixelRatio(backdrop_.devicePixelRatio());
    if (!keep) {
        first_ = 0;
    } else if (first_ + shift + width <= image_.width()) {
        first_ += shift;
    } else {
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
            std::memmove(row, row + first_ + shift, static_cast<size_t>(width - shift) * sizeof(QRgb));
        }
        first_ = 0;
    }
    const qsizetype stride = image_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    auto* const bits = reinterpret_cast<QRgb*>(image_.bits()) + first_;
    const auto* const grid = reinterpret_cast<const QRgb*>(backdrop_.constBits());
    const qsizetype gridStride = backdrop_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    std::vector<Rows> covered;
    covered.reserve(traces.size() + 1);
    if (!keep) {
        // The grid row by row, then the traces column by column.
        for (int y = 0; y < height; ++y) {
            std::memcpy(bits + y * stride, grid + y * gridStride, static_cast<size_t>(width) * sizeof(QRgb));
        }
        for (int x = 0; x < width; ++x) writeColumn(bits, stride, height, traces, x, covered);
    } else {
        findKeptColumns(traces, shift);
        // The grid under the columns written again, row by row and a run of neighbouring
        // columns at a time, so that each row's cache lines and pages are visited once
        // rather than once for every column.
        rewritten_.clear();
        for (int x = 0; x < width; ++x) {
            if (keptColumns_[static_cast<size_t>(x)] != 0) continue;
            if (!rewritten_.empty() && rewritten_.back().end == x) {
                ++rewritten_.back().end;
            } else {
                rewritten_.push_back({x, x + 1});
            }
        }
        for (int y = 0; y < height; ++y) {
            for (const ColumnRun run : rewritten_) {
                std::memcpy(bits + y * stride + run.begin, grid + y * gridStride + run.begin,
                            static_cast<size_t>(run.end - run.begin) * sizeof(QRgb));
            }
        }
        for (const ColumnRun run : rewritten_) {
            for (int x = run.begin; x < run.end; ++x) writeColumn(bits, stride, height, traces, x, covered);
        }
    }
    // Every mark over its column again, kept columns having none.
    const QRect shown(first_, 0, width, height);
    for (const QRect& mark : marks) {
        const QRect placed = mark.translated(first_, 0);
        fillMarks(image_, {&placed, 1}, markColour, shown);
    }
    shown_.assign(traces.begin(), traces.end());
    shownMarks_ = marked_;
    written_ = true;
}
