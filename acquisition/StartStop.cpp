// Starting and stopping acquisition: the start sequence and the stop every exit path
// shares. Program side of the card boundary; the card is reached through CardDriver.
#include "acquisition/StartStop.h"

#include "acquisition/BlockLayout.h"
#include "common/NumberText.h"

#include <new>
#include <stdexcept>
#include <vector>

namespace {

// 32 channels in blocks of 300 scans at the given scan rate. The other values are the
// card's own start arguments, passed as they are.
void writeSettings(DllDef::ModuleState& module, int32_t scansPerSecond)
{
    module.StartArg1 = 10;
    module.ScansPerBlock = DllDef::BlockScans;
    module.StartArg3 = 0;
    module.ChannelCount = DllDef::ScanChannels;
    module.StartArg5 = scansPerSecond;
    module.StartArg6 = 0;
    module.StartArg7 = 1;
}

// A refusal is shown as the card's own error code, e.g. "Error=7" or "Error=-2".
StartOutcome refusal(CardDriver& card)
{
    return {.switchTimerOn = false,
            .blockCaption = "Error=" + NumberText::plainDecimal(card.GetLastADError())};
}

// Fresh zero-filled buffers for the current settings. Both sizes are worked out before
// either buffer is touched: false, with both left as they were, when a size does not
// fit in 32 bits or comes out negative. Each buffer is built whole before it replaces
// the earlier one, so an allocation that fails leaves that buffer as it was.
bool allocateBuffers(DllDef::ModuleState& module)
{
    const auto layout = blockLayout(module);
    if (!layout) return false;
    module.BlockBuf = std::vector<int16_t>(static_cast<size_t>(layout->blockWords));
    module.RingBuf = std::vector<int16_t>(static_cast<size_t>(layout->ringWords));
    return true;
}

}  // namespace

StartOutcome startAcquisition(DllDef::ModuleState& module, CardDriver& card,
                              int32_t scansPerSecond)
{
    writeSettings(module, scansPerSecond);
    // A start while the card runs restarts it; what StopIntr returns tells nothing.
    static_cast<void>(card.StopIntr());
    if (card.Initial(0, 0, 0, 0) == 0) return refusal(card);

    // A fault while sizing the buffers ends the command silently; the steps already
    // taken stay, and the tick takes no block while a buffer is missing.
    try {
        if (!allocateBuffers(module)) return {};
    } catch (const std::bad_alloc&) {
        return {};
    } catch (const std::length_error&) {
        return {};
    }

    // After a refusal here the new buffers stay; the timer keeps polling as before.
    if (card.StartIntr(module.StartArg1, module.ScansPerBlock, module.StartArg3,
                       module.ChannelCount, module.StartArg5, module.StartArg6,
                       module.StartArg7) == 0) {
        return refusal(card);
    }
    return {.switchTimerOn = true, .blockCaption = std::nullopt};
}

void stopAcquisition(CardDriver& card)
{
    // The card's answer is narrowed to 16 bits and dropped: stopping has no failure to show.
    static_cast<void>(static_cast<int16_t>(card.StopIntr()));
}
