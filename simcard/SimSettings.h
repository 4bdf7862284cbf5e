// The simulated card's test settings, read from QALSIM_* environment variables.
// Card side of the boundary: the program never sees these, only their effects.
#pragma once

#include "simcard/SimTone.h"

#include <cstdint>
#include <optional>
#include <string>

// What the digital input groups read.
enum class InputMode {
    Loopback,  // each input group reads the output group of the same number
    Counting,  // group 0 counts up on every read, group 1 counts down
};

// What a replay does at the end of its file.
enum class ReplayEnd {
    Loop,  // goes on from the file's first scan, seamlessly
    Stop,  // finishes no further block
};

struct SimSettings {
    uint8_t resolution = 16;          // QALSIM_RESOLUTION: byte 3 of the card record, in bits
    int32_t initialError = 0;         // QALSIM_INITIAL_ERROR: nonzero makes Initial refuse with it
    int32_t startError = 0;           // QALSIM_START_ERROR: nonzero makes StartIntr refuse with it
    double speedFactor = 1.0;         // QALSIM_SPEED: card time runs this many times wall time
    double waveFactor = 1.0;          // QALSIM_WAVES: channels 0 to 3 run this many times as fast
    InputMode inputs = InputMode::Loopback;  // QALSIM_INPUTS: "loopback" or "count"
    uint32_t seed = 1;                // QALSIM_SEED: seed of the noise on the steady channels
    bool trace = false;               // QALSIM_TRACE: 1 prints every call on stderr
    std::string replayFile;           // QALSIM_REPLAY: a recording to deliver; empty: the signals
    ReplayEnd replayEnd = ReplayEnd::Loop;  // QALSIM_REPLAY_END: "loop" or "stop"
    std::optional<ToneSettings> tone;  // QALSIM_TONE: a test tone on channels 0 to 3
    std::optional<double> crosstalkDb; // QALSIM_CROSSTALK: channel 0 coupled into the others
    bool toneMalformed = false;        // either is malformed: Initial refuses with error 10
};

// Reads every setting from the environment. An unset or empty variable keeps the
// default; a malformed one keeps it too and says so in one line on stderr.
SimSettings readSimSettings();
