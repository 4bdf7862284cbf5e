// Arbitrary codes through the pulse measurements, split anywhere as a ring's seam splits
// them: no crash, no undefined behaviour, and every figure within what it can be.
#include "waveform/PulseMeasurements.h"
#include "FuzzCheck.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte chooses the card's resolution and the seam, the rest are the codes.
    if (size < 1) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const int32_t codeSpan = (data[0] & 1) != 0 ? 4096 : 65536;
    std::vector<uint16_t> codes((size - 1) / 2);
    if (!codes.empty()) std::memcpy(codes.data(), data + 1, codes.size() * sizeof(uint16_t));
    if (codeSpan == 4096) {
        for (uint16_t& code : codes) code &= 0x0FFF;
    }
    const std::span<const uint16_t> all(codes);
    const size_t seam = codes.empty() ? 0 : (data[0] >> 1) % (codes.size() + 1);
    const PulseMeasurements whole = PulseMeasurer(codeSpan, 20000.0).measure(CodeRun{all, {}});
    const PulseMeasurements split =
        PulseMeasurer(codeSpan, 20000.0).measure(CodeRun{all.first(seam), all.subspan(seam)});

    require(whole.risingEdges == split.risingEdges, "the seam changes no figure", input);
    require(whole.riseTime == split.riseTime, "the seam changes no figure", input);
    require(whole.positiveDutyCycle == split.positiveDutyCycle, "the seam changes no figure", input);
    const double scans = static_cast<double>(codes.size()) / 20000.0;
    auto within = [&](std::optional<double> value, double low, double high) {
        return !value || (std::isfinite(*value) && *value >= low && *value <= high);
    };
    require(within(whole.positiveDutyCycle, 0.0, 100.0), "a duty cycle is a share", input);
    require(within(whole.negativeDutyCycle, 0.0, 100.0), "a duty cycle is a share", input);
    require(within(whole.positiveWidth, 0.0, scans), "a width lies within the run", input);
    require(within(whole.negativeWidth, 0.0, scans), "a width lies within the run", input);
    require(within(whole.riseTime, 0.0, scans), "a rise time lies within the run", input);
    require(within(whole.fallTime, 0.0, scans), "a fall time lies within the run", input);
    require(!whole.risingEdges ||
                (*whole.risingEdges >= 0 &&
                 static_cast<size_t>(*whole.risingEdges) <= codes.size() / 2),
            "an edge takes two scans at least", input);
    return 0;
}
