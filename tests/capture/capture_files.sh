#!/usr/bin/env bash
# What qal4410-capture does at its output's path and with the data it has, as a user
# meets it: a kill -9 repaired into a session sigrok-cli reads, FIFOs and stalled pipes
# that give way to a signal, two recorders on one path, links, a closed standard output,
# an error only close() reports, a sync that fails, the scans a --seconds limit writes,
# and a file at the path that is never replaced unasked.
#   capture_files.sh <qal4410-capture> <failing-close preload library> <failing-sync one>
set -u
program=$(realpath "$1")
failing_close=$(realpath "$2")
failing_sync=$(realpath "$3")
. "$(dirname "$(realpath "$0")")/../support/checks.sh"
cd "$work"
export QALSIM_SPEED=1
# A sanitizer build needs its runtime first; the preloaded close() then comes after it.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
helper_pid=""
trap '[ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
      [ -n "$helper_pid" ] && kill -KILL "$helper_pid" 2>/dev/null
      rm -rf "$work"' EXIT

# run <name> <arguments...>: status in $status, stderr in <name>.err; a run that hangs
# is ended after two minutes and named.
run() {
  local name=$1; shift
  timeout -k 5 120 "$program" "$@" 2>"$name.err"; status=$?
  [ "$status" -ne 124 ] || echo "TIMED OUT after 120 s: $name"
}
# ended <pid>: the process is gone, or a zombie waiting for its status to be taken.
ended() { ! ps -o stat= -p "$1" | grep -qv '^Z'; }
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
  cp "$name.sr.part" "$name.killed"
  timeout -k 5 60 "$program" --repair "$name.sr.part" >"$name.repair" 2>&1; status=$?
  check "$name: --repair succeeds (status $status: $(cat "$name.repair"))" test "$status" -eq 0
  check "$name: the repaired file takes the name" test -s "$name.sr" -a ! -e "$name.sr.part"
  check "$name: sigrok-cli reads it" sigrok-cli -i "$name.sr" --show
  sigrok-cli -i "$name.sr" -O analog >"$name.analog" 2>/dev/null
  check "$name: it holds all but the last second or so, and the card's waves" \
    /usr/bin/python3 - "$name.sr" "$name.analog" "$rate" "$taken" "$name.killed" <<'PY'
import math, struct, sys, zipfile, zlib
path, analog, rate, taken = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
# The samples a channel has in the sets the kill left whole: every chunk of the set on
# disk, CRC-true, read from the local headers of the file as the kill left it.
killed = open(sys.argv[5], "rb").read()
at, sets = 0, {}
while killed[at:at + 4] == b"PK\x03\x04":
    crc, size, _, name_length, extra = struct.unpack("<IIIHH", killed[at + 14:at + 30])
    name, data = killed[at + 30:at + 30 + name_length].decode(), at + 30 + name_length + extra
    if data + size > len(killed) or zlib.crc32(killed[data:data + size]) != crc:
        break
    if name.startswith("analog-1-"):
        channel, chunk = map(int, name[len("analog-1-"):].split("-"))
        sets.setdefault(chunk, {})[channel] = size // 4
    at = data + size
whole = sum(next(iter(s.values())) for s in sets.values() if len(s) == 5)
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
# And exactly the whole sets on disk: not one whole second dropped, nothing torn kept.
assert len(sine) == whole, (len(sine), whole)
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
cp killed.csv.part killed.copy
run repair-csv --repair killed.csv.part
check "--repair gives a CSV its name as it stands (status $status)" \
  test "$status" -eq 0 -a ! -e killed.csv.part
check "and says it is readable as it stands" grep -q "killed.csv.part is a CSV, readable as it stands; it is now killed.csv" repair-csv.err
check "not a byte of it changed" cmp -s killed.csv killed.copy

