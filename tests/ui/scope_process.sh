#!/usr/bin/env bash
# The built program started with --scope on a virtual display: both windows appear, the
# scope beside the main window, the keyboard focus stays on 退出 in the main window, and
# the space bar there ends the program with the scope still open.
#   scope_process.sh <qal4410>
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

"$program" --scope &
program_pid=$!
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^QAL4410测试及编程源程序$' | head -1)
scope=$(timeout 20 xdotool search --sync --onlyvisible --name '^QAL4410波形显示$' | head -1)
check "the main window appears" test -n "$main"
check "the scope appears" test -n "$scope"
[ -n "$main" ] && [ -n "$scope" ] || finish
sleep 1

main_x=$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^X=//p')
scope_x=$(xdotool getwindowgeometry --shell "$scope" | sed -n 's/^X=//p')
check "the scope stands to the right of the main window's 612 pixels" \
  test "$scope_x" -ge $((main_x + 612))
# With no window manager the keys go to the window under the pointer: over the main
# window, the space bar presses 退出 when it still holds the focus there, and that ends
# the program, scope and all.
xdotool mousemove --window "$main" 300 200
sleep 0.3
xdotool key space
status=""
for _ in $(seq 50); do
  if ! kill -0 "$program_pid" 2>/dev/null; then wait "$program_pid"; status=$?; break; fi
  sleep 0.1
done
check "the space bar on the main window ends the program, status 0 (got '${status}')" test "$status" = 0
[ -n "$status" ] && program_pid=""
finish
