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

}  // namespace

ColumnScans columnScans(int64_t viewScans, int32_t columns, int32_t x)
{
    if (columns <= 0) return {0, 0};
    const int64_t begin = viewScans * x / columns;
    int64_t end = viewScans * (x + 1) / columns;
    if (end <= begin) end = begin + 1;
    return {begin, end};
}

void runEnvelope(const CodeRun& run, int64_t offset, int64_t viewScans, int32_t columns,
                 std::span<CodeRange> ranges)
{
    if (columns <= 0 || ranges.size() < static_cast<size_t>(columns)) return;
    const auto size = static_cast<int64_t>(run.size());
    for (int32_t x = 0; x < columns; ++x) {
        const ColumnScans scans = columnScans(viewScans, columns, x);
        // The column's scans as places in the run.
        const int64_t begin = std::max<int64_t>(scans.begin - offset, 0);
        const int64_t end = std::min<int64_t>(scans.end - offset, size);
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

void historyEnvelope(const ScanHistory& history, int32_t channel, int64_t viewFirst,
                     int64_t viewScans, int32_t columns, std::span<CodeRange> ranges)
{
    if (columns <= 0 || ranges.size() < static_cast<size_t>(columns)) return;
    // Narrow columns cost less as one plain pass over their codes, which the compiler
    // vectorises, than as a summary lookup each: the summary pays from some hundreds of
    // scans a column on (measured in bench_scope's EnvelopeFromSummary).
    if (viewScans < SummaryFromScans * columns) {
        const CodeRun run = history.run(channel, viewFirst, viewScans);
        const int64_t runFirst = std::max(viewFirst, history.firstScan());
        runEnvelope(run, runFirst - viewFirst, viewScans, columns, ranges);
        return;
    }
    for (int32_t x = 0; x < columns; ++x) {
        const ColumnScans scans = columnScans(viewScans, columns, x);
        ranges[x] = history.range(channel, viewFirst + scans.begin, viewFirst + scans.end);
    }
}
