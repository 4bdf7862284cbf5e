#!/usr/bin/env bash
# A screenshot of PulseView opening a session recorded by qal4410-capture on the
# simulated card, under a virtual display.
#   scripts/screenshot-capture.sh [file.png]     default docs/pulseview-session.png
#   scripts/screenshot-capture.sh gap [file.png] default docs/pulseview-gap.png
# Builds build/qal4410-capture and build/libadcard.so first when they are missing
# (QAL_BUILD_DIR names another build folder). Needs pulseview, xvfb-run, xdotool and
# ImageMagick's import, which `scripts/setup.sh test` installs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QAL_BUILD_DIR:-build}

shoot() {
  local session=$1 out=$2
  pulseview -i "$session" >/dev/null 2>&1 &
  viewer=$!
  trap 'kill "$viewer" 2>/dev/null || true; wait "$viewer" 2>/dev/null || true' EXIT
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name 'PulseView' | head -n 1) ||
    { echo "$0: PulseView's window did not appear within 30 s" >&2; exit 1; }
  xdotool windowsize "$window" 1200 720
  # PulseView reads the file after its window appears, then fits the capture to it.
  sleep 6
  import -window root -crop 1200x720+0+0 "$out"
  echo "wrote $out"
}

if [ "${1:-}" = --inside ]; then
  shift
  shoot "$@"
  exit
fi

# `gap`: a session with blocks lost, held still past the card's queue, to show the gap.
gap=""
if [ "${1:-}" = gap ]; then gap=1; shift; set -- "${1:-docs/pulseview-gap.png}"; fi
out=${1:-docs/pulseview-session.png}
mkdir -p "$(dirname "$out")"
if [ ! -x "$build/qal4410-capture" ] || [ ! -f "$build/libadcard.so" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target qal4410-capture adcard
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Five seconds of the four waves, the first steady channel and the block numbers, at
# the card's pace sped up ten times.
if [ -n "$gap" ]; then
  # One second, then 14 s held still (the card keeps 3.8 s of blocks), then two more.
  QALSIM_WAVES=10 "$build/qal4410-capture" --seconds 3 -C 0-1 -q -o "$work/waves.sr" &
  capture=$!
  sleep 1; kill -STOP "$capture"; sleep 14; kill -CONT "$capture"
  wait "$capture" || [ $? -eq 3 ]  # status 3: blocks were lost, as wanted here
else
  QALSIM_SPEED=10 "$build/qal4410-capture" --seconds 5 -C 0-4 -q -o "$work/waves.sr"
fi
case $out in /*) ;; *) out=$PWD/$out ;; esac
xvfb-run -a -s "-screen 0 1200x720x24" "$0" --inside "$work/waves.sr" "$out"
