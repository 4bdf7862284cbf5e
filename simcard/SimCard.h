// The simulated card as plain C++: readiness, paced acquisition into a bounded queue of
// finished blocks, the card record and the digital I/O. Card side of the boundary; the
// C entry points in adcard_exports.cpp are thin calls into this.
#pragma once

#include "driver/CardCodes.h"
#include "simcard/SimReplay.h"
#include "simcard/SimSettings.h"
#include "simcard/SimSignals.h"
#include "simcard/SimTone.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// The codes GetLastADError gives. 0 until something fails; Initial clears it. The
// refusal settings add codes of the tester's choosing.
enum class CardError : int32_t {
    None = 0,
    NotInitialised = 1,    // StartIntr before a successful Initial
    BadChannelCount = 2,   // StartIntr: channel count outside 1 to 66
    BadScansPerBlock = 3,  // StartIntr: scans per block below 1
    BlockTooLarge = 4,     // StartIntr: channels x scans above MaxSamplesPerBlock
    BadScanRate = 5,       // StartIntr: scans per second (fifth argument) below 1
    Overrun = OverrunError,  // finished blocks were dropped because the queue was full
    UnknownRequest = 7,    // IOCtl: not the card record request, or a table too small
    ReplayUnusable = 8,    // Initial: the QALSIM_REPLAY file cannot be replayed
    ReplayFailed = 9,      // ADResult: the QALSIM_REPLAY file failed while replayed
    ToneMalformed = 10,    // Initial: QALSIM_TONE or QALSIM_CROSSTALK is malformed
};

class SimCard {
public:
    // A monotonic clock: time since any fixed point. Tests inject a manual one.
    using Clock = std::function<std::chrono::nanoseconds()>;

    // The card record IOCtl gives, apart from the resolution, which is a setting.
    static constexpr uint8_t NameFirst = 44;
    static constexpr uint8_t NameSecond = 10;
    static constexpr uint8_t SpeedByte = 25;  // in 10 k scans per second: 250 000
    static constexpr uint8_t CardType = 1;
    static constexpr int32_t MaxScansPerSecond = SpeedByte * 10000;

    static constexpr int32_t MaxChannels = 66;
    // The largest block the card holds, in samples.
    static constexpr int32_t MaxSamplesPerBlock = 65536;
    // Finished blocks that wait for the program; beyond this the oldest are dropped.
    // It also keeps QueryBuf's answer far inside the range the program adds up.
    static constexpr int32_t MaxWaitingBlocks = 256;

    SimCard(const SimSettings& settings, Clock clock);

    // Readies the card: stops acquisition, empties the queue, clears the last error.
    // False when the settings make it refuse.
    bool initial();
    // Starts afresh: block numbers from 1, an empty queue, the first block due one
    // block period from now. False, with the last error set, when refused.
    bool start(int32_t channelCount, int32_t scansPerBlock, int32_t requestedScansPerSecond);
    // Blocks finished up to now stay waiting; no further block finishes.
    void stop();

    // Finished blocks waiting, at most MaxWaitingBlocks.
    int32_t waitingBlocks();
    // Copies the oldest waiting block to words 1..N of table and returns its number
    // (1 is the first block after the start); 0 when none waits, and when a replayed
    // file fails (acquisition then stops). Writes nothing else.
    uint64_t takeBlock(int16_t* table);

    // The code of the last failure, with the blocks finished by now accounted for.
    int32_t lastError();
    // The code and a few words on it as they stand, for the trace.
    int32_t lastErrorCode() const { return lastError_; }
    const char* lastErrorText() const { return lastErrorText_; }

    // Fills the card record in info[0..4] for the request bytes 70, 64, 0; anything
    // else leaves info untouched and returns false.
    bool readCardRecord(int32_t querySize, const uint8_t* query, int32_t infoSize,
                        uint8_t* info);

    // Fills up to two input groups, entries 0 and 1; returns how many were filled.
    int32_t readInputs(int32_t count, int16_t* groups);
    // Group 0 or 1, the value's low eight bits; false (and no change) otherwise.
    bool writeOutputGroup(int16_t group, int16_t value);
    // Bit 0..15 across both groups, low group first; nonzero sets it. False if out of range.
    bool writeOutputBit(int16_t bitIndex, int16_t value);

    // Blocks dropped since the start because the program fell behind, as of the
    // last call that looked at the clock.
    uint64_t droppedBlocks() const { return droppedBlocks_; }
    bool running() const { return running_; }
    const BlockShape& shape() const { return shape_; }
    // The replay in place of the signals, or null.
    const SimReplay* replay() const { return replay_.get(); }
    int32_t samplesPerBlock() const { return shape_.channelCount * shape_.scansPerBlock; }
    // Finished blocks per second of wall time, speed factor included.
    double blocksPerSecond() const;

private:
    // The refusal a start meets, or None.
    CardError checkStart(int32_t channelCount, int32_t scansPerBlock,
                         int32_t requestedScansPerSecond) const;
    // Ends a run: not running, and a replay tells what it has to tell of it.
    void endRun();
    void fail(CardError error);
    void fail(int32_t code, const char* text);
    // Moves the blocks that have finished since the last call into the queue.
    void catchUp();
    uint64_t blocksFinishedBy(std::chrono::nanoseconds now) const;
    void emptyQueue();

    SimSettings settings_;
    Clock clock_;
    SimSignals signals_;
    // With QALSIM_TONE or QALSIM_CROSSTALK, the signals of known truth.
    SimTone tone_;
    // With QALSIM_REPLAY, the recording that stands in for the signals.
    std::unique_ptr<SimReplay> replay_;

    bool ready_ = false;    // a successful Initial, and no failed one since
    bool running_ = false;  // between a successful start and stop or Initial
    BlockShape shape_;
    std::chrono::nanoseconds startTime_{0};
    // A block's samples are a pure function of its number, so the queue is a range of
    // block numbers and a block is produced when it is taken: memory stays constant.
    uint64_t finishedBlocks_ = 0;  // since the start, taken and dropped ones included
    uint64_t oldestWaiting_ = 1;   // number of the block takeBlock hands out next
    uint64_t waiting_ = 0;         // blocks from oldestWaiting_ on that wait
    uint64_t droppedBlocks_ = 0;
    int32_t lastError_ = 0;
    const char* lastErrorText_ = "no failure";

    std::array<uint8_t, 2> outputs_{};  // output groups 0 and 1
    uint8_t inputReads_ = 0;            // reads so far, for the counting pattern
};
