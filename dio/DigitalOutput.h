// The digital output panel: a whole group from a hex byte, or one bit by number, and
// the bit-number box kept in step with its up-down control.
#pragma once

#include "driver/CardDriver.h"
#include "driver/DllDef.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct OutputOutcome {
    std::optional<std::string> txtDOValue;  // new text of the bit-value box, when rewritten
    // Set when a box holds a value the panel can't send: a plain sentence naming the
    // box. The driver was not called and DoOut kept its value.
    std::optional<std::string> rangeError;
    // With it, the design name of that box ("txtswChn", "txtSWO_0", "txtDOValue",
    // "txtDOChn"), for a window that names the box in its own language.
    std::optional<std::string> refusedBox;
};

// Click of cmdSWO: group from txtswChn, byte from the hex text of txtSWO_0; Qal_DO.
OutputOutcome byteOutput(DllDef::WindowState& window, CardDriver& card,
                         std::string_view txtswChn, std::string_view txtSWO_0);

// Click of cmdDOOutput: bit value from txtDOValue, bit number 1..16 from txtDOChn; Qal_DOBit.
OutputOutcome bitOutput(CardDriver& card, std::string_view txtDOValue, std::string_view txtDOChn);

struct BitNumberEdit {
    int32_t upDownValue;   // new value of UpDownBitNum, 1..16
    std::string txtDOChn;  // the box's text rewritten in leading-space decimal
};

// Any change of the text of txtDOChn: the bit number clamped to 1..16.
BitNumberEdit bitNumberEdit(std::string_view txtDOChn);

// Double-click in txtDOValue: the new text, " 1" when the box read 0, " 0" otherwise.
std::string bitValueToggle(std::string_view txtDOValue);

// Change of UpDownBitNum: the new text of txtDOChn.
std::string upDownFollow(int32_t upDownValue);
