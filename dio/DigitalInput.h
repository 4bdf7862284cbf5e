// The digital input display: both input groups in hex and bit by bit.
#pragma once

#include "driver/CardDriver.h"
#include "driver/DllDef.h"

#include <string>

struct DigitalInputCaptions {
    std::string lblDI;    // both groups in hex: "A5  F"
    std::string lblDI_0;  // group 0 in hex, then bits 7..0
    std::string lblBit;   // the bit-number line over the bit columns
    std::string lblDI_1;  // group 1 in hex, then bits 7..0
};

// Reads both groups into DiIn[0] and DiIn[1] with one Qal_DI call and builds the
// four captions, to be written in the order of the fields.
DigitalInputCaptions readDigitalInputs(DllDef::WindowState& window, CardDriver& card);
