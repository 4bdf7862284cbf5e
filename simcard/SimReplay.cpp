// Replaying a recording as the card's blocks. A block's scans follow one another in
// the file; at its end the replay goes on from its first scan within the same block,
// so the loop drops and doubles nothing.
#include "simcard/SimReplay.h"

#include "simcard/ResampledReplayFile.h"
#include "simcard/SayLine.h"

#include <samplerate.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The file's scans are read this many at a time into a buffer of fixed size.
constexpr uint64_t PieceScans = 4096;

// "20000 scans/s", with "." whatever the locale of the program that loaded the card.
std::string rateText(double scansPerSecond)
{
    char text[48];
    const auto end = std::to_chars(text, text + sizeof text, scansPerSecond, std::chars_format::fixed).ptr;
    return std::string(text, end) + " scans/s";
}

}  // namespace

SimReplay::SimReplay(const std::string& path, ReplayEnd end, int32_t codeCount)
    : path_(path), end_(end), codeCount_(codeCount)
{
    try {
        file_ = openReplayFile(path);
    } catch (const ReplayFileError& error) {
        sayLine("QALSIM_REPLAY: %s; Initial refuses with error 8", error.what());
        return;
    }
    replayed_ = file_.get();
    const ReplayFileInfo& info = file_->info();
    // The names, or the first and the last of many.
    const auto named = [&info](size_t k) {
        return info.channelNames[k] + (info.units[k] == ValueUnit::Code ? " (code)" : "");
    };
    const size_t count = info.channelNames.size();
    std::string channels = named(0);
    if (count > 4) {
        channels += " to " + named(count - 1);
    } else {
        for (size_t k = 1; k < count; ++k) channels += ", " + named(k);
    }
    const std::string rate = info.scansPerSecond ? rateText(*info.scansPerSecond)
                                                 : std::string("no rate of its own");
    sayLine("replaying %s (%s): %zu channel%s, %s; %s; %llu scans; %s at its end", path.c_str(),
            info.format.c_str(), count, count == 1 ? "" : "s", channels.c_str(), rate.c_str(),
            static_cast<unsigned long long>(info.scans),
            end_ == ReplayEnd::Loop ? "looping" : "stopping");
}

void SimReplay::start(const BlockShape& shape)
{
    stop();
    position_ = std::numeric_limits<uint64_t>::max();  // the first block seeks the start
    replayed_ = file_.get();
    resampled_.reset();
    const ReplayFileInfo& info = file_->info();
    if (info.scansPerSecond && std::abs(*info.scansPerSecond - shape.scansPerSecond) >
                                   1e-9 * shape.scansPerSecond) {
        const double ratio = shape.scansPerSecond / *info.scansPerSecond;
        if (src_is_valid_ratio(ratio) != 0) {
            // Delivered scan for scan, a file of another rate would play its signal
            // slower or faster by the ratio: resampled, it keeps its time.
            resampled_ = std::make_unique<ResampledReplayFile>(*file_, path_, shape.scansPerSecond);
            replayed_ = resampled_.get();
            sayLine("%s was recorded at %s and is replayed at the asked %d scans/s, resampled: "
                    "%llu scans of the same length of time",
                    path_.c_str(), rateText(*info.scansPerSecond).c_str(), shape.scansPerSecond,
                    static_cast<unsigned long long>(replayed_->info().scans));
        } else {
            sayLine("%s was recorded at %s and is replayed at the asked %d scans/s, scan for scan: "
                    "more than 256 times apart, too far to resample",
                    path_.c_str(), rateText(*info.scansPerSecond).c_str(), shape.scansPerSecond);
        }
    }
    const auto fileChannels = static_cast<int32_t>(file_->channelCount());
    const int32_t sequence = SimSignals::sequenceChannel(shape.channelCount);
    if (sequence >= 0 && sequence < fileChannels) {
        sayLine("%s: its channel %s falls on channel %d, which carries the block number, and is "
                "not replayed",
                path_.c_str(), info.channelNames[sequence].c_str(), sequence);
    }
    if (fileChannels > shape.channelCount) {
        sayLine("%s: its channels from %s on are not replayed: the card was started with %d",
                path_.c_str(), info.channelNames[shape.channelCount].c_str(), shape.channelCount);
    }
    if (end_ == ReplayEnd::Stop && blockLimit(shape) == 0) {
        sayLine("%s holds %llu scans, less than one block of %d: no block is delivered",
                path_.c_str(), static_cast<unsigned long long>(info.scans), shape.scansPerBlock);
    }
}

