#!/usr/bin/python3
"""numpy's measurements of one channel's codes, for the measurements test to compare with.

    measurements_numpy.py CODES CODE_SPAN CODE_OFFSET VOLT_SPAN SCANS_PER_SECOND

CODES holds the channel's codes, oldest first, as little-endian 16-bit words. Prints one
line: mean, minimum, maximum, peak to peak and RMS in volts, then the frequency in Hz;
"nan" for a value there is none of (every voltage while CODE_SPAN is 0).

The voltages are the window's rule written out in numpy, (code - offset) / span x volt
span in double, kept single; the frequency is counted as the program defines it, level
midway, a tenth of the peak to peak of hysteresis but at least a thousandth of the span, rising or falling crossings timed where
the line between the two scans around each meets the level, but with numpy's whole-array
steps instead of the edge finder's scan-by-scan loop.
"""
import sys

import numpy


def crossings(signal, level, arming, firing):
    """The scans of the crossings, each timed between it and the scan before it.

    Each arming scan arms, each firing scan fires; a crossing is a firing scan whose last
    arming or firing scan before it was an arming one."""
    state = numpy.where(arming, -1, numpy.where(firing, 1, 0))
    marked = numpy.flatnonzero(state)
    kinds = state[marked]
    found = marked[1:][(kinds[:-1] == -1) & (kinds[1:] == 1)]
    before = signal[found - 1].astype(numpy.float64)
    after = signal[found].astype(numpy.float64)
    return found - 1 + (level - before) / (after - before)


def frequency(codes, rate, code_span):
    lowest, highest = int(codes.min()), int(codes.max())
    span = highest - lowest
    level = lowest + (span + 1) // 2
    hysteresis = max(span // 10, (code_span or 65536) // 1000)
    signal = codes.astype(numpy.int64)
    rising = crossings(signal, level, signal < level - hysteresis, signal >= level)
    falling = crossings(signal, level, signal > level + hysteresis, signal <= level)
    # Like crossings with like: the slope with more of them, rising on a tie of count and
    # stretch.
    def stretch(times):
        return times[-1] - times[0] if len(times) else 0.0
    rising_more = len(rising) > len(falling) or (
        len(rising) == len(falling) and stretch(rising) >= stretch(falling))
    times = rising if rising_more else falling
    if len(times) < 2:
        return float("nan")
    hertz = rate / numpy.median(numpy.diff(times))
    # A run that holds fewer than two periods has no frequency.
    if len(codes) * hertz < 2 * rate:
        return float("nan")
    return hertz


def main():
    path, code_span, code_offset, volt_span, rate = sys.argv[1:6]
    codes = numpy.fromfile(path, dtype="<u2")
    code_span, code_offset = int(code_span), int(code_offset)
    volt_span, rate = float(volt_span), float(rate)
    nan = float("nan")
    if len(codes) == 0:
        print(" ".join(["nan"] * 6))
        return
    if code_span == 0:
        values = [nan] * 5
    else:
        volts = ((codes.astype(numpy.float64) - code_offset) / code_span
                 * numpy.float64(numpy.float32(volt_span))).astype(numpy.float32)
        wide = volts.astype(numpy.float64)
        values = [wide.mean(), wide.min(), wide.max(), numpy.ptp(wide),
                  numpy.sqrt(numpy.mean(wide * wide))]
    values.append(frequency(codes, rate, code_span) if rate > 0 else nan)
    print(" ".join(repr(float(v)) for v in values))


if __name__ == "__main__":
    main()
