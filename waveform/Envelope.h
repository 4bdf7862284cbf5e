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

// The same rule over scan numbers rather than a view's places: column k holds the scans
// from origin + floor(k x V / W) up to the next column's first, at least one, for any k,
// negative ones too. A view from scan `first` is the grid {first, V, W} from column 0; a
// view that follows the newest scans is the grid from scan 0, so that a column keeps its
// scans from tick to tick and the picture moves on by whole columns.
struct ColumnGrid {
    int64_t origin = 0;
    int64_t viewScans = 2;
    int32_t columns = 1;

    ColumnScans scansOf(int64_t column) const;
    // The column that holds `scan`; the last of them where columns share a scan.
    int64_t columnOf(int64_t scan) const;
    // The scan in the middle of a column, where a pointer over it stands.
    int64_t middleOf(int64_t column) const;
};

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
// The same for columns `firstColumn` onwards of `grid`, one per entry of `ranges`.
void gridEnvelope(const ScanHistory& history, int32_t channel, const ColumnGrid& grid,
                  int64_t firstColumn, std::span<CodeRange> ranges);
