#!/usr/bin/env bash
# qal4410-test as a process on the simulated card's tone: usage errors, the figures in
# JSON against the tone's truth, the limits' statuses, the same figures from the
# recorder's files, the HTML page opened in headless Chromium, and the files it must
# not replace.
#   test_command.sh QAL4410_TEST QAL4410_CAPTURE MANUAL_PAGE [PICTURE]
set -uo pipefail
tester=$1 capture=$2 manual=$3 picture=${4:-}
source "$(dirname "$0")/../support/checks.sh"

# The card's own pace, 20 000 scans a second: its queue holds 3.8 s, so a recorder held
# up by a loaded machine loses no block. Every run has a time-out that names it.
run() {  # run <name> <command...>: status in $status, output in $out and $err
  local name=$1; shift
  timeout 120 "$@" >"$work/out" 2>"$work/err"; status=$?
  out=$(cat "$work/out"); err=$(cat "$work/err")
  [ "$status" -eq 124 ] && echo "TIMED OUT: $name"
  return 0
}
tone=997:4.5:0.001:-60:-70
export QALSIM_TONE=$tone QALSIM_CROSSTALK=-50

# --- Usage errors: status 2, one line naming the option, nothing recorded --------------
while IFS='|' read -r name arguments pattern; do
  # shellcheck disable=SC2086
  run "$name" "$tester" $arguments
  check "usage error $name: status 2" [ "$status" -eq 2 ]
  check "usage error $name: names it" contains "$err" "$pattern"
  check "usage error $name: one line" [ "$(wc -l <<<"$err")" -eq 1 ]
done <<'ROWS'
ScansTooFew|--scans 1023|--scans: '1023'
ScansNotANumber|--scans many|--scans: 'many'
ChannelOutOfRange|-C 0-32|--channels: '0-32'
ChannelTwice|-C 1,1|--channels: '1,1'
UnknownWindow|--window hamming|--window: 'hamming'
OtherResolution|--bits 14|--bits: '14'
MinEnobWithoutValue|--min-enob|--min-enob needs an argument
NegativeNoiseLimit|--max-noise-lsb -1|--max-noise-lsb: '-1'
UnknownOption|--spectrum|unknown option --spectrum
FlagWithValue|--json=yes|--json takes no argument
TwoFiles|a.csv b.csv|unexpected argument 'b.csv'
RateZero|--rate 0|--rate: '0'
ROWS

run help "$tester" --help
check "--help: status 0" [ "$status" -eq 0 ]
for option in $(grep -o -- '--[a-z-]*' <<<"$out" | sort -u); do
  check "the manual page names $option" grep -q -- "${option//-/\\-}\|$option" "$manual"
done

# --- The card's tone, as JSON ----------------------------------------------------------
run json "$tester" -C 0-5 --json
check "tone: status 0" [ "$status" -eq 0 ]
echo "$out" >"$work/card.json"
check "tone: the figures meet the truth, the keys are the stable ones" python3 - "$work/card.json" "$tone" <<'PY'
import json, math, sys
run = json.load(open(sys.argv[1]))
hertz, amplitude, noise, h2, h3 = map(float, sys.argv[2].split(":"))
keys = ["channel", "fundamental_hz", "amplitude_v", "offset_v", "snr_db", "sinad_db", "thd_db",
        "sfdr_db", "enob_bits", "enob_fit_bits", "noise_v_rms", "noise_lsb_rms", "crosstalk_db", "note"]
lsb = 10 / 65536
signal = amplitude ** 2 / 2
n = noise ** 2 + lsb ** 2 / 12
h = signal * (10 ** (h2 / 10) + 10 ** (h3 / 10))
truth = {"snr_db": 10 * math.log10(signal / n), "sinad_db": 10 * math.log10(signal / (n + h)),
         "thd_db": 10 * math.log10(h / signal), "sfdr_db": -max(h2, h3)}
