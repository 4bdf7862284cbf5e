// Recording from the waveform window: after each tick of the main window, the blocks it
// added to the ring, handed in order to a ScanSink (a Recording, with the recorder's
// rules), and the blocks the ring had already overwritten before the tick ended counted
// as lost, so that every later scan keeps its true time. Plain C++, no toolkit; it only
// reads the ring the tick has filled and calls nothing on the card.
#pragma once

#include "acquisition/RingReading.h"
#include "capture/Recording.h"
#include "driver/DllDef.h"

#include <cstdint>

class TickRecording {
public:
    // Records into `sink`, which must outlive this, the blocks of every tick from the
    // next one on: those already in the ring were taken before the recording began.
    TickRecording(ScanSink& sink, const DllDef::ModuleState& module,
                  const DllDef::WindowState& window);

    // Call after every tick that took blocks, when nothing else reads the ring. False
    // once the sink has failed: the recording is then over, and later calls hand it nothing.
    bool blocksTaken(const DllDef::ModuleState& module, const DllDef::WindowState& window);
    // The blocks a tick added, as a TickReader shared with other views read them once.
    bool take(const TickBlocks& blocks, const DllDef::ModuleState& module);

    // False once a start has sized the ring anew: the acquisition this recording
    // followed has ended, and no time links the new one to it.
    bool followsRing(const DllDef::ModuleState& module) const;

    // Blocks handed to the sink, and blocks lost to it, since the recording began.
    int64_t blocksWritten() const { return blocksWritten_; }
    int64_t blocksLost() const { return blocksLost_; }
    bool failed() const { return failed_; }

private:
    ScanSink& sink_;
    TickReader reader_;  // for blocksTaken, when the recording reads the ring alone
    RingIdentity ring_;  // RingBuf when the recording began
    int64_t blocksWritten_ = 0;
    int64_t blocksLost_ = 0;
    bool failed_ = false;
};
