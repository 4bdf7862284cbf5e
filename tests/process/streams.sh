#!/usr/bin/env bash
# Standard streams a caller left closed or broken: with the card's trace on, the window
# must appear and 退出 must end the program with status 0.
#   streams.sh <qal4410>
set -u
program=$(realpath "$1")
if [ "${2:-}" != "--on-display" ]; then
  exec bash "$(dirname "$(realpath "$0")")/../support/on_virtual_display.sh" -s "-screen 0 1024x768x24 -nolisten tcp" \
    bash "$0" "$1" --on-display
fi
source "$(dirname "$0")/lib.sh"
export QALSIM_TRACE=1

# session <what>: the started program's window appears, 开始采集 and 退出 are clicked, and
# the program ends with status 0.
session() {
  local what=$1
  window=$(find_window)
  check "$what: the window appears" test -n "$window"
  if [ -n "$window" ]; then
    click "$window" "$start_x" "$start_y"
    sleep 0.5  # the card's trace lines go wherever stderr leads meanwhile
    click "$window" "$exit_x" "$exit_y"
  fi
  reap
  check "$what: 退出 ends it with status 0 (got $status)" test "$status" -eq 0
}

# Closed: descriptor 2 must not be taken by the display connection, 0 and 1 neither.
"$program" 2>&- &
program_pid=$!
session "stderr closed"
"$program" <&- >&- 2>&- &
program_pid=$!
session "all three closed"

# Broken: stderr into a pipe whose reader stops after three lines, as `| head -3` does.
mkfifo "$work/pipe"
head -3 <"$work/pipe" >"$work/head" &
"$program" 2>"$work/pipe" &
program_pid=$!
session "stderr into a pipe whose reader has gone"
check "the reader had its three lines" test "$(wc -l <"$work/head")" -eq 3
finish
