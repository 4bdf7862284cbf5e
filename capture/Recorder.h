// The recorder's capture loop: the window's start sequence, then poll after poll the
// window's block draining, each delivered block handed to the recording, the blocks
// the card lost counted where they were lost, until a limit or an interrupt; then the
// card stopped. Program side of the card boundary: the card is reached through
// CardDriver, as in acquisition/.
#pragma once

#include "capture/CaptureOptions.h"
#include "capture/Recording.h"
#include "capture/TriggerGate.h"
#include "driver/CardCodes.h"
#include "driver/CardDriver.h"
#include "driver/DllDef.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>


struct RecordSettings {
    int32_t scansPerSecond = DllDef::DefaultScanRate;  // StartArg5
    std::optional<int64_t> blocks;       // stop after this many blocks
    std::optional<double> seconds;       // or after this many seconds of scans
    // The simulated card numbers its blocks in its last channel; 0 for a card that
    // does not. Otherwise the count that number wraps at (65536 at 16 bits).
    int32_t sequenceModulus = 0;
    // Nothing is written until this trigger fires; the limit counts from its scan.
    std::optional<RecordTrigger> trigger;
};

struct RecordProgress {
    int64_t blocks = 0;                 // blocks written, whole or cut at the limit
    int64_t scans = 0;                  // scans written
    std::optional<int64_t> scanLimit;   // the scans the limit asks for
    bool waitingForTrigger = false;     // armed: nothing written yet
};

struct RecordHooks {
    // Waits until the next poll is due; true when an interrupt ends the capture.
    std::function<bool()> waitForNextPoll;
    // One line for the user, without the program's name.
    std::function<void(const std::string&)> report;
    // Called after every poll.
    std::function<void(const RecordProgress&)> progress;
    // The card's clock in seconds from any fixed point, running at the nominal rate: it
    // tells how many blocks a long gap in the card's numbers spans. Empty: not known.
    std::function<double()> cardSeconds;
    // True once an interrupt has come; asked when the card refuses to start, since a
    // signal breaks a start that waits (a replay opening a FIFO with no writer).
    std::function<bool()> interruptRequested;
};

struct RecordOutcome {
    ExitStatus status = ExitComplete;
    RecordProgress progress;
    // Counted from the sequence where the card numbers its blocks, otherwise from the
    // blocks announced and not delivered.
    int64_t blocksLost = 0;
    bool overrun = false;     // the card gave OverrunError
    bool gapsInFile = false;  // lost blocks fell inside the file, not while armed
    int32_t cardError = 0;    // a code other than OverrunError the card gave after the start
    bool interrupted = false;
    bool started = false;     // the card started: false after a refusal
};

// The scan count a limit asks for, with blocks of `scansPerBlock` scans: N blocks, or
// round(S x rate) scans. Empty without a limit, or when the count does not fit 64 bits.
std::optional<int64_t> scanLimit(const RecordSettings& settings, int32_t scansPerBlock);

// The count the simulated card's block numbers wrap at, from its resolution byte.
int32_t sequenceModulus(uint8_t resolutionBits);

// Starts the card, records until the limit, an interrupt or an error the card gives,
// stops the card. The status: ExitFailure when the start was refused, the card gave an
// error or the recording failed (the recording says why), ExitBlocksLost when blocks
// were lost inside the file (not while armed), ExitInterrupted when an interrupt came
// before the limit or the trigger, ExitComplete otherwise. With a trigger, the scans
// written before it are the pre-trigger ones; blocks and scans count from the trigger.
RecordOutcome record(DllDef::ModuleState& module, CardDriver& card, ScanSink& sink,
                     const RecordSettings& settings, const RecordHooks& hooks);
