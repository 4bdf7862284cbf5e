// Taking each tick's new blocks from the ring for a recording, lost ones counted first.
#include "capture/TickRecording.h"


TickRecording::TickRecording(ScanSink& sink, const DllDef::ModuleState& module,
                             const DllDef::WindowState& window)
    : sink_(sink), ring_(RingIdentity::of(module))
{
    // Where RingPos stands now: the next tick's blocks are counted from here.
    reader_.started(module, window);
}

bool TickRecording::followsRing(const DllDef::ModuleState& module) const
{
    return RingIdentity::of(module) == ring_;
}

bool TickRecording::blocksTaken(const DllDef::ModuleState& module, const DllDef::WindowState& window)
{
    if (failed_ || !followsRing(module)) return !failed_;
    return take(reader_.blocksTaken(module, window), module);
}

bool TickRecording::take(const TickBlocks& blocks, const DllDef::ModuleState& module)
{
    if (failed_ || blocks.newRing || !followsRing(module)) return !failed_;
    if (blocks.overwritten > 0) {
        blocksLost_ += blocks.overwritten;
        if (!sink_.lose(int64_t{blocks.overwritten} * module.ScansPerBlock)) {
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
