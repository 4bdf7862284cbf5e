// A run of codes and the sums of its codes.
#include "waveform/CodeRun.h"

void CodeSums::add(std::span<const uint16_t> run)
{
    // Into locals, which the compiler keeps in registers, so the loop takes several codes
    // an instruction.
    int64_t sum = 0, sumOfSquares = 0;
    uint16_t low = lowest, high = highest;
    for (const uint16_t code : run) {
        sum += code;
        sumOfSquares += int64_t{code} * code;
        low = std::min(low, code);
        high = std::max(high, code);
    }
    count += static_cast<int64_t>(run.size());
    codes += sum;
    squares += sumOfSquares;
    lowest = low;
    highest = high;
}
