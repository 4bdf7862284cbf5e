#!/usr/bin/env bash
# qal4410-capture as a user runs it, on the simulated card beside it in the build folder:
# its conventions, the files of a capture at the card's top pace checked sample by sample,
# an interrupt, the read-back through sigrok-cli, and its failures.
#   capture_process.sh <qal4410-capture> <man page source>
set -euo pipefail
program=$1
manual=$2
work=$(mktemp -d)
mounted=""
cleanup() {
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

. "$(dirname "$(realpath "$0")")/recorder_checks.sh"
export QALSIM_SPEED=1
# The card's top pace: 250 000 scans a second, 833 blocks. A sanitizer build runs several
# times slower, under a loaded test run; there the same checks run at a fifth of it.
top_rate=250000
top_speed=12.5
if ldd "$program" | grep -q libasan; then
  top_rate=50000
  top_speed=2.5
fi

echo "== conventions: --help, --version, usage errors, the manual page"
run --help >help.txt
expect_status 0 "--help"
[ ! -s err.txt ] || fail "--help wrote to stderr"
grep -q '^Usage: qal4410-capture' help.txt || fail "--help has no usage line"
grep -q '^  3  blocks were lost' help.txt || fail "--help does not list status 3"
grep -q '^  4  interrupted before the limit' help.txt || fail "--help does not list status 4"
grep -q -- '-O sr' help.txt || fail "--help does not say -o - can carry a session"
run --version >version.txt
expect_status 0 "--version"
grep -q '^qal4410-capture [0-9]' version.txt || fail "--version: $(cat version.txt)"
# Every option --help lists is in the manual page.
for option in $(grep -o -- '--[a-z][a-z-]*' help.txt | sort -u); do
  grep -qF -- "$option*" "$manual" || fail "the manual page lacks $option"
done
run -o x.csv --blocks
expect_status 2 "a missing argument"
[ "$(wc -l <err.txt)" -eq 1 ] || fail "a usage error takes more than one line"
expect_error "--blocks"
run -o x.csv --rate 500000
expect_status 2 "a rate above the card's"
expect_error "--rate 500000"
[ ! -e x.csv ] || fail "a usage error left a file"

echo "== CSV at the card's top rate: no block missing or doubled, channel 0 is the card's sine"
# At the top rate 2500 blocks take 3 seconds.
run --rate "$top_rate" --blocks 2500 --codes -o top.csv
expect_status 0 "top rate, codes"
[ ! -s err.txt ] || { cat err.txt >&2; fail "messages without a terminal"; }
# The same pace through the card's clock: 20 000 scans a second, 12.5 times as fast.
set +e
QALSIM_SPEED=$top_speed "$program" --blocks 2500 -C 0,31 -o pushed.csv 2>err.txt
status=$?
set -e
expect_status 0 "QALSIM_SPEED=$top_speed"
python3 - top.csv pushed.csv "$top_rate" <<'PY'
import csv, math, sys

def check(path, rate, codes):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    header, rows = rows[0], rows[1:]
    unit = "code" if codes else "V"
    assert header[0] == "time (s)" and header[1] == "CH0 (%s)" % unit and header[-1] == "CH31 (%s)" % unit, header
    assert len(rows) == 2500 * 300, len(rows)
    seq = len(header) - 1
    for i, row in enumerate(rows):
        assert len(row) == len(header), (i, row)
        # The time column counts scans at the nominal rate.
        assert abs(float(row[0]) - i / rate) < 1e-9, (i, row[0])
        # The sine of channel 0 (1 Hz, 4 V peak) as the card makes its codes.
        code = max(0, min(65535, round(32768 + 4 * math.sin(2 * math.pi * ((i / rate) % 1.0)) / 10 * 65536)))
        if codes:
            assert int(row[1]) == code, (i, row[1], code)
        else:
            assert abs(float(row[1]) - (code - 32768) / 65536 * 10) < 1e-6, (i, row[1], code)
    # The sequence channel: block k carries number k in every scan.
    def number(field):
        return int(field) if codes else round(float(field) / 10 * 65536 + 32768)
    for i in range(0, len(rows), 300):
        numbers = {number(r[seq]) for r in rows[i:i + 300]}
        assert numbers == {i // 300 + 1}, (i, numbers)

check(sys.argv[1], int(sys.argv[3]), True)
check(sys.argv[2], 20000, False)
PY

echo "== session file: sigrok-cli lists the channels and rate and gives back the same samples"
run --blocks 200 -C 0-3,31 -o same.csv
expect_status 0 "CSV of 200 blocks"
run --blocks 200 -C 0-3,31 -o same.sr
expect_status 0 "session of 200 blocks"
sigrok-cli -i same.sr --show >show.txt
grep -q '^Samplerate: 20000$' show.txt || fail "--show: $(cat show.txt)"
for name in CH0 CH1 CH2 CH3 CH31; do
  grep -q -- "- $name: analog" show.txt || fail "--show lacks $name"
done
grep -q -- '- CH4:' show.txt && fail "--show lists a channel not chosen"
# sigrok-cli's analog output reads a session of any length: each packet's samples of one
# channel, to two decimals, as "CH0: 1.23 V DC". (sigrok-cli 0.7.2 then fails a check of
# its own on the way out, and exits with 1: its output is what is judged.)
sigrok-cli -i same.sr -O analog >analog.txt 2>/dev/null || true
python3 - same.csv analog.txt <<'PY'
import csv, sys
with open(sys.argv[1], newline="") as f:
    rows = list(csv.reader(f))
names = [h.split(" ")[0] for h in rows[0][1:]]
ours = {n: [float(r[1 + i]) for r in rows[1:]] for i, n in enumerate(names)}
theirs = {n: [] for n in names}
for line in open(sys.argv[2]):
    name, value = line.split(":", 1)
    theirs[name].append(float(value.split()[0]))
for n in names:
    assert len(theirs[n]) == len(ours[n]) == 60000, (n, len(theirs[n]), len(ours[n]))
    bad = [i for i, (a, b) in enumerate(zip(ours[n], theirs[n])) if abs(a - b) > 0.0051]
    assert not bad, (n, bad[:3], [(ours[n][i], theirs[n][i]) for i in bad[:3]])
PY
# Its CSV output holds only for a session of one chunk a channel (libsigrok 0.5.2), and
# mixes "V DC" lines into it: a tenth of a second is kept whole in one chunk.
run --blocks 6 -C 0-3,31 -o short.csv
run --blocks 6 -C 0-3,31 -o short.sr
expect_status 0 "a short session"
if python3 -c 'import sys, zipfile; sys.exit("analog-1-1-2" in zipfile.ZipFile("short.sr").namelist())'; then
  sigrok-cli -i short.sr -O csv 2>/dev/null | grep -v -e '^;' -e 'V DC' >readback.txt
  python3 - short.csv readback.txt <<'PY'
import csv, struct, sys
# Our text reads back as a single-precision value; sigrok-cli prints that value.
def single(text):
    return struct.unpack("<f", struct.pack("<f", float(text)))[0]
with open(sys.argv[1], newline="") as f:
    ours = [row[1:] for row in csv.reader(f)][1:]
theirs = [line.strip().split(",") for line in open(sys.argv[2]) if line.strip()]
assert len(theirs) == len(ours) == 1800, (len(theirs), len(ours))
for i, (a, b) in enumerate(zip(ours, theirs)):
    assert ["%g" % single(v) for v in a] == b, (i, a, b)
PY
else
  echo "(the short session took two chunks on a slow run; its CSV read-back is left out)"
fi
run --blocks 2 --window-names -C 0,1 -o names.sr
expect_status 0 "window names"
sigrok-cli -i names.sr --show | grep -q -- '- 通道2: analog' || fail "window names in the session"

# The card's last call in the trace on stderr is StopIntr.
stopped_last() {
  grep '^adcard: ' err.txt | tail -n 1 | grep -q '^adcard: StopIntr()' ||
    { tail -n 3 err.txt >&2; fail "$1: the card's last call was not StopIntr"; }
}
echo "== an interrupt leaves a whole file and the card stopped"
interrupt() {  # interrupt <signal> <seconds> <file> [options]
  local signal=$1 wait=$2 file=$3
  shift 3
  # With job control on, the shell leaves SIGINT to a background job instead of
  # ignoring it. timeout passes the signal on, once (--foreground: not to its process
  # group as well, which would be a second signal), and ends a capture that hangs.
  set -m
  QALSIM_SPEED=$top_speed QALSIM_TRACE=1 timeout --foreground -k 5 60 "$program" "$@" -o "$file" 2>err.txt &
  local pid=$!
  set +m
  sleep "$wait"
  kill -s "$signal" "$pid"
  set +e
  wait "$pid"
  status=$?
  set -e
  stopped_last "SIG$signal"
}
interrupt INT 1.5 open.csv --codes
expect_status 0 "Ctrl-C without a limit"
interrupt TERM 1.5 limited.csv --codes --blocks 100000
expect_status 4 "SIGTERM before the limit"
expect_error "before the limit"
interrupt HUP 1.5 unlimited.csv --codes -C 0
expect_status 0 "SIGHUP without a limit"
grep -q "limit" err.txt && fail "a capture without a limit spoke of one: $(grep limit err.txt)"
interrupt INT 1.5 open.sr -C 0,31
expect_status 0 "Ctrl-C of a session"
python3 - open.csv limited.csv open.sr <<'PY'
import csv, struct, sys, zipfile
for path in sys.argv[1:3]:
    data = open(path, "rb").read()
    assert data.endswith(b"\n"), path
    rows = list(csv.reader(data.decode().splitlines()))[1:]
    assert len(rows) >= 300 and all(len(r) == 33 for r in rows), path
    numbers = [int(r[32]) for r in rows[::300]]
    assert numbers == list(range(1, len(numbers) + 1)), path
with zipfile.ZipFile(sys.argv[3]) as z:
    assert z.testzip() is None
    sequence = []
    k = 1
    while "analog-1-2-%d" % k in z.namelist():
        sequence += struct.unpack("<%df" % (z.getinfo("analog-1-2-%d" % k).file_size // 4),
                                  z.read("analog-1-2-%d" % k))
        k += 1
    numbers = [round(v / 10 * 65536 + 32768) for v in sequence[::300]]
    assert len(numbers) > 100 and numbers == list(range(1, len(numbers) + 1)), numbers[:5]
PY
sigrok-cli -i open.sr --show >/dev/null || fail "sigrok-cli cannot read the interrupted session"

echo "== timeout(1) as a script uses it: its SIGTERM comes twice and is one request"
set +e
QALSIM_SPEED=$top_speed QALSIM_TRACE=1 timeout 1.5 "$program" --codes -C 0,31 -o timed.csv 2>err.txt
status=$?
set -e
[ "$status" -eq 124 ] || fail "timeout: status $status, expected timeout's own 124"
stopped_last "timeout"
python3 - timed.csv <<'PY'
import csv, sys
data = open(sys.argv[1], "rb").read()
assert data.endswith(b"\n")
rows = list(csv.reader(data.decode().splitlines()))[1:]
assert len(rows) >= 300 and all(len(r) == 3 for r in rows)
numbers = [int(r[2]) for r in rows[::300]]
assert numbers == list(range(1, len(numbers) + 1)), numbers[:5]
PY

echo "== an overrun: a capture held still past the card's queue reports the blocks lost"
"$program" --rate 250000 --blocks 3000 --codes -C 0,31 -o overrun.csv 2>err.txt &
pid=$!
sleep 0.5
kill -STOP "$pid"   # 1 s still: 833 blocks finish, the card keeps 256
sleep 1
kill -CONT "$pid"
set +e
wait "$pid"
status=$?
set -e
expect_status 3 "an overrun"
expect_error "the card fell behind and dropped blocks (error 6)"
# Under load the card may overflow again while the backlog is drained: every gap the
# file shows must be one reported, with its size.
# A line names its poll's first gaps and sums up the rest ("N blocks more lost in K gaps").
grep -o '[0-9]* blocks\? lost before block number [0-9]*' err.txt | sed 's/ blocks\? lost before block number / /' >gaps.txt
grep -o '[0-9]* blocks\? more lost in [0-9]* gaps\?' err.txt | sed 's/ blocks\? more lost in / /; s/ gaps\?$//' >more.txt || true
# Each loss line says what its poll found: a gap, or the card's overrun code, which may
# come a poll before the gap it caused is seen.
empty_lines=$(grep '^qal4410-capture: overrun' err.txt | grep -v -e 'lost before block number' -e '(error 6)' || true)
[ -z "$empty_lines" ] || fail "loss lines that name no loss: $empty_lines"
grep -qw '1 blocks' err.txt && fail "'1 blocks' in: $(grep -w '1 blocks' err.txt)"
[ -s gaps.txt ] || { cat err.txt >&2; fail "no count of the blocks lost"; }
python3 - overrun.csv gaps.txt more.txt <<'PY'
import csv, sys
reported = [tuple(map(int, line.split())) for line in open(sys.argv[2])]
summed = [tuple(map(int, line.split())) for line in open(sys.argv[3])]
with open(sys.argv[1], newline="") as f:
    rows = list(csv.reader(f))[1:]
numbers = [int(r[2]) for r in rows[::300]]
# The file holds every block taken, 3000 of them, with the gaps reported.
assert len(numbers) == 3000, len(numbers)
# Time stays true across the gaps: scan s of block number k is at ((k - 1) * 300 + s) / rate.
for i, row in enumerate(rows):
    expected = ((int(row[2]) - 1) * 300 + i % 300) / 250000
    assert abs(float(row[0]) - expected) < 1e-9, (i, row[0], expected)
jumps = [(a, b) for a, b in zip(numbers, numbers[1:]) if b != a + 1]
named = [(resumed - lost - 1, resumed) for lost, resumed in reported]
if not summed:
    assert jumps == named, (jumps, reported)
else:
    # The named gaps are gaps of the file, in order; the summed-up ones make up the rest.
    assert set(named) <= set(jumps), (jumps, reported)
    assert len(jumps) == len(named) + sum(gaps for _, gaps in summed), (jumps, reported, summed)
    lost_in_file = sum(b - a - 1 for a, b in jumps)
    assert lost_in_file == sum(lost for lost, _ in reported) + sum(lost for lost, _ in summed)
assert numbers[0] == 1
PY

echo "== an overrun in a session: NaN for every lost scan, so each sample keeps its time"
"$program" --rate 250000 --blocks 3000 -C 0,31 -o overrun.sr 2>err.txt &
pid=$!
sleep 0.5
kill -STOP "$pid"
sleep 1
kill -CONT "$pid"
set +e
wait "$pid"
status=$?
set -e
expect_status 3 "an overrun in a session"
python3 - overrun.sr <<'PY'
import math, struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
def channel(k):
    samples, n = [], 1
    while "analog-1-%d-%d" % (k, n) in z.namelist():
        data = z.read("analog-1-%d-%d" % (k, n))
        samples += struct.unpack("<%df" % (len(data) // 4), data)
        n += 1
    return samples
sine, sequence = channel(1), channel(2)
lost = [i for i, v in enumerate(sequence) if math.isnan(v)]
assert lost, "no NaN: the gap left no trace"
assert all(math.isnan(sine[i]) for i in lost), "a lost scan has a value in another channel"
# Sample i is scan i since the start: block number i // 300 + 1 wherever one was taken.
for i, v in enumerate(sequence):
    if not math.isnan(v):
        assert round(v / 10 * 65536 + 32768) == i // 300 + 1, (i, v)
assert len(sequence) - len(lost) == 3000 * 300, (len(sequence), len(lost))
PY
sigrok-cli -i overrun.sr --show >/dev/null || fail "sigrok-cli cannot read a session with NaN"

echo "== failures: no space, an unwritable path, a refused start, no driver"
set +e
QALSIM_TRACE=1 "$program" -o /dev/full --format csv --blocks 100 2>err.txt
status=$?
set -e
expect_status 1 "/dev/full"
expect_error "cannot write /dev/full: No space left on device"
# The header is written before the start: a file that takes nothing never starts the card.
grep -q '^adcard: StartIntr' err.txt && fail "the card was started for a file that takes nothing"
if mkdir small && mount -t tmpfs -o size=1m tmpfs small 2>/dev/null; then
  mounted=$PWD/small
  # Four channels fill the megabyte in about three seconds, a chunk a second.
  run --blocks 2000 -C 0-3 -o small/full.sr
  expect_status 1 "a full tmpfs"
  expect_error "No space left on device"
  expect_error "small/full.sr holds the "
  [ -e small/full.sr ] || fail "the scans saved before the disk was full are gone"
  sigrok-cli -i small/full.sr --show >/dev/null || fail "sigrok-cli cannot read the session kept after a full disk"
  rm small/full.sr  # this test's own file, making room again
  run --blocks 2000 -C 0-3 -o small/full.csv
  expect_status 1 "a full tmpfs, CSV"
  expect_error "small/full.csv holds the "
  python3 - small/full.csv <<'PY' || fail "the CSV kept after a full disk does not end at a whole line"
import sys
data = open(sys.argv[1], "rb").read()
assert data.endswith(b"\n") and len(data) > 100000, len(data)
assert all(line.count(b",") == 4 for line in data.splitlines()), "a cut line"
PY
else
  echo "(no tmpfs can be mounted here; /dev/full stands for a full disk)"
fi
run --blocks 1 -o /nonexistent-folder/x.csv
expect_status 1 "an unwritable path"
expect_error "cannot create /nonexistent-folder/x.csv.part: No such file or directory"
set +e
QALSIM_START_ERROR=-2 "$program" --blocks 1 -o refused.csv 2>err.txt
status=$?
set -e
expect_status 1 "a refused start"
expect_error "the card refused to start: Error=-2"
[ ! -e refused.csv ] && [ ! -e refused.csv.part ] || fail "a refused start left a file"
# What stood at the path before stays as it was, whatever goes wrong before the first scan.
echo precious >old.csv
for failing in "QALSIM_START_ERROR=-2" "QALSIM_INITIAL_ERROR=7"; do
  set +e
  env "$failing" "$program" --overwrite --blocks 1 -o old.csv 2>err.txt
  status=$?
  set -e
  expect_status 1 "$failing"
  [ "$(cat old.csv)" = precious ] || fail "$failing changed the file that was there"
  [ ! -e old.csv.part ] || fail "$failing left old.csv.part"
done
run --overwrite --blocks 1 --rate 9000000 -o old.csv
expect_status 2 "a usage error"
[ "$(cat old.csv)" = precious ] || fail "a usage error changed the file that was there"
mkdir alone
cp "$program" alone/
set +e
env -u LD_LIBRARY_PATH alone/qal4410-capture --overwrite --blocks 1 -o old.csv 2>err.txt
status=$?
set -e
expect_status 1 "no driver"
expect_error "libadcard.so"
[ "$(cat old.csv)" = precious ] && [ ! -e old.csv.part ] || fail "no driver: the file that was there changed"

echo "== an unknown resolution: empty voltage columns, a warning, codes still written"
set +e
QALSIM_RESOLUTION=10 "$program" --blocks 1 -C 0,1 -o noscale.csv 2>err.txt
status=$?
set -e
expect_status 0 "unknown resolution"
expect_error "warning: the card's resolution of 10 bits"
[ "$(sed -n 2p noscale.csv)" = "0,," ] || fail "voltage fields: $(sed -n 2p noscale.csv)"
QALSIM_RESOLUTION=10 "$program" --blocks 1 -C 31 --codes -o - 2>/dev/null | sed -n 2p | grep -qx '0,1' ||
  fail "codes at an unknown resolution"

echo "PASS"
