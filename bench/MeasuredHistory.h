// The window's 10 s history of the simulated card, as the measurement benchmarks measure
// it: each channel in a ring of its own whose seam falls a third of the way in.
#pragma once

#include "PeriodShare.h"
#include "SixteenBitScale.h"
#include "simcard/SimSignals.h"
#include "waveform/CodeRun.h"
#include "driver/DllDef.h"

#include <cstdint>
#include <span>
#include <vector>

inline constexpr int32_t ScansPerSecond = 20000;
inline constexpr size_t HistoryScans = 10 * ScansPerSecond;
inline constexpr int32_t ScansPerBlock = 300;

// 10 s of every channel of the simulated card at the program's settings: the waves on
// channels 0 to 3, steady levels with noise above.
struct History {
    History() = default;
    explicit History(int32_t channels) : rings(static_cast<size_t>(channels))
    {
        const SimSignals signals(16, 1);
        const BlockShape shape{32, ScansPerBlock, ScansPerSecond};
        std::vector<int16_t> block(32 * ScansPerBlock);
        for (auto& ring : rings) ring.reserve(HistoryScans);
        for (uint64_t number = 1; rings[0].size() < HistoryScans; ++number) {
            signals.produceBlock(shape, number, block.data());
            for (int32_t scan = 0; scan < ScansPerBlock; ++scan) {
                for (int32_t c = 0; c < channels; ++c) {
                    rings[c].push_back(static_cast<uint16_t>(block[scan * 32 + c]));
                }
            }
        }
    }

    CodeRun run(int32_t channel) const
    {
        const std::span<const uint16_t> ring(rings[channel]);
        const size_t seam = ring.size() / 3;
        // The oldest scans sit after the seam in the ring, the newest before it.
        return CodeRun{ring.subspan(seam), ring.first(seam)};
    }

    std::vector<std::vector<uint16_t>> rings;
};
