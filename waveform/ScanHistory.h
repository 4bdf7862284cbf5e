// The waveform window's own history: the codes of every acquired channel over the last
// seconds, each channel in a ring of its own, read back as CodeRun; and the feed that
// fills it from the main window's block ring after each tick. Toolkit-free; it reads
// the ring the tick has filled and calls nothing on the card.
#pragma once

#include "acquisition/RingReading.h"
#include "driver/DllDef.h"
#include "waveform/CodeRun.h"
#include "waveform/Envelope.h"

#include <cstdint>
#include <vector>

// Scans are numbered from 0 at the last reset, and the numbers count the scans that
// were lost on the way too, so that a scan's number divided by the rate is its time
// since the start. The history holds only scans that follow one another: a loss starts
// it again after the lost ones, so that no stretch it hands out jumps in time unseen.
class ScanHistory {
public:
    // Empty, with room for the newest `capacityScans` scans of `channels` channels;
    // numbering starts again at 0. A capacity below 1 holds nothing.
    void reset(int32_t channels, int64_t capacityScans);

    // Appends `scans` scans given scan after scan as the card writes them: channel 0
    // of the first scan at `words[0]`, each scan `stride` words after the one before,
    // of which the first `channels()` are kept. A sample word is signed; its code is
    // the same 16 bits read as unsigned. Beyond the capacity the oldest scans go.
    void append(const int16_t* words, int64_t scans, int32_t stride);

    // `scans` scans that the card took but the history never got: the numbering goes on
    // past them, and what is held starts again after them.
    void skip(int64_t scans);

    int32_t channels() const { return channels_; }
    int64_t capacity() const { return capacity_; }
    // The number of the oldest scan held, and one past the newest; equal when empty.
    int64_t firstScan() const { return first_; }
    int64_t endScan() const { return end_; }
    int64_t heldScans() const { return end_ - first_; }
    bool empty() const { return end_ == first_; }
    // Scans lost since the reset, all told.
    int64_t lostScans() const { return lost_; }
    // A number that each reset takes afresh, shared with copies: two histories of the
    // same number hold the same code for every scan both hold, so what was read of one
    // stays true of the other, or of the same one later.
    uint64_t filling() const { return filling_; }

    // The codes of `channel` for scans `first` up to `first + count`, clipped to the
    // scans held: run[0] is then scan max(first, firstScan()). Empty for a channel the
    // history does not hold.
    CodeRun run(int32_t channel, int64_t first, int64_t count) const;
    // The code of one held scan; 0 for a scan not held (check with holds()).
    uint16_t code(int32_t channel, int64_t scan) const;
    bool holds(int64_t scan) const { return scan >= first_ && scan < end_; }

    // The lowest and highest code of `channel` over the held scans from `begin` up to
    // `end`; NoScans when none is held. The same as a pass over those codes, but whole
    // summary blocks inside the span are read as one entry each, so a pixel column's
    // envelope costs a few entries and its two ends rather than every scan.
    CodeRange range(int32_t channel, int64_t begin, int64_t end) const;
    // The scans that one summary entry covers: scans n with the same n / SummaryScans.
    static constexpr int64_t SummaryScans = 16;

    // The count, sum, sum of squares, lowest and highest of the codes of `channel` over the
    // held scans from `begin` up to `end`: the same as CodeSums::add over those codes, but
    // whole sum blocks inside the span are read as one entry each, so that a span's mean
    // and RMS cost its blocks and its two ends rather than every scan.
    CodeSums sums(int32_t channel, int64_t begin, int64_t end) const;
    // The scans that one sum block covers: scans n with the same n / SumScans. Coarser
    // than the summary, as a span's sums are read once a measuring rather than per column.
    static constexpr int64_t SumScans = 64;

private:
    // Widens the summary of `channel` by the codes of scans [from, to), just written.
    void summarise(int32_t channel, int64_t from, int64_t to);

    int32_t channels_ = 0;
    int64_t capacity_ = 0;
    int64_t first_ = 0;
    int64_t end_ = 0;
    int64_t lost_ = 0;
    uint64_t filling_ = 0;  // none before the first reset
    // Channel c's ring at codes_[c x capacity_]; scan n sits at place n mod capacity_.
    std::vector<uint16_t> codes_;
    // Channel c's summary at summary_[c x blocks_]: the low and high code of the scans of
    // block k (scans k x SummaryScans onwards) at place k mod blocks_. An entry is read
    // only for a block held whole, all of whose scans came after the last loss, and
    // it starts afresh at a block's first scan, so it never mixes in older codes.
    int64_t blocks_ = 0;
    std::vector<CodeRange> summary_;
    // Channel c's sums at sums_[c x sumBlocks_], block k (scans k x SumScans onwards) at
    // place k mod sumBlocks_, kept as the summary is.
    struct BlockSums {
        uint32_t codes = 0;    // at most 64 x 65535
        uint64_t squares = 0;  // at most 64 x 65535^2
    };
    int64_t sumBlocks_ = 0;
    std::vector<BlockSums> sums_;
};

// The history a view reads: the live feed from the main window's ring, or anything else
// that hands out a ScanHistory with its rate.
class HistorySource {
public:
    virtual ~HistorySource() = default;
    virtual const ScanHistory& history() const = 0;
    // Scans a second; 0 before anything is known.
    virtual double rate() const = 0;
    // Blocks the source lost before they reached the history, since its start.
    virtual int64_t lostBlocks() const = 0;
};

// Fills a ScanHistory from the main window's block ring: after each tick that took
// blocks it copies the blocks that tick added, and counts as lost those the ring had
// already overwritten when the tick ended (a tick that took more blocks than the ring
// holds). A start sizes the history anew.
class HistoryFeed : public HistorySource {
public:
    // The history keeps at least this long of every channel at the card's rate.
    static constexpr double HeldSeconds = 10.0;
    // ...but never more than this many scans, whatever rate a start asks for.
    static constexpr int64_t MostScans = 4'000'000;

    // Call right after the start command, and when the feed is first made.
    void started(const DllDef::ModuleState& module, const DllDef::WindowState& window);
    // Call after every tick that took blocks, when nothing else reads the ring.
    void blocksTaken(const DllDef::ModuleState& module, const DllDef::WindowState& window);
    // The blocks a tick added, as a TickReader shared with other views read them once;
    // call started() on a start as well, and give the reader its start too.
    void take(const TickBlocks& blocks, const DllDef::ModuleState& module);

    const ScanHistory& history() const override { return history_; }
    // Scans a second at which the history was taken: StartArg5; 0 before any start.
    double rate() const override { return rate_; }
    // Blocks the ring had overwritten before the feed could copy them, since the start.
    int64_t lostBlocks() const override { return lostBlocks_; }

    // The scans the history holds at most for these settings: HeldSeconds at the
    // rate, in whole blocks, and at least the whole ring.
    static int64_t capacityFor(const DllDef::ModuleState& module);

private:
    // Sizes the history anew when the ring is not the one the last start left.
    void followRing(const DllDef::ModuleState& module);

    TickReader reader_;  // for blocksTaken, when the feed reads the ring alone
    ScanHistory history_;
    RingIdentity ring_;  // RingBuf as the last start left it
    double rate_ = 0.0;
    int64_t lostBlocks_ = 0;
};
