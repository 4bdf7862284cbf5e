#!/usr/bin/env bash
# Whole-process cost of the program, in the design's Chinese and in English, side by
# side with a bare Qt 6 window of the same controls, captions and fonts built the same
# way (bench/EmptyWindow.cpp): start-up time to the first shown window, peak resident
# memory, and CPU used while idle, the poll timer ticking, for 60 s.
#   bash bench/startup_idle.sh [build folder]        (default: build)
# It builds qal4410, libadcard.so and empty_window in that folder first.
#
# Method, the same for both programs:
# - Each run starts the program under /usr/bin/time -v on a virtual display of its own
#   (xvfb-run; no window manager, so a shown window is mapped at once).
# - Start-up: wall-clock time from just before the program is started to the moment the
#   X server reports its window mapped (a MapNotify seen by `xev -root`, which watches
#   the display throughout); the window is then checked by its caption with xdotool.
#   Median of 5 runs after one warm-up run (which fills the file cache; not counted),
#   the three windows started in turns.
# - Peak memory: the "Maximum resident set size" /usr/bin/time reports for one run that
#   shows the window and then idles 60 s, then is ended with SIGTERM.
# - Idle CPU: user + system time from /proc/PID/stat, read 2 s after the window is shown
#   and again 60 s later, as a share of one core. The program is not started acquiring,
#   so its timer polls the simulated card five times a second and finds nothing.
# Goals: start-up within 1.15x and peak memory within 1.05x of the bare window; idle
# under 0.5 % of one core.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

program_title='QAL4410测试及编程源程序'
english_title='QAL4410 test and programming sample'
empty_title='EmptyWindow'
startup_runs=5
idle_seconds=60

if [ "${1:-}" != "--on-display" ]; then
  build=$(realpath "${1:-build}")
  for tool in /usr/bin/time xvfb-run xdotool xev; do
    command -v "$tool" >/dev/null || { echo "missing $tool: bash scripts/setup.sh test" >&2; exit 1; }
  done
  cmake --build "$build" --target qal4410 adcard empty_window >/dev/null
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" --on-display "$build"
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

# run <program> <title> <idle seconds>: starts the program under /usr/bin/time, waits for
# its window, optionally idles, ends it, and prints "<start-up ms> <peak KiB> <idle ticks>".
run() {
  local program=$1 title=$2 idle=$3
  local started shown line timer_pid pid before=0 after=0
  while read -r -t 0.2 -u 3 line; do :; done  # what the last run's ending reported
  started=$EPOCHREALTIME
  /usr/bin/time -v -o "$work/time" "$program" >/dev/null 2>"$work/stderr" &
  timer_pid=$!
  while read -r -t 30 -u 3 line && [[ $line != MapNotify* ]]; do :; done
  shown=$EPOCHREALTIME
  if ! xdotool search --onlyvisible --name "^${title}\$" >/dev/null; then
    echo "$program showed no window named $title:" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  pid=$(awk '{print $1}' "/proc/$timer_pid/task/$timer_pid/children")
  if [ "$idle" -gt 0 ]; then
    sleep 2
    before=$(cpu_ticks "$pid")
    sleep "$idle"
    after=$(cpu_ticks "$pid")
  fi
  kill -TERM "$pid"
  wait "$timer_pid" || true  # time passes on the signal's status
  echo "$(awk -v a="$started" -v b="$shown" 'BEGIN {printf "%.1f", (b - a) * 1000}')" \
       "$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")" "$((after - before))"
}

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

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
     "median of $startup_runs start-ups, ${idle_seconds} s idle"
# The start-ups in turns, one of each window a round, so that a change in the machine's
# load during the run falls on all three alike; one warm-up round first.
declare -A startups
for round in $(seq 0 "$startup_runs"); do
  for index in 0 1 2; do
    result=$(measure_one "$index" 0)
    [ "$round" -gt 0 ] && startups[$index]+="${result%% *} "
  done
done
for index in 0 1 2; do
  result=$(measure_one "$index" "$idle_seconds")
  read -r _ peak ticks <<<"$result"
  printf -v "${names[$index]}" '%s %s %s' \
    "$(tr ' ' '\n' <<<"${startups[$index]}" | grep . | median)" "$peak" \
    "$(awk -v t="$ticks" -v hz="$ticks_per_second" -v s="$idle_seconds" 'BEGIN {printf "%.3f", 100 * t / hz / s}')"
done
read -r empty_startup empty_peak empty_idle <<<"$empty"

verdict() { awk -v ok="$1" 'BEGIN {print (ok ? "met" : "NOT MET")}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
within() { verdict "$(awk -v r="$1" -v g="$2" 'BEGIN {print r <= g}')"; }

printf '%-34s %10s %14s %7s %10s  %s\n' "" measured "bare window" ratio goal verdict
for row in "qal4410:$program" "qal4410 --language en:$english"; do
  name=${row%%:*}
  read -r startup peak idle <<<"${row#*:}"
  startup_ratio=$(ratio "$startup" "$empty_startup")
  peak_ratio=$(ratio "$peak" "$empty_peak")
  echo "$name"
  printf '%-34s %10s %14s %7s %10s  %s\n' "  start-up to window (ms)" "$startup" "$empty_startup" \
    "$startup_ratio" "<= 1.15x" "$(within "$startup_ratio" 1.15)"
  printf '%-34s %10s %14s %7s %10s  %s\n' "  peak memory (MiB)" \
    "$(awk -v k="$peak" 'BEGIN {printf "%.2f", k / 1024}')" \
    "$(awk -v k="$empty_peak" 'BEGIN {printf "%.2f", k / 1024}')" \
    "$peak_ratio" "<= 1.05x" "$(within "$peak_ratio" 1.05)"
  printf '%-34s %10s %14s %7s %10s  %s\n' "  idle CPU, ${idle_seconds} s (% of a core)" "$idle" "$empty_idle" \
    "" "< 0.5 %" "$(verdict "$(awk -v p="$idle" 'BEGIN {print p < 0.5}')")"
done
