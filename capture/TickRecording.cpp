// Taking each tick's new blocks from the ring for a recording, lost ones counted first.
#include "capture/TickRecording.h"

#include <algorithm>
#include <cmath>

namespace {

// How fast the smallest shortfall follows a card whose clock runs slower than the
// computer's, in blocks a tick: far faster than any crystal drifts, far slower than the
// tick's part of a block changes.
constexpr double ShortfallRise = 0.02;

}  // namespace

int64_t MissedBlocks::tick(std::chrono::steady_clock::time_point now, int64_t taken)
{
    if (!last_) {
        // The first tick's blocks were finished since some earlier, unknown time.
        last_ = now;
        return 0;
    }
    const std::chrono::duration<double> since = now - *last_;
    last_ = now;
    shortfall_ += since.count() * blocksPerSecond_ - static_cast<double>(taken);
    int64_t missed = 0;
    if (since >= Stall) {
        // A tick's blocks are those finished when it asked the card: the part of a block
        // then under way is no loss, and the least shortfall seen holds that part.
        missed = std::max<int64_t>(0, static_cast<int64_t>(std::floor(shortfall_ - leastShortfall_)));
        shortfall_ -= static_cast<double>(missed);
    }
    leastShortfall_ = std::min(leastShortfall_ + ShortfallRise, shortfall_);
    return missed;
}

TickRecording::TickRecording(ScanSink& sink, const DllDef::ModuleState& module,
                             const DllDef::WindowState& window)
    : sink_(sink), ring_(RingIdentity::of(module)),
      missed_(module.ScansPerBlock > 0 ? double(module.StartArg5) / module.ScansPerBlock : 0.0)
{
    // Where RingPos stands now: the next tick's blocks are counted from here.
    reader_.started(module, window);
}

bool TickRecording::followsRing(const DllDef::ModuleState& module) const
{
    return RingIdentity::of(module) == ring_;
}

bool TickRecording::blocksTaken(const DllDef::ModuleState& module, const DllDef::WindowState& window,
                                std::optional<std::chrono::steady_clock::time_point> now)
{
    if (failed_ || !followsRing(module)) return !failed_;
    return take(reader_.blocksTaken(module, window), module, now);
}

bool TickRecording::take(const TickBlocks& blocks, const DllDef::ModuleState& module,
                         std::optional<std::chrono::steady_clock::time_point> now)
{
    if (failed_ || blocks.newRing || !followsRing(module)) return !failed_;
    // A card whose queue filled while the ticks stalled dropped its oldest blocks: those
    // came before all of this tick's, the ones the ring overwrote too.
    const int64_t dropped = now ? missed_.tick(*now, int64_t{blocks.overwritten} + blocks.kept) : 0;
    const int64_t lost = dropped + blocks.overwritten;
    if (lost > 0) {
        blocksLost_ += lost;
        if (!sink_.lose(lost * module.ScansPerBlock)) {
            failed_ = true;
            return false;
        }
    }
    if (!blocks.scans) return true;
    // Blocks never straddle the ring's end, so each one is a whole block of words.
    for (int32_t block = 0; block < blocks.kept; ++block) {
        const int32_t word = blocks.scans->wordOf(block * module.ScansPerBlock, 0);
        const BlockView view{blocks.scans->ring + word, blocks.scans->channels, module.ScansPerBlock};
        if (!sink_.write(view)) {
            failed_ = true;
            return false;
        }
        ++blocksWritten_;
    }
    return true;
}
