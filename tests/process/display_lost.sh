#!/usr/bin/env bash
# The X server killed while the card is acquiring: the toolkit ends the program
# ("The X11 connection broke", status 1), and the card is stopped before it goes.
#   display_lost.sh <qal4410>
set -u
program=$(realpath "$1")
source "$(dirname "$0")/lib.sh"

# A server of its own, to be killed: -displayfd has it pick a free display number.
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
server_pid=$!
trap '[ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null; kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
wait_for 10 test -s "$work/display" || { echo "FAILED: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

trace="$work/trace"
QALSIM_TRACE=1 "$program" 2>"$trace" &
program_pid=$!
window=$(find_window)
check "the window appears" test -n "$window"
[ -n "$window" ] || { cat "$trace"; finish; }
click "$window" "$start_x" "$start_y"
check "clicking 开始采集 starts acquisition" wait_for 10 started "$trace"

kill -KILL "$server_pid"
wait "$server_pid" 2>/dev/null
reap
check "the program ends when its display goes, status 1 (got $status)" test "$status" -eq 1
check "the card is stopped after the start, the stop its last call" stopped_last "$trace"
[ "$failures" -eq 0 ] || tail -20 "$trace"
finish
