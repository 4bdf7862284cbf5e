#!/usr/bin/python3
"""CSV writing of the recorder beside numpy.savetxt and pandas.DataFrame.to_csv, on
the same samples in the same run, and beside writing the raw float bytes.

The samples are blocks of the simulated card at 250 000 scans a second, 32 channels:
numpy and pandas write blocks 1 to 100, what `qal4410-capture --rate 250000 --blocks
100` records, and build/bench/bench_capture writes 100 blocks a pass, fresh ones in
each pass. Every writer goes to /dev/null, so the figures are formatting and the write
calls, not the disk. Then the whole recorder, at the card's pace and at four times it.

    bench/capture_compare.py [build folder]     (Debian's python3, with numpy and pandas)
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
import pandas

TOP_RATE_SAMPLES = 250000 * 32
RUNS = 5


def median_seconds(write):
    times = []
    for _ in range(RUNS):
        started = time.perf_counter()
        write()
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    with tempfile.TemporaryDirectory() as folder:
        codes_file = os.path.join(folder, "codes.csv")
        subprocess.run([os.path.join(build, "qal4410-capture"), "--rate", "250000",
                        "--blocks", "100", "--codes", "-q", "-o", codes_file], check=True)
        table = numpy.loadtxt(codes_file, delimiter=",", skiprows=1)
    scans = table.shape[0]
    samples = scans * 32
    # The recorder's rule: (code - 32768) / 65536 x 10 in double, kept single.
    volts = ((table[:, 1:] - 32768) / 65536 * 10).astype(numpy.float32)
    seconds = numpy.arange(scans) / 250000

    # numpy: nine significant digits, the fewest that always read back as the same
    # single-precision value (its default, %.18e, writes twice the text).
    rows = numpy.column_stack([seconds, volts.astype(numpy.float64)])
    numpy_time = median_seconds(
        lambda: numpy.savetxt("/dev/null", rows, fmt="%.9g", delimiter=","))
    frame = pandas.DataFrame(volts, columns=["CH%d" % c for c in range(32)])
    frame.insert(0, "time", seconds)
    pandas_time = median_seconds(lambda: frame.to_csv("/dev/null", index=False))

    result = subprocess.run(
        [os.path.join(build, "bench", "bench_capture"), "--benchmark_format=json",
         "--benchmark_repetitions=%d" % RUNS, "--benchmark_report_aggregates_only=true",
         "--benchmark_filter=CsvVolts|RawFloatBytes"],
        check=True, capture_output=True, text=True)
    medians = {b["run_name"]: b["items_per_second"]
               for b in json.loads(result.stdout)["benchmarks"] if b["aggregate_name"] == "median"}
    ours = medians["CsvVolts"]

    print("%d scans x 32 channels = %d samples, median of %d runs" % (scans, samples, RUNS))
    print("%-34s %14s %11s %10s" % ("writer", "samples/s", "x top rate", "ours is"))
    figures = [
        ("raw float bytes (the floor)", medians["RawFloatBytes"]),
        ("qal4410-capture CSV", ours),
        ("numpy.savetxt %.9g", samples / numpy_time),
        ("pandas.DataFrame.to_csv", samples / pandas_time),
    ]
    for name, rate in figures:
        print("%-34s %14.3g %11.2f %9.2fx" % (name, rate, rate / TOP_RATE_SAMPLES, ours / rate))

    # The whole process at the card's top rate, to /dev/null: the share of one core it
    # takes to poll, drain, convert and write, and what is left for a slower disk. Then
    # the simulated card four times faster than the wall clock (QALSIM_SPEED=4), so one
    # core has to keep up with four times the top rate, the card's own signals included:
    # status 0 means no block was lost.
    print()
    print("whole process, 32 channels at 250 000 scans/s, to /dev/null:")
    for speed, card_seconds in ((1, 10), (4, 40)):
        for format in ("csv", "sr"):
            environment = dict(os.environ, QALSIM_SPEED=str(speed))
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            started = time.perf_counter()
            run = subprocess.run([os.path.join(build, "qal4410-capture"), "--rate", "250000",
                                  "--seconds", str(card_seconds), "--format", format, "-q",
                                  "-o", "/dev/null"], env=environment)
            wall = time.perf_counter() - started
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
            print("  card x%d  %-4s %5.1f s wall, %5.2f s CPU: %5.1f %% of a core, status %d%s"
                  % (speed, format, wall, cpu, 100 * cpu / wall, run.returncode,
                     "" if run.returncode == 0 else " (blocks lost)"))

if __name__ == "__main__":
    main()
