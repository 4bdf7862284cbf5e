// Placeholder until the text-to-number rule is written.
#include "common/TextToNumber.h"

namespace TextToNumber {
std::optional<double> parseNumber(std::string_view) { return 0.0; }
std::optional<double> parseHex(std::string_view) { return 0.0; }
std::optional<int16_t> toInt16(double) { return 0; }
std::optional<int32_t> toInt32(double) { return 0; }
}  // namespace TextToNumber
