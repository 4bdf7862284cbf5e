// Taking each tick's new blocks from the ring for a recording, lost ones counted first.
#include "capture/TickRecording.h"

#include <algorithm>
#include <optional>

TickRecording::TickRecording(ScanSink& sink, const DllDef::ModuleState& module,
                             const DllDef::WindowState& window)
    : sink_(sink), ringData_(module.RingBuf.data()), ringWords_(module.RingBuf.size())
{
    // Where RingPos stands now: the next tick's blocks are counted from here.
    fill_.started(module, window);
}

bool TickRecording::followsRing(const DllDef::ModuleState& module) const
{
    // A start assigns a new ring while the old one still exists, so a new ring never
    // sits at the old one's address.
    return module.RingBuf.data() == ringData_ && module.RingBuf.size() == ringWords_;
}

bool TickRecording::blocksTaken(const DllDef::ModuleState& module, const DllDef::WindowState& window)
{
    if (failed_ || !followsRing(module)) return !failed_;
    fill_.blocksTaken(module, window);
    const int32_t delivered = fill_.lastDelivered();
    if (delivered <= 0 || module.BlockCount <= 0) return true;

    // A tick that took more blocks than the ring holds saw its oldest ones overwritten
    // by its newest before anyone read them: they come first in time.
    const int32_t kept = std::min<int32_t>(delivered, module.BlockCount);
    const int32_t overwritten = delivered - kept;
    if (overwritten > 0) {
        blocksLost_ += overwritten;
        if (!sink_.lose(int64_t{overwritten} * module.ScansPerBlock)) {
            failed_ = true;
            return false;
        }
    }
    const std::optional<RingScans> scans = ringScans(module, kept);
    if (!scans) return true;
    // Blocks never straddle the ring's end, so each one is a whole block of words.
    for (int32_t block = 0; block < kept; ++block) {
        const int32_t word = scans->wordOf(block * module.ScansPerBlock, 0);
        const BlockView view{scans->ring + word, scans->channels, module.ScansPerBlock};
        if (!sink_.write(view)) {
            failed_ = true;
            return false;
        }
        ++blocksWritten_;
    }
    return true;
}
