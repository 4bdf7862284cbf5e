// Min/max decimation of one channel's codes over the pixel columns of a view, as
// oscilloscopes draw: each column gets the lowest and highest code among the scans that
// fall in it, so a step or a single-scan spike is never lost between pixels, whatever
// the span. Toolkit-free; reads a CodeRun.
#pragma once

#include "waveform/CodeRun.h"

#include <cstdint>
#include <span>

class ScanHistory;

// The lowest and highest code of one channel over the scans of one pixel column.
struct CodeRange {
    uint16_t low;
    uint16_t high;
};

// A column in which no held scan falls: low above high.
inline constexpr CodeRange NoScans{0xFFFF, 0};
inline bool holdsScans(CodeRange range) { return range.low <= range.high; }

// The scans of the column `x` of a view of `viewScans` scans over `columns` columns:
// from x*V/W up to (x+1)*V/W, and at least the one at x*V/W, so that with more columns
// than scans a scan fills every column it falls in.
struct ColumnScans {
    int64_t begin;
    int64_t end;
};
ColumnScans columnScans(int64_t viewScans, int32_t columns, int32_t x);

// The envelope of `run` in a view of `viewScans` scans shared out over `columns`
// columns, where run[0] is scan `offset` of the view (0 for the view's first scan).
// `ranges` receives one CodeRange per column, NoScans where the run has no scan; it must
// hold `columns` entries. One pass over the run's scans in the view; nothing allocated.
void runEnvelope(const CodeRun& run, int64_t offset, int64_t viewScans, int32_t columns,
                 std::span<CodeRange> ranges);

// The same envelope straight from a history: channel `channel` in a view of `viewScans`
// scans from scan `viewFirst`. Wide columns are read through the history's summary, so
// their cost follows the columns rather than the scans; every column is exactly what
// runEnvelope gives over the same scans.
// Columns of fewer scans than this on average are read by the plain pass.
inline constexpr int64_t SummaryFromScans = 512;
void historyEnvelope(const ScanHistory& history, int32_t channel, int64_t viewFirst,
                     int64_t viewScans, int32_t columns, std::span<CodeRange> ranges);
