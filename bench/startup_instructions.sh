#!/usr/bin/env bash
# The instructions the program runs from its start to its first shown window, in the
# design's Chinese and in English, beside the bare window of bench/EmptyWindow.cpp: a
# count that does not move with the machine's load, where bench/startup_idle.sh's times
# do. What the ratio says is what the program's own start adds to the toolkit's.
#   bash bench/startup_instructions.sh [build folder]        (default: build)
# It builds qal4410, libadcard.so and empty_window in that folder first.
#
# Method: each window runs once under valgrind's callgrind on a virtual display of its
# own (xvfb-run, no window manager); when the X server reports the window mapped (a
# MapNotify seen by `xev -root`), callgrind_control dumps the counts so far, and the
# program is ended. The figure is the dump's total of instructions executed, every
# thread's, the dynamic loader's relocations and the libraries' initialisers included.
# The same run gives the same count within a few tenths of a per cent. For where the
# instructions go: callgrind_annotate <folder>/<window>.callgrind (the folder is printed).
# Goal: within 1.15x of the bare window's, the start-up goal bench/startup_idle.sh
# judges on this count; aim: within 1.05x.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--on-display" ]; then
  build=$(realpath "${1:-build}")
  for tool in valgrind callgrind_control xvfb-run xev; do
    command -v "$tool" >/dev/null || { echo "missing $tool: bash scripts/setup.sh test" >&2; exit 1; }
  done
  cmake --build "$build" --target qal4410 adcard empty_window >/dev/null
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" --on-display "$build"
fi
build=$2
export LC_ALL=C.UTF-8
unset QT_QPA_PLATFORM LD_LIBRARY_PATH QAL4410_LANGUAGE

work=$(mktemp -d)
mkfifo "$work/events"
stdbuf -oL xev -root -event substructure >"$work/events" &
watcher_pid=$!
trap 'kill "$watcher_pid" 2>/dev/null; rm -f "$work/events"' EXIT
exec 3<"$work/events"
sleep 1  # let the watcher select its events before the first program starts

# count <name> <program> [language]: the instructions until its window is mapped.
count() {
  local name=$1 program=$2 language=${3:-} line pid
  while read -r -t 0.2 -u 3 line; do :; done  # what the last run's ending reported
  QAL4410_LANGUAGE=$language valgrind --tool=callgrind \
    --callgrind-out-file="$work/$name.callgrind" "$program" >/dev/null 2>"$work/$name.stderr" &
  pid=$!
  while read -r -t 120 -u 3 line && [[ $line != MapNotify* ]]; do :; done
  callgrind_control --dump "$pid" >/dev/null 2>&1
  kill -TERM "$pid"
  wait "$pid" || true
  # The dump is the file numbered 1; the one without a number holds what followed.
  awk '/^totals:/ {print $2}' "$work/$name.callgrind.1"
}

program=$(count program "$build/qal4410")
english=$(count english "$build/qal4410" en)
empty=$(count empty "$build/bench/empty_window")

echo "instructions to the first shown window (callgrind; counts in $work):"
verdict() { awk -v r="$1" -v g="$2" 'BEGIN {print (r <= g ? "met" : "NOT MET")}'; }
printf '%-24s %12s %12s %7s %15s %15s\n' "" measured "bare window" ratio "goal <= 1.15x" "aim <= 1.05x"
for row in "qal4410:$program" "qal4410 --language en:$english"; do
  ratio=$(awk -v a="${row#*:}" -v b="$empty" 'BEGIN {printf "%.3f", a / b}')
  printf '%-24s %12s %12s %7s %15s %15s\n' "${row%%:*}" "${row#*:}" "$empty" "$ratio" \
    "$(verdict "$ratio" 1.15)" "$(verdict "$ratio" 1.05)"
done
