// Records of the simulated card's test tone, made by the card's own signal code, for the
// figures' tests: each channel's codes and volts.
#pragma once

#include "simcard/SimTone.h"
#include "fft/ConverterFigures.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

struct ToneRecord {
    int bits = 16;
    double scansPerSecond = 0.0;
    std::vector<std::vector<uint16_t>> codes;  // per channel
    std::vector<std::vector<double>> volts;    // per channel

    ConverterScale scale() const { return ConverterScale{-5.0, 10.0, bits}; }
};

// scans of channels 0 to channelCount - 1 at scansPerSecond, block after block as the
// card delivers them: with 8, channels 4 to 6 are steady and 7 carries the block number.
inline ToneRecord recordTone(int bits, const ToneSettings& tone, int scans,
                             std::optional<double> crosstalkDb = std::nullopt,
                             int channelCount = 8, int32_t scansPerSecond = 200000,
                             uint32_t seed = 1)
{
    const SimTone card(SimSignals(static_cast<uint8_t>(bits), seed), seed, 1.0, tone, crosstalkDb);
    const BlockShape shape{channelCount, 4096, scansPerSecond};
    ToneRecord record;
    record.bits = bits;
    record.scansPerSecond = scansPerSecond;
    record.codes.resize(static_cast<size_t>(channelCount));
    record.volts.resize(static_cast<size_t>(channelCount));
    std::vector<int16_t> block(static_cast<size_t>(channelCount) * shape.scansPerBlock);
    const double lsb = 10.0 / (1 << bits);
    for (uint64_t number = 1; static_cast<int>(record.codes[0].size()) < scans; ++number) {
        card.produceBlock(shape, number, block.data());
        const int take = std::min(shape.scansPerBlock, scans - static_cast<int>(record.codes[0].size()));
        for (int scan = 0; scan < take; ++scan) {
            for (int channel = 0; channel < channelCount; ++channel) {
                const auto code = static_cast<uint16_t>(block[scan * channelCount + channel]);
                record.codes[channel].push_back(code);
                record.volts[channel].push_back((code - (1 << (bits - 1))) * lsb);
            }
        }
    }
    return record;
}
