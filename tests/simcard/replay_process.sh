#!/usr/bin/env bash
# The simulated card replaying recordings into the recorder, as a user runs them: the
# recorder's own CSV and session files recorded again code for code, files of other rates
# resampled with their frequencies kept, a sigrok demo session among them, and a file it
# refuses.
#   replay_process.sh <qal4410-capture>
set -uo pipefail
program=$1
. "$(dirname "$0")/../support/checks.sh"
cd "$work"
# Twice the card's pace: a run of a few hundred blocks takes seconds, and the card's
# queue of 256 blocks still covers a recorder held up for 25 s by a loaded machine, so
# that no overrun under load can mar a test of what the replay delivers.
export LC_ALL=C.UTF-8 QALSIM_SPEED=2
unset QALSIM_REPLAY QALSIM_REPLAY_END QALSIM_RESOLUTION
python=/usr/bin/python3

capture() {  # capture <stderr file> <recorder arguments...>
  local errors=$1; shift
  "$program" -q "$@" 2>"$errors"
}
# status_was <expected> <status> <stderr file>: a wrong status shows what was said.
status_was() {
  [ "$2" -eq "$1" ] && return 0
  echo "status $2, stderr:" >&2
  cat "$3" >&2
  return 1
}

# The samples of a session's channels, as a table of scans: sigrok's own layout read
# with nothing of the card's code.
cat >session.py <<'PY'
import re, struct, sys, zipfile
import numpy as np

def channels(path):
    with zipfile.ZipFile(path) as archive:
        meta = archive.read("metadata").decode()
        keys = sorted(int(k) for k in re.findall(r"^analog(\d+)=", meta, re.M))
        names = archive.namelist()
        columns = []
        for key in keys:
            chunks = sorted((int(n.rsplit("-", 1)[1]), n) for n in names
                            if n.startswith("analog-1-%d-" % key))
            data = b"".join(archive.read(n) for _, n in chunks)
            columns.append(np.frombuffer(data, dtype="<f4"))
        return np.stack(columns, axis=1)
PY

