#!/usr/bin/env bash
# Whole-process cost of the program, in the design's Chinese and in English, side by
# side with a bare Qt 6 window of the same controls, captions and fonts built the same
# way (bench/EmptyWindow.cpp): start-up to the first shown window, in wall-clock time
# and in the CPU time the process itself used, peak resident memory, and CPU used while
# idle, the poll timer ticking, for 60 s.
#   bash bench/startup_idle.sh [build folder]        (default: build)
# It builds qal4410, libadcard.so and empty_window in that folder first.
#
# Method, the same for all three windows:
# - Each run starts the program under /usr/bin/time -v on a virtual display of its own
#   (xvfb-run; no window manager, so a shown window is mapped at once).
# - Start-up is taken at the moment the X server reports the window mapped (a MapNotify
#   seen by `xev -root`, which watches the display throughout); the window is then
#   checked by its caption with xdotool. Two figures at that moment:
#   - wall-clock: from just before the program is started to the MapNotify;
#   - CPU: the run time so far of the process's threads, user and system, from
#     /proc/PID/task/*/schedstat (nanoseconds; /proc/PID/stat counts in 10 ms ticks,
#     too coarse for a start of some 50 ms).
#   Median, lowest and highest of 15 rounds after one warm-up round (which fills the
#   file cache; not counted), each round starting the three windows in turn.
# - Peak memory: the "Maximum resident set size" /usr/bin/time reports for one run that
#   shows the window and then idles 60 s, then is ended with SIGTERM.
# - Idle CPU: user + system time from /proc/PID/stat, read 2 s after the window is shown
#   and again 60 s later, as a share of one core. The program is not started acquiring,
#   so its timer polls the simulated card five times a second and finds nothing.
# - Then bench/startup_instructions.sh counts the instructions each window runs until
#   it is mapped, under callgrind.
# Goals: start-up within 1.15x and peak memory within 1.05x of the bare window; idle
# under 0.5 % of one core. The start-up goal is judged on the instructions to the first
# shown window. A user waits for the wall-clock time, and on an idle machine the time
# and the instructions tell the same (the start runs on one core, waiting for nothing
# but the X server, alike for both windows). On a machine shared with other work the
# wall-clock time holds the waits for a free core, which fall on one window more than on
# the other and move the ratio by a tenth from run to run; the CPU time holds the other
# work's share of the caches and of the core's siblings, and on a shared virtual machine
# moves nearly as much (the bare window's own ranges from 30 to 70 ms in one run). The
# instructions are what the program itself adds to the toolkit's start, and the same in
# every run. Both times are shown, with their spread.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

program_title='QAL4410测试及编程源程序'
english_title='QAL4410 test and programming sample'
empty_title='EmptyWindow'
startup_runs=15
idle_seconds=60

if [ "${1:-}" != "--on-display" ]; then
  build=$(realpath "${1:-build}")
  for tool in /usr/bin/time xvfb-run xdotool xev; do
    command -v "$tool" >/dev/null || { echo "missing $tool: bash scripts/setup.sh test" >&2; exit 1; }
  done
  cmake --build "$build" --target qal4410 adcard empty_window >/dev/null
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" --on-display "$build"
  # The figure the start-up goal is judged on (see above).
  exec bash bench/startup_instructions.sh "$build"
fi
build=$2
export LC_ALL=C.UTF-8
unset QT_QPA_PLATFORM LD_LIBRARY_PATH QAL4410_LANGUAGE

work=$(mktemp -d)
ticks_per_second=$(getconf CLK_TCK)

# One watcher for the whole run reports every top-level window the X server maps.
mkfifo "$work/events"
stdbuf -oL xev -root -event substructure >"$work/events" &
watcher_pid=$!
trap 'kill "$watcher_pid" 2>/dev/null; rm -rf "$work"' EXIT
exec 3<"$work/events"
sleep 1  # let the watcher select its events before the first program starts

source bench/cpu_ticks.sh

# CPU time in milliseconds (user + system) its threads have run so far.
cpu_milliseconds() {
  cat "/proc/$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%.1f", ns / 1e6}'
}

