#!/usr/bin/env bash
# What qal4410-capture does at its output's path and with the data it has, as a user
# meets it: a kill -9 repaired into a session sigrok-cli reads, FIFOs and stalled pipes
# that give way to a signal, two recorders on one path, links, a closed standard output,
# an error only close() reports, and the scans a --seconds limit writes.
#   capture_files.sh <qal4410-capture> <failing-close preload library>
set -u
program=$(realpath "$1")
failing_close=$(realpath "$2")
. "$(dirname "$(realpath "$0")")/../support/checks.sh"
cd "$work"
export QALSIM_SPEED=1
# A sanitizer build needs its runtime first; the preloaded close() then comes after it.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
helper_pid=""
trap '[ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
      [ -n "$helper_pid" ] && kill -KILL "$helper_pid" 2>/dev/null
      rm -rf "$work"' EXIT

# run <name> <arguments...>: status in $status, stderr in <name>.err.
run() { local name=$1; shift; "$program" "$@" 2>"$name.err"; status=$?; }
delivered() { grep -c '^adcard: ADResult(.*) = 1' "$1"; }
at_least() { [ "$(delivered "$1")" -ge "$2" ]; }

echo "== kill -9: the session is left as NAME.part, NAME untouched, and --repair makes it whole"
# crash <name> <rate> <blocks to wait for>: the capture killed 1.5 s after that many
# blocks came; $taken holds how many had come then.
crash() {
  local name=$1 rate=$2 wait_blocks=$3
  echo "what was there" >"$name.sr"
  QALSIM_TRACE=1 "$program" -q --overwrite --rate "$rate" -C 0-3,31 -o "$name.sr" 2>"$name.err" &
  program_pid=$!
  wait_for 60 at_least "$name.err" "$wait_blocks"
  taken=$(delivered "$name.err")
  sleep 1.5
  kill -KILL "$program_pid"; wait "$program_pid" 2>/dev/null; program_pid=""
}
for pace in "fast 20000 60" "slow 1000 6"; do
  set -- $pace
  name=$1 rate=$2
  crash "$name" "$rate" "$3"
  check "$name: the old file is untouched" test "$(cat "$name.sr")" = "what was there"
  check "$name: the recording is in $name.sr.part" test -s "$name.sr.part"
  mv "$name.sr" "$name.old"  # the user keeps the old one, and lets the repair name the new
  "$program" --repair "$name.sr.part" >"$name.repair" 2>&1; status=$?
  check "$name: --repair succeeds (status $status: $(cat "$name.repair"))" test "$status" -eq 0
  check "$name: the repaired file takes the name" test -s "$name.sr" -a ! -e "$name.sr.part"
  check "$name: sigrok-cli reads it" sigrok-cli -i "$name.sr" --show
  sigrok-cli -i "$name.sr" -O analog >"$name.analog" 2>/dev/null
  check "$name: it holds all but the last second or so, and the card's waves" \
    /usr/bin/python3 - "$name.sr" "$name.analog" "$rate" "$taken" <<'PY'
