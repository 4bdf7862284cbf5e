// Recording from the waveform window: after each tick of the main window, the blocks it
// added to the ring, handed in order to a ScanSink (a Recording, with the recorder's
// rules), and the blocks lost before them counted as lost scans, so that every later
// scan keeps its true time: those the ring had already overwritten before the tick
// ended, and those the card dropped while the ticks stalled, which the time says. Plain
// C++, no toolkit; it only reads the ring the tick has filled and calls nothing on the card.
#pragma once

#include "acquisition/RingReading.h"
#include "capture/Recording.h"
#include "driver/DllDef.h"

#include <chrono>
#include <cstdint>
#include <optional>

// The blocks a card dropped while its reader stalled, told by the time alone: the card's
// blocks come at the nominal rate, so a stalled tick that takes fewer than the time since
// the last one says were finished has lost the rest. The card finished its first block at
// some unknown part of a block's time; the smallest shortfall seen at the ticks tells
// that part, so a stall's count is its true one or one below it.
class MissedBlocks {
public:
    // A tick this much later than the last one is a stall; nearer ticks are never judged,
    // so that a clock that runs a little apart from the card's never makes a gap.
    static constexpr std::chrono::milliseconds Stall{1000};

    explicit MissedBlocks(double blocksPerSecond) : blocksPerSecond_(blocksPerSecond) {}
    // The blocks missed before a tick at `now` that took `taken` blocks.
    int64_t tick(std::chrono::steady_clock::time_point now, int64_t taken);

private:
    double blocksPerSecond_;
    std::optional<std::chrono::steady_clock::time_point> last_;  // the last tick
    double shortfall_ = 0;  // blocks the time says were due and no tick took, lost ones counted
    double leastShortfall_ = 0;  // the smallest shortfall seen, a little raised at each tick
};

class TickRecording {
public:
    // Records into `sink`, which must outlive this, the blocks of every tick from the
    // next one on: those already in the ring were taken before the recording began.
    TickRecording(ScanSink& sink, const DllDef::ModuleState& module,
                  const DllDef::WindowState& window);

    // Call after every tick that took blocks, when nothing else reads the ring. False
    // once the sink has failed: the recording is then over, and later calls hand it nothing.
    bool blocksTaken(const DllDef::ModuleState& module, const DllDef::WindowState& window,
                     std::optional<std::chrono::steady_clock::time_point> now = std::nullopt);
    // The blocks a tick added, as a TickReader shared with other views read them once.
    // Given the tick's time, blocks the card dropped while the ticks stalled are counted
    // lost before them; with none, only those the ring overwrote.
    bool take(const TickBlocks& blocks, const DllDef::ModuleState& module,
              std::optional<std::chrono::steady_clock::time_point> now = std::nullopt);

    // False once a start has sized the ring anew: the acquisition this recording
    // followed has ended, and no time links the new one to it.
    bool followsRing(const DllDef::ModuleState& module) const;

    // Blocks handed to the sink, and blocks lost to it, since the recording began: lost
    // ones the ring overwrote, or the card dropped while the ticks stalled.
    int64_t blocksWritten() const { return blocksWritten_; }
    int64_t blocksLost() const { return blocksLost_; }
    bool failed() const { return failed_; }

private:
    ScanSink& sink_;
    TickReader reader_;  // for blocksTaken, when the recording reads the ring alone
    RingIdentity ring_;  // RingBuf when the recording began
    MissedBlocks missed_;  // at the acquisition's nominal rate
    int64_t blocksWritten_ = 0;
    int64_t blocksLost_ = 0;
    bool failed_ = false;
};
