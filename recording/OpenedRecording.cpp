// Viewing a recording lazily. The summary's finest levels are made by the one pass over
// the file, the coarser ones from them; what the summary cannot answer exactly (the ends
// of a span or a screen, a screen finer than its finest level, the stretch around an
// edge) is read from the file, a bounded number of scans each time.
#include "recording/OpenedRecording.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

namespace {

// Scans the pass reads at a time.
constexpr uint64_t PieceScans = 4096;
// Blocks of scans held: 256 Ki scans, two screens of the finest drawn ones and the
// readings of a span beside them (32 MB for 32 channels).
constexpr size_t MostScanBlocks = 256 * 1024 / OpenedRecording::BlockScans;
// Blocks of scans read together, in one read of the file: a session's reader then asks
// libzip for a stretch of each channel at once (32 kB), not a block's piece of it.
constexpr size_t PieceBlocks = 8;
// Blocks of the summary's disk levels held: 12 MB for 32 channels, two screens' worth.
constexpr size_t MostEntryBlocks = 48;

// The first scan of column k of a screen: first + k x count / columns, in parts, since
// count x k can pass 64 bits.
uint64_t columnStart(uint64_t first, uint64_t count, size_t columns, size_t k)
{
    return first + count / columns * k + count % columns * k / columns;
}

// The block to fill: a free place, or the one used longest ago.
template <typename Blocks>
auto& placeFor(Blocks& blocks, size_t most)
{
    if (blocks.size() < most) return blocks.emplace_back();
    return *std::min_element(blocks.begin(), blocks.end(),
                             [](const auto& a, const auto& b) { return a.lastUse < b.lastUse; });
}

}  // namespace

// A rising edge of sign x value against sign x level: the falling edge of a channel is
// the rising edge of its mirror image, so one search serves both slopes.
struct OpenedRecording::Side {
    size_t channel;
    float sign;   // +1 rising, -1 falling
    float level;  // sign x the asked level
    float low;    // below this the channel is armed: level - hysteresis
    float value(float raw) const { return sign * raw; }
    MinMax range(const MinMax& raw) const
    {
        return sign > 0 ? raw : MinMax{-raw.max, -raw.min};
    }
};

OpenedRecording::OpenedRecording(const std::string& path) : path_(path)
{
    try {
        file_ = openReplayFile(path);
    } catch (const ReplayFileError& error) {
        throw RecordingError(error.what());
    }
    piece_.resize(PieceScans * channelCount());
}

void OpenedRecording::fail(const std::string& reason) const
{
    throw RecordingError(path_ + ": " + reason);
}

// ---- The pass ----

// Entries of every level, each made as its last scan is read: a level's entry ends the
// entry it belongs to of the next level. Disk levels' entries wait in `written` until the
// piece is done, then go to the file together.
struct OpenedRecording::Pass {
    OpenedRecording& recording;
    size_t channels;
    std::vector<std::vector<MinMax>> building;  // each level's entry being made
    std::vector<uint64_t> entry;                // its number
    std::vector<std::vector<MinMax>> written;   // disk levels' entries not yet written
    std::vector<uint64_t> writtenFrom;
    std::vector<uint8_t> gapRow;                // NaN met in EdgeLevel's entry being made

    explicit Pass(OpenedRecording& opened)
        : recording(opened), channels(opened.channelCount()),
          building(LevelCount, std::vector<MinMax>(channels)), entry(LevelCount, 0),
          written(DiskLevels), writtenFrom(DiskLevels, 0), gapRow(channels, 0)
    {
    }

    std::vector<float> runLow, runHigh;  // takeRun's, kept from run to run
    std::vector<uint8_t> runNan;

    // Adds `scans` scans of interleaved values to building[0]; true when one was NaN.
    bool takeRun(const float* values, uint64_t scans)
    {
        runLow.assign(channels, std::numeric_limits<float>::infinity());
        runHigh.assign(channels, -std::numeric_limits<float>::infinity());
        runNan.assign(channels, 0);
        float* const low = runLow.data();
        float* const high = runHigh.data();
        uint8_t* const nan = runNan.data();
        for (uint64_t s = 0; s < scans; ++s) {
            const float* const row = values + s * channels;
            for (size_t c = 0; c < channels; ++c) {
                const float v = row[c];
                low[c] = v < low[c] ? v : low[c];
                high[c] = v > high[c] ? v : high[c];
                nan[c] |= static_cast<uint8_t>(v != v);
            }
        }
        bool nanMet = false;
        for (size_t c = 0; c < channels; ++c) {
            if (low[c] <= high[c]) building[0][c].add(MinMax{low[c], high[c]});
            if (nan[c]) {
                gapRow[c] = 1;
                nanMet = true;
            }
        }
        return nanMet;
    }

