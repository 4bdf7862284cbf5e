// Resampling a replayed recording. The converter keeps the signal's time: its scan k
// stands at k / rate seconds, as the source's does at its own rate. After a move the
// converter starts a little earlier in the source and drops what it gave before the
// place asked, so that its first scans there are not the filter's run-in.
#include "simcard/ResampledReplayFile.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Source scans read at a time, and resampled scans made at a time.
constexpr size_t PieceScans = 4096;
// Resampled scans the converter runs in over before the place a move asks for.
constexpr uint64_t RunInScans = 256;
// Values beyond float's range (a CSV's 1e300) would spread infinities through the filter;
// far outside any span, they are clipped the same.
constexpr float LargestValue = 1e9f;

}  // namespace

ResampledReplayFile::ResampledReplayFile(ReplayFile& source, const std::string& path,
                                         double scansPerSecond)
    : ReplayFile(path), source_(source), channels_(source.channelCount())
{
    info_ = source.info();
    ratio_ = scansPerSecond / *source.info().scansPerSecond;
    info_.scansPerSecond = scansPerSecond;
    info_.scans = std::max<uint64_t>(1, static_cast<uint64_t>(
                                            std::floor(static_cast<double>(source.info().scans) * ratio_)));
    int error = 0;
    state_ = src_new(SRC_SINC_FASTEST, static_cast<int>(2 * channels_), &error);
    if (state_ == nullptr) fail(std::string("cannot resample: ") + src_strerror(error));
    input_.resize(PieceScans * 2 * channels_);
    output_.resize(PieceScans * 2 * channels_);
    sourceScans_.resize(PieceScans * channels_);
    lastScan_.assign(channels_, std::numeric_limits<float>::quiet_NaN());
}

ResampledReplayFile::~ResampledReplayFile() { src_delete(state_); }

void ResampledReplayFile::seek(uint64_t scan)
{
    const uint64_t runIn = std::min(scan, RunInScans);
    const auto sourceScan = std::min<uint64_t>(
        source_.info().scans - 1,
        static_cast<uint64_t>(std::floor(static_cast<double>(scan - runIn) / ratio_)));
    source_.seek(sourceScan);
    src_reset(state_);
    inputScans_ = inputFirst_ = outputScans_ = outputFirst_ = 0;
    sourceEnded_ = false;
    // The converter's first scan stands at the source scan's time.
    discard_ = static_cast<uint64_t>(std::max(
        0.0, std::round(static_cast<double>(scan) - static_cast<double>(sourceScan) * ratio_)));
    scan_ = scan;
}

void ResampledReplayFile::resampleMore()
{
    if (inputScans_ == 0 && !sourceEnded_) {
        const uint64_t got = source_.read(sourceScans_.data(), PieceScans);
        sourceEnded_ = got < PieceScans;
        for (size_t v = 0; v < got * channels_; ++v) {
            const float value = sourceScans_[v];
            const bool gap = std::isnan(value);
            input_[2 * v] = gap ? 0.0f : std::clamp(value, -LargestValue, LargestValue);
            input_[2 * v + 1] = gap ? 1.0f : 0.0f;
        }
        inputScans_ = got;
        inputFirst_ = 0;
    }
    SRC_DATA data{};
    data.data_in = input_.data() + inputFirst_ * 2 * channels_;
    data.input_frames = static_cast<long>(inputScans_);
    data.data_out = output_.data();
    data.output_frames = static_cast<long>(PieceScans);
    data.src_ratio = ratio_;
    data.end_of_input = sourceEnded_ ? 1 : 0;
    const int error = src_process(state_, &data);
    if (error != 0) fail(std::string("cannot resample: ") + src_strerror(error));
    inputFirst_ += static_cast<size_t>(data.input_frames_used);
    inputScans_ -= static_cast<size_t>(data.input_frames_used);
    outputScans_ = static_cast<size_t>(data.output_frames_gen);
    outputFirst_ = 0;
}

uint64_t ResampledReplayFile::read(float* values, uint64_t count)
{
    uint64_t done = 0;
    while (done < count && scan_ < info_.scans) {
        if (outputScans_ == 0) {
            resampleMore();
            if (outputScans_ == 0 && sourceEnded_ && inputScans_ == 0) {
                // The converter may end a scan or two short of the length worked out
                // from the rates: the last scan stands for them.
                discard_ = 0;
                std::copy(lastScan_.begin(), lastScan_.end(), values + done * channels_);
                ++scan_;
                ++done;
            }
            continue;
        }
        const float* scan = output_.data() + outputFirst_ * 2 * channels_;
        ++outputFirst_;
        --outputScans_;
        if (discard_ > 0) {
            --discard_;
            continue;
        }
        for (size_t c = 0; c < channels_; ++c) {
            lastScan_[c] = scan[2 * c + 1] > 0.5f ? std::numeric_limits<float>::quiet_NaN() : scan[2 * c];
        }
        std::copy(lastScan_.begin(), lastScan_.end(), values + done * channels_);
        ++scan_;
        ++done;
    }
    return done;
}
