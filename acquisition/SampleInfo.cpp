// Placeholder until the information text is written.
#include "acquisition/SampleInfo.h"

std::string sampleInfoText(const DllDef::ModuleState&, const DllDef::WindowState&) { return {}; }