    // True when a scan of interleaved values holds a value in some channel.
    bool holdsValue(const float* row) const
    {
        for (size_t c = 0; c < channels; ++c) {
            if (!std::isnan(row[c])) return true;
        }
        return false;
    }

    // Scan `scan`'s values have been added to building[0].
    void scanDone(uint64_t scan)
    {
        const uint64_t total = recording.scans();
        for (size_t level = 0; level < LevelCount; ++level) {
            if ((scan + 1) % LevelScans[level] != 0 && scan + 1 != total) return;
            endEntry(level);
        }
    }

    void endEntry(size_t level)
    {
        std::vector<MinMax>& row = building[level];
        if (level + 1 < LevelCount) {
            for (size_t c = 0; c < channels; ++c) building[level + 1][c].add(row[c]);
        }
        if (level == EdgeLevel) {
            for (size_t c = 0; c < channels; ++c) {
                const uint64_t bit = entry[level] * channels + c;
                if (gapRow[c]) recording.gapEntries_[bit / 64] |= uint64_t{1} << (bit % 64);
            }
            std::fill(gapRow.begin(), gapRow.end(), 0);
        }
        if (level < DiskLevels) {
            written[level].insert(written[level].end(), row.begin(), row.end());
        } else {
            std::copy(row.begin(), row.end(),
                      recording.memoryLevels_[level - DiskLevels].begin() + entry[level] * channels);
        }
        std::fill(row.begin(), row.end(), MinMax{});
        ++entry[level];
    }

    void write()
    {
        for (size_t level = 0; level < DiskLevels; ++level) {
            const uint64_t count = written[level].size() / channels;
            if (count == 0) continue;
            if (!recording.summaryFile_->write(level, writtenFrom[level], written[level].data(), count)) {
                recording.fail("its summary cannot be written to " + recording.summaryFile_->path() + " (" +
                               std::strerror(errno) + ")");
            }
            writtenFrom[level] += count;
            written[level].clear();
        }
    }
};

bool OpenedRecording::loadCachedSummary()
{
    SummaryTail tail;
    if (!summaryFile_->openCached(tail)) return false;
    // A cache of another length or number of channels is no cache of this file.
    if (tail.memoryLevels.size() != LevelCount - DiskLevels ||
        tail.gapEntries.size() != gapWords()) {
        return false;
    }
    for (size_t level = DiskLevels; level < LevelCount; ++level) {
        if (tail.memoryLevels[level - DiskLevels].size() != levelEntries(level) * channelCount()) return false;
    }
    memoryLevels_ = std::move(tail.memoryLevels);
    gapEntries_ = std::move(tail.gapEntries);
    gaps_ = std::move(tail.gaps);
    return true;
}

