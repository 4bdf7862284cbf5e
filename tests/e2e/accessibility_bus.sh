#!/usr/bin/env bash
# The built program read by an assistive tool: on a virtual display, with a D-Bus
# session and an accessibility bus of its own, the program runs with the toolkit's
# accessibility switched on, and accessible_reader.py reads it over AT-SPI as a screen
# reader would. The program must then end with status 0 at the reader's 退出.
#   accessibility_bus.sh <qal4410> [<reader.py> [<program's options>...]]
# The reader is accessible_reader.py unless another is named.
set -u
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
reader_script=${2:-$here/accessible_reader.py}

# A display and a session bus of their own, never the desktop's.
if [ "${ON_DISPLAY:-}" != 1 ]; then
  for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
    command -v "$tool" >/dev/null ||
      { echo "FAILED: $tool is needed: bash scripts/setup.sh test"; exit 1; }
  done
  # Under a full parallel run a freshly started server has refused the program's
  # connection: that is the loaded machine, not the program, which then says in its own
  # sentence that no display could be opened (the toolkit's "could not connect to
  # display" held back). The run is then made again, on a server of its own again, and
  # says so.
  output=$(mktemp)
  trap 'rm -f "$output"' EXIT
  for attempt in 1 2 3; do
    bash "$(dirname "$(realpath "$0")")/../support/on_virtual_display.sh" -s "-screen 0 1024x768x24 -nolisten tcp" \
      env ON_DISPLAY=1 dbus-run-session -- bash "$0" "$@" >"$output" 2>&1
    status=$?
    cat "$output"
    grep -q -e "could not connect to display" -e "no display could be opened" "$output" &&
      [ "$attempt" -lt 3 ] || exit "$status"
    echo "(the program could not connect to its new display; once more on another)"
  done
fi
shift $(( $# < 2 ? $# : 2 ))

work=$(mktemp -d)
launcher_pid="" program_pid=""
trap '[ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
      [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null
      rm -rf "$work"' EXIT

# The accessibility bus, as a desktop session starts it; the registry comes with it.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/launcher" 2>&1 &
launcher_pid=$!

unset QT_QPA_PLATFORM
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The server answers a client before the program starts: one that connects and leaves.
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
# The card library beside the program, named outright as in process_session.sh.
export LD_LIBRARY_PATH=$(dirname "$program")
cd "$work"
"$program" "$@" >"$work/out" 2>"$work/err" &
program_pid=$!

# The system's own Python, where python3-pyatspi is installed.
/usr/bin/python3 "$reader_script"; reader=$?

status=""
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
if ! kill -0 "$program_pid" 2>/dev/null; then
  wait "$program_pid"; status=$?
  program_pid=""
fi
if [ "$status" = 0 ]; then
  echo "ok: the program ended with status 0 at 退出"
else
  echo "FAILED: the program did not end with status 0 at 退出 (${status:-still running})"
  echo "--- the program's stderr:"; tail -20 "$work/err"
fi
[ "$reader" -eq 0 ] && [ "$status" = 0 ]
