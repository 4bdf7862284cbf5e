// The shape of one block and of the block ring under the current settings: the sizes
// the start command allocates and the poll tick relies on. Program side of the card.
#pragma once

#include "driver/DllDef.h"

#include <cstdint>
#include <optional>

struct BlockLayout {
    int32_t samples;     // N = ChannelCount x ScansPerBlock: BlockBuf words 1..N hold a block
    int32_t blockWords;  // N + 2: BlockBuf words 0..N+1
    int32_t ringSpan;    // N x BlockCount: the ring words blocks fill
    int32_t ringWords;   // N x BlockCount + 1: RingBuf words 0..N x BlockCount
};

// The layout for these settings, worked out in signed 32-bit arithmetic as the card's
// sizes are. Empty when a size leaves that range or comes out negative: no buffer
// can be sized for it.
std::optional<BlockLayout> blockLayout(int16_t channelCount, int32_t scansPerBlock,
                                       int16_t blockCount);
std::optional<BlockLayout> blockLayout(const DllDef::ModuleState& module);

// The layout when BlockBuf has been sized for the current settings and a block has
// room in it; empty before the first start, or after a start that could not size it.
std::optional<BlockLayout> blockBufLayout(const DllDef::ModuleState& module);

// True when RingBuf has been sized for this layout and a whole block fits at RingPos.
bool ringHasRoom(const DllDef::ModuleState& module, const BlockLayout& layout);
