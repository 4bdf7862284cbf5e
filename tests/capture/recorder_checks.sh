# Shared by the recorder's shell tests, which stop at the first failure: the recorder run
# with its status in $status and its stderr in err.txt (ended after two minutes), and
# checks of both that show that stderr when they fail. Sourced after $program is set.
fail() { echo "FAIL: $*" >&2; exit 1; }
run() {
  set +e
  timeout -k 5 120 "$program" "$@" 2>err.txt
  status=$?
  set -e
  # A run that hangs is ended and named, not left to the whole test's time-out.
  [ "$status" -ne 124 ] || { cat err.txt >&2; fail "timed out after 120 s: qal4410-capture $*"; }
}
expect_status() {
  [ "$status" -eq "$1" ] || { cat err.txt >&2; fail "$2: status $status, expected $1"; }
}
expect_error() {
  grep -qF -- "$1" err.txt || { cat err.txt >&2; fail "stderr lacks '$1'"; }
}
