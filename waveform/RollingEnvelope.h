// The envelope of a view that follows the newest scans, kept from tick to tick: its
// columns are fixed to scan numbers, so between two ticks only the columns whose held
// scans changed are read again (the newest ones, and the oldest ones when the history
// lets scans go), and the rest move left by whole columns, as a bench scope's roll mode
// moves its picture. Toolkit-free; reads a ScanHistory through waveform/Envelope.
#pragma once

#include "waveform/Envelope.h"
#include "waveform/ScanHistory.h"

#include <cstdint>
#include <span>
#include <vector>

class RollingEnvelope {
public:
    // What the last follow() changed: columns [0, oldestEnd) and [newestBegin, columns)
    // were read again; the others are the call's before, `moved` columns to the left.
    // Everything was read again when newestBegin is 0.
    struct Changes {
        int32_t oldestEnd = 0;
        int32_t newestBegin = 0;
        int64_t moved = 0;
        bool everything() const { return newestBegin == 0; }
    };

    // The envelope of `channels` of `history` over `columns` columns of the grid of
    // `viewScans` scans from scan 0, the last of them the one that holds the newest scan.
    // Exactly what gridEnvelope() gives for the same columns.
    Changes follow(const ScanHistory& history, std::span<const int32_t> channels, int64_t viewScans,
                   int32_t columns);
    // The next follow() reads every column.
    void forget() { history_ = nullptr; }

    const ColumnGrid& grid() const { return grid_; }
    // The grid's column shown in the view's column 0, and its first scan.
    int64_t firstColumn() const { return firstColumn_; }
    int64_t firstScan() const { return grid_.scansOf(firstColumn_).begin; }
    // The columns of channels[index] of the last follow().
    std::span<const CodeRange> ranges(size_t index) const;

private:
    void read(size_t index, int32_t from, int32_t to);

    const ScanHistory* history_ = nullptr;  // none: nothing kept
    uint64_t filling_ = 0;
    std::vector<int32_t> channels_;
    ColumnGrid grid_;
    int64_t firstColumn_ = 0;
    // The history's held scans when the columns were read.
    int64_t heldFirst_ = 0;
    int64_t heldEnd_ = 0;
    // Channel channels_[k]'s columns at ranges_[k x columns].
    std::vector<CodeRange> ranges_;
};
