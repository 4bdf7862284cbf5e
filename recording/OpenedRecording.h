// A recording opened for viewing, never loaded whole: one streaming pass keeps a min/max
// summary of every channel at a few levels, its fine levels on disk (SummaryFile), coarse
// screens are drawn from it and fine ones read only the scans they show. Toolkit-free; the files are read by the replay's readers
// (the recorder's CSV through its line index, sigrok sessions through libzip).
#pragma once

#include "recording/MinMax.h"
#include "recording/SummaryFile.h"
#include "simcard/ReplayFile.h"
#include "waveform/Trigger.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

// A file that cannot be viewed, in one sentence naming the file and the fault, e.g.
// "run.sr: the chunk analog-1-1-2 is damaged (CRC error)".
class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What an edge search looks for, as the trigger panel sets it: a rising edge is the first
// scan at or above `level` after the channel was below level - hysteresis; a falling one
// the mirror image. A gap forgets which side the channel was on.
struct EdgeSearch {
    size_t channel = 0;
    Slope slope = Slope::Rising;
    float level = 0.0f;       // in the channel's unit
    float hysteresis = 0.0f;  // at or above 0
};

class OpenedRecording {
public:
    // Scans per entry of each summary level, finest first. The three finest are kept on
    // disk, 1/32, 1/512 and 1/8192 of the file's size, and read a block at a time; the
    // others, at most 1/131072 of the samples (70 kB for an hour of 32 channels at
    // 20 000 scans a second), in memory.
    static constexpr uint64_t LevelScans[] = {64, 1024, 16 * 1024, 256 * 1024, 4 * 1024 * 1024};
    static constexpr size_t LevelCount = std::size(LevelScans);
    static constexpr size_t DiskLevels = 3;
    // The level the edge search walks, which also marks the entries that hold a NaN.
    static constexpr size_t EdgeLevel = 1;
    // The file's scans are read, and held, in blocks of this many.
    static constexpr uint64_t BlockScans = 1024;
    // Readers a fine screen's scans are read with at once, where the file allows it and
    // the machine has the cores; from this many blocks not yet held on.
    static constexpr size_t ParallelReaders = 8;
    static constexpr size_t ParallelBlocks = 8;

    // Opens the file and reads its header or directory, not its samples. Throws
    // RecordingError. Nothing is ever written, to the file or beside it.
    explicit OpenedRecording(const std::string& path);

    // The streaming pass that builds the summary and finds the gaps, every value read
    // once; or, when the cache holds this file's summary as the file is now, that summary
    // with no scan read. progress(scans done, scans in all) is called every few thousand
    // scans; the pass stops at the next one once `stop` is asked, and returns false.
    // Throws RecordingError when the file fails (a damaged chunk, a CSV value that is no
    // number) or no file can be made for the summary.
    bool summarise(std::stop_token stop = {},
                   const std::function<void(uint64_t, uint64_t)>& progress = {});
    bool summarised() const { return summarised_; }
    // Whether the last summarise() took the cached summary instead of reading the file.
    bool summaryFromCache() const { return fromCache_; }

    const std::string& path() const { return path_; }
    const ReplayFileInfo& info() const { return file_->info(); }
    size_t channelCount() const { return file_->channelCount(); }
    uint64_t scans() const { return file_->info().scans; }
    // The file's own rate; a CSV of one line has none and reads as 1 scan a second.
    double scansPerSecond() const { return file_->info().scansPerSecond.value_or(1.0); }
    // The file's time of a scan: 0 at the first one, or at the trigger of a triggered CSV.
    double secondsOf(uint64_t scan) const { return info().firstSeconds + scan / scansPerSecond(); }
    // The gaps the pass found, in order.
    const std::vector<RecordingGap>& gaps() const { return gaps_; }
    // The gaps a screen of scans [first, first + count) in `columns` columns shows, found
    // by halving the list, not by passing over it: those that reach into the screen, in
    // order, two with less than a column between them given as one stretch from the
    // first's start to the second's end, so that a lossy file's screen gives at most a
    // stretch a column and shades exactly the columns its gaps reach.
    std::vector<RecordingGap> gapsIn(uint64_t first, uint64_t count, size_t columns) const;

