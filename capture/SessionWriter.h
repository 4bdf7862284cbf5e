// The sigrok session capture file (srzip, version 2): a ZIP archive that sigrok-cli and
// PulseView open, with one analog channel per chosen channel and the nominal sample
// rate. Plain C++, no toolkit.
#pragma once

#include "capture/CaptureColumns.h"
#include "capture/CaptureWriter.h"
#include "capture/ZipStream.h"

#include <string>
#include <vector>

class SessionWriter final : public CaptureWriter {
public:
    // Samples are kept per channel and stored as one archive entry per channel each
    // time this many have gathered: the memory a capture holds, whatever its length.
    static constexpr int32_t ChunkSamples = 131072;

    // `values` holds what each code is written as (codeValues): volts, the codes
    // themselves, or NaN while the scale is unknown.
    SessionWriter(OutputFile& file, CaptureColumns columns, const std::vector<float>& values,
                  int32_t scansPerSecond);

    void write(const BlockView& block) override;
    void finish() override;

    // The session's metadata entry, as sigrok reads it.
    static std::string metadata(const CaptureColumns& columns, int32_t scansPerSecond);

private:
    void storeChunks();

    ZipStream archive_;
    CaptureColumns columns_;
    std::vector<float> values_;  // the value of each code
    std::vector<std::vector<float>> chunks_;  // per column, ChunkSamples each
    int32_t filled_ = 0;                      // samples in each chunk so far
    int32_t chunkNumber_ = 0;                 // chunks stored per channel so far
};
