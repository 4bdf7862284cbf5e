// The information text: every channel's block-average code in hex and its voltage.
#pragma once

#include "driver/DllDef.h"

#include <string>

// "Sample Information:" and one line per channel, each ending in CR LF,
// e.g. "Ch 12=00FF   V: -4.961".
std::string sampleInfoText(const DllDef::ModuleState& module, const DllDef::WindowState& window);
