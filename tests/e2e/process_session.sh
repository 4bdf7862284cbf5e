#!/usr/bin/env bash
# The built program as a user meets it: started as a process on a virtual display, its
# window found by its caption, "开始采集" and then "退出" clicked where they stand. The
# program must end with status 0, and the simulated card's trace must show the start,
# blocks taken by the poll timer, and the stop as the last call.
#   process_session.sh <qal4410>
set -u
program=$(realpath "$1")

# A display of its own, never the desktop's; a random first display number keeps
# parallel test runs from racing for the same one.
if [ "${2:-}" != "--on-display" ]; then
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    { echo "FAILED: Xvfb and xdotool are needed: bash scripts/setup.sh test"; exit 1; }
  exec bash "$(dirname "$(realpath "$0")")/../support/on_virtual_display.sh" -s "-screen 0 1024x768x24 -nolisten tcp" \
    bash "$0" "$1" --on-display
fi

. "$(dirname "$(realpath "$0")")/../support/checks.sh"
unset QT_QPA_PLATFORM
# The card library beside the program, named outright: under the address sanitizer the
# runtime's own dlopen hides the program's RUNPATH from the loader. The search itself
# is tested by tests/driver/program_loading.sh and tests/install.
export LD_LIBRARY_PATH=$(dirname "$program")
export LC_ALL=C.UTF-8

# Click positions: the middle of each button, from its place in twips, 15 to a pixel,
# measured from the client area's top-left corner (no window manager, so no frame).
middle() { echo $(( ($1 + $3 / 2) / 15 )) $(( ($2 + $4 / 2) / 15 )); }
read -r start_x start_y <<<"$(middle 5805 7380 936 444)"  # cmdStart
read -r exit_x exit_y <<<"$(middle 8055 7380 936 444)"    # cmdExit

# The simulated card's trace: one stderr line per driver call.
cd "$work"
QALSIM_TRACE=1 "$program" >"$work/out" 2>"$work/trace" &
program_pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^QAL4410测试及编程源程序$' | head -1)
check "the window appears, found by its caption" test -n "$window"
[ -n "$window" ] || { cat "$work/trace"; finish; }
check "its client area is 612 x 529 pixels" \
  grep -q 'Geometry: 612x529' <<<"$(xdotool getwindowgeometry "$window")"
check "the card line was asked for before any click" grep -q '^adcard: IOCtl(' "$work/trace"

xdotool mousemove --window "$window" "$start_x" "$start_y" click 1
started() { grep -q '^adcard: StartIntr(.*) = 1' "$work/trace"; }
took_blocks() { started && sed -n '/^adcard: StartIntr(.*) = 1/,$p' "$work/trace" | grep -q '^adcard: ADResult(.*) = 1'; }
check "clicking 开始采集 starts acquisition" wait_for 10 started
check "the poll timer takes blocks" wait_for 10 took_blocks

xdotool mousemove --window "$window" "$exit_x" "$exit_y" click 1
ended() { ! kill -0 "$program_pid" 2>/dev/null; }
check "clicking 退出 ends the program" wait_for 10 ended
if ended; then
  wait "$program_pid"; status=$?
  program_pid=""
  check "exit status 0 (got $status)" test "$status" -eq 0
fi
calls=$(grep '^adcard: ' "$work/trace")
after_start=$(sed -n '/^adcard: StartIntr(.*) = 1/,$p' <<<"$calls")
check "the card is stopped after the start" grep -q '^adcard: StopIntr()' <<<"$after_start"
check "the stop is the last call: nothing reaches the card after it" \
  grep -q '^adcard: StopIntr()' <<<"$(tail -1 <<<"$calls")"

if [ "$failures" -ne 0 ]; then
  echo "--- the program's stderr, the card's trace (last 40 lines):"
  tail -40 "$work/trace"
fi
finish
