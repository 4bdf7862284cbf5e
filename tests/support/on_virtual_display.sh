#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, for the tests that start the built
# programs on a display. The server picks a free display number itself (-displayfd), so
# tests started side by side never race for one, as xvfb-run -a's probing for a free
# number can when two servers start at the same moment.
#   on_virtual_display.sh [-s "server options"] command [arguments...]
# The command's exit status is this script's; the server ends with it.
set -u
server_options="-screen 0 1024x768x24"
if [ "${1:-}" = "-s" ]; then
  server_options=$2
  shift 2
fi
command -v Xvfb >/dev/null || { echo "FAILED: Xvfb is needed: bash scripts/setup.sh test"; exit 1; }

work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
      rm -rf "$work"' EXIT

# Xvfb writes the display number to the descriptor once it accepts connections.
# shellcheck disable=SC2086  # the server options are words
Xvfb -displayfd 3 -nolisten tcp $server_options 3>"$work/display" 2>"$work/server.log" &
server=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
number=$(head -n 1 "$work/display" 2>/dev/null)
if [ -z "$number" ]; then
  echo "FAILED: the virtual X server did not start"
  cat "$work/server.log"
  exit 1
fi

DISPLAY=":$number" "$@"