enob = math.log2(10 / math.sqrt(12 * (n + h)))
tolerance = {"snr_db": 0.15, "sinad_db": 0.15, "thd_db": 0.15, "sfdr_db": 0.5}
ok = run["scans"] == 65536 and run["bits"] == 16 and run["window"] == "blackman-harris"
for row in run["channels"]:
    ok &= list(row) == keys
    if row["channel"] < 4:
        for key, value in truth.items():
            ok &= abs(row[key] - value) < tolerance[key]
        ok &= abs(row["enob_bits"] - enob) < 0.03 and abs(row["enob_fit_bits"] - enob) < 0.03
        ok &= abs(row["fundamental_hz"] / hertz - 1) < 1e-6
        ok &= row["crosstalk_db"] is None
    else:
        # Steady at 0.4 V and 0.5 V, with channel 0 coupled at -50 dB.
        ok &= abs(row["offset_v"] - row["channel"] / 10) < 1e-4
        ok &= abs(row["crosstalk_db"] + 50) < 0.1
    if not ok:
        print("wrong:", row)
        break
sys.exit(0 if ok else 1)
PY
unset QALSIM_CROSSTALK
run steady "$tester" -C 4,17 --scans 8192 --json
check "steady channels: tone figures null, noise and offset given, the note says so" python3 -c '
import json, sys
rows = json.loads(sys.argv[1])["channels"]
ok = all(r["snr_db"] is None and r["enob_bits"] is None and r["crosstalk_db"] is None and
         6 < r["noise_lsb_rms"] < 9 and abs(r["offset_v"] - r["channel"] / 10) < 1e-4 and
         r["note"].startswith("no tone") for r in rows)
sys.exit(0 if ok and len(rows) == 2 else 1)' "$out"
run table "$tester" -C 0,4 --scans 8192
check "table: a row per channel" [ "$(grep -c '^ *[04] ' <<<"$out")" -eq 2 ]
check "table: a dash where a figure does not apply" contains "$(grep '^ *4 ' <<<"$out")" "—"
check "table: the note" contains "$out" "CH4: no tone: noise and offset only"

# --- Limits ------------------------------------------------------------------------
while IFS='|' read -r name arguments expected pattern; do
  # shellcheck disable=SC2086
  run "$name" "$tester" --scans 8192 $arguments
  check "limit $name: status $expected" [ "$status" -eq "$expected" ]
  [ -n "$pattern" ] && check "limit $name: says why" contains "$err" "$pattern"
done <<'ROWS'
EnobMet|-C 0-3 --min-enob 9.5|0|
EnobMissed|-C 0-3 --min-enob 9.8|3|CH0: ENOB 9\.[67][0-9]* bits is below --min-enob 9.8
EnobOfASteadyChannel|-C 0,4 --min-enob 9|3|CH4: no ENOB to meet --min-enob 9
NoiseMet|-C 4-6 --max-noise-lsb 8.5|0|
NoiseMissed|-C 4-6 --max-noise-lsb 7|3|CH4: noise 7\.[0-9]* LSB RMS is above --max-noise-lsb 7
ROWS

# --- The card that cannot give a record --------------------------------------------
QALSIM_TONE=1k:1 run malformed "$tester" -C 0
check "a malformed tone: status 1" [ "$status" -eq 1 ]
check "a malformed tone: the card's refusal" contains "$err" "Error=10"
# Forty million scans a second against a queue of 76 800 scans: blocks are lost.
QALSIM_SPEED=200 run lost "$tester" -C 0 --rate 200000
check "lost blocks: status 1" [ "$status" -eq 1 ]
check "lost blocks: said" contains "$err" "blocks lost: the record has gaps"
check "lost blocks: no figures printed" [ -z "$out" ]