uint64_t SimReplay::blockLimit(const BlockShape& shape) const
{
    if (end_ == ReplayEnd::Loop) return std::numeric_limits<uint64_t>::max();
    // Never half a block: the scans after the last whole one are left out.
    return replayed_->info().scans / static_cast<uint64_t>(shape.scansPerBlock);
}

bool SimReplay::produceBlock(const BlockShape& shape, uint64_t blockNumber, int16_t* samples)
{
    const auto words = static_cast<size_t>(shape.channelCount) * shape.scansPerBlock;
    try {
        readBlock(shape, blockNumber);
    } catch (const ReplayFileError& error) {
        sayLine("QALSIM_REPLAY: %s; no further block (error 9)", error.what());
        position_ = std::numeric_limits<uint64_t>::max();
        return false;
    }
    // The sequence number wraps with the codes, as the card's own signals' does.
    const int32_t sequence = SimSignals::sequenceChannel(shape.channelCount);
    if (sequence >= 0) {
        const auto word = static_cast<int16_t>(static_cast<uint16_t>(blockNumber % codeCount_));
        for (size_t w = sequence; w < words; w += shape.channelCount) staging_[w] = word;
    }
    std::memcpy(samples, staging_.data(), words * sizeof(int16_t));

    if (end_ == ReplayEnd::Stop && blockNumber == blockLimit(shape)) {
        const uint64_t left = replayed_->info().scans % shape.scansPerBlock;
        sayLine("%s: its end, after %llu blocks; no further block (QALSIM_REPLAY_END=stop)%s",
                path_.c_str(), static_cast<unsigned long long>(blockNumber),
                left == 0 ? "" : ("; its last " + std::to_string(left) +
                              " scans, less than a block, are left out").c_str());
        reportCounts("in the blocks delivered");
    }
    return true;
}

std::string SimReplay::lastBlockNote(const BlockShape& shape) const
{
    const uint64_t last = (lastBlockStart_ + shape.scansPerBlock - 1) % replayed_->info().scans;
    return "scans " + std::to_string(lastBlockStart_) + " to " + std::to_string(last) + " of " +
           path_ + (last < lastBlockStart_ ? ", round its end" : "");
}

void SimReplay::readBlock(const BlockShape& shape, uint64_t blockNumber)
{
    const uint64_t fileScans = replayed_->info().scans;
    // Block k starts at scan (k - 1) x scansPerBlock of the file, taken round the file
    // when looping (when stopping, no block starts past the end). Blocks are taken in
    // order, so this seeks only at a start and after the card dropped blocks. The
    // remainder first keeps the product within 64 bits.
    const uint64_t first = (blockNumber - 1) % fileScans * shape.scansPerBlock % fileScans;
    if (first != position_) {
        replayed_->seek(first);
        position_ = first;
    }
    lastBlockStart_ = first;
    staging_.resize(static_cast<size_t>(shape.channelCount) * shape.scansPerBlock);
    uint64_t done = 0;
    const auto total = static_cast<uint64_t>(shape.scansPerBlock);
    while (done < total) {
        const uint64_t piece = std::min({PieceScans, total - done, fileScans - position_});
        values_.resize(piece * replayed_->channelCount());
        if (replayed_->read(values_.data(), piece) != piece) {
            throw ReplayFileError(path_ + ": it ends before the scans its start promised");
        }
        convertScans(shape, piece, staging_.data() + done * shape.channelCount);
        position_ += piece;
        done += piece;
        if (position_ == fileScans) atEndOfFile();
    }
}

