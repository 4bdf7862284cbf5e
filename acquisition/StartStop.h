// Starting and stopping acquisition: the start sequence, the stop command and the
// stop that precedes the program's end.
#pragma once

#include "driver/CardDriver.h"
#include "driver/DllDef.h"

#include <optional>
#include <string>

struct StartOutcome {
    bool switchTimerOn = false;               // StartIntr accepted the settings
    std::optional<std::string> blockCaption;  // "Error=<code>" for lblBlock after a refusal
};

// The scan rate the window asks for, StartArg5.
inline constexpr int32_t WindowScanRate = DllDef::DefaultScanRate;

// Writes the settings, stops and readies the card, allocates BlockBuf and RingBuf
// zero-filled and starts interrupt-driven acquisition. Only a recorder asks for
// another scan rate than the window's.
StartOutcome startAcquisition(DllDef::ModuleState& module, CardDriver& card,
                              int32_t scansPerSecond = WindowScanRate);

// Tells the card to stop; used by the stop and exit commands and when the window closes.
void stopAcquisition(CardDriver& card);
