# Shared by the shell tests: a work folder removed at exit, named checks counted to a
# verdict, and waiting on a condition. Sourced by each test; a process whose id a test
# keeps in program_pid is killed at exit, so no test leaves one running.
work=$(mktemp -d)
program_pid=""
trap '[ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0 passes=0
check() {  # check <description> <condition...>
  local what=$1; shift
  if "$@"; then echo "ok: $what"; passes=$((passes + 1)); else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# The verdict: the counts, then the status, 0 only when every check held.
finish() { echo "$(basename "$0" .sh): $passes passed, $failures failed"; [ "$failures" -eq 0 ]; exit; }
contains() { grep -q -- "$2" <<<"$1"; }  # contains <text> <pattern>
# wait_for <seconds> <condition...>: polls the condition every 0.1 s.
wait_for() {
  local tenths=$(($1 * 10)); shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  return 1
}
