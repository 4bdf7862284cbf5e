// The block ring as the waveform window reads it after each tick: the blocks it holds in
// time order, oldest first across the wrap at RingPos, and how many of them are new.
// Program side of the card boundary: it reads RingBuf and calls nothing on the card.
#pragma once

#include "driver/DllDef.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// The scans of the ring that hold data, oldest first. Scan i of them starts at word
// firstWord + i x channels, counted on past the ring's end from word 0 again.
struct RingScans {
    const int16_t* ring;  // RingBuf word 0
    int32_t ringSpan;     // N x BlockCount: the words blocks fill, one past the last
    int32_t channels;     // ChannelCount: words in one scan
    int32_t firstWord;    // channel 0 of the oldest scan held
    int32_t scans;        // scans held, 0 up to ringScans
    int32_t ringScans;    // scans the whole ring holds: ScansPerBlock x BlockCount

    // RingBuf word of channel `channel` in scan `scan` (0 is the oldest held).
    int32_t wordOf(int32_t scan, int32_t channel) const;
};

// The newest `heldBlocks` blocks of the ring (at most BlockCount), which end just
// before RingPos; with the ring full, the oldest is the block at RingPos itself.
// Empty while RingBuf is not sized for the settings or RingPos is not at a block.
std::optional<RingScans> ringScans(const DllDef::ModuleState& module, int32_t heldBlocks);

// Which ring a view follows. The start command assigns a newly allocated ring while the
// old one still exists, so a new ring never sits at the address of the one it replaces:
// a ring that is not the one last seen means a start came.
struct RingIdentity {
    const int16_t* data = nullptr;
    size_t words = 0;

    static RingIdentity of(const DllDef::ModuleState& module) { return {module.RingBuf.data(), module.RingBuf.size()}; }
    bool operator==(const RingIdentity&) const = default;
};

// How many of the ring's blocks hold data taken since the start command last sized it.
// The start command zero-fills the ring, and a zero word is code 0, -5 V: a view that
// drew the untouched blocks would show a signal the card never sent. The ring itself
// keeps no count, so this follows RingPos from tick to tick.
class RingFill {
public:
    // Call right after the start command: a ring sized anew holds nothing yet.
    void started(const DllDef::ModuleState& module, const DllDef::WindowState& window);
    // Call after every tick that took blocks: the blocks RingPos moved on by are held.
    void blocksTaken(const DllDef::ModuleState& module, const DllDef::WindowState& window);

    int32_t heldBlocks() const { return heldBlocks_; }
    // True when the last blocksTaken found a ring it had not been told of: a start came.
    bool lastFoundNewRing() const { return lastFoundNewRing_; }
    // Blocks the last blocksTaken found added to the ring. More than BlockCount when
    // the tick took more than the ring holds: the oldest of them were overwritten
    // before anyone but the tick saw them.
    int32_t lastDelivered() const { return lastDelivered_; }

private:
    // True, after noting it, when the ring is not the one last seen: a start came.
    bool ringReplaced(const DllDef::ModuleState& module);
    void remember(const DllDef::ModuleState& module, const DllDef::WindowState& window);

    RingIdentity ring_;                  // RingBuf as last seen
    int32_t ringPos_ = 0;                // RingPos as last seen
    int16_t blocksReceived_ = 0;         // BlocksReceived as last seen
    int32_t heldBlocks_ = 0;
    int32_t lastDelivered_ = 0;
    bool lastFoundNewRing_ = false;
};

// What one tick added to the ring, read once for every view that follows the ticks (the
// window's history, a recording): the blocks it took that the ring had already
// overwritten when it ended, which are lost, and those still in the ring, in time order.
struct TickBlocks {
    bool newRing = false;      // a start not told of: nothing is known of its blocks
    int32_t overwritten = 0;   // blocks lost before anyone but the tick saw them
    int32_t kept = 0;          // blocks still in the ring, the newest ending before RingPos
    std::optional<RingScans> scans;  // those kept blocks' scans; empty when none
};

// Reads the ring after each tick, once: the blocks it added since the last call.
class TickReader {
public:
    // Call right after the start command, and when the reader is first made.
    void started(const DllDef::ModuleState& module, const DllDef::WindowState& window);
    // Call after every tick that took blocks.
    TickBlocks blocksTaken(const DllDef::ModuleState& module, const DllDef::WindowState& window);

private:
    RingFill fill_;
};

