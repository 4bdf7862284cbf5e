// Viewing a recording lazily. The summary's finest level is made by the one pass over
// the file, the coarser ones from it; what the summary cannot answer exactly (the ends of
// a span, a screen finer than its finest level, the stretch around an edge) is read from
// the file, a bounded number of scans each time.
#include "recording/OpenedRecording.h"

#include <algorithm>

namespace {

// Scans read from the file at a time.
constexpr uint64_t PieceScans = 4096;

// The first scan of column k of a screen: first + k x count / columns, in parts, since
// count x k can pass 64 bits.
uint64_t columnStart(uint64_t first, uint64_t count, size_t columns, size_t k)
{
    return first + count / columns * k + count % columns * k / columns;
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

bool OpenedRecording::summarise(std::stop_token stop,
                                const std::function<void(uint64_t, uint64_t)>& progress)
{
    const size_t channels = channelCount();
    const uint64_t total = scans();
    const uint64_t fineScans = LevelScans[0];
    Level& fine = levels_[0];
    const uint64_t entries = (total + fineScans - 1) / fineScans;
    // Before the entries are made anew: passedScreens reads none of them meanwhile.
    passedScans_.store(0, std::memory_order_release);
    fine.entries.assign(entries * channels, MinMax{});
    fine.hasGap.assign(entries * channels, 0);
    gaps_.clear();
    summarised_ = false;

    bool inGap = false;
    uint64_t gapStart = 0;
    try {
        file_->seek(0);
        for (uint64_t done = 0; done < total;) {
            if (stop.stop_requested()) return false;
            const uint64_t got = file_->read(piece_.data(), std::min(PieceScans, total - done));
            if (got == 0) fail("it ends before the scans it promised");
            for (uint64_t s = 0; s < got; ++s) {
                const uint64_t scan = done + s;
                const uint64_t entry = scan / fineScans * channels;
                bool anyValue = false;
                for (size_t c = 0; c < channels; ++c) {
                    const float value = piece_[s * channels + c];
                    if (std::isnan(value)) {
                        fine.hasGap[entry + c] = 1;
                    } else {
                        fine.entries[entry + c].add(value);
                        anyValue = true;
                    }
                }
                if (!anyValue && !inGap) {
                    inGap = true;
                    gapStart = scan;
                } else if (anyValue && inGap) {
                    inGap = false;
                    gaps_.push_back({gapStart, scan - gapStart});
                }
            }
            done += got;
            // Whole entries only: the one being filled is still written to.
            passedScans_.store(done == total ? total : done / fineScans * fineScans,
                               std::memory_order_release);
            if (progress) progress(done, total);
        }
    } catch (const ReplayFileError& error) {
        throw RecordingError(error.what());
    }
    if (inGap) gaps_.push_back({gapStart, total - gapStart});
    buildCoarserLevels();
    summarised_ = true;
    return true;
}

void OpenedRecording::buildCoarserLevels()
{
    const size_t channels = channelCount();
    for (size_t level = 1; level < LevelCount; ++level) {
        const Level& finer = levels_[level - 1];
        const uint64_t factor = LevelScans[level] / LevelScans[level - 1];
        const uint64_t finerEntries = finer.entries.size() / channels;
        const uint64_t entries = (finerEntries + factor - 1) / factor;
        Level& coarser = levels_[level];
        coarser.entries.assign(entries * channels, MinMax{});
        for (uint64_t e = 0; e < finerEntries; ++e) {
            for (size_t c = 0; c < channels; ++c) {
                coarser.entries[e / factor * channels + c].add(finer.entries[e * channels + c]);
            }
        }
    }
}

void OpenedRecording::readChannel(size_t channel, uint64_t first, uint64_t count,
                                  std::vector<float>& values)
{
    const size_t channels = channelCount();
    values.resize(count);
    try {
        file_->seek(first);
        for (uint64_t done = 0; done < count;) {
            const uint64_t got = file_->read(piece_.data(), std::min(PieceScans, count - done));
            if (got == 0) fail("it ends before the scans it promised");
            for (uint64_t s = 0; s < got; ++s) values[done + s] = piece_[s * channels + channel];
            done += got;
        }
    } catch (const ReplayFileError& error) {
        throw RecordingError(error.what());
    }
    scansRead_ += count;
}

void OpenedRecording::scanValues(uint64_t first, uint64_t count, std::vector<float>& into)
{
    count = std::min(count, scans() - std::min(first, scans()));
    into.resize(count * channelCount());
    try {
        file_->seek(first);
        for (uint64_t done = 0; done < count;) {
            const uint64_t got = file_->read(into.data() + done * channelCount(), count - done);
            if (got == 0) fail("it ends before the scans it promised");
            done += got;
        }
    } catch (const ReplayFileError& error) {
        throw RecordingError(error.what());
    }
    scansRead_ += count;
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
    // The coarsest level no coarser than a column.
    std::optional<size_t> level;
    for (size_t l = 0; l < LevelCount && summarised_; ++l) {
        if (LevelScans[l] * columns <= count) level = l;
    }
    const size_t fileChannels = channelCount();
    if (!level) {
        // The scans shown, read once for every channel asked for.
        try {
            file_->seek(first);
            uint64_t column = 0;
            uint64_t columnEnd = columnStart(0, count, columns, 1);
            for (uint64_t done = 0; done < inFile;) {
                const uint64_t got = file_->read(piece_.data(), std::min(PieceScans, inFile - done));
                if (got == 0) fail("it ends before the scans it promised");
                for (uint64_t s = 0; s < got; ++s, ++done) {
                    while (done >= columnEnd) columnEnd = columnStart(0, count, columns, ++column + 1);
                    for (size_t k = 0; k < channels.size(); ++k) {
                        result[k][column].add(piece_[s * fileChannels + channels[k]]);
                    }
                }
            }
        } catch (const ReplayFileError& error) {
            throw RecordingError(error.what());
        }
        scansRead_ += inFile;
        return result;
    }
    // Every entry a column touches, so that no scan is left out.
    const Level& summary = levels_[*level];
    const uint64_t entryScans = LevelScans[*level];
    for (size_t column = 0; column < columns; ++column) {
        const uint64_t begin = columnStart(first, count, columns, column);
        const uint64_t end = std::min(columnStart(first, count, columns, column + 1), first + inFile);
        for (uint64_t e = begin / entryScans; e * entryScans < end; ++e) {
            for (size_t k = 0; k < channels.size(); ++k) {
                result[k][column].add(summary.entries[e * fileChannels + channels[k]]);
            }
        }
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
    if (passed == 0 || columns == 0 || count < LevelScans[0] * columns) return result;
    const Level& fine = levels_[0];
    const uint64_t fineScans = LevelScans[0];
    const uint64_t passedEntries = (passed + fineScans - 1) / fineScans;
    const size_t fileChannels = channelCount();
    for (size_t column = 0; column < columns; ++column) {
        const uint64_t begin = columnStart(first, count, columns, column);
        const uint64_t columnEnd = std::min(columnStart(first, count, columns, column + 1), end);
        for (uint64_t e = begin / fineScans; e * fineScans < columnEnd && e < passedEntries; ++e) {
            for (size_t k = 0; k < channels.size(); ++k) {
                result[k][column].add(fine.entries[e * fileChannels + channels[k]]);
            }
        }
    }
    return result;
}

MinMax OpenedRecording::span(size_t channel, uint64_t first, uint64_t count)
{
    MinMax result;
    count = std::min(count, scans() - std::min(first, scans()));
    const uint64_t fineScans = LevelScans[0];
    const uint64_t end = first + count;
    // Whole entries of the finest level inside the span, the rest read.
    const uint64_t innerBegin = (first + fineScans - 1) / fineScans * fineScans;
    const uint64_t innerEnd = end / fineScans * fineScans;
    std::vector<float> values;
    if (!summarised_ || innerBegin >= innerEnd) {
        readChannel(channel, first, count, values);
        for (const float value : values) result.add(value);
        return result;
    }
    readChannel(channel, first, innerBegin - first, values);
    for (const float value : values) result.add(value);
    const size_t channels = channelCount();
    for (uint64_t e = innerBegin / fineScans; e < innerEnd / fineScans; ++e) {
        result.add(levels_[0].entries[e * channels + channel]);
    }
    readChannel(channel, innerEnd, end - innerEnd, values);
    for (const float value : values) result.add(value);
    return result;
}

std::vector<MinMax> OpenedRecording::spans(const std::vector<size_t>& channels, uint64_t first, uint64_t count)
{
    std::vector<MinMax> result(channels.size());
    count = std::min(count, scans() - std::min(first, scans()));
    const uint64_t fineScans = LevelScans[0];
    const uint64_t end = first + count;
    uint64_t innerBegin = (first + fineScans - 1) / fineScans * fineScans;
    uint64_t innerEnd = end / fineScans * fineScans;
    if (!summarised_ || innerBegin >= innerEnd) innerBegin = innerEnd = end;
    const size_t fileChannels = channelCount();
    std::vector<float> values;
    const auto addScans = [&](uint64_t from, uint64_t to) {
        scanValues(from, to - from, values);
        for (size_t s = 0; s < to - from; ++s) {
            for (size_t k = 0; k < channels.size(); ++k) result[k].add(values[s * fileChannels + channels[k]]);
        }
    };
    addScans(first, innerBegin);
    for (uint64_t e = innerBegin / fineScans; e < innerEnd / fineScans; ++e) {
        for (size_t k = 0; k < channels.size(); ++k) result[k].add(levels_[0].entries[e * fileChannels + channels[k]]);
    }
    if (innerEnd < end) addScans(innerEnd, end);
    return result;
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
    const uint64_t fineScans = LevelScans[0];
    const size_t channels = channelCount();
    bool armed = armedBefore(side, from);
    std::vector<float> values;
    for (uint64_t scan = from; scan < total;) {
        const uint64_t entry = scan / fineScans;
        const uint64_t entryEnd = std::min((entry + 1) * fineScans, total);
        const size_t index = entry * channels + side.channel;
        if (summarised_ && scan == entry * fineScans && !levels_[0].hasGap[index]) {
            const MinMax range = side.range(levels_[0].entries[index]);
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
    const uint64_t fineScans = LevelScans[0];
    const size_t channels = channelCount();
    std::vector<float> values;
    for (uint64_t end = std::min(scan, scans()); end > 0;) {
        const uint64_t entry = (end - 1) / fineScans;
        const uint64_t entryBegin = entry * fineScans;
        const size_t index = entry * channels + side.channel;
        const bool whole = end == std::min(entryBegin + fineScans, scans());
        if (summarised_ && whole && !levels_[0].hasGap[index]) {
            const MinMax range = side.range(levels_[0].entries[index]);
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
    const uint64_t fineScans = LevelScans[0];
    const size_t channels = channelCount();
    std::vector<float> values;
    for (uint64_t end = std::min(from, scans()); end > 0;) {
        const uint64_t entry = (end - 1) / fineScans;
        const uint64_t entryBegin = entry * fineScans;
        const size_t index = entry * channels + side.channel;
        const bool whole = end == std::min(entryBegin + fineScans, scans());
        if (summarised_ && whole && !levels_[0].hasGap[index] &&
            side.range(levels_[0].entries[index]).max < side.level) {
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
