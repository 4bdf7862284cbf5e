// Card identification, the window's load handler: starting state, the card
// information record, the card line and the code-to-volts scale.
#pragma once

#include "driver/CardDriver.h"
#include "driver/DllDef.h"

#include <string>

// The words of the card line around its numbers: the design's unless the window
// shows another language.
struct CardLineWords {
    std::string name = "卡名:";
    std::string type = " 类型:";
    std::string speed = "  速度:";
    std::string resolution = "K  精度:";  // after the speed's "K" unit
    std::string bits = "位";
};

// Puts the acquisition state into its starting condition, asks the card for its
// information record and fixes the scale from its resolution. Returns the card line
// for lblCardInfo, e.g. "卡名: 12 34 类型: 2  速度: 100K  精度: 12位".
std::string identifyCard(DllDef::ModuleState& module, DllDef::WindowState& window,
                         CardDriver& card, const CardLineWords& words = {});
