// The spectrum's window functions: their samples and the width of their main lobe.
// Toolkit-free, beside the card's data, not on either side of the card boundary.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

enum class WindowKind {
    BlackmanHarris,  // 4-term, -92 dB side lobes: the default, for noncoherent sampling
    Rectangular,     // no window: only for coherent sampling
    Hann,
    FlatTop,         // 5-term: amplitudes true to 0.01 dB wherever the tone falls
};

// The window's samples for a record of n, DFT-even (periodic), as a spectrum wants.
std::vector<double> windowSamples(WindowKind kind, int n);

// Bins on each side of a tone's peak bin counted as the tone: the main lobe's
// half-width, and one bin more for a tone that falls between two bins.
int lobeHalfWidth(WindowKind kind);

// "blackman-harris", "rectangular", "hann", "flat-top".
std::string_view windowName(WindowKind kind);
std::optional<WindowKind> windowFromName(std::string_view name);
