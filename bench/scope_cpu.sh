#!/usr/bin/env bash
# The whole program's CPU with the waveform window maximised on a 1920 x 1080 screen,
# every one of its 32 channels shown at 10 s a screen, side by side with the program
# without the window, both acquiring 31 sines the simulated card replays.
#   bash bench/scope_cpu.sh [build folder]        (default: build)
# It builds qal4410 and libadcard.so in that folder first.
#
# Method, the same for both runs:
# - On a virtual display of 1920 x 1080 of its own (no window manager: the waveform
#   window is maximised by moving it to 0,0 and sizing it to the screen), with a D-Bus
#   session and an accessibility bus, over which scope_cpu_press.py presses 开始采集 and,
#   for the scope, its channel toggles. The reader then leaves; both programs run with the
#   toolkit's accessibility on, so the bus costs them alike.
# - The card replays a CSV file of 20 000 scans a second: channel c (0 to 30) a 3 V sine of
#   5 x (c + 1) Hz, whole periods in the file's 2 s, so it loops without a seam; channel 31
#   carries the block number, as on the card.
# - After 12 s (the scope's ten seconds of history full), user + system time from
#   /proc/PID/stat over the next MEASURED_SECONDS (30 by default), as a share of one core.
# Goal: the program with the scope at most twice the program without it.
# SCREENSHOT=file.png saves the screen of the scope's run, to see what was measured.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
measured=${MEASURED_SECONDS:-30}

if [ "${1:-}" != "--on-display" ]; then
  build=$(realpath "${1:-build}")
  for tool in Xvfb xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool: bash scripts/setup.sh test" >&2; exit 1; }
  done
  cmake --build "$build" --target qal4410 adcard >/dev/null
  exec bash tests/support/on_virtual_display.sh -s "-screen 0 1920x1080x24 -nolisten tcp" \
    dbus-run-session -- bash "$0" --on-display "$build"
fi
build=$2
work=$(mktemp -d)
launcher_pid="" program_pid=""
trap '[ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
      [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null
      rm -rf "$work"' EXIT

python3 - "$work/sines.csv" <<'PY'
import math, sys
rate, scans = 20000, 40000
with open(sys.argv[1], "w") as out:
    out.write("time (s)," + ",".join(f"CH{c} (V)" for c in range(31)) + "\n")
    for n in range(scans):
        t = n / rate
        out.write(f"{t:.5f}," + ",".join(f"{3.0 * math.sin(2 * math.pi * 5 * (c + 1) * t):.4f}" for c in range(31)) + "\n")
PY

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/launcher" 2>&1 &
launcher_pid=$!
unset QT_QPA_PLATFORM
export LC_ALL=C.UTF-8 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QALSIM_REPLAY=$work/sines.csv
export LD_LIBRARY_PATH=$build
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
ticks_per_second=$(getconf CLK_TCK)

source bench/cpu_ticks.sh

# measure plain|scope: the share of one core the program used, in per cent.
measure() {
  local mode=$1 before after
  if [ "$mode" = scope ]; then
    "$build/qal4410" --timebase 10 >"$work/out" 2>"$work/err" &
  else
    "$build/qal4410" >"$work/out" 2>"$work/err" &
  fi
  program_pid=$!
  /usr/bin/python3 bench/scope_cpu_press.py "$mode" >&2
  if [ "$mode" = scope ]; then
    local scope
    scope=$(timeout 20 xdotool search --sync --onlyvisible --name '^QAL4410波形显示$' | head -n 1)
    xdotool windowmove "$scope" 0 0 windowsize "$scope" 1920 1080
  fi
  sleep 12
  # SCREENSHOT=file.png keeps the screen as the scope's run measures it.
  if [ "$mode" = scope ] && [ -n "${SCREENSHOT:-}" ]; then import -window root "$SCREENSHOT"; fi
  before=$(cpu_ticks "$program_pid")
  sleep "$measured"
  after=$(cpu_ticks "$program_pid")
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
  awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$measured" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}

plain=$(measure plain)
scope=$(measure scope)
echo "program without the waveform window: ${plain} % of a core"
echo "program with it maximised, 32 channels at 10 s a screen: ${scope} % of a core"
awk -v a="$scope" -v b="$plain" 'BEGIN { printf "ratio: %.2f (goal: at most 2)\n", a / b }'
