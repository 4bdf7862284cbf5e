// A recording opened for viewing, never loaded whole: one streaming pass keeps a min/max
// summary of every channel at a few levels, coarse screens are drawn from it and fine ones
// read only the scans they show. Toolkit-free; the files are read by the replay's readers
// (the recorder's CSV through its line index, sigrok sessions through libzip).
#pragma once

#include "simcard/ReplayFile.h"
#include "waveform/Trigger.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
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

// The lowest and highest value of a stretch of one channel, in the file's unit; both NaN
// when the stretch holds no value (a gap).
struct MinMax {
    float min = std::numeric_limits<float>::quiet_NaN();
    float max = std::numeric_limits<float>::quiet_NaN();
    bool empty() const { return std::isnan(min); }
    void add(float value)
    {
        if (std::isnan(value)) return;
        if (empty() || value < min) min = value;
        if (std::isnan(max) || value > max) max = value;
    }
    void add(const MinMax& other)
    {
        if (other.empty()) return;
        add(other.min);
        add(other.max);
    }
};

// Scans with no value in any channel: the recorder's lost blocks, a CSV's jump in time,
// a session's NaN.
struct RecordingGap {
    uint64_t firstScan = 0;
    uint64_t scans = 0;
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
    // Scans per entry of each summary level, finest first. The finest keeps 1/1024 of the
    // samples: an hour of 32 channels at 20 000 scans a second in 18 MB.
    static constexpr uint64_t LevelScans[] = {1024, 32 * 1024, 1024 * 1024};
    static constexpr size_t LevelCount = std::size(LevelScans);

    // Opens the file and reads its header or directory, not its samples. Throws
    // RecordingError. Nothing is ever written, to the file or beside it.
    explicit OpenedRecording(const std::string& path);

    // The streaming pass that builds the summary and finds the gaps, every value read
    // once. progress(scans done, scans in all) is called every few thousand scans; the
    // pass stops at the next one once `stop` is asked, and returns false. Throws
    // RecordingError when the file fails (a damaged chunk, a CSV value that is no number).
    bool summarise(std::stop_token stop = {},
                   const std::function<void(uint64_t, uint64_t)>& progress = {});
    bool summarised() const { return summarised_; }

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

    // One channel over scans [first, first + count) as `columns` min/max pairs, column k
    // holding scans first + k x count / columns on; columns past the file's end stay
    // empty, so a screen reaching past it keeps its scale. Coarse screens come from the summary
    // (a column may take in a few scans of its neighbour's, never lose one); a screen of
    // fewer than LevelScans[0] scans a column reads the file's scans.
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

    // Scans read from the file since the pass, by screens, spans and searches.
    uint64_t scansRead() const { return scansRead_; }

private:
    struct Level {
        std::vector<MinMax> entries;  // entry e of channel c at [e * channels + c]
        std::vector<uint8_t> hasGap;  // the finest level only: a NaN among its scans
    };
    // A rising edge on value x sign, against level x sign: falling edges are rising ones
    // of the mirrored channel.
    struct Side;

    // Reads scans [first, first + count) of one channel into values.
    void readChannel(size_t channel, uint64_t first, uint64_t count, std::vector<float>& values);
    void buildCoarserLevels();
    std::optional<uint64_t> nextRising(const Side& side, uint64_t from);
    std::optional<uint64_t> previousRising(const Side& side, uint64_t from);
    // Whether the channel is below the band (armed for an edge) just before `scan`.
    bool armedBefore(const Side& side, uint64_t scan);
    [[noreturn]] void fail(const std::string& reason) const;

    std::string path_;
    std::unique_ptr<ReplayFile> file_;
    Level levels_[LevelCount];
    std::vector<RecordingGap> gaps_;
    bool summarised_ = false;
    // Scans the pass has summarised into whole finest entries: what passedScreens may read.
    std::atomic<uint64_t> passedScans_ = 0;
    std::vector<float> piece_;  // scans as read, all channels
    uint64_t scansRead_ = 0;
};
