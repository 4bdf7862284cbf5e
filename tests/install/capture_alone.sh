#!/usr/bin/env bash
# The recorder's package installed with apt into a private root beside the simulated
# card, and nothing else: no qal4410, no Qt, no fonts in the root's package database.
# The installed recorder then records a few blocks from the package's card, maps no Qt
# library, and writes a file its reader takes.
#   capture_alone.sh <package folder> <version>
set -u
packages=$(realpath "$1") version=$2
arch=$(dpkg --print-architecture)
capture_deb=$packages/qal4410-capture_${version}_$arch.deb
simcard_deb=$packages/qal4410-simcard_${version}_$arch.deb
. "$(dirname "$(realpath "$0")")/../support/checks.sh"
. "$(dirname "$(realpath "$0")")/private_root.sh"
unset LD_LIBRARY_PATH
export LC_ALL=C.UTF-8
for tool in dpkg-deb apt-get; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is needed: bash scripts/setup.sh test"; exit 1; }
done

# The private root's database records as installed only what the two packages depend
# on, at the machine's versions: apt must find every dependency there, or refuse.
private_root "$capture_deb" "$simcard_deb"
needed=$private_root_needs
check "nothing of the toolkit or the fonts is among what they need ($(xargs <<<"$needed"))" \
  bash -c "! grep -qiE 'qt|font' <<<'$needed'"
report=$(apt_private install "$capture_deb" "$simcard_deb" 2>&1); status=$?
check "apt installs the recorder and the simulated card alone (status $status)" test "$status" -eq 0
[ "$status" -eq 0 ] || { echo "$report"; finish; }
check "qal4410-capture is installed" installed qal4410-capture
check "qal4410, the window, is not" bash -c "! dpkg-query --admindir='$admin' -W -f='\${db:Status-Abbrev}' qal4410 2>/dev/null | grep -q '^ii'"

# Recorded from a folder of its own; the card is the package's, found beside the recorder.
mkdir -p "$work/run"
cd "$work/run"
QALSIM_TRACE=1 LD_DEBUG=libs "$root/usr/bin/qal4410-capture" --blocks 3 -C 0,31 -o run.csv \
  2>"$work/capture.err"; status=$?
check "the installed recorder records 3 blocks (status $status)" test "$status" -eq 0
[ "$status" -eq 0 ] || tail -5 "$work/capture.err"
check "the simulated card of the package was driven" grep -q '^adcard: StartIntr(' "$work/capture.err"
check "the card library loaded is the package's" \
  grep -q "calling init: $root/usr/lib/qal4410/libadcard.so" "$work/capture.err"
check "no Qt library was loaded" test -z "$(grep -i 'calling init: .*libQt' "$work/capture.err")"
check "the file holds its header and 900 scans" \
  test "$(head -1 run.csv)" = "time (s),CH0 (V),CH31 (V)" -a "$(wc -l <run.csv)" -eq 901
check "its manual page is installed" test -s "$root/usr/share/man/man1/qal4410-capture.1.gz"
# The converter test of the same package, on the package's card.
QALSIM_TONE=997:4.5:0.001 "$root/usr/bin/qal4410-test" --scans 1024 -C 0 --json >test.json \
  2>"$work/test.err"; status=$?
check "the installed converter test measures a record (status $status)" test "$status" -eq 0
[ "$status" -eq 0 ] || tail -5 "$work/test.err"
check "its manual page is installed" test -s "$root/usr/share/man/man1/qal4410-test.1.gz"
finish
