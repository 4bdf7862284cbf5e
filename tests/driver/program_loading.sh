#!/usr/bin/env bash
# The program and the driver library search: a missing library ends the program with a
# message on stderr and a nonzero status before any window; LD_LIBRARY_PATH comes before
# the program's own folder; the current working folder is never searched.
#   program_loading.sh <qal4410> <libadcard.so> <libadcard_incomplete.so>
set -u
program=$1 card=$2 incomplete=$3
. "$(dirname "$(realpath "$0")")/../support/checks.sh"
export QT_QPA_PLATFORM=offscreen
unset LD_LIBRARY_PATH

# A copy of the program in a folder of its own, with no library beside it.
mkdir -p "$work/alone" "$work/cwd" "$work/override"
cp "$program" "$work/alone/qal4410"

timeout 20 "$work/alone/qal4410" >"$work/out" 2>"$work/err"; status=$?
check "missing library: nonzero exit" test "$status" -ne 0 -a "$status" -ne 124
check "missing library: stderr names it" grep -q "libadcard.so" "$work/err"
check "missing library: stderr names the folder searched" grep -q "in $work/alone" "$work/err"

# A working library in the current folder is not picked up.
cp "$card" "$work/cwd/libadcard.so"
(cd "$work/cwd" && timeout 20 "$work/alone/qal4410" >/dev/null 2>"$work/err"); status=$?
check "current folder is never searched" test "$status" -ne 0 -a "$status" -ne 124

# LD_LIBRARY_PATH comes first, before the library beside the program.
cp "$card" "$work/alone/libadcard.so"
cp "$incomplete" "$work/override/libadcard.so"
LD_LIBRARY_PATH="$work/override" timeout 20 "$work/alone/qal4410" >/dev/null 2>"$work/err"; status=$?
check "LD_LIBRARY_PATH first: its incomplete library is the one used" grep -q "QueryBuf" "$work/err"
check "missing operation: nonzero exit" test "$status" -ne 0 -a "$status" -ne 124

# With the library beside it, the program starts and keeps running.
timeout 3 "$work/alone/qal4410" >/dev/null 2>"$work/err"; status=$?
check "library beside the program: it runs" test "$status" -eq 124

echo "loading: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
