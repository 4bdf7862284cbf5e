// The traces' spans written into the plot's image, row by row.
#include "ui/ScopeTraces.h"

#include <algorithm>
#include <cstring>
#include <limits>

void TraceColumns::clear(int columns, int bandTopRow, int bandEndRow)
{
    top.assign(static_cast<size_t>(columns), std::numeric_limits<int16_t>::max());
    end.assign(static_cast<size_t>(columns), std::numeric_limits<int16_t>::min());
    bandTop = bandTopRow;
    bandEnd = bandEndRow;
    reachTop = bandEndRow;
    reachEnd = bandTopRow;
}

void TraceColumns::set(int x, int from, int to)
{
    from = std::max(from, bandTop);
    to = std::min(to, bandEnd);
    if (from >= to) return;
    top[static_cast<size_t>(x)] = static_cast<int16_t>(from);
    end[static_cast<size_t>(x)] = static_cast<int16_t>(to);
    reachTop = std::min(reachTop, from);
    reachEnd = std::max(reachEnd, to);
}

void writeTraces(QImage& image, const QImage& backdrop, std::span<const TraceColumns> traces)
{
    const int width = image.width();
    const int height = std::min(image.height(), backdrop.height());
    const size_t rowBytes = static_cast<size_t>(std::min(image.bytesPerLine(), backdrop.bytesPerLine()));
    uchar* const bits = image.bits();
    const uchar* const backdropBits = backdrop.constBits();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(bits + static_cast<ptrdiff_t>(y) * image.bytesPerLine());
        std::memcpy(row, backdropBits + static_cast<ptrdiff_t>(y) * backdrop.bytesPerLine(), rowBytes);
        for (const TraceColumns& trace : traces) {
            if (y < trace.reachTop || y >= trace.reachEnd) continue;
            const int columns = std::min(width, static_cast<int>(trace.top.size()));
            const int16_t* top = trace.top.data();
            const int16_t* end = trace.end.data();
            const QRgb colour = trace.colour;
            // A select, not a branch, so that the compiler runs it over many columns at once.
            for (int x = 0; x < columns; ++x) row[x] = (top[x] <= y && y < end[x]) ? colour : row[x];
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
