#!/usr/bin/python3
"""The converter figures' budgets in one run: build/bench/bench_spectrum (the live view's
65 536 scans of 4 channels with their figures, alone and as the waveform window's tick
takes them from its history, as a share of the 200 ms poll period, and FFTW's transform
of one channel); numpy.fft.rfft on the same transform, 65 536 real
samples, beside FFTW; and qal4410-test on a 65 536-scan session of all 32 channels
recorded from the simulated card's tone, in CPU seconds.

    bench/fft_compare.py [build folder]     (Debian's python3, with numpy)
"""
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import numpy

SCANS = 65536
RUNS = 7


def median_seconds(work, repeat):
    times = []
    for _ in range(RUNS):
        started = time.perf_counter()
        for _ in range(repeat):
            work()
        times.append((time.perf_counter() - started) / repeat)
    return statistics.median(times)


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    result = subprocess.run(
        [os.path.join(build, "bench", "bench_spectrum"), "--benchmark_format=json",
         "--benchmark_repetitions=%d" % RUNS, "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True)
    runs_of = json.loads(result.stdout)["benchmarks"]
    medians = {b["run_name"]: b for b in runs_of if b["aggregate_name"] == "median"}
    least = {b["run_name"]: b for b in runs_of if b["aggregate_name"] == "min"}

    # The same transform as FFTW's: 65 536 real samples of a 997 Hz tone at 200 000 scans/s.
    samples = 4.5 * numpy.sin(2 * numpy.pi * 997 * numpy.arange(SCANS) / 200000)
    numpy_seconds = median_seconds(lambda: numpy.fft.rfft(samples), 200)
    fftw_seconds = medians["FftwTransform"]["real_time"] * 1e-6

    environment = dict(os.environ, LD_LIBRARY_PATH=build, QALSIM_TONE="997:4.5:0.001:-60:-70",
                       QALSIM_SPEED="5")
    with tempfile.TemporaryDirectory() as folder:
        session = os.path.join(folder, "tone.sr")
        blocks = (SCANS + 299) // 300
        subprocess.run([os.path.join(build, "qal4410-capture"), "-q", "--blocks", str(blocks),
                        "-o", session], check=True, env=environment)
        runs = []
        for _ in range(RUNS):
            before = children_cpu_seconds()
            subprocess.run([os.path.join(build, "qal4410-test"), session, "--json"], check=True,
                           env=environment, stdout=subprocess.DEVNULL)
            runs.append(children_cpu_seconds() - before)
    test_cpu = statistics.median(runs)

    print("median of %d runs (the least of them)" % RUNS)
    for name, label in (("SpectrumFigures/0/manual_time", "figures, 65 536 x 4, no sine fit"),
                        ("SpectrumFigures/1/manual_time", "figures, 65 536 x 4, with the sine fit"),
                        ("WindowSpectrumTick/0/manual_time", "window's tick, no sine fit"),
                        ("WindowSpectrumTick/1/manual_time", "window's tick, with the sine fit")):
        figures = medians[name]
        print("%-42s %8.0f us  %5.2f %% of 200 ms  (%.0f us, %.2f %%)" % (
            label, figures["real_time"], figures["pct_of_200ms"], least[name]["real_time"],
            least[name]["pct_of_200ms"]))
    print("%-42s %8.0f us" % ("FFTW r2c, 65 536 samples", fftw_seconds * 1e6))
    print("%-42s %8.0f us  FFTW %.1fx as fast" % ("numpy.fft.rfft, 65 536 samples", numpy_seconds * 1e6,
                                                  numpy_seconds / fftw_seconds))
    print("%-42s %8.3f s of CPU" % ("qal4410-test, 65 536 scans x 32 channels", test_cpu))


if __name__ == "__main__":
    main()
