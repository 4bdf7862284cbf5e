# Shared by the process-level tests, beside the checks of tests/support/checks.sh: the
# built program started on the simulated card with its trace on, its window found and
# its buttons clicked.
# Sourced by each test, which sets `program` first.

. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
running() { kill -0 "$program_pid" 2>/dev/null; }
ended() { ! running; }
# Waits for the program to end and sets `status`; kills it after 10 s (status 137).
reap() {
  wait_for 10 ended || kill -KILL "$program_pid" 2>/dev/null
  wait "$program_pid"; status=$?
  program_pid=""
}
unset QT_QPA_PLATFORM
export LC_ALL=C.UTF-8

# Click positions: the middle of each button, from its place in twips, 15 to a pixel,
# measured from the client area's top-left corner (no window manager, so no frame).
middle() { echo $(( ($1 + $3 / 2) / 15 )) $(( ($2 + $4 / 2) / 15 )); }
read -r start_x start_y <<<"$(middle 5805 7380 936 444)"  # cmdStart
read -r exit_x exit_y <<<"$(middle 8055 7380 936 444)"    # cmdExit

# The window's id once it is mapped, found by its caption; empty after 20 s.
find_window() {
  timeout 20 xdotool search --sync --onlyvisible --pid "$program_pid" \
    --name '^QAL4410测试及编程源程序$' 2>/dev/null | head -1
}
click() {  # click <window> <x> <y>
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The card's trace in a file: one line per driver call.
started() { grep -q '^adcard: StartIntr(.*) = 1' "$1"; }
# The card was stopped after it started, and nothing reached it after the stop.
stopped_last() {
  local calls after_start
  calls=$(grep '^adcard: ' "$1")
  after_start=$(sed -n '/^adcard: StartIntr(.*) = 1/,$p' <<<"$calls")
  grep -q '^adcard: StopIntr()' <<<"$after_start" &&
    grep -q '^adcard: StopIntr()' <<<"$(tail -1 <<<"$calls")"
}