bool OpenedRecording::summarise(std::stop_token stop,
                                const std::function<void(uint64_t, uint64_t)>& progress)
{
    const size_t channels = channelCount();
    const uint64_t total = scans();
    // Before the entries are made anew: passedScreens reads none of them meanwhile.
    passedScans_.store(0, std::memory_order_release);
    summarised_ = false;
    fromCache_ = false;
    entryBlocks_.clear();
    gaps_.clear();
    std::vector<uint64_t> diskEntries;
    std::vector<uint64_t> layout(std::begin(LevelScans), std::end(LevelScans));
    for (size_t level = 0; level < DiskLevels; ++level) diskEntries.push_back(levelEntries(level));
    const auto key = SummaryKey::of(path_, total, static_cast<uint32_t>(channels));
    // A file that cannot be seen by its path is summarised all the same, into a file of
    // no name.
    summaryFile_ = std::make_unique<SummaryFile>(key.value_or(SummaryKey{}), diskEntries, layout);
    if (key && loadCachedSummary()) {
        fromCache_ = summarised_ = true;
        pruneSummaryCache(summaryFile_->path());
        passedScans_.store(total, std::memory_order_release);
        if (progress) progress(total, total);
        return true;
    }
    if (!key) summaryFile_ = std::make_unique<SummaryFile>(SummaryKey{{}, 0, 0, 0, total, static_cast<uint32_t>(channels)}, diskEntries, layout);
    if (const std::string fault = summaryFile_->create(); !fault.empty()) fail(fault);
    memoryLevels_.clear();
    for (size_t level = DiskLevels; level < LevelCount; ++level) {
        memoryLevels_.emplace_back(levelEntries(level) * channels);
    }
    gapEntries_.assign(gapWords(), 0);

    Pass pass(*this);
    bool inGap = false;
    uint64_t gapStart = 0;
    try {
        file_->seek(0);
        for (uint64_t done = 0; done < total;) {
            if (stop.stop_requested()) {
                summaryFile_->discard();
                return false;
            }
            const uint64_t got = file_->read(piece_.data(), std::min(PieceScans, total - done));
            if (got == 0) fail("it ends before the scans it promised");
            // A run of scans at a time, up to the end of the finest entry it is in: each
            // channel's lowest and highest over it in a loop the compiler makes vector
            // code of (a NaN compares false, so it is passed over), and the scans with no
            // value looked for only in a run where some NaN was met.
            for (uint64_t s = 0; s < got;) {
                const uint64_t scan = done + s;
                const uint64_t runEnd = std::min(got, s + (LevelScans[0] - scan % LevelScans[0]));
                const bool nanMet = pass.takeRun(piece_.data() + s * channels, runEnd - s);
                for (uint64_t r = s; r < runEnd; ++r) {
                    const bool anyValue = !nanMet || pass.holdsValue(piece_.data() + r * channels);
                    if (!anyValue && !inGap) {
                        inGap = true;
                        gapStart = done + r;
                    } else if (anyValue && inGap) {
                        inGap = false;
                        gaps_.push_back({gapStart, done + r - gapStart});
                    }
                    if (!nanMet) break;  // every scan of the run holds values
                }
                pass.scanDone(done + runEnd - 1);
                s = runEnd;
            }
            done += got;
            pass.write();
            passedScans_.store(done, std::memory_order_release);
            if (progress) progress(done, total);
        }
    } catch (const ReplayFileError& error) {
        summaryFile_->discard();
        throw RecordingError(error.what());
    } catch (...) {
        summaryFile_->discard();
        throw;
    }
    if (inGap) gaps_.push_back({gapStart, total - gapStart});
    // Kept for the next opening if it can be; this one reads it as it is either way.
    if (key) summaryFile_->finish(memoryLevels_, gapEntries_, gaps_);
    pruneSummaryCache(summaryFile_->path());
    summarised_ = true;
    return true;
}

// ---- Reading, a block at a time ----

const float* OpenedRecording::scanRun(uint64_t scan, uint64_t& run)
{
    const ScanBlock& block = scanBlock(scan / BlockScans);
    const uint64_t offset = scan - block.index * BlockScans;
    run = block.values.size() / channelCount() - offset;
    return block.values.data() + offset * channelCount();
}

void OpenedRecording::readScans(ReplayFile& file, uint64_t first, uint64_t count, std::vector<float>& values) const
{
    const size_t channels = channelCount();
    count = std::min(count, scans() - first);
    values.resize(count * channels);
    try {
        file.seek(first);
        for (uint64_t done = 0; done < count;) {
            const uint64_t got = file.read(values.data() + done * channels, count - done);
            if (got == 0) fail("it ends before the scans it promised");
            done += got;
        }
    } catch (const ReplayFileError& error) {
        throw RecordingError(error.what());
    }
}

void OpenedRecording::readBlocks(ReplayFile& file, std::span<const uint64_t> indices,
                                 std::span<std::vector<float>> values, size_t& read) const
{
    const size_t blockValues = BlockScans * channelCount();
    std::vector<float> piece;
    for (size_t i = 0; i < indices.size();) {
        size_t run = 1;
        while (i + run < indices.size() && run < PieceBlocks && indices[i + run] == indices[i] + run) ++run;
        readScans(file, indices[i] * BlockScans, run * BlockScans, piece);
        for (size_t k = 0; k < run; ++k) {
            const auto begin = piece.begin() + static_cast<ptrdiff_t>(std::min(piece.size(), k * blockValues));
            const auto end = piece.begin() + static_cast<ptrdiff_t>(std::min(piece.size(), (k + 1) * blockValues));
            values[i + k].assign(begin, end);
        }
        read += run;
        i += run;
    }
}

