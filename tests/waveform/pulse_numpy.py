#!/usr/bin/python3
"""numpy's pulse measurements of one channel's codes, for the pulse test to compare with.

    pulse_numpy.py CODES CODE_SPAN SCANS_PER_SECOND

CODES holds the channel's codes, oldest first, as little-endian 16-bit words. Prints one
line: positive and negative duty cycle in %, positive and negative pulse width, rise and
fall time in seconds, and the count of rising edges; "nan" for a figure there is none of.

The rules are the program's (top and base the means of the fullest histogram bin of each
half, 10 %, 50 % and 90 % reference levels, transitions from the last scan beyond one
outer level to the first beyond the other), written with numpy's whole-array steps instead
of the program's scan-by-scan search.
"""
import sys

import numpy

BINS = 100
MINIMUM_SPAN_SHARE = 100


def level(codes, bins, counts, half_bins, extreme):
    """The mean code of the fullest of `half_bins` (the first listed on a tie), or
    `extreme` when that bin holds less than a twentieth of the half's scans."""
    fullest = half_bins[numpy.argmax(counts[half_bins])]
    if counts[fullest] * 20 < counts[half_bins].sum():
        return float(extreme)
    return float(codes[bins == fullest].astype(numpy.float64).mean())


def crossing(signal, scans, value):
    """Where the line from each of `scans` to the scan after it meets `value`."""
    before = signal[scans]
    after = signal[scans + 1]
    return scans + (value - before) / (after - before)


def measure(codes, code_span, rate):
    nan = float("nan")
    figures = [nan] * 7
    code_span = code_span or 65536
    if len(codes) == 0:
        return figures
    lowest, highest = int(codes.min()), int(codes.max())
    if lowest == 0 or highest >= code_span - 1:
        return figures
    span = highest - lowest
    if span < code_span // MINIMUM_SPAN_SHARE:
        figures[6] = 0
        return figures

    bins = (codes.astype(numpy.int64) - lowest) * BINS // (span + 1)
    counts = numpy.bincount(bins, minlength=BINS)
    base = level(codes, bins, counts, numpy.arange(0, BINS // 2), lowest)
    top = level(codes, bins, counts, numpy.arange(BINS - 1, BINS // 2 - 1, -1), highest)
    amplitude = top - base
    low, middle, high = base + 0.1 * amplitude, base + 0.5 * amplitude, base + 0.9 * amplitude

    signal = codes.astype(numpy.float64)
    state = numpy.where(signal <= low, -1, numpy.where(signal >= high, 1, 0))
    marked = numpy.flatnonzero(state)
    kinds = state[marked]
    changes = numpy.flatnonzero(kinds[1:] != kinds[:-1])
    starts, ends = marked[changes], marked[changes + 1]
    rising = kinds[changes] == -1

    index = numpy.arange(len(codes))
    last_below = numpy.maximum.accumulate(numpy.where(signal < middle, index, -1))
    last_above = numpy.maximum.accumulate(numpy.where(signal > middle, index, -1))
    halves = numpy.where(rising, last_below[ends - 1], last_above[ends - 1])
    middles = crossing(signal, halves, middle)
    start_times = crossing(signal, starts, numpy.where(rising, low, high))
    end_times = crossing(signal, ends - 1, numpy.where(rising, high, low))
    durations = numpy.abs(end_times - start_times)

    figures[6] = int(rising.sum())
    if rate <= 0:
        return figures
    widths = middles[1:] - middles[:-1]
    def mean(values):
        return float(values.mean()) / rate if len(values) else nan
    figures[2] = mean(widths[rising[:-1]])
    figures[3] = mean(widths[~rising[:-1]])
    figures[4] = mean(durations[rising])
    figures[5] = mean(durations[~rising])
    rising_middles = middles[rising]
    if len(rising_middles) >= 2:
        first = numpy.flatnonzero(rising)[0]
        last = numpy.flatnonzero(rising)[-1]
        # The high time of each whole period: rising to the next falling crossing.
        high_widths = widths[first:last][rising[first:last]]
        figures[0] = 100.0 * high_widths.sum() / (rising_middles[-1] - rising_middles[0])
        figures[1] = 100.0 - figures[0]
    return figures


def main():
    path, code_span, rate = sys.argv[1:4]
    codes = numpy.fromfile(path, dtype="<u2")
    figures = measure(codes, int(code_span), float(rate))
    print(" ".join(repr(float(v)) for v in figures))


if __name__ == "__main__":
    main()
