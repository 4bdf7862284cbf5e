// The fine levels of a recording's min/max summary, kept on disk so that the memory a
// viewer takes stays the same for a file of any length: a cache under $XDG_CACHE_HOME
// (never beside the recording), keyed by the recording's path, size and time of change,
// so that a second opening draws at once. Toolkit-free.
#pragma once

#include "recording/MinMax.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where a recording's summary is cached: $XDG_CACHE_HOME/qal4410/summaries (or
// ~/.cache/...), one file a recording, named after its path.
std::string summaryCachePath(const std::string& recordingPath);

// How the cache folder is kept from only growing, as desktop programs keep theirs: a
// summary not opened for `unusedFor` goes, then the least recently opened ones until the
// rest hold at most `mostBytes`. A summary is as recently used as its time of change,
// which an opening that takes it sets to now.
struct SummaryCacheLimits {
    std::chrono::seconds unusedFor = std::chrono::hours(24 * 30);
    uint64_t mostBytes = uint64_t{8} << 30;
};
// Removes the summaries beyond the limits from the folder summaryCachePath names, and the
// unfinished ones a pass left more than a day ago, but never `keep` (the one in use) and
// never a file that is not a regular file named as this program names them. Returns the
// number of files removed; what cannot be removed is left.
size_t pruneSummaryCache(const std::string& keep, const SummaryCacheLimits& limits = {});

// What a cache must match to be used: the recording as it is now.
struct SummaryKey {
    std::string path;  // absolute
    uint64_t bytes = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;
    uint64_t scans = 0;
    uint32_t channels = 0;
    // The recording's key, from its file as it is now; none when it cannot be seen.
    static std::optional<SummaryKey> of(const std::string& recordingPath, uint64_t scans, uint32_t channels);
    bool operator==(const SummaryKey&) const = default;
};

// What the summary holds beside its disk levels, loaded into memory when a cache is
// opened and written to it when the pass ends.
struct SummaryTail {
    std::vector<std::vector<MinMax>> memoryLevels;  // entry e of channel c at [e * channels + c]
    std::vector<uint64_t> gapEntries;               // of the edge level: bit 1 where a NaN lies
    std::vector<RecordingGap> gaps;
};

class SummaryFile {
public:
    // Entries read, checked and cached together.
    static constexpr uint64_t BlockEntries = 1024;

    // `levelEntries` entries of each disk level, `channels` each; `layout` is the
    // summary's scans per entry of every level, so a cache of another layout is refused.
    SummaryFile(const SummaryKey& key, std::vector<uint64_t> levelEntries, std::vector<uint64_t> layout);
    ~SummaryFile();
    SummaryFile(const SummaryFile&) = delete;
    SummaryFile& operator=(const SummaryFile&) = delete;

    // The cache of this recording, if one is there whole and for the file as it is now;
    // its tail is loaded into `tail`. A stale or damaged one is left to be replaced.
    bool openCached(SummaryTail& tail);
    // A new file for the pass to write: in the cache folder, or a nameless temporary
    // file if that cannot be made. Returns a sentence naming the fault, or empty.
    std::string create();
    // Entries [first, first + count) x channels of a disk level, as the pass makes them.
    bool write(size_t level, uint64_t first, const MinMax* entries, uint64_t count);
    // The pass has ended: the tail and the header written, the file put in place.
    bool finish(const std::vector<std::vector<MinMax>>& memoryLevels, const std::vector<uint64_t>& gapEntries,
                const std::vector<RecordingGap>& gaps);
    // The pass stopped or failed: the unfinished file removed.
    void discard();

    // One block of a disk level (BlockEntries x channels, fewer at the end), checked
    // against the checksum the pass wrote. False when it is damaged.
    bool readBlock(size_t level, uint64_t block, std::vector<MinMax>& into) const;
    // A damaged block made anew from the recording, put back for the next time.
    void repairBlock(size_t level, uint64_t block, const std::vector<MinMax>& entries);
    // Entries as the pass has written them so far, unchecked: while the pass goes, from
    // another thread (a plain read of the file, no state changed).
    bool readWritten(size_t level, uint64_t first, uint64_t count, MinMax* into) const;

    uint64_t blocks(size_t level) const { return (levelEntries_[level] + BlockEntries - 1) / BlockEntries; }
    const std::string& path() const { return path_; }

private:
    struct Header;
    uint64_t levelOffset(size_t level) const;
    uint64_t tailOffset() const;
    std::vector<char> headerBytes(uint64_t tailBytes, uint32_t tailCrc) const;

    SummaryKey key_;
    std::vector<uint64_t> levelEntries_;
    std::vector<uint64_t> layout_;
    std::string path_;      // where the cache lies
    std::string partPath_;  // the file being written, until it is put in place
    int fd_ = -1;
    // Each disk level's blocks' checksums: running while the pass writes them in order.
    std::vector<std::vector<uint32_t>> blockCrcs_;
};