    // Where the columns of a screen of scans [first, first + count) split: columns + 1
    // scans, column k holding [edges[k], edges[k + 1]). They are first + k x count /
    // columns, except that a screen drawn from the summary moves each inner edge back to
    // the start of the summary entry it falls in (less than a column), so that every
    // column is made of whole entries and holds exactly the scans it says.
    std::vector<uint64_t> columnEdges(uint64_t first, uint64_t count, size_t columns) const;
    // One channel over scans [first, first + count) as `columns` min/max pairs, column k
    // the exact lowest and highest value of the scans columnEdges gives it; columns past
    // the file's end stay empty, so a screen reaching past it keeps its scale. Coarse
    // screens come from the summary, scans read only at the screen's two ends; a screen
    // of fewer than LevelScans[0] scans a column reads the file's scans.
    std::vector<MinMax> screen(size_t channel, uint64_t first, uint64_t count, size_t columns);
    // The same for several channels at once, the file's scans read once for all of them.
    std::vector<std::vector<MinMax>> screens(const std::vector<size_t>& channels, uint64_t first,
                                             uint64_t count, size_t columns);
    // The exact lowest and highest value over a span, from the summary inside it and the
    // file's scans at its ends.
    MinMax span(size_t channel, uint64_t first, uint64_t count);
    // The same for several channels, the scans at the ends read once for all of them.
    std::vector<MinMax> spans(const std::vector<size_t>& channels, uint64_t first, uint64_t count);

    // The first edge at or after scan `from`, or the last one before it, through the whole
    // file: the summary skips what cannot hold one.
    std::optional<uint64_t> nextEdge(const EdgeSearch& search, uint64_t from);
    std::optional<uint64_t> previousEdge(const EdgeSearch& search, uint64_t from);

    // One channel's values over scans [first, first + count), NaN in a gap.
    void values(size_t channel, uint64_t first, uint64_t count, std::vector<float>& into)
    {
        readChannel(channel, first, count, into);
    }

    // Every channel's values over scans [first, first + count), scan after scan, as the
    // file holds them: read once for all channels.
    void scanValues(uint64_t first, uint64_t count, std::vector<float>& into);

    // While the pass runs on another thread, the only call another thread may make: a
    // screen drawn from the summary of the scans passed so far, columns past them empty,
    // so a long file is drawn as the pass goes. Columns of fewer than LevelScans[0] scans
    // stay empty until the pass is done.
    std::vector<std::vector<MinMax>> passedScreens(const std::vector<size_t>& channels, uint64_t first,
                                                   uint64_t count, size_t columns) const;
    uint64_t passedScans() const { return passedScans_.load(std::memory_order_acquire); }

    // Scans read from the file since it was opened, by screens, spans and searches; a
    // scan still held from an earlier read is not read again.
    uint64_t scansRead() const { return scansRead_; }

private:
    // A rising edge on value x sign, against level x sign: falling edges are rising ones
    // of the mirrored channel.
    struct Side;
    // The last few blocks read, of the file's scans or of the summary's disk levels, so
    // that a redraw or a pan of one screen reads only what is new.
    template <typename T>
    struct Block {
        size_t level = 0;
        uint64_t index = 0;
        uint64_t lastUse = 0;
        std::vector<T> values;
    };
    using ScanBlock = Block<float>;