OpenedRecording::ScanBlock& OpenedRecording::keepBlock(uint64_t index, std::vector<float>&& values)
{
    ScanBlock& block = placeFor(scanBlocks_, MostScanBlocks);
    scansRead_ += values.size() / channelCount();
    block.index = index;
    block.values = std::move(values);
    block.lastUse = ++uses_;
    return block;
}

const OpenedRecording::ScanBlock& OpenedRecording::scanBlock(uint64_t index)
{
    auto held = std::find_if(scanBlocks_.begin(), scanBlocks_.end(),
                             [index](const ScanBlock& block) { return block.index == index && !block.values.empty(); });
    if (held == scanBlocks_.end()) {
        std::vector<float> values;
        readScans(*file_, index * BlockScans, BlockScans, values);
        return keepBlock(index, std::move(values));
    }
    held->lastUse = ++uses_;
    return *held;
}

void OpenedRecording::readBlocksAtOnce(uint64_t first, uint64_t count)
{
    const uint64_t firstBlock = first / BlockScans;
    const uint64_t endBlock = (first + count + BlockScans - 1) / BlockScans;
    if (endBlock - firstBlock > MostScanBlocks / 2) return;  // not held whole: read as drawn
    std::vector<uint64_t> missing;
    for (uint64_t index = firstBlock; index < endBlock; ++index) {
        if (std::none_of(scanBlocks_.begin(), scanBlocks_.end(), [index](const ScanBlock& block) {
                return block.index == index && !block.values.empty();
            })) {
            missing.push_back(index);
        }
    }
    if (missing.size() < 2) return;  // read as drawn
    // Many blocks of a CSV, whose lines cost more to parse than a fine screen may wait,
    // are shared out over readers of their own on threads of their own.
    const bool shared = missing.size() >= ParallelBlocks;
    // No more readers than the machine has cores to run them.
    const size_t most = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, ParallelReaders);
    while (shared && readers_.size() + 1 < most) {
        std::unique_ptr<ReplayFile> reader;
        try {
            reader = file_->anotherReader();
        } catch (const ReplayFileError&) {
            break;  // read on fewer threads, or on this one
        }
        if (!reader) break;
        readers_.push_back(std::move(reader));
    }
    // Each reader a run of blocks one after another, which it reads on from where it
    // stands; the first failure, in the file's order, is the one told.
    const size_t parts = shared ? readers_.size() + 1 : 1;
    std::vector<std::vector<float>> values(missing.size());
    std::vector<size_t> read(parts, 0);
    std::vector<std::exception_ptr> errors(parts);
    const auto readPart = [&](size_t p) {
        ReplayFile& file = p == 0 ? *file_ : *readers_[p - 1];
        const size_t begin = missing.size() * p / parts;
        const size_t end = missing.size() * (p + 1) / parts;
        try {
            readBlocks(file, std::span(missing).subspan(begin, end - begin),
                       std::span(values).subspan(begin, end - begin), read[p]);
        } catch (...) {
            errors[p] = std::current_exception();
        }
    };
    if (parts == 1) {
        readPart(0);
    } else {
        std::vector<std::jthread> threads;
        for (size_t p = 0; p < parts; ++p) threads.emplace_back(readPart, p);
    }
    for (size_t p = 0; p < parts; ++p) {
        const size_t begin = missing.size() * p / parts;
        for (size_t i = begin; i < begin + read[p]; ++i) keepBlock(missing[i], std::move(values[i]));
    }
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}