# --- The same figures from the recorder's files --------------------------------------
run capture-csv "$capture" -q --blocks 220 -C 0-4 --codes -o "$work/tone.csv"
check "recorded the tone to CSV" [ "$status" -eq 0 ]
run capture-sr "$capture" -q --blocks 220 -C 0-4 -o "$work/tone.sr"
check "recorded the tone to a session" [ "$status" -eq 0 ]
run card-again "$tester" -C 0-4 --json
echo "$out" >"$work/card.json"
for file in tone.csv tone.sr; do
  run "file $file" "$tester" "$work/$file" --json
  check "$file: status 0" [ "$status" -eq 0 ]
  check "$file: the card's figures, from the same scans" python3 -c '
import json, sys
card, file = (json.load(open(p))["channels"] for p in sys.argv[1:3])
same = len(card) == len(file) == 5
for a, b in zip(card, file):
    for key in ("snr_db", "sinad_db", "thd_db", "sfdr_db", "enob_bits", "noise_lsb_rms"):
        same &= (a[key] is None) == (b[key] is None) and (a[key] is None or abs(a[key] - b[key]) < 1e-4)
sys.exit(0 if same else 1)' "$work/card.json" <(echo "$out")
done
run missing-file "$tester" "$work/none.csv"
check "a file that cannot be read: status 1" [ "$status" -eq 1 ]
run file-channel "$tester" "$work/tone.csv" -C 7
check "a channel the file lacks: status 2" [ "$status" -eq 2 ]
check "a channel the file lacks: said" contains "$err" "has no channel 7"
run short-file "$tester" "$work/tone.csv" --scans 70000 -C 0 --json
check "a file shorter than --scans: too short, no number" python3 -c '
import json, sys
row = json.loads(sys.argv[1])["channels"][0]
sys.exit(0 if row["snr_db"] is None and row["note"].startswith("too short: 66000 scans") else 1)' "$out"

# --- The page ---------------------------------------------------------------------
run report "$tester" -C 0-4 --scans 16384 --report "$work/report.html"
check "report: status 0" [ "$status" -eq 0 ]
check "report: no FILE.part left" [ ! -e "$work/report.html.part" ]
page=$(cat "$work/report.html")
check "report: the card record" contains "$page" "QAL4410 card, record 44 10 25 16 1"
check "report: a plot per channel" [ "$(grep -o '<svg' <<<"$page" | wc -l)" -eq 5 ]
check "report: harmonics marked" [ "$(grep -o '>5</text>' <<<"$page" | wc -l)" -ge 4 ]
check "report: self-contained" bash -c '! grep -Eq "<script|<link|<img|url\\(|src=" "$1"' _ "$work/report.html"
echo "an earlier page" >"$work/kept.html"
run report-exists "$tester" -C 0 --report "$work/kept.html"
check "an existing page: status 1" [ "$status" -eq 1 ]
check "an existing page: kept as it was" [ "$(cat "$work/kept.html")" = "an earlier page" ]
check "an existing page: no FILE.part left" [ ! -e "$work/kept.html.part" ]

# Headless Chromium opens the page and renders it; as root it runs only without its
# sandbox.
browser=$(command -v chromium || true)
if [ -n "$browser" ]; then
  sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  flags=(--headless --disable-gpu --no-first-run --disable-background-networking
         --disable-component-update --disable-sync --user-data-dir="$work/chromium" "${sandbox[@]}")
  timeout 120 "$browser" "${flags[@]}" --dump-dom "file://$work/report.html" >"$work/dom.html" 2>/dev/null
  check "Chromium: the page's plots in its document" [ "$(grep -o '<polyline' "$work/dom.html" | wc -l)" -eq 5 ]
  timeout 120 "$browser" "${flags[@]}" --window-size=1100,1500 --screenshot="$work/report.png" \
    "file://$work/report.html" >/dev/null 2>&1
  check "Chromium: the page rendered" [ "$(stat -c %s "$work/report.png" 2>/dev/null || echo 0)" -gt 20000 ]
  [ -n "$picture" ] && cp "$work/report.png" "$picture"
else
  check "chromium is installed (scripts/setup.sh test)" false
fi
finish
