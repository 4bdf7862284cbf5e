// The scale of a 16-bit card over its 10 V span, as the window holds it once the card is
// identified: the one the benchmarks measure on.
#pragma once

#include "driver/DllDef.h"

inline DllDef::WindowState sixteenBitScale()
{
    DllDef::WindowState scale;
    scale.CodeSpan = 65536;
    scale.CodeOffset = 32768;
    scale.VoltSpan = 10.0f;
    return scale;
}
