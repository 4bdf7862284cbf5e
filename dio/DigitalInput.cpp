// Placeholder until the digital input display is written.
#include "dio/DigitalInput.h"

DigitalInputCaptions readDigitalInputs(DllDef::WindowState&, CardDriver&) { return {}; }
