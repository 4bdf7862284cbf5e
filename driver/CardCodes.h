// The driver's error codes that the program and the simulated card both name, as
// GetLastADError gives them. Either side of the card boundary includes it.
#pragma once

#include <cstdint>

// The card fell behind and dropped its oldest finished blocks.
inline constexpr int32_t OverrunError = 6;