void SimReplay::atEndOfFile()
{
    reportCounts("by the end of the file");
    if (end_ == ReplayEnd::Loop) {
        replayed_->seek(0);
        position_ = 0;
    }
}

void SimReplay::convertScans(const BlockShape& shape, uint64_t scans, int16_t* samples)
{
    const ReplayFileInfo& info = file_->info();
    const auto fileChannels = static_cast<int32_t>(file_->channelCount());
    // The file's channels up to the sequence channel, the last, which the block number
    // fills (so its values are neither converted nor counted).
    const int32_t sequence = SimSignals::sequenceChannel(shape.channelCount);
    const int32_t replayed = std::min(fileChannels, sequence >= 0 ? sequence : shape.channelCount);
    const int32_t highest = codeCount_ - 1;
    const auto zeroVolts = static_cast<int16_t>(static_cast<uint16_t>(codeCount_ / 2));
    // Code = middle code + volts / span x codes, as the program's scale reads them back.
    const double codesPerVolt = codeCount_ / SimSignals::VoltSpan;
    const double halfSpan = SimSignals::VoltSpan / 2.0;

    for (uint64_t s = 0; s < scans; ++s) {
        const float* values = values_.data() + s * fileChannels;
        int16_t* scan = samples + s * shape.channelCount;
        for (int32_t c = 0; c < replayed; ++c) {
            const float value = values[c];
            if (std::isnan(value)) {
                if (gaps_ == 0) {
                    sayLine("%s: scan %llu of %s holds no value (NaN, empty or lost), read as 0 V; "
                            "the further ones are counted",
                            path_.c_str(), static_cast<unsigned long long>(fileScanOf(position_ + s)),
                            info.channelNames[c].c_str());
                }
                ++gaps_;
                scan[c] = zeroVolts;
                continue;
            }
            double code;
            bool outside;
            if (info.units[c] == ValueUnit::Volts) {
                code = codeCount_ / 2 + value * codesPerVolt;
                outside = value < -halfSpan || value > halfSpan;
            } else {
                code = value;
                outside = value < 0.0f || value > static_cast<float>(highest);
            }
            // +5 V itself is in the span and reads as the top code, as the card's would.
            const long rounded = std::lround(std::clamp(code, 0.0, static_cast<double>(highest)));
            if (outside && clipped_ == 0) {
                sayLine("%s: scan %llu of %s holds %g %s, outside the card's span, read as code %ld; "
                        "the further ones are counted",
                        path_.c_str(), static_cast<unsigned long long>(fileScanOf(position_ + s)),
                        info.channelNames[c].c_str(), static_cast<double>(value),
                        info.units[c] == ValueUnit::Volts ? "V" : "as a code", rounded);
            }
            clipped_ += outside ? 1 : 0;
            scan[c] = static_cast<int16_t>(static_cast<uint16_t>(rounded));
        }
        std::fill(scan + replayed, scan + shape.channelCount, zeroVolts);
    }
    scansReplayed_ += scans;
}

uint64_t SimReplay::fileScanOf(uint64_t scan) const
{
    if (replayed_ == file_.get()) return scan;
    return static_cast<uint64_t>(std::llround(static_cast<double>(scan) * *file_->info().scansPerSecond /
                                              *replayed_->info().scansPerSecond));
}

void SimReplay::stop()
{
    if (file_ != nullptr && scansReplayed_ > 0) reportCounts("in the scans replayed");
}

void SimReplay::reportCounts(const char* scope)
{
    if (countsTold_) return;
    countsTold_ = true;
    if (clipped_ == 0 && gaps_ == 0) return;
    // Both are counted value by value: a scan the recorder lost is a gap in every channel.
    sayLine("%s: %llu values outside the card's span clipped to its end codes, %llu values "
            "missing (NaN, empty or lost) read as 0 V, %s (%llu scans)",
            path_.c_str(), static_cast<unsigned long long>(clipped_),
            static_cast<unsigned long long>(gaps_), scope,
            static_cast<unsigned long long>(scansReplayed_));
}
