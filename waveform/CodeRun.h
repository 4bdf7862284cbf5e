// One channel's codes over a stretch of scans, oldest first: the form in which the signal
// logic shared by the waveform window and the recorder (the trigger, the measurements, the
// envelope of the window's history) reads samples. Toolkit-free; nothing of the card.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

// The window's history keeps each channel in a ring of its own, so a stretch that runs
// across the ring's end comes in two contiguous pieces; one that does not has an empty
// `newer`. Reading piece by piece keeps the hot loops over plain arrays.
struct CodeRun {
    std::span<const uint16_t> older;  // the first scans in time
    std::span<const uint16_t> newer;  // the scans right after `older`; may be empty

    size_t size() const { return older.size() + newer.size(); }
    bool empty() const { return size() == 0; }
    uint16_t operator[](size_t scan) const
    {
        return scan < older.size() ? older[scan] : newer[scan - older.size()];
    }

    // The `count` scans from `first` on; both are clipped to the run.
    CodeRun part(size_t first, size_t count) const
    {
        first = std::min(first, size());
        count = std::min(count, size() - first);
        CodeRun result;
        if (first < older.size()) {
            const size_t fromOlder = std::min(count, older.size() - first);
            result.older = older.subspan(first, fromOlder);
            result.newer = newer.first(count - fromOlder);
        } else {
            result.older = newer.subspan(first - older.size(), count);
        }
        return result;
    }
};

// What a run's mean and RMS are worked out from: the count, the sum and the sum of squares
// of its codes, exact in integers (4 000 000 codes squared stay below 2^55), so that sums of
// parts add up to the sum of the whole in any order; and its lowest and highest code.
struct CodeSums {
    int64_t count = 0;
    int64_t codes = 0;    // the sum of the codes
    int64_t squares = 0;  // the sum of their squares
    uint16_t lowest = UINT16_MAX;
    uint16_t highest = 0;

    void add(std::span<const uint16_t> run);
    void add(const CodeRun& run)
    {
        add(run.older);
        add(run.newer);
    }
};
