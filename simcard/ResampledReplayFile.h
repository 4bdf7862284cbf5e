// A recording seen at another rate: the scans of a file recorded at one rate, resampled
// with libsamplerate to the rate a card was started at, so that a replayed signal keeps
// its time and its frequency. Card side, between SimReplay and the file it reads.
#pragma once

#include "simcard/ReplayFile.h"

#include <cstdint>
#include <vector>

struct SRC_STATE_tag;

class ResampledReplayFile final : public ReplayFile {
public:
    // source must give its own rate; it stays the caller's. The first read needs a seek.
    ResampledReplayFile(ReplayFile& source, const std::string& path, double scansPerSecond);
    ~ResampledReplayFile() override;

    ResampledReplayFile(const ResampledReplayFile&) = delete;
    ResampledReplayFile& operator=(const ResampledReplayFile&) = delete;

    uint64_t read(float* values, uint64_t count) override;
    void seek(uint64_t scan) override;

private:
    // Fills output_ with the next resampled scans, or finds the source's end.
    void resampleMore();

    ReplayFile& source_;
    double ratio_;                 // resampled scans per scan of the source
    size_t channels_;
    SRC_STATE_tag* state_ = nullptr;

    // Each channel goes through the converter with a second one beside it, 1 where the
    // source had no value: a gap stays a gap, and its zeros do not pass for signal.
    std::vector<float> input_;     // source scans, value and gap mark per channel
    size_t inputScans_ = 0;        // of them not yet taken by the converter
    size_t inputFirst_ = 0;        // the first not yet taken
    bool sourceEnded_ = false;
    std::vector<float> output_;    // resampled scans, as input_
    size_t outputScans_ = 0;
    size_t outputFirst_ = 0;
    std::vector<float> sourceScans_;
    std::vector<float> lastScan_;  // the last scan given, to fill out the end exactly

    uint64_t scan_ = 0;            // the scan the next read gives
    uint64_t discard_ = 0;         // resampled scans still to drop after a seek
};
