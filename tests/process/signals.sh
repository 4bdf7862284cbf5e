#!/usr/bin/env bash
# The signals that ask the program to end, each sent while the card is acquiring: the
# card is stopped as 退出 stops it, and the exit status is 128 + the signal's number.
# A signal ignored when the program starts (as nohup leaves SIGHUP) stays ignored.
#   signals.sh <qal4410>
set -u
program=$(realpath "$1")
if [ "${2:-}" != "--on-display" ]; then
  exec bash "$(dirname "$(realpath "$0")")/../support/on_virtual_display.sh" -s "-screen 0 1024x768x24 -nolisten tcp" \
    bash "$0" "$1" --on-display
fi
source "$(dirname "$0")/lib.sh"
# Job control, so the program starts with SIGINT as a terminal's foreground job has it:
# a non-interactive shell's background jobs ignore it.
set -m

# acquiring <trace> [ignored signal]: starts the program, clicks 开始采集 and waits for
# the card to acquire. Sets `window`.
acquiring() {
  local trace=$1 ignore=${2:-}
  ( [ -n "$ignore" ] && trap '' "$ignore"; exec env QALSIM_TRACE=1 "$program" 2>"$trace" ) &
  program_pid=$!
  window=$(find_window)
  [ -n "$window" ] || return 1
  click "$window" "$start_x" "$start_y"
  wait_for 10 started "$trace"
}

for signal in INT TERM HUP; do
  number=$(kill -l "$signal")
  trace="$work/trace-$signal"
  if ! acquiring "$trace"; then
    check "SIG$signal: the window appears and the card acquires" false
    cat "$trace"; reap; continue
  fi
  kill -s "$signal" "$program_pid"
  reap
  check "SIG$signal: exit status $((128 + number)) (got $status)" test "$status" -eq $((128 + number))
  check "SIG$signal: the card is stopped after the start, the stop its last call" stopped_last "$trace"
done

# Ignored at start: SIGHUP changes nothing, SIGTERM still ends it properly.
trace="$work/trace-nohup"
if acquiring "$trace" HUP; then
  kill -s HUP "$program_pid"
  sleep 1
  check "SIGHUP ignored at start: the program goes on" running
  check "SIGHUP ignored at start: the card is not stopped" test -z "$(grep '^adcard: StopIntr' <<<"$(sed -n '/StartIntr(.*) = 1/,$p' "$trace")")"
  kill -s TERM "$program_pid"
  reap
  check "then SIGTERM: exit status 143 (got $status)" test "$status" -eq 143
  check "then SIGTERM: the card is stopped last" stopped_last "$trace"
else
  check "SIGHUP ignored at start: the window appears and the card acquires" false
  reap
fi
# The driver-error dialog: a driver that can't be loaded brings up its message box, and
# each signal still ends the program, with the same status, instead of waiting on it.
mkdir -p "$work/broken"
echo "not a library, but longer than the header the loader reads" >"$work/broken/libadcard.so"
for signal in INT TERM HUP; do
  number=$(kill -l "$signal")
  ( exec env LD_LIBRARY_PATH="$work/broken" "$program" 2>"$work/dialog-$signal" ) &
  program_pid=$!
  dialog=$(timeout 20 xdotool search --sync --onlyvisible --pid "$program_pid" --name '^QAL4410$' 2>/dev/null | head -1)
  check "broken driver: the error dialog appears" test -n "$dialog"
  kill -s "$signal" "$program_pid"
  reap
  check "SIG$signal at the driver-error dialog: exit status $((128 + number)) (got $status)" \
    test "$status" -eq $((128 + number))
done
finish
