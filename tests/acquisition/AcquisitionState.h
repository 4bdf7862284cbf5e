// Acquisition state as the tests need it: a card that has been started, a known scale,
// and sample words placed by scan and channel.
#pragma once

#include "acquisition/StartStop.h"
#include "driver/DllDef.h"
#include "support/FakeCard.h"

#include <cstdint>

namespace AcquisitionState {

// Words in one block with the fixed settings: 32 channels x 300 scans.
inline constexpr int32_t BlockSamples = 9600;
// Ring words blocks fill: 20 blocks.
inline constexpr int32_t RingSpan = 192000;

// The module after the window's load (BlockCount 20) and one accepted start.
inline DllDef::ModuleState started()
{
    DllDef::ModuleState module;
    module.BlockCount = 20;
    FakeCard card;
    startAcquisition(module, card);
    return module;
}

// The window state once a card of the given resolution has been identified.
inline DllDef::WindowState scaled(int resolutionBits = 16)
{
    DllDef::WindowState window;
    window.VoltSpan = 10.0f;
    if (resolutionBits == 16) {
        window.CodeSpan = 65536;
        window.CodeOffset = 32768;
    } else if (resolutionBits == 12) {
        window.CodeSpan = 4096;
        window.CodeOffset = 2048;
    }
    return window;
}

// BlockBuf word 1 + scan x ChannelCount + channel.
inline int16_t& sample(DllDef::ModuleState& module, int scan, int channel)
{
    return module.BlockBuf[static_cast<size_t>(1 + scan * module.ChannelCount + channel)];
}

// The newest scan is the block's last one.
inline int16_t& newestSample(DllDef::ModuleState& module, int channel)
{
    return sample(module, module.ScansPerBlock - 1, channel);
}

}  // namespace AcquisitionState
