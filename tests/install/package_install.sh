#!/usr/bin/env bash
# The Debian package, unpacked into a temporary root (no root rights, nothing installed
# on the machine): it holds the program, the simulated card, the desktop entry and the
# icon; its control data names the package, version and dependencies; and the installed
# program, started offscreen from a folder outside the build tree with LD_LIBRARY_PATH
# unset, runs on the library of the package, not on the build tree's.
#   package_install.sh <build folder> <version> <build tree's libadcard.so>
set -u
build=$1 version=$2 built_card=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0 passes=0
check() {  # check <description> <condition...>
  local what=$1; shift
  if "$@"; then echo "ok: $what"; passes=$((passes + 1)); else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
contains() { grep -q -- "$2" <<<"$1"; }
export QT_QPA_PLATFORM=offscreen
unset LD_LIBRARY_PATH

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pack" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAILED: cpack builds the package"
  echo "install: 0 passed, 1 failed"
  exit 1
fi
deb=$(echo "$work"/pack/*.deb)
check "cpack builds one package named after its version" test -f "$work/pack/qal4410_${version}_$(dpkg --print-architecture).deb" -a "$deb" = "$work/pack/qal4410_${version}_$(dpkg --print-architecture).deb"

# Control data.
check "package name" test "$(dpkg-deb -f "$deb" Package)" = qal4410
check "package version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
check "a maintainer is named" test -n "$(dpkg-deb -f "$deb" Maintainer)"
depends=$(dpkg-deb -f "$deb" Depends)
check "dependencies computed from the binaries: the C library" contains "$depends" 'libc6 (>='
check "dependencies computed from the binaries: Qt Widgets" contains "$depends" 'libqt6widgets6'

# Contents.
root="$work/root"
dpkg-deb -x "$deb" "$root"
lib="$root/usr/lib/qal4410"
check "the program is in its private folder" test -x "$lib/qal4410" -a ! -L "$lib/qal4410"
check "the simulated card is beside it" test -f "$lib/libadcard.so"
check "bin/qal4410 is a link to it" test "$(readlink "$root/usr/bin/qal4410")" = ../lib/qal4410/qal4410
desktop="$root/usr/share/applications/qal4410.desktop"
check "desktop entry starts the program by its name" grep -qx 'Exec=qal4410' "$desktop"
check "desktop entry names the icon" grep -qx 'Icon=qal4410' "$desktop"
check "the icon is in the theme's scalable folder" grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/qal4410.svg"

# The RUNPATH is the program's own folder and nothing else: no build-tree path, and no
# empty entry, which the loader would read as the current working folder.
runpath=$(readelf -d "$lib/qal4410" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
check "RUNPATH (not RPATH) is exactly \$ORIGIN, got '$runpath'" test "$runpath" = '$ORIGIN'
check "no RPATH entry, so LD_LIBRARY_PATH comes first" test -z "$(readelf -d "$lib/qal4410" | grep '(RPATH)')"

# Started from a folder that holds the build tree's library as a decoy.
mkdir -p "$work/cwd"
cp "$built_card" "$work/cwd/libadcard.so"
cd "$work/cwd"
LD_DEBUG=libs timeout 5 "$root/usr/bin/qal4410" >/dev/null 2>"$work/err" &
timeout_pid=$!
program_pid="" mapped=""
for _ in $(seq 100); do  # up to 10 s for the program to map the card library
  [ -z "$program_pid" ] && program_pid=$(cat "/proc/$timeout_pid/task/$timeout_pid/children" 2>/dev/null | awk '{print $1}')
  if [ -n "$program_pid" ]; then
    mapped=$(awk '/libadcard\.so/ {print $6; exit}' "/proc/$program_pid/maps" 2>/dev/null)
    [ -n "$mapped" ] && break
  fi
  sleep 0.1
done
wait "$timeout_pid"; status=$?
check "installed program starts and keeps running (status 124 from timeout, got $status)" test "$status" -eq 124
check "the card library it maps is the package's, got '$mapped'" test "$mapped" = "$(realpath "$lib/libadcard.so")"
check "the loader opened the package's library" grep -q "calling init: $(realpath "$lib")/libadcard.so" "$work/err"
check "the build tree's library was never tried" test -z "$(grep -F "trying file=$build/libadcard.so" "$work/err")"

# A real driver named with LD_LIBRARY_PATH takes the simulated card's place.
mkdir -p "$work/driver"
cp "$lib/libadcard.so" "$work/driver/libadcard.so"
LD_LIBRARY_PATH="$work/driver" LD_DEBUG=libs timeout 5 "$root/usr/bin/qal4410" >/dev/null 2>"$work/err"; status=$?
check "with LD_LIBRARY_PATH: still runs (got $status)" test "$status" -eq 124
check "with LD_LIBRARY_PATH: its library is the one opened" grep -q "calling init: $work/driver/libadcard.so" "$work/err"

# Without the package's library nothing else stands in: the program reports it missing.
rm "$lib/libadcard.so"
timeout 5 "$root/usr/bin/qal4410" >/dev/null 2>"$work/err"; status=$?
check "library removed from the package: the program exits with 1 (got $status)" test "$status" -eq 1
check "library removed from the package: stderr names it" grep -q "libadcard.so" "$work/err"

echo "install: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
