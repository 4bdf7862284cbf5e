// The sigrok session capture file (srzip, version 2): a ZIP archive that sigrok-cli and
// PulseView open, with one analog channel per chosen channel, in volts, and the nominal
// sample rate. Plain C++, no toolkit.
#pragma once

#include "capture/CaptureColumns.h"
#include "capture/CaptureWriter.h"
#include "capture/ZipStream.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class SessionWriter final : public CaptureWriter {
public:
    // Samples are kept per channel and stored as one archive entry per channel each
    // time this many have gathered, or sooner when flushed: the memory a capture holds,
    // whatever its length.
    static constexpr int32_t ChunkSamples = 131072;

    // `values` holds each code's volts (codeValues), or NaN while the scale is unknown.
    // Sessions carry volts only: sigrok reads every analog sample as volts.
    SessionWriter(OutputFile& file, CaptureColumns columns, const std::vector<float>& values,
                  int32_t scansPerSecond);

    void write(const BlockView& block) override;
    void writeValues(const ValueBlock& block) override;
    // Each lost scan is NaN in every channel, which PulseView draws as a gap, so every
    // later sample keeps its time (its index over the sample rate).
    void lose(int64_t scans) override;
    void flush() override;
    void finish() override;
    bool salvage() noexcept override;
    int64_t scansInFile() const override { return scansInFile_; }

    // The session's metadata entry, as sigrok reads it.
    static std::string metadata(const CaptureColumns& columns, int32_t scansPerSecond);

    // A table of values that is one multiply of each code's distance from the code of
    // zero, float for float: the card's volts on every scale it has, and codes.
    struct LinearValues {
        int32_t zeroCode;  // the code whose value is +0
        float step;        // the value of the next code up
        float operator()(uint16_t code) const { return static_cast<float>(code - zeroCode) * step; }
    };
    // The linear form of `values`, when it gives every one of its floats bit for bit.
    static std::optional<LinearValues> linearForm(const std::vector<float>& values);

private:
    // Scans converted at a time: 512 scans of 32 channels, 32 KiB of words, stay in the cache.
    static constexpr int32_t PieceScans = 512;

    void convertInGroups(const BlockView& scans);
    void lookUp(const BlockView& scans);
    void planFor(int32_t channels);
    void takeCrcs(int32_t samples);
    void storeChunks();
    // 512 KiB apart, every chunk's next cache line would fall in the same cache set, and
    // 32 of them would push each other out; one line more each spreads them.
    static constexpr size_t ChunkPitch = ChunkSamples + 16;
    float* chunk(size_t column) { return chunks_.data() + column * ChunkPitch; }

    ZipStream archive_;
    CaptureColumns columns_;
    std::vector<float> values_;  // the value of each code
    std::optional<LinearValues> linear_;  // the same as one multiply, where it is
    std::vector<float> chunks_;  // column k's chunk at k * ChunkPitch, in one allocation
    std::vector<uint32_t> crcs_;  // each chunk's CRC-32 so far, taken as its samples come
    // For the channels of the blocks so far (plannedChannels_ of them): the first column
    // of each, or -1; the first channels of the groups of four that hold a column's; and
    // each column that repeats a channel, with the column it repeats.
    int32_t plannedChannels_ = -1;
    std::vector<int32_t> firstColumn_;
    std::vector<int32_t> groups_;
    std::vector<std::pair<size_t, int32_t>> repeats_;
    std::vector<float> unused_ = std::vector<float>(PieceScans);  // where a group's channel no column takes goes
    int32_t filled_ = 0;                      // samples in each chunk so far
    int32_t chunkNumber_ = 0;                 // chunks stored per channel so far
    int64_t samplesStored_ = 0;  // per channel, in chunks stored for every channel
    int64_t lostStored_ = 0;     // of those, NaN for lost scans
    int64_t lostFilled_ = 0;     // of the samples filled, NaN for lost scans
    int64_t scansInFile_ = 0;
};