const MinMax* OpenedRecording::entryRun(size_t level, uint64_t entry, uint64_t& run)
{
    const size_t channels = channelCount();
    if (level >= DiskLevels) {
        run = levelEntries(level) - entry;
        return memoryLevels_[level - DiskLevels].data() + entry * channels;
    }
    const uint64_t index = entry / SummaryFile::BlockEntries;
    const uint64_t first = index * SummaryFile::BlockEntries;
    auto held = std::find_if(entryBlocks_.begin(), entryBlocks_.end(), [&](const Block<MinMax>& block) {
        return block.level == level && block.index == index && !block.values.empty();
    });
    if (held == entryBlocks_.end()) {
        Block<MinMax>& block = placeFor(entryBlocks_, MostEntryBlocks);
        block.values.clear();
        std::vector<MinMax> values;
        if (!summaryFile_->readBlock(level, index, values)) {
            // A damaged cache: the block summarised anew from the file, and put right.
            const uint64_t count = std::min(SummaryFile::BlockEntries, levelEntries(level) - first);
            const std::vector<size_t> all = [channels] {
                std::vector<size_t> every(channels);
                for (size_t c = 0; c < channels; ++c) every[c] = c;
                return every;
            }();
            values.assign(count * channels, MinMax{});
            for (uint64_t e = 0; e < count; ++e) {
                const uint64_t begin = (first + e) * LevelScans[level];
                addScans(begin, std::min(begin + LevelScans[level], scans()), all, values.data() + e * channels);
            }
            summaryFile_->repairBlock(level, index, values);
        }
        block.level = level;
        block.index = index;
        block.values = std::move(values);
        held = entryBlocks_.begin() + (&block - entryBlocks_.data());
    }
    held->lastUse = ++uses_;
    run = held->values.size() / channels - (entry - first);
    return held->values.data() + (entry - first) * channels;
}

void OpenedRecording::addScans(uint64_t begin, uint64_t end, const std::vector<size_t>& channels, MinMax* into)
{
    const size_t fileChannels = channelCount();
    end = std::min(end, scans());
    // `v < low ? v : low` keeps low when v is NaN, so a gap's NaN is passed over with no
    // test.
    constexpr float None = std::numeric_limits<float>::infinity();
    std::array<float, ReplayFile::MaxChannels> low;
    std::array<float, ReplayFile::MaxChannels> high;
    const auto oneChannel = [&](const float* values, uint64_t run, size_t c) {
        float lowest = None;
        float highest = -None;
        for (uint64_t s = 0; s < run; ++s) {
            const float value = values[s * fileChannels + c];
            lowest = value < lowest ? value : lowest;
            highest = value > highest ? value : highest;
        }
        low[c] = lowest;
        high[c] = highest;
    };
    // A screen shows most of the channels: then eight channels at a time, side by side in
    // the scans, held in registers over the run, a loop the compiler makes vector code of
    // at any optimisation. A few channels of many are taken one by one.
    const bool everyChannel = channels.size() * 4 >= fileChannels;
    for (uint64_t scan = begin; scan < end;) {
        uint64_t run = 0;
        const float* values = scanRun(scan, run);
        run = std::min(run, end - scan);
        if (everyChannel) {
            size_t group = 0;
            for (; group + 8 <= fileChannels; group += 8) {
                float groupLow[8];
                float groupHigh[8];
                std::fill_n(groupLow, 8, None);
                std::fill_n(groupHigh, 8, -None);
                const float* row = values + group;
                for (uint64_t s = 0; s < run; ++s, row += fileChannels) {
                    for (size_t c = 0; c < 8; ++c) {
                        groupLow[c] = row[c] < groupLow[c] ? row[c] : groupLow[c];
                        groupHigh[c] = row[c] > groupHigh[c] ? row[c] : groupHigh[c];
                    }
                }
                std::copy_n(groupLow, 8, low.begin() + group);
                std::copy_n(groupHigh, 8, high.begin() + group);
            }
            for (size_t c = group; c < fileChannels; ++c) oneChannel(values, run, c);
        } else {
            for (const size_t c : channels) oneChannel(values, run, c);
        }
        for (size_t k = 0; k < channels.size(); ++k) {
            const size_t c = channels[k];
            if (low[c] <= high[c]) into[k].add(MinMax{low[c], high[c]});
        }
        scan += run;
    }
}

void OpenedRecording::addRange(int level, uint64_t begin, uint64_t end, const std::vector<size_t>& channels,
                               MinMax* into)
{
    end = std::min(end, scans());
    if (begin >= end) return;
    if (level < 0) {
        addScans(begin, end, channels, into);
        return;
    }
    const uint64_t entryScans = LevelScans[level];
    // The last entry of a level ends at the file's end.
    const uint64_t wholeBegin = (begin + entryScans - 1) / entryScans;
    const uint64_t wholeEnd = end == scans() ? (end + entryScans - 1) / entryScans : end / entryScans;
    if (wholeBegin >= wholeEnd) {
        addRange(level - 1, begin, end, channels, into);
        return;
    }
    addRange(level - 1, begin, wholeBegin * entryScans, channels, into);
    const size_t fileChannels = channelCount();
    for (uint64_t entry = wholeBegin; entry < wholeEnd;) {
        uint64_t run = 0;
        const MinMax* entries = entryRun(static_cast<size_t>(level), entry, run);
        run = std::min(run, wholeEnd - entry);
        for (uint64_t e = 0; e < run; ++e) {
            for (size_t k = 0; k < channels.size(); ++k) into[k].add(entries[e * fileChannels + channels[k]]);
        }
        entry += run;
    }
    addRange(level - 1, wholeEnd * entryScans, end, channels, into);
}