echo "== signals end the recorder while it waits on a FIFO"
mkfifo nobody.csv
started=$(date +%s)
timeout -k 10 2 "$program" --blocks 5 -o nobody.csv 2>fifo.err; status=$?
check "a FIFO with no reader: SIGTERM ends the wait (status $status, timeout's 124)" test "$status" -eq 124
check "it says it was waiting for a reader" grep -q "interrupted while waiting for a reader of nobody.csv" fifo.err
check "within moments of the signal" test $(($(date +%s) - started)) -lt 8

# A replay FIFO with no writer: the card never waits to open it (a replay moves about in
# its file, which a FIFO cannot), so the start is refused at once and said, no signal
# needed.
mkfifo replay.csv
started=$(date +%s)
QALSIM_REPLAY=replay.csv timeout -k 10 30 "$program" --blocks 5 -o replayed.csv 2>replay.err; status=$?
check "a replay FIFO with no writer: the start refused at once (status $status)" test "$status" -eq 1
check "within moments" test $(($(date +%s) - started)) -lt 10
check "it says why, and that the card refused" \
  grep -q "not a regular file (a FIFO)" replay.err
check "the card's refusal named" grep -q "the card refused to start: Error=8" replay.err
check "and leaves no file" test ! -e replayed.csv.part -a ! -e replayed.csv
mkfifo stalled.csv
# A reader that opens the FIFO and reads nothing until the recorder has ended: the
# recorder fills it, then blocks; what it took is read afterwards.
{ sleep 6; cat >stalled.got; } <stalled.csv &
helper_pid=$!
started=$(date +%s)
timeout -k 10 3 "$program" -C 0-31 -o stalled.csv 2>stalled.err; status=$?
check "a stalled FIFO: SIGTERM ends the blocked write (status $status)" test "$status" -eq 124
check "it says the FIFO took no more data" grep -q "interrupted while stalled.csv took no more data" stalled.err
check "within moments of the signal" test $(($(date +%s) - started)) -lt 9
wait "$helper_pid" 2>/dev/null; helper_pid=""
taken=$(grep -o "stalled.csv took [0-9]* scans" stalled.err | grep -o "[0-9]*")
check "the end counts the whole lines the reader got: $(($(wc -l <stalled.got) - 1)), said ${taken:-none}" \
  test "${taken:-x}" = "$(($(wc -l <stalled.got) - 1))" -a "${taken:-0}" -gt 0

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
run locked --repair shared.csv.part
check "--repair leaves the .part a recorder is writing alone (status $status)" test "$status" -eq 1
check "and says a recorder is writing it" grep -q "shared.csv.part: a recorder is writing it; nothing was changed" locked.err
check "the .part is still there" test -e shared.csv.part -a ! -e shared.csv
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


echo "== a failed sync ends the recording with its error, the data kept"
# Only the sync before the rename: three blocks take no time.
echo "what was there" >syncing.csv
LD_PRELOAD=$failing_sync timeout -k 5 120 "$program" --overwrite --blocks 3 -C 0 -o syncing.csv \
  2>syncing.err; status=$?
check "the last sync fails: status 1 (got $status)" test "$status" -eq 1
check "the error is said once" test "$(grep -o "Input/output error" syncing.err | wc -l)" -eq 1
check "with the true scans and seconds, and a CSV readable as it stands" grep -qF \
  "cannot write syncing.csv.part: Input/output error; syncing.csv.part holds 900 scans (0.045 s) and is readable as it stands ('qal4410-capture --repair syncing.csv.part' gives it its name)" syncing.err
check "what stood at the path is untouched" test "$(cat syncing.csv)" = "what was there"
check "the data stays in syncing.csv.part" test "$(wc -l <syncing.csv.part)" -eq 901
# The sync every 5 s: a limit of a minute ends at the first one.
LD_PRELOAD=$failing_sync timeout -k 5 50 "$program" --blocks 4000 -C 0 -o periodic.csv \
  2>periodic.err; status=$?
check "a periodic sync fails: the recording ends then, status 1 (got $status)" test "$status" -eq 1
check "it names the error and the file" grep -q "cannot write periodic.csv.part: Input/output error" periodic.err
check "before the limit, its scans kept" /usr/bin/python3 -c '
lines = open("periodic.csv.part").read().split("\n")[1:-1]
assert 0 < len(lines) < 4000 * 300, len(lines)
assert all(len(l.split(",")) == 2 for l in lines), "a line cut inside"
'