echo "== the recorder's CSV in volts, replayed and recorded again as codes"
capture first.err --blocks 40 -o volts.csv
capture first.err --blocks 40 --codes -o codes.csv
check "recorded the card's signals in volts and in codes" test -s volts.csv -a -s codes.csv
QALSIM_REPLAY=volts.csv capture again.err --blocks 50 --codes -o again.csv
check "the replay recorded again with status 0" status_was 0 $? again.err
check "the card named the file and its rate" grep -q "replaying volts.csv (CSV): 32 channels, CH0 to CH31; 20000 scans/s; 12000 scans; looping" again.err
check "the card said its last channel keeps the block number" grep -q "its channel CH31 falls on channel 31" again.err
check "no block was lost" test -z "$(grep 'lost' again.err)"
compare_codes() {  # compare_codes <codes of the recording> <codes recorded from its replay>
  "$python" - "$1" "$2" <<'PY'
import sys
import numpy as np
first = np.loadtxt(sys.argv[1], delimiter=",", skiprows=1)
again = np.loadtxt(sys.argv[2], delimiter=",", skiprows=1)
n = len(first)
# Channels 0 to 30 bit for bit, through the file and on past its end, seam included;
# channel 31 is the card's block number, one more every 300 scans across the seam.
ok = (again[:n, 1:32] == first[:, 1:32]).all() and \
     (again[n:, 1:32] == first[:len(again) - n, 1:32]).all() and \
     (again[:, 32] == np.arange(len(again)) // 300 + 1).all()
sys.exit(0 if ok else 1)
PY
}
check "every code of channels 0 to 30 comes back, across the loop's seam" compare_codes codes.csv again.csv

echo "== the recorder's CSV of codes, replayed and recorded again as codes"
check "the recorder names the unit of codes in its header" \
  test "$(head -c 30 codes.csv)" = "time (s),CH0 (code),CH1 (code)"
QALSIM_REPLAY=codes.csv capture again.err --blocks 50 --codes -o again-codes.csv
check "the CSV of codes is read as codes" grep -q "CH0 (code) to CH31 (code)" again.err
check "every code comes back, across the loop's seam" compare_codes codes.csv again-codes.csv

echo "== the recorder's session in volts, replayed and recorded again as a session"
capture first.err --blocks 40 -o volts.sr
QALSIM_REPLAY=volts.sr capture again.err --blocks 50 -o again.sr
check "the session replayed and recorded again with status 0" status_was 0 $? again.err
compare_sessions() {
  "$python" - <<'PY'
import sys
sys.path.insert(0, ".")
import numpy as np
from session import channels
first, again = channels("volts.sr"), channels("again.sr")
n = len(first)
resolution = 10.0 / 65536
# Equal within the card's resolution: in fact the same single-precision values.
seam = np.concatenate([first, first[:len(again) - n]])
sys.exit(0 if np.abs(again[:, :31] - seam[:, :31]).max() < resolution / 2 else 1)
PY
}
check "every value of channels 0 to 30 comes back within the resolution" compare_sessions

# The frequency of a column of a recorder's CSV, from its first and last rising crossing
# of its middle, interpolated: "1.000" for 1 kHz.
cat >frequency.py <<'PY'
import sys
import numpy as np

def kilohertz(path, column, middle):
    table = np.loadtxt(path, delimiter=",", skiprows=1)
    time, values = table[:, 0], table[:, column] - middle
    up = np.nonzero((values[:-1] < 0) & (values[1:] >= 0))[0]
    crossing = time[up] + (time[up + 1] - time[up]) * -values[up] / (values[up + 1] - values[up])
    return (len(crossing) - 1) / (crossing[-1] - crossing[0]) / 1000.0

if __name__ == "__main__":
    print("%.3f" % kilohertz(sys.argv[1], int(sys.argv[2]), float(sys.argv[3])))
PY
frequency_is() {  # frequency_is <kHz> <csv> <column> <middle code>
  local read
  read=$("$python" frequency.py "$2" "$3" "$4") || return 1
  [ "$read" = "$1" ] && return 0
  echo "read $read kHz" >&2
  return 1
}

echo "== a 1 kHz sine recorded at 100 000 scans a second, replayed at 20 000"
"$python" - <<'PY'
import zipfile
import numpy as np
volts = (4 * np.sin(2 * np.pi * np.arange(100000) / 100)).astype("<f4")
with zipfile.ZipFile("sine.sr", "w") as archive:
    archive.writestr("version", "2")
    archive.writestr("metadata", "[device 1]\nsamplerate=100 kHz\ntotal analog=1\nanalog1=A0\n")
    archive.writestr("analog-1-1-1", volts.tobytes())
PY
QALSIM_REPLAY=sine.sr capture sine.err --blocks 40 --codes -C 0,31 -o sine.csv
check "the sine replayed with status 0" status_was 0 $? sine.err
check "the resampling is said once" test "$(grep -c 'recorded at 100000 scans/s and is replayed at the asked 20000 scans/s, resampled' sine.err)" -eq 1
check "the recording reads 1.000 kHz" frequency_is 1.000 sine.csv 1 32768

echo "== a sigrok demo session, two channels at 200 kHz"
if timeout 60 sigrok-cli -d demo --channels A0,A1 --samples 20000 -o demo.sr 2>sigrok.err; then
  # Its sine is 10 kHz, the most 20 000 scans a second can hold: recorded at the card's
  # top rate, which it is resampled up to, at a tenth of the pace: 25 000 scans a second
  # of wall time, less than the other runs here, so that a loaded machine keeps up.
  QALSIM_REPLAY=demo.sr QALSIM_SPEED=0.1 capture demo-replay.err --blocks 100 --rate 250000 --codes -C 0-3,31 -o demo.csv
  check "the demo session replayed with status 0" status_was 0 $? demo-replay.err
  check "its rate is named" grep -q "replaying demo.sr (sigrok session): 2 channels, A0, A1; 200000 scans/s; 20000 scans" demo-replay.err
  check "the resampling to the asked rate is said once" \
    test "$(grep -c 'recorded at 200000 scans/s and is replayed at the asked 250000 scans/s, resampled' demo-replay.err)" -eq 1
  check "the demo's ±10 V are clipped, counted in one warning" \
    test "$(grep -c 'values outside the card.s span clipped' demo-replay.err)" -eq 1
  check "its sine A1 reads 10.000 kHz" frequency_is 10.000 demo.csv 2 32768
  check "its square A0 reads 20.000 kHz" frequency_is 20.000 demo.csv 1 32768
  check "channels 2 and 3 at 0 V, the block number in 31" "$python" -c "
import numpy as np
recorded = np.loadtxt('demo.csv', delimiter=',', skiprows=1)
ok = (recorded[:, 3:5] == 32768).all() and (recorded[:, 5] == np.arange(len(recorded)) // 300 + 1).all()
raise SystemExit(0 if ok else 1)"
else
  check "sigrok-cli made its demo session ($(cat sigrok.err))" false
fi

echo "== a file the card refuses"
: >empty.csv
QALSIM_REPLAY=empty.csv "$program" -q --blocks 1 -o refused.csv 2>refused.err
check "the recorder ends with status 1" test $? -eq 1
check "the card says why" grep -q "adcard: QALSIM_REPLAY: empty.csv: empty file; Initial refuses with error 8" refused.err
check "the recorder shows the card's code" grep -q "the card refused to start: Error=8" refused.err

finish
