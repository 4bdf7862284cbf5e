#!/usr/bin/env bash
# Opening an hour of 32 channels: memory that stays flat with length, and the first
# picture at once. Records a 10-minute and a 1-hour session (1.5 GB and 9.2 GB) with
# qal4410-capture on the simulated card at QALSIM_SPEED=20 into a folder of its own,
# opens each, and removes only what it made.
#   bash bench/recording_hour.sh [build folder] [minutes...]   (defaults: build, 10 60)
# It builds qal4410, qal4410-capture, libadcard.so and bench_recording_window in that
# folder first; the folder it records into needs about 11 GB free (TMPDIR, /tmp unless set).
#
# Method, for each file, each reader in a process of its own with a cache folder of its own
# (so the summary is made by the pass, as on a first opening):
# - the program: `qal4410 --open FILE` on Qt's offscreen platform; its peak resident
#   memory (VmHWM in /proc/PID/status) once the pass has ended, which is when the
#   summary's cache file is put in place, and one second more; the median of three
#   openings;
# - bench_recording_window on the file (QAL_RECORDING_FILE): the time to the first
#   picture on a first opening and on a cached one, the slowest redraw over every span
#   from single scans to the whole file, a pan of one screen at the finest span, and
#   its own peak memory after all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
minutes=("$@")
[ ${#minutes[@]} -gt 0 ] || minutes=(10 60)
cmake --build "$build" -j4 --target qal4410 qal4410-capture adcard bench_recording_window >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/qal-recording-hour-XXXXXX")
program_pid=""
trap '[ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null; rm -rf "$work"' EXIT

# peak_kB PID: the process's VmHWM.
peak_kB() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }

# program_peak FILE CACHE: the program's peak memory in kB once its pass has ended.
program_peak() {
  QT_QPA_PLATFORM=offscreen XDG_CACHE_HOME=$2 LD_LIBRARY_PATH=$build "$build/qal4410" --open "$1" \
    >/dev/null 2>&1 &
  program_pid=$!
  local summaries=$2/qal4410/summaries
  for _ in $(seq 6000); do
    sleep 0.1
    [ -r "/proc/$program_pid/status" ] || { echo "the program ended early" >&2; exit 1; }
    compgen -G "$summaries/*.summary" >/dev/null && break
  done
  sleep 1
  local peak
  peak=$(peak_kB "$program_pid")
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
  echo "$peak"
}

printf '| recording | file | program: peak memory | benchmark: peak memory | first picture | first picture, cached | slowest redraw (span) | pan of one screen, finest span |\n'
printf '|---|---|---|---|---|---|---|---|\n'
declare -A program_mb bench_mb
for m in "${minutes[@]}"; do
  file=$work/run-${m}min.sr
  echo "recording $m min of 32 channels at QALSIM_SPEED=20 ..." >&2
  set +e
  LD_LIBRARY_PATH=$build QALSIM_SPEED=20 "$build/qal4410-capture" -q --seconds $((m * 60)) -o "$file"
  status=$?
  set -e
  # 3: blocks were lost, the file has gaps with its time kept: still a recording to open.
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || { echo "the recorder ended with status $status" >&2; exit 1; }
  size=$(du -m "$file" | cut -f1)
  echo "opening it ($size MB) in the program ..." >&2
  # The peak moves by a few MB from one opening to the next (threads' arenas, the
  # moment the pass's buffers and the first screens' overlap): the median of three
  # openings, each a first one with a cache folder of its own.
  program_kb=$(for round in 1 2 3; do program_peak "$file" "$work/cache-program-$m-$round"; done | sort -n | sed -n 2p)
  echo "opening it in the benchmark ..." >&2
  results=$(QAL_RECORDING_FILE=$file XDG_CACHE_HOME=$work/cache-bench-$m QT_QPA_PLATFORM=offscreen \
    "$build/bench/bench_recording_window" --benchmark_format=json 2>/dev/null)
  read -r first cached slowest pan bench_kb < <(python3 -c '
import json, sys
runs = {run["name"]: run for run in json.load(sys.stdin)["benchmarks"]}
time = lambda prefix: next(run["real_time"] for name, run in runs.items() if name.startswith(prefix))
redraws = [(run["real_time"], name.split("/")[1], run.get("label", "")) for name, run in runs.items()
           if name.startswith("Redraw/")]
worst = max(redraws)
memory = next(run for name, run in runs.items() if name.startswith("Memory"))
print("%.0fms %.0fms %.1fms(%s) %.1fms %.0f" % (time("FirstPicture/cached:0"), time("FirstPicture/cached:1"),
      worst[0], worst[2].replace(" ", "_"), time("PanOneScreen"), memory["peak_rss_MB"] * 1024))
' <<<"$results")
  program_mb[$m]=$((program_kb / 1024))
  bench_mb[$m]=$((bench_kb / 1024))
  printf '| %s min | %s MB | %s MB | %s MB | %s | %s | %s | %s |\n' "$m" "$size" "${program_mb[$m]}" "${bench_mb[$m]}" \
    "${first/ms/ ms}" "${cached/ms/ ms}" "$(sed 's/ms(/ ms (/; s/_/ /g; s/$/)/; s/))$/)/' <<<"$slowest")" "${pan/ms/ ms}"
  rm -f "$file"
done
if [ ${#minutes[@]} -ge 2 ]; then
  short=${minutes[0]}
  long=${minutes[-1]}
  awk -v a="${program_mb[$long]}" -v b="${program_mb[$short]}" -v c="${bench_mb[$long]}" -v d="${bench_mb[$short]}" \
    -v l="$long" -v s="$short" \
    'BEGIN {printf "\npeak memory, %s min against %s min: the program %.3f, the benchmark %.3f\n", l, s, a / b, c / d}'
fi
