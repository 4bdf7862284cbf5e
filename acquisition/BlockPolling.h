// The poll tick: drains the finished blocks into the ring, then runs the channel
// values, the digital inputs and hands back every caption the window shows.
#pragma once

#include "dio/DigitalInput.h"
#include "driver/CardDriver.h"
#include "driver/DllDef.h"

#include <array>
#include <optional>
#include <string>

struct TickTexts {
    // False when the card announced no block: the tick ends and nothing changes.
    bool blocksAnnounced = false;
    std::string blockCaption;  // lblBlock: BlocksReceived
    std::string ptrCaption;    // lblptr: RingPos
    // lblAD 0..3: newest-scan voltages of channels 0..3; empty when there is no block data.
    std::optional<std::array<std::string, 4>> voltageCaptions;
    // lblDI, lblDI_0, lblBit, lblDI_1
    std::optional<DigitalInputCaptions> inputCaptions;
};

// One tick of TimerAD up to the information text, which the window writes last
// (sampleInfoText) when its check box is ticked and blocksAnnounced is true.
TickTexts pollTick(DllDef::ModuleState& module, DllDef::WindowState& window, CardDriver& card);
