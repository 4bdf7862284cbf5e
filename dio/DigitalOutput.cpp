// Placeholder until the digital output panel is written.
#include "dio/DigitalOutput.h"

OutputOutcome byteOutput(DllDef::WindowState&, CardDriver&, std::string_view, std::string_view) { return {}; }
OutputOutcome bitOutput(CardDriver&, std::string_view, std::string_view) { return {}; }
BitNumberEdit bitNumberEdit(std::string_view) { return {1, " 1"}; }
std::string bitValueToggle(std::string_view) { return " 1"; }
std::string upDownFollow(int32_t) { return " 1"; }