# run <program> <title> <idle seconds>: starts the program under /usr/bin/time, waits for
# its window, optionally idles, ends it, and prints
# "<start-up ms> <start-up CPU ms> <peak KiB> <idle ticks>".
run() {
  local program=$1 title=$2 idle=$3
  local started shown cpu line timer_pid pid before=0 after=0
  while read -r -t 0.2 -u 3 line; do :; done  # what the last run's ending reported
  started=$EPOCHREALTIME
  /usr/bin/time -v -o "$work/time" "$program" >/dev/null 2>"$work/stderr" &
  timer_pid=$!
  while read -r -t 30 -u 3 line && [[ $line != MapNotify* ]]; do :; done
  shown=$EPOCHREALTIME
  pid=$(awk '{print $1}' "/proc/$timer_pid/task/$timer_pid/children")
  cpu=$(cpu_milliseconds "$pid")
  if ! xdotool search --onlyvisible --name "^${title}\$" >/dev/null; then
    echo "$program showed no window named $title:" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  if [ "$idle" -gt 0 ]; then
    sleep 2
    before=$(cpu_ticks "$pid")
    sleep "$idle"
    after=$(cpu_ticks "$pid")
  fi
  kill -TERM "$pid"
  wait "$timer_pid" || true  # time passes on the signal's status
  echo "$(awk -v a="$started" -v b="$shown" 'BEGIN {printf "%.1f", (b - a) * 1000}')" "$cpu" \
       "$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")" "$((after - before))"
}

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
# "lowest-highest" of the numbers read, one a line.
spread() { sort -g | awk 'NR == 1 {low = $1} {high = $1} END {print low "-" high}'; }
# The machine's load average over the last minute.
load() { awk '{print $1}' /proc/loadavg; }

# The three windows measured: the program, the program in English, the bare window.
names=(program english empty)
programs=("$build/qal4410" "$build/qal4410" "$build/bench/empty_window")
titles=("$program_title" "$english_title" "$empty_title")
languages=("" en "")

# measure_one <index> <idle seconds>: one run of that window, as run prints it.
measure_one() {
  QAL4410_LANGUAGE=${languages[$1]} run "${programs[$1]}" "${titles[$1]}" "$2"
}

echo "$build/qal4410 beside $build/bench/empty_window:" \
     "median of $startup_runs start-ups, ${idle_seconds} s idle;" \
     "$(nproc) cores, load average $(load) at the start"
# The start-ups in turns, one of each window a round, so that a change in the machine's
# load during the run falls on all three alike; one warm-up round first.
declare -A walls cpus
for round in $(seq 0 "$startup_runs"); do
  for index in 0 1 2; do
    read -r wall cpu _ <<<"$(measure_one "$index" 0)"
    if [ "$round" -gt 0 ]; then
      walls[$index]+="$wall"$'\n'
      cpus[$index]+="$cpu"$'\n'
    fi
  done
done
for index in 0 1 2; do
  read -r _ _ peak ticks <<<"$(measure_one "$index" "$idle_seconds")"
  printf -v "${names[$index]}" '%s %s %s %s %s %s' \
    "$(grep . <<<"${cpus[$index]}" | median)" "$(grep . <<<"${cpus[$index]}" | spread)" \
    "$(grep . <<<"${walls[$index]}" | median)" "$(grep . <<<"${walls[$index]}" | spread)" "$peak" \
    "$(awk -v t="$ticks" -v hz="$ticks_per_second" -v s="$idle_seconds" 'BEGIN {printf "%.3f", 100 * t / hz / s}')"
done
read -r empty_cpu empty_cpu_spread empty_wall empty_wall_spread empty_peak empty_idle <<<"$empty"

verdict() { awk -v ok="$1" 'BEGIN {print (ok ? "met" : "NOT MET")}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
within() { verdict "$(awk -v r="$1" -v g="$2" 'BEGIN {print r <= g}')"; }
line() { printf '%-36s %11s %13s %7s %10s  %s\n' "$@"; }

line "" measured "bare window" ratio goal verdict
for row in "qal4410:$program" "qal4410 --language en:$english"; do
  name=${row%%:*}
  read -r cpu cpu_spread wall wall_spread peak idle <<<"${row#*:}"
  cpu_ratio=$(ratio "$cpu" "$empty_cpu")
  wall_ratio=$(ratio "$wall" "$empty_wall")
  peak_ratio=$(ratio "$peak" "$empty_peak")
  echo "$name"
  line "  start-up to window, CPU (ms)" "$cpu" "$empty_cpu" "$cpu_ratio" "(seen)" \
    "$(awk -v r="$cpu_ratio" 'BEGIN {print (r <= 1.15 ? "within" : "beyond")}') 1.15x"
  line "    lowest-highest" "$cpu_spread" "$empty_cpu_spread"
  line "  start-up to window, wall (ms)" "$wall" "$empty_wall" "$wall_ratio" "(seen)" \
    "$(awk -v r="$wall_ratio" 'BEGIN {print (r <= 1.15 ? "within" : "beyond")}') 1.15x"
  line "    lowest-highest" "$wall_spread" "$empty_wall_spread"
  line "  peak memory (MiB)" \
    "$(awk -v k="$peak" 'BEGIN {printf "%.2f", k / 1024}')" \
    "$(awk -v k="$empty_peak" 'BEGIN {printf "%.2f", k / 1024}')" \
    "$peak_ratio" "<= 1.05x" "$(within "$peak_ratio" 1.05)"
  line "  idle CPU, ${idle_seconds} s (% of a core)" "$idle" "$empty_idle" \
    "" "< 0.5 %" "$(verdict "$(awk -v p="$idle" 'BEGIN {print p < 0.5}')")"
done
echo "load average $(load) at the end"