import math, struct, sys, zipfile
path, analog, rate, taken = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
z = zipfile.ZipFile(path)
assert z.testzip() is None
def channel(k):
    samples, n = [], 1
    while "analog-1-%d-%d" % (k, n) in z.namelist():
        data = z.read("analog-1-%d-%d" % (k, n))
        samples += struct.unpack("<%df" % (len(data) // 4), data)
        n += 1
    return samples
sine, sequence = channel(1), channel(5)
# Every block delivered 1.5 s before the kill is there: chunks reach the file each second.
assert len(sine) == len(sequence) >= taken * 300, (len(sine), taken * 300)
for i, (volts, number) in enumerate(zip(sine, sequence)):
    assert round(number / 10 * 65536 + 32768) == i // 300 + 1, (i, number)
    t = i / rate
    code = max(0, min(65535, round(32768 + 4 * math.sin(2 * math.pi * (t % 1.0)) / 10 * 65536)))
    assert abs(volts - (code - 32768) / 65536 * 10) < 1e-6, (i, volts, code)
# sigrok-cli gives every sample of every channel back.
counts = {}
for line in open(analog):
    name = line.split(":")[0]
    counts[name] = counts.get(name, 0) + 1
assert counts == {n: len(sine) for n in ("CH0", "CH1", "CH2", "CH3", "CH31")}, counts
PY
  check "$name: the old file is still as it was" test "$(cat "$name.old")" = "what was there"
done
"$program" --repair fast.sr >repair.out 2>&1; status=$?
check "a whole session: --repair changes nothing and says so (status $status)" \
  contains "$(cat repair.out)" "whole already"
echo "not a session" >junk.sr.part
"$program" --repair junk.sr.part >repair.out 2>&1; status=$?
check "a file that is no session: --repair refuses it (status $status)" test "$status" -eq 1
check "and leaves it as it was" test "$(cat junk.sr.part)" = "not a session"

echo "== a CSV cut by kill -9 keeps every whole line"
QALSIM_TRACE=1 "$program" -q -C 0,31 -o killed.csv 2>killed.err &
program_pid=$!
wait_for 60 at_least killed.err 100
sleep 1.5
kill -KILL "$program_pid"; wait "$program_pid" 2>/dev/null; program_pid=""
check "the CSV is there as killed.csv.part, at least its first 100 blocks" \
  /usr/bin/python3 -c '
import sys
lines = open("killed.csv.part").read().split("\n")[1:-1]
assert len(lines) >= 30000, len(lines)
assert all(len(l.split(",")) == 3 for l in lines), "a line cut inside"
'

echo "== signals end the recorder while it waits on a FIFO"
mkfifo nobody.csv
started=$(date +%s)
timeout -k 10 2 "$program" --blocks 5 -o nobody.csv 2>fifo.err; status=$?
check "a FIFO with no reader: SIGTERM ends the wait (status $status, timeout's 124)" test "$status" -eq 124
check "it says it was waiting for a reader" grep -q "interrupted while waiting for a reader of nobody.csv" fifo.err
check "within moments of the signal" test $(($(date +%s) - started)) -lt 8

mkfifo stalled.csv
# A reader that opens the FIFO and never reads: the recorder fills it, then blocks.
sleep 30 <stalled.csv &
helper_pid=$!
started=$(date +%s)
timeout -k 10 3 "$program" -C 0-31 -o stalled.csv 2>stalled.err; status=$?
check "a stalled FIFO: SIGTERM ends the blocked write (status $status)" test "$status" -eq 124
check "it says the FIFO took no more data" grep -q "interrupted while stalled.csv took no more data" stalled.err
check "within moments of the signal" test $(($(date +%s) - started)) -lt 9
kill "$helper_pid" 2>/dev/null; wait "$helper_pid" 2>/dev/null; helper_pid=""

started=$(date +%s)
set -m  # its own process group: the signal reaches the recorder alone
{ timeout -k 10 3 "$program" -C 0-31 -o - 2>pipe.err; echo $? >pipe.status; } | sleep 12 &
helper_pid=$!
set +m
wait_for 20 test -s pipe.status
check "standard output into a stalled pipe: SIGTERM ends it (status $(cat pipe.status 2>/dev/null))" \
  test "$(cat pipe.status 2>/dev/null)" = 124
check "within moments of the signal" test $(($(date +%s) - started)) -lt 9
kill -- -"$helper_pid" 2>/dev/null; wait "$helper_pid" 2>/dev/null; helper_pid=""

echo "== two recorders on one path: the second fails at once, the first goes on"
QALSIM_TRACE=1 "$program" -q -C 0,31 --codes -o shared.csv 2>first.err &
program_pid=$!
wait_for 30 at_least first.err 10
run second --blocks 5 -o shared.csv
check "the second recorder: status 1 (got $status)" test "$status" -eq 1
check "it says the .part exists and why" grep -q "shared.csv.part: it exists; another recorder is writing shared.csv" second.err
kill -TERM "$program_pid"; wait "$program_pid"; status=$?; program_pid=""
check "the first ends as interrupted without a limit (status $status)" test "$status" -eq 0
check "its file is whole: one header, three fields a line, no NUL" /usr/bin/python3 -c '
data = open("shared.csv", "rb").read()
assert b"\0" not in data
lines = data.decode().splitlines()
assert lines[0] == "time (s),CH0 (code),CH31 (code)", lines[0]
assert len(lines) > 3000 and all(len(l.split(",")) == 3 for l in lines[1:])
'

echo "== links: their targets are never written"
echo "the target" >target.csv
ln -s target.csv link.csv
QALSIM_START_ERROR=-2 "$program" --overwrite --blocks 1 -o link.csv 2>/dev/null; status=$?
check "a refused start: status 1 (got $status), the link and its target as they were" \
  test "$status" -eq 1 -a -L link.csv -a "$(cat target.csv)" = "the target"
run link --overwrite --blocks 1 -C 0 -o link.csv
check "a capture to a link: status 0 (got $status)" test "$status" -eq 0
check "the link's target is untouched" test "$(cat target.csv)" = "the target"
check "the link is replaced by the recording" test ! -L link.csv -a "$(wc -l <link.csv)" -eq 301

echo "== standard output closed, an error only close() reports, --seconds"
run closed --blocks 1 -o - >&-
check "-o - with standard output closed: status 1 (got $status)" test "$status" -eq 1
check "it says standard output is closed" grep -q "standard output is closed" closed.err
echo "what was there" >closing.csv
LD_PRELOAD=$failing_close "$program" --overwrite --blocks 3 -C 0 -o closing.csv 2>closing.err; status=$?
check "close() fails: status 1 (got $status)" test "$status" -eq 1
check "the message names the file and the reason" grep -q "cannot write closing.csv.part: Input/output error" closing.err
check "what stood at the path is untouched" test "$(cat closing.csv)" = "what was there"
check "the data stays in closing.csv.part" test "$(wc -l <closing.csv.part)" -eq 901
run seconds --seconds 0.57 -C 0 -o seconds.csv
check "--seconds 0.57 at 20000 scans a second: status 0 (got $status)" test "$status" -eq 0
check "it writes 11 400 scans, got $(($(wc -l <seconds.csv) - 1))" test "$(wc -l <seconds.csv)" -eq 11401

finish