echo "== nothing replaced unasked"
echo "a finished recording" >run60.csv
chmod 640 run60.csv
QALSIM_TRACE=1 run exists --blocks 1 -C 0 -o run60.csv
check "an existing file is refused: status 1 (got $status)" test "$status" -eq 1
check "in one sentence naming the file and --overwrite" grep -qx \
  "qal4410-capture: run60.csv exists, and is kept: nothing was recorded (--overwrite replaces it once the new recording is finished)" exists.err
check "before the card starts" bash -c '! grep -q "StartIntr" exists.err'
check "the file is as it was, no .part left" test "$(cat run60.csv)" = "a finished recording" -a ! -e run60.csv.part
run overwrite --overwrite --blocks 1 -C 0 -o run60.csv
check "--overwrite replaces it (status $status)" test "$status" -eq 0 -a "$(wc -l <run60.csv)" -eq 301
check "and the file keeps its mode" test "$(stat -c %a run60.csv)" = 640
run named --strftime --blocks 1 -C 0 -o 'run-%Y%m%d-%H%M%S.csv'
check "--strftime names the file by the start's time (status $status)" \
  bash -c 'ls run-[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9].csv'
echo "yesterday's run" >yesterday.csv
# One scan a second: the first block would come after 300 s.
"$program" --overwrite --rate 1 -o yesterday.csv 2>early.err &
program_pid=$!
wait_for 60 test -e yesterday.csv.part
kill -TERM "$program_pid"
wait_for 30 ended "$program_pid" ||
  echo "TIMED OUT after 30 s: the recorder did not end at a signal before its first scan"
wait "$program_pid"; status=$?; program_pid=""
check "a signal before the first scan: the interrupt's status (got $status)" test "$status" -eq 0
check "it says nothing was recorded" grep -q "interrupted before the first scan: nothing was recorded" early.err
check "and renames nothing over the file" test "$(cat yesterday.csv)" = "yesterday's run" -a ! -e yesterday.csv.part
long=$(printf 'L%.0s' $(seq 250)).csv
run long --blocks 1 -C 0 -o "$long"
check "a 254-byte name is recorded (status $status)" test "$status" -eq 0 -a "$(wc -l <"$long")" -eq 301
check "no temporary file of it is left" bash -c '! ls | grep -q "^LLLL.*part$"'


echo "== a stall longer than the wrap of the block numbers keeps every later time true"
# A 12-bit card at 250 000 scans a second numbers its blocks modulo 4096: 4.9 s.
QALSIM_RESOLUTION=12 "$program" -q --rate 250000 -C 31 -o stall.sr 2>stall.err &
program_pid=$!
wait_for 60 test -e stall.sr.part
sleep 1
kill -STOP "$program_pid"; sleep 6.5; kill -CONT "$program_pid"
sleep 1
kill -TERM "$program_pid"
wait_for 60 ended "$program_pid" || echo "TIMED OUT after 60 s: the recorder did not end after the stall"
wait "$program_pid"; status=$?; program_pid=""
check "the stalled recording has gaps: status 3 (got $status)" test "$status" -eq 3
check "sample i carries block number i // 300 + 1, modulo 4096, wherever it is not NaN" \
  /usr/bin/python3 - stall.sr <<'PY'
import math, struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
samples, n = [], 1
while "analog-1-1-%d" % n in z.namelist():
    data = z.read("analog-1-1-%d" % n)
    samples += struct.unpack("<%df" % (len(data) // 4), data)
    n += 1
lost = sum(1 for v in samples if math.isnan(v))
assert lost > 4096 * 300, ("the stall spans no wrap", lost)
for i, volts in enumerate(samples):
    if not math.isnan(volts):
        code = round(volts / 10 * 4096 + 2048)
        assert code == (i // 300 + 1) % 4096, (i, code, (i // 300 + 1) % 4096)
PY

finish
