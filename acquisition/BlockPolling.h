// The poll tick: drains the finished blocks into the ring, then runs the channel
// values, the digital inputs and hands back every caption the window shows.
#pragma once

#include "acquisition/ChannelValues.h"
#include "dio/DigitalInput.h"
#include "driver/CardDriver.h"
#include "driver/DllDef.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct TickTexts {
    // False when the card announced no block: the tick ends and nothing changes.
    bool blocksAnnounced = false;
    std::string blockCaption;  // lblBlock: BlocksReceived
    std::string ptrCaption;    // lblptr: RingPos
    // lblAD 0..3: newest-scan voltages of channels 0..3. Empty when there is no block
    // data (no start has sized BlockBuf): the per-channel tables then hold nothing
    // taken from the card, and neither lblAD nor the averages list may change.
    std::optional<std::array<std::string, 4>> voltageCaptions;
    // lblDI, lblDI_0, lblBit, lblDI_1
    std::optional<DigitalInputCaptions> inputCaptions;
};

// One tick of TimerAD up to the information text, which the window writes last
// (sampleInfoText) when its check box is ticked and voltageCaptions holds: the list
// is worked out from the same block as the voltages.
TickTexts pollTick(DllDef::ModuleState& module, DllDef::WindowState& window, CardDriver& card);

// The tick's first stage on its own: one ADResult per announced block (none for a
// count of 0 or below), each delivered block appended to the ring at RingPos.
// While no start has sized BlockBuf the card is not asked for blocks at all.
void drainBlocks(DllDef::ModuleState& module, CardDriver& card, int16_t announced);
// The same, handing each delivered block to `delivered` while it is in BlockBuf, before
// the next ADResult replaces it: how a recorder takes every block as it comes.
void drainBlocks(DllDef::ModuleState& module, CardDriver& card, int16_t announced,
                 const std::function<void(const BlockView&)>& delivered);

// BlocksReceived after `announced` more blocks: it starts again from 0 when the sum
// passes 32000, and also when it would fall below -32768, the lowest 16-bit value.
int16_t countAnnounced(int16_t blocksReceived, int16_t announced);
