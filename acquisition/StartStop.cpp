// Placeholder until the start sequence is written.
#include "acquisition/StartStop.h"

StartOutcome startAcquisition(DllDef::ModuleState&, CardDriver&) { return {}; }
void stopAcquisition(CardDriver& card) { static_cast<void>(static_cast<int16_t>(card.StopIntr())); }
