// The recorder's trigger: holds the capture back until an edge on one channel, keeping the
// scans before it that the file begins with. Plain C++; it reads the blocks the capture
// loop drains, all channels interleaved, and calls nothing on the card.
#pragma once

#include "acquisition/ChannelValues.h"
#include "capture/Recording.h"
#include "waveform/Trigger.h"

#include <cstdint>
#include <optional>
#include <vector>

struct RecordTrigger {
    int32_t channel = 0;         // the source, 0 to 31; it need not be one written
    EdgeSettings edge;           // slope, level and hysteresis in codes
    int64_t preTriggerScans = 0; // scans written from before the trigger
};

class TriggerGate {
public:
    explicit TriggerGate(const RecordTrigger& trigger);

    // Reads one block while armed. When the trigger fires in it, hands the sink the
    // pre-trigger scans first and returns the trigger's scan in the block, from which the
    // block is to be written; otherwise keeps the block's scans for the pre-trigger and
    // returns none. An edge with fewer scans before it than the pre-trigger asks for does
    // not fire, so a file always holds the whole pre-trigger. `failed` is set when the
    // sink refused the scans.
    std::optional<int32_t> look(const BlockView& block, ScanSink& sink, bool& failed);

    // Scans were lost while armed: those kept are no longer the ones right before the
    // next, and the signal must leave the band again before an edge counts.
    void gap();

    bool fired() const { return fired_; }

private:
    void keep(const int16_t* scans, int64_t count);
    bool writeKept(int64_t count, ScanSink& sink);

    RecordTrigger trigger_;
    EdgeFinder finder_;
    int32_t channels_ = 0;
    std::vector<int16_t> kept_;  // a ring of the last preTriggerScans scans, all channels
    int64_t held_ = 0;           // scans in the ring, up to preTriggerScans
    int64_t next_ = 0;           // the ring's place for the next scan
    bool fired_ = false;
};
