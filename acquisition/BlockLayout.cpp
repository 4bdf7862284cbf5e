// The block and ring sizes, in checked signed 32-bit arithmetic.
#include "acquisition/BlockLayout.h"

std::optional<BlockLayout> blockLayout(int16_t channelCount, int32_t scansPerBlock,
                                       int16_t blockCount)
{
    // The builtins report a result that does not fit in 32 bits instead of wrapping it.
    BlockLayout layout{};
    if (__builtin_mul_overflow(int32_t{channelCount}, scansPerBlock, &layout.samples) ||
        __builtin_add_overflow(layout.samples, 2, &layout.blockWords) ||
        __builtin_mul_overflow(layout.samples, int32_t{blockCount}, &layout.ringSpan) ||
        __builtin_add_overflow(layout.ringSpan, 1, &layout.ringWords)) {
        return std::nullopt;
    }
    if (layout.samples < 0 || layout.ringSpan < 0) return std::nullopt;
    return layout;
}

std::optional<BlockLayout> blockLayout(const DllDef::ModuleState& module)
{
    return blockLayout(module.ChannelCount, module.ScansPerBlock, module.BlockCount);
}

std::optional<BlockLayout> blockBufLayout(const DllDef::ModuleState& module)
{
    const auto layout = blockLayout(module);
    if (!layout || layout->samples == 0) return std::nullopt;
    if (module.BlockBuf.size() != static_cast<size_t>(layout->blockWords)) return std::nullopt;
    return layout;
}

bool ringHasRoom(const DllDef::ModuleState& module, const BlockLayout& layout)
{
    // Blocks start at multiples of N below N x BlockCount, so a block never wraps
    // around the ring's end; with fewer than one block of ring there is no room at all.
    return module.RingBuf.size() == static_cast<size_t>(layout.ringWords) &&
           module.RingPos >= 0 && module.RingPos <= layout.ringSpan - layout.samples;
}
