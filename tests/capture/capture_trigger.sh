#!/usr/bin/env bash
# qal4410-capture's trigger as a user runs it, on the simulated card beside it in the build
# folder: the scan at time 0 past the level and the one before it not, exactly the
# pre-trigger scans before it and the limit's after it, a source not among the written
# channels, codes, the wait on a terminal, an interrupt while armed, and every bad trigger.
#   capture_trigger.sh <qal4410-capture>
set -euo pipefail
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

. "$(dirname "$(realpath "$0")")/recorder_checks.sh"
# Channel 1 is a square of 50 ms with QALSIM_WAVES=40, high in its first half; channel 0
# a sine of 25 ms; channel 5 sits at 0.5 V. Twice the wall clock keeps it short, and
# leaves the card's queue of 256 blocks 1.9 s to cover a recorder held up by a loaded
# machine, so that no overrun under load mars a status.
export QALSIM_SPEED=2 QALSIM_WAVES=40

# check_csv <file> <column> <slope> <level> <pre> <after> [sine column]: the rows around time 0.
check_csv() {
  /usr/bin/python3 - "$@" <<'PY'
import csv, sys
path, column, slope, level, pre, after = sys.argv[1:7]
sine = int(sys.argv[7]) if len(sys.argv) > 7 else None
column, level, pre, after = int(column), float(level), int(pre), int(after)
rows = list(csv.reader(open(path, newline="")))
head, data = rows[0], rows[1:]
def fail(why):
    sys.exit(f"FAIL: {path}: {why}")
if len(data) != pre + after:
    fail(f"{len(data)} scans, expected {pre} + {after}")
times = [float(r[0]) for r in data]
zero = [i for i, t in enumerate(times) if t == 0.0]
if zero != [pre]:
    fail(f"time 0 at rows {zero}, expected row {pre} of the scans")
for i in range(1, len(times)):
    if abs(times[i] - times[i - 1] - 1 / 20000) > 1e-9:
        fail(f"the time steps from {times[i-1]} to {times[i]}")
if pre and abs(times[0] + pre / 20000) > 1e-9:
    fail(f"the first scan's time {times[0]}, expected {-pre / 20000}")
if column >= 0:
    at, before = float(data[pre][column]), float(data[pre - 1][column]) if pre else None
    past = (lambda v: v >= level) if slope == "rising" else (lambda v: v <= level)
    if not past(at):
        fail(f"the scan at time 0 reads {at}, not past {level}")
    if before is not None and past(before):
        fail(f"the scan before time 0 reads {before}, already past {level}")
if sine is not None:
    # The square rises as the sine passes 0 going up, every 50 ms.
    v0, v1 = float(data[pre][sine]), float(data[pre + 1][sine])
    if abs(v0) > 0.06 or v1 <= v0:
        fail(f"the sine at time 0 reads {v0} then {v1}, not 0 V on its way up")
    # Scan after scan, the pre-trigger, the trigger's block and the later ones join up:
    # the 40 Hz sine of 4 V moves at most 0.051 V a scan.
    sines = [float(r[sine]) for r in data]
    for i in range(1, len(sines)):
        if abs(sines[i] - sines[i - 1]) > 0.06:
            fail(f"the sine jumps from {sines[i-1]} to {sines[i]} at row {i}")
PY
}

echo "== the trigger's scan at time 0, the pre-trigger before it, the limit after it"
run --trigger 1:rising:0.5 --pre-trigger 100 --blocks 2 -C 0,1 -o rising.csv
expect_status 0 "a rising trigger"
[ -e rising.csv.part ] && fail "a .part was left"
head -n 1 rising.csv | grep -qx 'time (s),CH0 (V),CH1 (V)' || fail "header: $(head -n 1 rising.csv)"
check_csv rising.csv 2 rising 0.5 100 600 1

run --trigger 1:falling:-1 --seconds 0.01 -C 1 -o falling.csv
expect_status 0 "a falling trigger, no pre-trigger"
check_csv falling.csv 1 falling -1 0 200

run --trigger 1:either:0 --pre-trigger 1 --blocks 1 -C 1 -o either.csv
expect_status 0 "either slope"
# The square starts high: its first edge is the fall at 25 ms.
check_csv either.csv 1 falling 0 1 300