    uint64_t levelEntries(size_t level) const { return (scans() + LevelScans[level] - 1) / LevelScans[level]; }
    uint64_t gapWords() const { return (levelEntries(EdgeLevel) * channelCount() + 63) / 64; }
    // The coarsest level no coarser than a column of the screen, if the summary has one.
    std::optional<size_t> screenLevel(uint64_t count, size_t columns, bool summarisedOnly) const;
    std::vector<uint64_t> edgesAt(uint64_t first, uint64_t count, size_t columns, std::optional<size_t> level) const;
    // The entries of `level` from entry e on, all channels, up to the end of their block:
    // valid until the next call.
    const MinMax* entryRun(size_t level, uint64_t entry, uint64_t& run);
    // The file's scans from `scan` on, all channels, up to the end of their block.
    const float* scanRun(uint64_t scan, uint64_t& run);
    // Block `index` of BlockScans scans, read if it is not held.
    const ScanBlock& scanBlock(uint64_t index);
    // Reads scans [first, first + count) through `file`; touches nothing else, so readers
    // of their own may run it on several threads.
    void readScans(ReplayFile& file, uint64_t first, uint64_t count, std::vector<float>& values) const;
    // Reads blocks `indices` into `values`, runs of blocks one after another in one read
    // each; `read` counts the blocks read whole, up to a failure.
    void readBlocks(ReplayFile& file, std::span<const uint64_t> indices, std::span<std::vector<float>> values,
                    size_t& read) const;
    ScanBlock& keepBlock(uint64_t index, std::vector<float>&& values);
    // Reads the blocks of scans [first, first + count) not held, runs of them at once,
    // shared out over readers on threads of their own where the file has them (a CSV,
    // whose lines cost more to parse than a fine screen may wait), so that drawing the
    // screen then finds them held.
    void readBlocksAtOnce(uint64_t first, uint64_t count);
    // Adds the exact lowest and highest value of scans [begin, end) of each channel into
    // into[k]: whole entries of `level` and finer ones at the ends, down to the scans.
    void addRange(int level, uint64_t begin, uint64_t end, const std::vector<size_t>& channels, MinMax* into);
    void addScans(uint64_t begin, uint64_t end, const std::vector<size_t>& channels, MinMax* into);
    bool entryHasGap(uint64_t entry, size_t channel) const
    {
        const uint64_t bit = entry * channelCount() + channel;
        return (gapEntries_[bit / 64] >> (bit % 64)) & 1u;
    }
    MinMax edgeEntry(uint64_t entry, size_t channel);
    // The pass's work on what it has read: entries made and written as their scans end.
    struct Pass;
    bool loadCachedSummary();
    // Reads scans [first, first + count) of one channel into values.
    void readChannel(size_t channel, uint64_t first, uint64_t count, std::vector<float>& values);
    std::optional<uint64_t> nextRising(const Side& side, uint64_t from);
    std::optional<uint64_t> previousRising(const Side& side, uint64_t from);
    // Whether the channel is below the band (armed for an edge) just before `scan`.
    bool armedBefore(const Side& side, uint64_t scan);
    [[noreturn]] void fail(const std::string& reason) const;

    std::string path_;
    std::unique_ptr<ReplayFile> file_;
    std::vector<std::unique_ptr<ReplayFile>> readers_;  // file_'s helpers, made when first needed
    std::unique_ptr<SummaryFile> summaryFile_;
    // The levels kept in memory, LevelScans[DiskLevels] on: entry e of channel c at
    // [e * channels + c].
    std::vector<std::vector<MinMax>> memoryLevels_;
    // Of EdgeLevel, bit e * channels + c: 1 where a NaN lies; a bit each, so that it takes
    // 280 kB for an hour of 32 channels.
    std::vector<uint64_t> gapEntries_;
    std::vector<RecordingGap> gaps_;
    bool summarised_ = false;
    bool fromCache_ = false;
    // Scans the pass has summarised, every entry that ends within them written: what
    // passedScreens may read.
    std::atomic<uint64_t> passedScans_ = 0;
    std::vector<float> piece_;  // scans as the pass reads them, all channels
    std::vector<ScanBlock> scanBlocks_;
    std::vector<Block<MinMax>> entryBlocks_;
    uint64_t uses_ = 0;
    uint64_t scansRead_ = 0;
};
