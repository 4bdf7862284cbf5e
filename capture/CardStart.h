// The card as the command-line programs start it, the recorder and the converter test
// alike: the driver found and loaded, the card identified, the asked rate held against
// the card's top rate, and the wait between two polls. No toolkit.
#pragma once

#include "driver/DllDef.h"
#include "driver/LoadedCardDriver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct CardStart {
    std::unique_ptr<LoadedCardDriver> card;  // null: no start; `status` says why
    DllDef::ModuleState module;
    DllDef::WindowState window;
    int32_t topRate = 0;     // scans a second; 0 when the card states none
    bool simulated = false;  // the simulated card, which numbers its blocks
    int status = 0;          // with no card: ExitFailure for a driver that can't be loaded,
                             // ExitUsage for a rate above the top rate
};

// Loads the driver and identifies the card; the reason of a failure goes to `say`.
CardStart startCard(int32_t scanRate, const std::function<void(const std::string&)>& say);

// The recorder's wait for the next poll, 5 ms, cut short by a signal on the pipe of
// ShutdownSignals (signalFd, -1 for none): true once the program is asked to end.
std::function<bool()> pollWait(int signalFd);
