// The envelope that follows the newest scans: the columns kept, moved, and the changed
// ones read again.
#include "waveform/RollingEnvelope.h"

#include <algorithm>

std::span<const CodeRange> RollingEnvelope::ranges(size_t index) const
{
    const auto columns = static_cast<size_t>(grid_.columns);
    if ((index + 1) * columns > ranges_.size()) return {};
    return {ranges_.data() + index * columns, columns};
}

void RollingEnvelope::read(size_t index, int32_t from, int32_t to)
{
    if (to <= from) return;
    const std::span<CodeRange> columns{ranges_.data() + index * static_cast<size_t>(grid_.columns) + from,
                                       static_cast<size_t>(to - from)};
    gridEnvelope(*history_, channels_[index], grid_, firstColumn_ + from, columns);
}

RollingEnvelope::Changes RollingEnvelope::follow(const ScanHistory& history, std::span<const int32_t> channels,
                                                 int64_t viewScans, int32_t columns)
{
    columns = std::max<int32_t>(columns, 1);
    const ColumnGrid grid{0, viewScans, columns};
    const int64_t firstColumn = grid.columnOf(history.endScan() - 1) - (columns - 1);
    // What was read holds for the same history, grid and channels, as long as its held
    // scans only moved on: a scan keeps its code while it is held.
    const bool kept = history_ == &history && filling_ == history.filling() && grid_.viewScans == viewScans &&
                      grid_.columns == columns && std::ranges::equal(channels_, channels) &&
                      firstColumn >= firstColumn_ && history.firstScan() >= heldFirst_ &&
                      history.endScan() >= heldEnd_;
    Changes changes;
    if (kept) {
        changes.moved = firstColumn - firstColumn_;
        // From the column that was the newest, which may have taken only part of its
        // scans, on; and up to the last column that holds a scan the history let go.
        const int64_t newest = history.endScan() > heldEnd_ ? columns - 1 - changes.moved : columns;
        const int64_t oldest =
            history.firstScan() > heldFirst_ ? grid.columnOf(history.firstScan() - 1) - firstColumn + 1 : 0;
        changes.newestBegin = static_cast<int32_t>(std::clamp<int64_t>(newest, 0, columns));
        changes.oldestEnd = static_cast<int32_t>(std::clamp<int64_t>(oldest, 0, columns));
        if (changes.oldestEnd >= changes.newestBegin) changes = {};
    }

    history_ = &history;
    filling_ = history.filling();
    channels_.assign(channels.begin(), channels.end());
    grid_ = grid;
    firstColumn_ = firstColumn;
    heldFirst_ = history.firstScan();
    heldEnd_ = history.endScan();
    ranges_.resize(channels_.size() * static_cast<size_t>(columns));

    for (size_t index = 0; index < channels_.size(); ++index) {
        if (changes.everything()) {
            read(index, 0, columns);
            continue;
        }
        // The columns kept, to their new places: the view moved on by `moved` columns.
        CodeRange* const channel = ranges_.data() + index * static_cast<size_t>(columns);
        if (changes.moved > 0) std::copy(channel + changes.moved, channel + changes.newestBegin + changes.moved, channel);
        read(index, 0, changes.oldestEnd);
        read(index, changes.newestBegin, columns);
    }
    return changes;
}
