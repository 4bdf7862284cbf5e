// The traces' spans written into the plot's image, column by column.
#include "ui/ScopeTraces.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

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
    for (int x = 0; x < image.width(); ++x) {
        covered.clear();
        for (auto trace = traces.rbegin(); trace != traces.rend(); ++trace) {
            if (static_cast<size_t>(x) >= trace->top.size()) continue;
            const Rows rows{std::max<int>(trace->top[static_cast<size_t>(x)], 0),
                            std::min<int>(trace->end[static_cast<size_t>(x)], height)};
            if (rows.begin < rows.end) fillUncovered(bits + x, stride, rows, trace->colour, covered);
        }
    }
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