echo "== a source not written: the sine alone, cut where the square rises"
run --trigger 1:rising:0 --pre-trigger 300 --blocks 1 -C 0 -o unseen.csv
expect_status 0 "a source not written"
head -n 1 unseen.csv | grep -qx 'time (s),CH0 (V)' || fail "header: $(head -n 1 unseen.csv)"
check_csv unseen.csv -1 rising 0 300 300 1

echo "== codes: the level in codes"
run --codes --trigger 1:rising:40000 --pre-trigger 5 --blocks 1 -C 1 -o codes.csv
expect_status 0 "a trigger in codes"
check_csv codes.csv 1 rising 40000 5 300

echo "== a resolution the program does not know: codes only"
QALSIM_RESOLUTION=14 run --trigger 1:rising:0.5 --blocks 1 -o unknown.csv
expect_status 2 "volts at an unknown resolution"
expect_error "--trigger: level 0.5 V: the card's resolution is unknown"
[ -e unknown.csv ] || [ -e unknown.csv.part ] && fail "a refused trigger left a file"
QALSIM_RESOLUTION=14 run --codes --trigger 1:rising:10000 --blocks 1 -C 1 -o unknown.csv
expect_status 0 "codes at an unknown resolution"
check_csv unknown.csv 1 rising 10000 0 300

echo "== armed: the wait on a terminal, an interrupt leaves no file and an old one as it was"
# Until FILE.part stands, the recorder may not have its signals in hand yet (a sanitizer
# build under a loaded run starts slowly): the interrupt waits for it.
wait_for() {
  for _ in $(seq 200); do [ -e "$1" ] && return; sleep 0.1; done
  fail "$1 did not appear"
}
echo "what was there" >kept.csv
set -m
"$program" --overwrite --trigger 5:rising:4 --blocks 1 -o kept.csv 2>err.txt &
pid=$!
set +m
wait_for kept.csv.part
kill -s INT "$pid"
set +e
wait "$pid"
status=$?
set -e
expect_status 4 "Ctrl-C while armed"
expect_error "interrupted while waiting for the trigger: nothing was recorded"
[ "$(cat kept.csv)" = "what was there" ] || fail "the file that stood at the path was touched"
[ -e kept.csv.part ] && fail "a .part was left"
set -m
"$program" --trigger 5:falling:-4 -o none.sr 2>err.txt &
pid=$!
set +m
wait_for none.sr.part
kill -s TERM "$pid"
set +e
wait "$pid"
status=$?
set -e
expect_status 4 "SIGTERM while armed, no limit"
[ -e none.sr ] || [ -e none.sr.part ] && fail "an interrupt while armed left a file"
script -qec "timeout -s INT 3 '$program' --trigger 5:rising:4 -o tty.csv" /dev/null >tty.txt || true
grep -q 'waiting for the trigger' tty.txt || fail "no wait on the progress line: $(tr '\r' '\n' <tty.txt | tail -n 3)"

echo "== a bad trigger is a usage error naming its field"
while IFS='|' read -r arguments message; do
  # shellcheck disable=SC2086
  run $arguments -o bad.csv
  expect_status 2 "'$arguments'"
  expect_error "$message"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "'$arguments': more than one line"
  [ -e bad.csv ] || [ -e bad.csv.part ] && fail "'$arguments' left a file"
done <<EOT
--trigger 1:up:0.5|--trigger: slope 'up' is not rising, falling or either
--trigger 32:rising:0|--trigger: channel '32' is not a channel number 0 to 31
--trigger 1:rising:high|--trigger: level 'high' is not a number
--trigger 1:rising|--trigger: '1:rising' is not CH:SLOPE:LEVEL
--trigger 1:rising:5.5|--trigger: level 5.5 V is outside the card's span, -5 to 5 V
--codes --trigger 1:rising:70000|--trigger: level 70000 is not a code 0 to 65535
--pre-trigger 10|--pre-trigger needs a --trigger to count from
--trigger 1:rising:0 --pre-trigger -1|--pre-trigger: '-1' is not a whole number of scans
--trigger 1:rising:0 --pre-trigger 2000001|--pre-trigger: '2000001' is not a whole number of scans
--trigger 1:rising:-5|--trigger: level -5 V is never crossed rising
--trigger 1:falling:5|--trigger: level 5 V is never crossed falling
--codes --trigger 1:rising:0|--trigger: level 0 is never crossed rising
EOT
echo "all trigger checks passed"