void OpenedRecording::readChannel(size_t channel, uint64_t first, uint64_t count,
                                  std::vector<float>& values)
{
    const size_t channels = channelCount();
    values.resize(count);
    for (uint64_t done = 0; done < count;) {
        uint64_t run = 0;
        const float* scan = scanRun(first + done, run);
        run = std::min(run, count - done);
        for (uint64_t s = 0; s < run; ++s) values[done + s] = scan[s * channels + channel];
        done += run;
    }
}

void OpenedRecording::scanValues(uint64_t first, uint64_t count, std::vector<float>& into)
{
    const size_t channels = channelCount();
    count = std::min(count, scans() - std::min(first, scans()));
    // Appended run by run, never filled with zeros first: a span of the readings is many
    // megabytes.
    into.clear();
    into.reserve(count * channels);
    for (uint64_t done = 0; done < count;) {
        uint64_t run = 0;
        const float* scan = scanRun(first + done, run);
        run = std::min(run, count - done);
        into.insert(into.end(), scan, scan + run * channels);
        done += run;
    }
}

// ---- Screens and spans ----

std::optional<size_t> OpenedRecording::screenLevel(uint64_t count, size_t columns, bool summarisedOnly) const
{
    std::optional<size_t> level;
    for (size_t l = 0; l < LevelCount && (summarised_ || !summarisedOnly); ++l) {
        if (LevelScans[l] * columns <= count) level = l;
    }
    return level;
}

std::vector<uint64_t> OpenedRecording::edgesAt(uint64_t first, uint64_t count, size_t columns,
                                               std::optional<size_t> level) const
{
    std::vector<uint64_t> edges(columns + 1);
    for (size_t k = 0; k <= columns; ++k) edges[k] = columnStart(first, count, columns, k);
    if (level) {
        // A column is at least an entry wide, so no two edges meet.
        const uint64_t entryScans = LevelScans[*level];
        for (size_t k = 1; k < columns; ++k) edges[k] = std::max(first, edges[k] / entryScans * entryScans);
    }
    return edges;
}

std::vector<uint64_t> OpenedRecording::columnEdges(uint64_t first, uint64_t count, size_t columns) const
{
    if (columns == 0) return {first};
    return edgesAt(first, count, columns, screenLevel(count, columns, true));
}

std::vector<MinMax> OpenedRecording::screen(size_t channel, uint64_t first, uint64_t count,
                                            size_t columns)
{
    return std::move(screens({channel}, first, count, columns).front());
}

std::vector<std::vector<MinMax>> OpenedRecording::screens(const std::vector<size_t>& channels,
                                                          uint64_t first, uint64_t count, size_t columns)
{
    std::vector<std::vector<MinMax>> result(channels.size(), std::vector<MinMax>(columns));
    // Columns keep their width past the file's end, where they stay empty: the last
    // screen of a file is drawn at the scale of all the others.
    const uint64_t inFile = std::min(count, scans() - std::min(first, scans()));
    if (inFile == 0 || columns == 0) return result;
    const std::optional<size_t> level = screenLevel(count, columns, true);
    const std::vector<uint64_t> edges = edgesAt(first, count, columns, level);
    if (!level) readBlocksAtOnce(first, inFile);
    // Whole entries of the screen's level in every column, finer ones and the file's
    // scans only where the screen starts and ends.
    const int finest = level ? static_cast<int>(*level) : -1;
    std::vector<MinMax> column(channels.size());
    for (size_t k = 0; k < columns && edges[k] < first + inFile; ++k) {
        std::fill(column.begin(), column.end(), MinMax{});
        addRange(finest, edges[k], std::min(edges[k + 1], first + inFile), channels, column.data());
        for (size_t c = 0; c < channels.size(); ++c) result[c][k] = column[c];
    }
    return result;
}

