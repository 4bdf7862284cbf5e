#!/usr/bin/env bash
# The built program with --open FILE on a virtual display: the recording's window is its
# only one, no card driver library is loaded (the simulated one lies beside the program
# all the same), nothing is written beside the file, a file that can't be read leaves the
# window open saying why, and SIGTERM ends it as a shell reports a signal.
#   recording_process.sh <qal4410>
set -u
program=$(realpath "$1")

if [ "${2:-}" != "--on-display" ]; then
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    { echo "FAILED: Xvfb and xdotool are needed: bash scripts/setup.sh test"; exit 1; }
  exec bash "$(dirname "$(realpath "$0")")/../support/on_virtual_display.sh" -s "-screen 0 1600x900x24 -nolisten tcp" \
    bash "$0" "$1" --on-display
fi

. "$(dirname "$(realpath "$0")")/../support/checks.sh"
unset QT_QPA_PLATFORM
export LD_LIBRARY_PATH=$(dirname "$program")
export LC_ALL=C.UTF-8
# The summaries of the files it opens, kept out of the home folder.
export XDG_CACHE_HOME=$work/cache

mkdir "$work/files"
{
  echo "time (s),CH0 (V),CH1 (V)"
  for s in $(seq 0 1999); do printf '%d.%06d,%d,0.5\n' $((s / 20000)) $((s % 20000 * 50)) $((s / 100 % 2)); done
} >"$work/files/run.csv"
before=$(ls -lA --time-style=full-iso "$work/files")

"$program" --open "$work/files/run.csv" 2>"$work/stderr" &
program_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^录制文件 - run\.csv$' | head -1)
check "the recording's window appears, named after the file" test -n "$window"
check "no main window" test -z "$(xdotool search --onlyvisible --name '^QAL4410测试及编程源程序$' 2>/dev/null)"
check "no card driver library is loaded" bash -c "! grep -q libadcard /proc/$program_pid/maps"
check "nor said to be" bash -c "! grep -q 'card driver library' '$work/stderr'"
kill -TERM "$program_pid"
status=""
for _ in $(seq 100); do
  if ! kill -0 "$program_pid" 2>/dev/null; then wait "$program_pid"; status=$?; break; fi
  sleep 0.1
done
check "SIGTERM ends it with status 143 (got '${status}')" test "$status" = 143
[ -n "$status" ] && program_pid=""
check "nothing written to the file or beside it" test "$(ls -lA --time-style=full-iso "$work/files")" = "$before"

printf 'name,age\nx,3\n' >"$work/files/list.csv"
"$program" --open "$work/files/list.csv" 2>"$work/stderr" &
program_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^录制文件$' | head -1)
check "a file that can't be read still opens the window" test -n "$window"
sleep 0.5
check "which is still running" kill -0 "$program_pid"
kill -TERM "$program_pid"
wait_for 10 bash -c "! kill -0 $program_pid 2>/dev/null" && program_pid=""
check "and ends on SIGTERM" test -z "$program_pid"
finish
