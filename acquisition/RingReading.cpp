// The ring's held scans in time order, and the blocks each tick added to it.
#include "acquisition/RingReading.h"

#include "acquisition/BlockLayout.h"

#include <algorithm>

int32_t RingScans::wordOf(int32_t scan, int32_t channel) const
{
    // In 64 bits: firstWord + scan x channels may pass the 32-bit range on a huge ring.
    const int64_t word = int64_t{firstWord} + int64_t{scan} * channels;
    return static_cast<int32_t>(word % ringSpan) + channel;
}

std::optional<RingScans> ringScans(const DllDef::ModuleState& module, int32_t heldBlocks)
{
    const auto layout = blockLayout(module);
    if (!layout || module.ChannelCount <= 0 || module.ScansPerBlock <= 0 ||
        module.BlockCount <= 0) {
        return std::nullopt;
    }
    if (module.RingBuf.size() != static_cast<size_t>(layout->ringWords)) return std::nullopt;
    // The tick only ever leaves RingPos at the start of a block inside the ring.
    if (module.RingPos < 0 || module.RingPos >= layout->ringSpan ||
        module.RingPos % layout->samples != 0) {
        return std::nullopt;
    }

    const int32_t held = std::clamp<int32_t>(heldBlocks, 0, module.BlockCount);
    // The held blocks end just before RingPos, where the next block goes.
    int32_t firstWord = module.RingPos - held * layout->samples;
    if (firstWord < 0) firstWord += layout->ringSpan;
    return RingScans{module.RingBuf.data(),
                     layout->ringSpan,
                     module.ChannelCount,
                     firstWord,
                     held * module.ScansPerBlock,
                     module.BlockCount * module.ScansPerBlock};
}

bool RingFill::ringReplaced(const DllDef::ModuleState& module)
{
    return RingIdentity::of(module) != ring_;
}

void RingFill::remember(const DllDef::ModuleState& module, const DllDef::WindowState& window)
{
    ring_ = RingIdentity::of(module);
    ringPos_ = module.RingPos;
    blocksReceived_ = window.BlocksReceived;
}

void TickReader::started(const DllDef::ModuleState& module, const DllDef::WindowState& window)
{
    fill_.started(module, window);
}

TickBlocks TickReader::blocksTaken(const DllDef::ModuleState& module, const DllDef::WindowState& window)
{
    fill_.blocksTaken(module, window);
    TickBlocks blocks;
    blocks.newRing = fill_.lastFoundNewRing();
    const int32_t delivered = fill_.lastDelivered();
    if (delivered <= 0 || module.BlockCount <= 0) return blocks;
    // A tick that took more blocks than the ring holds saw its oldest ones overwritten
    // by its newest before anyone read them: they come first in time.
    blocks.kept = std::min<int32_t>(delivered, module.BlockCount);
    blocks.overwritten = delivered - blocks.kept;
    blocks.scans = ringScans(module, blocks.kept);
    return blocks;
}

void RingFill::started(const DllDef::ModuleState& module, const DllDef::WindowState& window)
{
    // A start refused before it sized the buffers leaves the ring, and what it holds, as it was.
    if (ringReplaced(module)) heldBlocks_ = 0;
    lastDelivered_ = 0;
    lastFoundNewRing_ = false;
    remember(module, window);
}

void RingFill::blocksTaken(const DllDef::ModuleState& module, const DllDef::WindowState& window)
{
    const auto layout = blockLayout(module);
    lastFoundNewRing_ = ringReplaced(module);
    // A ring replaced by a start not reported here: where RingPos stood at that start is
    // unknown, so its blocks are counted from the next tick on.
    if (lastFoundNewRing_ || !layout || layout->samples <= 0 || module.BlockCount <= 0) {
        heldBlocks_ = 0;
        lastDelivered_ = 0;
        remember(module, window);
        return;
    }

    int32_t moved = module.RingPos - ringPos_;
    if (moved < 0) moved += layout->ringSpan;
    int32_t delivered = moved / layout->samples;
    // RingPos tells the blocks taken only up to whole turns of the ring: a tick that took
    // BlockCount blocks brings it back where it was. The count the card announced bounds
    // them; the card delivers every block it announces, so the turns it allows are taken.
    // A count wrapped past 32000, or a negative one, allows none.
    const int32_t announced = int32_t{window.BlocksReceived} - blocksReceived_;
    if (announced > delivered) {
        delivered += (announced - delivered) / module.BlockCount * module.BlockCount;
    }
    lastDelivered_ = delivered;
    heldBlocks_ = std::min<int32_t>(module.BlockCount, heldBlocks_ + delivered);
    remember(module, window);
}