std::vector<std::vector<MinMax>> OpenedRecording::passedScreens(const std::vector<size_t>& channels,
                                                                uint64_t first, uint64_t count,
                                                                size_t columns) const
{
    std::vector<std::vector<MinMax>> result(channels.size(), std::vector<MinMax>(columns));
    const uint64_t passed = passedScans();
    const uint64_t end = first + std::min(count, scans() - std::min(first, scans()));
    const std::optional<size_t> level = screenLevel(count, columns, false);
    if (passed == 0 || columns == 0 || !level || first >= end) return result;
    const uint64_t entryScans = LevelScans[*level];
    // The entries whole so far, each in the column it starts in or the one it reaches.
    const uint64_t firstEntry = first / entryScans;
    const uint64_t passedEntries = passed == scans() ? levelEntries(*level) : passed / entryScans;
    const uint64_t lastEntry = std::min((end + entryScans - 1) / entryScans, passedEntries);
    if (firstEntry >= lastEntry) return result;
    const size_t fileChannels = channelCount();
    std::vector<MinMax> read;
    const MinMax* entries = nullptr;
    if (*level < DiskLevels) {
        read.resize((lastEntry - firstEntry) * fileChannels);
        if (!summaryFile_->readWritten(*level, firstEntry, lastEntry - firstEntry, read.data())) return result;
        entries = read.data();
    } else {
        entries = memoryLevels_[*level - DiskLevels].data() + firstEntry * fileChannels;
    }
    const std::vector<uint64_t> edges = edgesAt(first, count, columns, level);
    for (size_t column = 0; column < columns; ++column) {
        const uint64_t columnEnd = std::min(edges[column + 1], end);
        for (uint64_t e = edges[column] / entryScans; e * entryScans < columnEnd && e < lastEntry; ++e) {
            for (size_t k = 0; k < channels.size(); ++k) {
                result[k][column].add(entries[(e - firstEntry) * fileChannels + channels[k]]);
            }
        }
    }
    return result;
}

std::vector<RecordingGap> OpenedRecording::gapsIn(uint64_t first, uint64_t count, size_t columns) const
{
    std::vector<RecordingGap> shown;
    const uint64_t end = first + std::min(count, std::numeric_limits<uint64_t>::max() - first);
    // Columns hold count / columns scans, rounded down or up: two gaps closer than the
    // narrower leave no column between them that neither reaches.
    const uint64_t narrowest = columns > 0 ? count / columns : 0;
    auto gap = std::partition_point(gaps_.begin(), gaps_.end(),
                                    [first](const RecordingGap& g) { return g.firstScan + g.scans <= first; });
    for (; gap != gaps_.end() && gap->firstScan < end; ++gap) {
        if (!shown.empty() && gap->firstScan - (shown.back().firstScan + shown.back().scans) < narrowest) {
            shown.back().scans = gap->firstScan + gap->scans - shown.back().firstScan;
        } else {
            shown.push_back(*gap);
        }
    }
    return shown;
}

MinMax OpenedRecording::span(size_t channel, uint64_t first, uint64_t count)
{
    return spans({channel}, first, count).front();
}

std::vector<MinMax> OpenedRecording::spans(const std::vector<size_t>& channels, uint64_t first, uint64_t count)
{
    std::vector<MinMax> result(channels.size());
    count = std::min(count, scans() - std::min(first, scans()));
    addRange(summarised_ ? static_cast<int>(LevelCount) - 1 : -1, first, first + count, channels, result.data());
    return result;
}

// ---- Edges ----

MinMax OpenedRecording::edgeEntry(uint64_t entry, size_t channel)
{
    uint64_t run = 0;
    return entryRun(EdgeLevel, entry, run)[channel];
}

std::optional<uint64_t> OpenedRecording::nextEdge(const EdgeSearch& search, uint64_t from)
{
    const auto side = [&search](float sign) {
        return Side{search.channel, sign, sign * search.level, sign * search.level - search.hysteresis};
    };
    std::optional<uint64_t> rising;
    std::optional<uint64_t> falling;
    if (search.slope != Slope::Falling) rising = nextRising(side(1.0f), from);
    if (search.slope != Slope::Rising) falling = nextRising(side(-1.0f), from);
    if (rising && falling) return std::min(*rising, *falling);
    return rising ? rising : falling;
}

