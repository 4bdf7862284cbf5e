// Min/max decimation over a CodeRun, piece by piece so the inner loops run over plain
// arrays.
#include "waveform/Envelope.h"

#include "waveform/ScanHistory.h"

#include <algorithm>

namespace {

// Widens [low, high] to the codes of one contiguous piece.
void widen(std::span<const uint16_t> codes, uint16_t& low, uint16_t& high)
{
    uint16_t lowest = low;
    uint16_t highest = high;
    for (const uint16_t code : codes) {
        lowest = std::min(lowest, code);
        highest = std::max(highest, code);
    }
    low = lowest;
    high = highest;
}

// Rounds towards minus infinity, for the columns before a grid's origin.
int64_t floorDivide(int64_t numerator, int64_t denominator)
{
    const int64_t quotient = numerator / denominator;
    return quotient * denominator > numerator ? quotient - 1 : quotient;
}

// The envelope of the columns from `firstColumn` of `grid`, one per entry of `ranges`,
// from `run`, whose first code is scan `runFirst`: one pass over the run's scans.
void plainColumns(const CodeRun& run, int64_t runFirst, const ColumnGrid& grid, int64_t firstColumn,
                  std::span<CodeRange> ranges)
{
    const auto size = static_cast<int64_t>(run.size());
    for (size_t x = 0; x < ranges.size(); ++x) {
        const ColumnScans scans = grid.scansOf(firstColumn + static_cast<int64_t>(x));
        // The column's scans as places in the run.
        const int64_t begin = std::max<int64_t>(scans.begin - runFirst, 0);
        const int64_t end = std::min<int64_t>(scans.end - runFirst, size);
        if (end <= begin) {
            ranges[x] = NoScans;
            continue;
        }
        CodeRange range = NoScans;
        const CodeRun part = run.part(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
        widen(part.older, range.low, range.high);
        widen(part.newer, range.low, range.high);
        ranges[x] = range;
    }
}

}  // namespace

ColumnScans columnScans(int64_t viewScans, int32_t columns, int32_t x)
{
    if (columns <= 0) return {0, 0};
    return ColumnGrid{0, viewScans, columns}.scansOf(x);
}

ColumnScans ColumnGrid::scansOf(int64_t column) const
{
    if (columns <= 0) return {origin, origin};
    const int64_t begin = origin + floorDivide(viewScans * column, columns);
    int64_t end = origin + floorDivide(viewScans * (column + 1), columns);
    if (end <= begin) end = begin + 1;
    return {begin, end};
}

int64_t ColumnGrid::columnOf(int64_t scan) const
{
    // The last k with origin + floor(k V / W) <= scan, that is k V < (scan - origin + 1) W.
    if (viewScans <= 0) return 0;
    return floorDivide((scan - origin + 1) * columns - 1, viewScans);
}

int64_t ColumnGrid::middleOf(int64_t column) const
{
    if (columns <= 0) return origin;
    return origin + floorDivide((2 * column + 1) * viewScans, 2 * int64_t{columns});
}

void runEnvelope(const CodeRun& run, int64_t offset, int64_t viewScans, int32_t columns,
                 std::span<CodeRange> ranges)
{
    if (columns <= 0 || ranges.size() < static_cast<size_t>(columns)) return;
    plainColumns(run, offset, ColumnGrid{0, viewScans, columns}, 0, ranges.first(static_cast<size_t>(columns)));
}

void historyEnvelope(const ScanHistory& history, int32_t channel, int64_t viewFirst,
                     int64_t viewScans, int32_t columns, std::span<CodeRange> ranges)
{
    if (columns <= 0 || ranges.size() < static_cast<size_t>(columns)) return;
    gridEnvelope(history, channel, ColumnGrid{viewFirst, viewScans, columns}, 0,
                 ranges.first(static_cast<size_t>(columns)));
}

void gridEnvelope(const ScanHistory& history, int32_t channel, const ColumnGrid& grid,
                  int64_t firstColumn, std::span<CodeRange> ranges)
{
    if (ranges.empty() || grid.columns <= 0) return;
    const auto count = static_cast<int64_t>(ranges.size());
    const int64_t first = grid.scansOf(firstColumn).begin;
    const int64_t end = grid.scansOf(firstColumn + count - 1).end;
    // Narrow columns cost less as one plain pass over their codes, which the compiler
    // vectorises, than as a summary lookup each: the summary pays from some hundreds of
    // scans a column on (measured in bench_scope's EnvelopeFromSummary).
    if (end - first < SummaryFromScans * count) {
        const CodeRun run = history.run(channel, first, end - first);
        plainColumns(run, std::max(first, history.firstScan()), grid, firstColumn, ranges);
        return;
    }
    for (int64_t x = 0; x < count; ++x) {
        const ColumnScans scans = grid.scansOf(firstColumn + x);
        ranges[static_cast<size_t>(x)] = history.range(channel, scans.begin, scans.end);
    }
}
