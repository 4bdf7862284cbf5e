// Placeholder until the poll tick is written.
#include "acquisition/BlockPolling.h"

TickTexts pollTick(DllDef::ModuleState&, DllDef::WindowState&, CardDriver&) { return {}; }