std::optional<uint64_t> OpenedRecording::previousEdge(const EdgeSearch& search, uint64_t from)
{
    const auto side = [&search](float sign) {
        return Side{search.channel, sign, sign * search.level, sign * search.level - search.hysteresis};
    };
    std::optional<uint64_t> rising;
    std::optional<uint64_t> falling;
    if (search.slope != Slope::Falling) rising = previousRising(side(1.0f), from);
    if (search.slope != Slope::Rising) falling = previousRising(side(-1.0f), from);
    if (rising && falling) return std::max(*rising, *falling);
    return rising ? rising : falling;
}

std::optional<uint64_t> OpenedRecording::nextRising(const Side& side, uint64_t from)
{
    const uint64_t total = scans();
    const uint64_t fineScans = LevelScans[EdgeLevel];
    bool armed = armedBefore(side, from);
    std::vector<float> values;
    for (uint64_t scan = from; scan < total;) {
        const uint64_t entry = scan / fineScans;
        const uint64_t entryEnd = std::min((entry + 1) * fineScans, total);
        if (summarised_ && scan == entry * fineScans && !entryHasGap(entry, side.channel)) {
            const MinMax range = side.range(edgeEntry(entry, side.channel));
            // Never at the level: no edge, and armed after it if it went below the band.
            if (range.max < side.level) {
                armed = armed || range.min < side.low;
                scan = entryEnd;
                continue;
            }
            // Never below the band, and not armed before it: no edge either.
            if (!armed && range.min >= side.low) {
                scan = entryEnd;
                continue;
            }
        }
        readChannel(side.channel, scan, entryEnd - scan, values);
        for (size_t s = 0; s < values.size(); ++s) {
            const float value = side.value(values[s]);
            if (std::isnan(value)) {
                armed = false;
            } else if (armed && value >= side.level) {
                return scan + s;
            } else if (value < side.low) {
                armed = true;
            }
        }
        scan = entryEnd;
    }
    return std::nullopt;
}

bool OpenedRecording::armedBefore(const Side& side, uint64_t scan)
{
    // The last scan before that says a side decides: below the band arms, at or above
    // the level disarms, a gap disarms.
    const uint64_t fineScans = LevelScans[EdgeLevel];
    std::vector<float> values;
    for (uint64_t end = std::min(scan, scans()); end > 0;) {
        const uint64_t entry = (end - 1) / fineScans;
        const uint64_t entryBegin = entry * fineScans;
        const bool whole = end == std::min(entryBegin + fineScans, scans());
        if (summarised_ && whole && !entryHasGap(entry, side.channel)) {
            const MinMax range = side.range(edgeEntry(entry, side.channel));
            if (range.min >= side.low && range.max < side.level) {
                end = entryBegin;
                continue;
            }
        }
        readChannel(side.channel, entryBegin, end - entryBegin, values);
        for (size_t s = values.size(); s-- > 0;) {
            const float value = side.value(values[s]);
            if (std::isnan(value) || value >= side.level) return false;
            if (value < side.low) return true;
        }
        end = entryBegin;
    }
    return false;
}

std::optional<uint64_t> OpenedRecording::previousRising(const Side& side, uint64_t from)
{
    const uint64_t fineScans = LevelScans[EdgeLevel];
    std::vector<float> values;
    for (uint64_t end = std::min(from, scans()); end > 0;) {
        const uint64_t entry = (end - 1) / fineScans;
        const uint64_t entryBegin = entry * fineScans;
        const bool whole = end == std::min(entryBegin + fineScans, scans());
        if (summarised_ && whole && !entryHasGap(entry, side.channel) &&
            side.range(edgeEntry(entry, side.channel)).max < side.level) {
            end = entryBegin;  // never at the level: no edge in it
            continue;
        }
        // The last edge in this entry, found going forward from the side it began on.
        bool armed = armedBefore(side, entryBegin);
        readChannel(side.channel, entryBegin, end - entryBegin, values);
        std::optional<uint64_t> last;
        for (size_t s = 0; s < values.size(); ++s) {
            const float value = side.value(values[s]);
            if (std::isnan(value)) {
                armed = false;
            } else if (armed && value >= side.level) {
                last = entryBegin + s;
                armed = false;
            } else if (value < side.low) {
                armed = true;
            }
        }
        if (last) return last;
        end = entryBegin;
    }
    return std::nullopt;
}
