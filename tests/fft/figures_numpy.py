#!/usr/bin/env python3
"""A channel's converter figures worked out with numpy and scipy from their definitions
(fft/README.md), for the tests to set beside the program's on the same codes.

    figures_numpy.py CODES_FILE BITS SCANS_PER_SECOND WINDOW
CODES_FILE holds the channel's codes as native uint16 words. WINDOW is one of the
program's window names. Prints: hertz amplitude snr sinad thd sfdr enob enob_fit noise_rms.
"""
import sys

import numpy as np
from scipy import optimize, signal

path, bits, rate, window = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
codes = np.fromfile(path, dtype=np.uint16).astype(np.float64)
span = 10.0
lsb = span / 2 ** bits
volts = (codes - 2 ** (bits - 1)) * lsb
n = volts.size

# scipy's names for the same windows, DFT-even; the bins counted as a tone: the main
# lobe's half-width and one more.
scipy_window, half_width = {
    "blackman-harris": ("blackmanharris", 5),
    "rectangular": ("boxcar", 2),
    "hann": ("hann", 3),
    "flat-top": ("flattop", 6),
}[window]
w = signal.get_window(scipy_window, n, fftbins=True)

# One-sided power: a tone's bins sum to A^2/2, white noise over the band to its variance.
spectrum = np.fft.rfft(volts * w)
power = 2.0 * np.abs(spectrum) ** 2 / (n * np.sum(w ** 2))
power[0] /= 2.0
if n % 2 == 0:
    power[-1] /= 2.0
bins = power.size
bin_hertz = rate / n
free = np.ones(bins, dtype=bool)


def take(centre):
    """The free bins within half_width of centre, now taken; their power."""
    lobe = np.zeros(bins, dtype=bool)
    lobe[max(0, centre - half_width):min(bins, centre + half_width + 1)] = True
    lobe &= free
    free[lobe] = False
    return power[lobe].sum(), lobe


take(0)
peak = half_width + 1 + int(np.argmax(power[half_width + 1:]))
signal_power, lobe = take(peak)
hertz_guess = np.sum(np.arange(bins)[lobe] * power[lobe]) / signal_power * bin_hertz

# The window's leakage: the free bins within 16 lobe half-widths of the peak are left
# out of the noise, whose density the other bins give; a harmonic there is measured.
leakage = np.zeros(bins, dtype=bool)
leakage[max(0, peak - 16 * half_width):peak + 16 * half_width + 1] = True
leakage &= free
free[leakage] = False

harmonic_powers = []
for order in range(2, 6):
    aliased = order * hertz_guess
    folded = abs(aliased - rate * np.round(aliased / rate))
    centre = int(np.round(folded / bin_hertz))
    near = np.zeros(bins, dtype=bool)
    near[max(0, centre - half_width):centre + half_width + 1] = True
    free[near & leakage] = True
    harmonic_powers.append(take(centre)[0])
harmonics = sum(harmonic_powers)

noise = power[free].mean() * (bins - half_width - 1)
largest = int(np.flatnonzero(free)[np.argmax(power[free])])
spur_lobe = np.zeros(bins, dtype=bool)
spur_lobe[max(0, largest - half_width):largest + half_width + 1] = True
spur = power[spur_lobe & free].sum()
largest_spur = max(max(harmonic_powers), spur)

snr = 10 * np.log10(signal_power / noise)
sinad = 10 * np.log10(signal_power / (noise + harmonics))
thd = 10 * np.log10(harmonics / signal_power)
sfdr = 10 * np.log10(signal_power / largest_spur)
enob = np.log2(span / (np.sqrt(12.0) * np.sqrt(noise + harmonics)))

# The four-parameter fit by scipy's least squares, started from a linear three-parameter
# fit at the spectrum's frequency.
t = np.arange(n) / rate
basis = np.column_stack([np.cos(2 * np.pi * hertz_guess * t),
                         np.sin(2 * np.pi * hertz_guess * t), np.ones(n)])
(a, b, c), *_ = np.linalg.lstsq(basis, volts, rcond=None)


def model(time, amplitude, hertz, phase, offset):
    return amplitude * np.cos(2 * np.pi * hertz * time + phase) + offset


start = [np.hypot(a, b), hertz_guess, np.arctan2(-b, a), c]
fitted, _ = optimize.curve_fit(model, t, volts, p0=start, xtol=1e-15, ftol=1e-15, gtol=1e-15,
                               maxfev=10000)
residual = volts - model(t, *fitted)
enob_fit = np.log2(span / (np.sqrt(12.0) * np.sqrt(np.mean(residual ** 2))))

print(" ".join(repr(float(value)) for value in
               (fitted[1], abs(fitted[0]), snr, sinad, thd, sfdr, enob, enob_fit,
                np.sqrt(noise))))
