#!/usr/bin/env bash
# Both packages installed with apt into a private root (nothing on the machine changes),
# the installed program started on a virtual display: it runs on the simulated card from
# its package's folder and its window carries the icon. Then a stand-in for a real card's
# driver, packaged as the README says, takes the simulated card's place: dpkg alone
# refuses it beside qal4410-simcard, apt exchanges the two with no file conflict, the
# program runs on the stand-in, and reinstalling qal4410 leaves the driver alone. A
# package that would overwrite the driver's library is refused. With no driver left the
# program says so and exits with status 1.
#   package_in_use.sh <package folder> <version> <build tree's libadcard.so>
set -u
if [ "${4:-}" != "--on-display" ]; then
  for tool in Xvfb xdotool xprop dpkg-deb apt-get objcopy; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is needed: bash scripts/setup.sh test"; exit 1; }
  done
  exec bash "$(dirname "$(realpath "$0")")/../support/on_virtual_display.sh" -s "-screen 0 1024x768x24 -nolisten tcp" \
    bash "$0" "$1" "$2" "$3" --on-display
fi
packages=$(realpath "$1") version=$2 built_card=$(realpath "$3")
arch=$(dpkg --print-architecture)
program_deb=$packages/qal4410_${version}_$arch.deb
simcard_deb=$packages/qal4410-simcard_${version}_$arch.deb

. "$(dirname "$(realpath "$0")")/../support/checks.sh"
. "$(dirname "$(realpath "$0")")/private_root.sh"
unset QT_QPA_PLATFORM LD_LIBRARY_PATH
export LC_ALL=C.UTF-8

# The private root, its own dpkg database and apt (tests/install/private_root.sh).
private_root "$program_deb" "$simcard_deb"
owners() { dpkg-query --admindir="$admin" -S "$1" 2>/dev/null; }
library=$root/usr/lib/qal4410/libadcard.so

# run_installed <name>: starts the installed command from a folder holding the build
# tree's library as a decoy, waits for its window, and records the card library it
# mapped ($mapped, $mapped_inode), the window's icon ($icon) and its stderr
# ($work/<name>.err); then stops it.
mkdir -p "$work/cwd"
cp "$built_card" "$work/cwd/libadcard.so"
run_installed() {
  mapped="" mapped_inode="" icon="" window="" title="" zip_mapped="" opened_mapped=""
  (cd "$work/cwd" && exec env QALSIM_TRACE=1 LD_DEBUG=libs "$root/usr/bin/qal4410" \
     >"$work/$1.out" 2>"$work/$1.err") &
  program_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$program_pid" 2>/dev/null | head -1)
  if [ -n "$window" ]; then
    read -r mapped_inode mapped < <(awk '/libadcard\.so/ {print $5, $6; exit}' "/proc/$program_pid/maps")
    zip_mapped=$(grep -c 'libzip\|libcrypto' "/proc/$program_pid/maps")
    opened_mapped=$(grep -c 'libfftw3\|libdeflate' "/proc/$program_pid/maps")
    icon=$(xprop -id "$window" -len 8 _NET_WM_ICON 2>&1)
    title=$(xdotool getwindowname "$window" 2>&1)
  fi
  kill "$program_pid" 2>/dev/null; wait "$program_pid" 2>/dev/null
  program_pid=""
}

# Both packages, as a user installs them.
report=$(apt_private install "$program_deb" "$simcard_deb" 2>&1); status=$?
check "apt installs both packages into the private root (status $status)" test "$status" -eq 0
[ "$status" -eq 0 ] || { echo "$report"; finish; }
check "qal4410 is installed" installed qal4410
check "qal4410-simcard is installed" installed qal4410-simcard
check "the card library belongs to qal4410-simcard alone" \
  test "$(owners /usr/lib/qal4410/libadcard.so)" = "qal4410-simcard: /usr/lib/qal4410/libadcard.so"

run_installed simcard
check "the installed program opens its window" test -n "$window"
[ -n "$window" ] || { cat "$work/simcard.err"; finish; }
check "the card library it maps is the package's, got '$mapped'" test "$mapped" = "$(realpath "$library")"
check "the very file dpkg installed (inode $mapped_inode)" test "$mapped_inode" = "$(stat -c %i "$library")"
check "the simulated card was driven: its trace shows the card being asked for" \
  grep -q '^adcard: IOCtl(' "$work/simcard.err"
check "the build tree's library was never tried" \
  test -z "$(grep -F -e "trying file=$(dirname "$built_card")/libadcard.so" -e "$work/cwd/libadcard.so" "$work/simcard.err")"
check "the window carries the icon, 64 x 64" contains "$icon" 'Icon (64 x 64)'
check "the simulated card replaying nothing maps neither libzip nor what it brings" \
  test "$zip_mapped" -eq 0
check "the main window alone maps neither FFTW nor libdeflate, which it opens on first use" \
  test "$opened_mapped" -eq 0

# English from the translation the package installed in its data folder.
QAL4410_LANGUAGE=en run_installed english
check "in English, the installed program's window is named in English, got '$title'" \
  test "$title" = "QAL4410 test and programming sample"

# A real driver named with LD_LIBRARY_PATH comes before the package's.
mkdir -p "$work/driver"
cp "$library" "$work/driver/libadcard.so"
LD_LIBRARY_PATH=$work/driver run_installed ld_library_path
check "with LD_LIBRARY_PATH: the library of that folder is mapped, got '$mapped'" \
  test "$mapped" = "$work/driver/libadcard.so"

# The stand-in for a real card's driver: the simulated card's library with a section of
# its own, so that it differs from the package's by content, packaged as a driver is.
echo "stand-in for a real QAL4410 driver" >"$work/marker"
standin=$work/standin
mkdir -p "$standin/DEBIAN" "$standin/usr/lib/qal4410"
objcopy --add-section .qal4410_standin="$work/marker" "$library" "$standin/usr/lib/qal4410/libadcard.so"
chmod 644 "$standin/usr/lib/qal4410/libadcard.so"
control() {  # control <package> <relation lines...>
  local package=$1; shift
  printf '%s\n' "Package: $package" "Version: 2.0" "Architecture: $arch" \
    "Maintainer: Card Maker <driver@card-maker.invalid>" "Section: science" "Priority: optional" \
    "$@" "Description: stand-in QAL4410 driver" " A library at the path a real card's driver takes."
}
control qal4410-driver-standin "Provides: qal4410-driver" "Conflicts: qal4410-driver" \
  "Replaces: qal4410-driver" >"$standin/DEBIAN/control"
dpkg-deb --root-owner-group --build "$standin" "$work/standin.deb" >/dev/null

# While the simulated card is installed, dpkg refuses the stand-in outright: one driver
# is never unpacked over the other.
report=$(dpkg_private -i "$work/standin.deb" 2>&1); status=$?
check "beside qal4410-simcard, dpkg refuses the stand-in (status $status)" test "$status" -ne 0
check "refused as conflicting packages" contains "$report" 'conflicting packages - not installing qal4410-driver-standin'
check "qal4410-simcard stays installed" installed qal4410-simcard
check "its library is untouched" cmp -s "$library" "$work/driver/libadcard.so"

# Installed with apt, the stand-in takes the simulated card's place: apt removes
# qal4410-simcard, which conflicts with it, and then unpacks it.
report=$(apt_private install "$work/standin.deb" 2>&1); status=$?
echo "$report" | sed 's/^/  apt: /'
check "apt installs the stand-in driver (status $status)" test "$status" -eq 0
check "apt removes qal4410-simcard for it" \
  contains "$(sed -n '/packages will be REMOVED/,/^[^ ]/p' <<<"$report")" ' qal4410-simcard'
check "and removes nothing else" \
  test "$(sed -n '/packages will be REMOVED/,/^[^ ]/{/^ /p}' <<<"$report" | xargs)" = qal4410-simcard
check "dpkg reports no file conflict" test -z "$(grep -i 'overwrite' <<<"$report")"
check "qal4410-simcard is no longer installed" bash -c "! dpkg-query --admindir='$admin' -W -f='\${db:Status-Abbrev}' qal4410-simcard 2>/dev/null | grep -q '^ii'"
check "the stand-in is installed" installed qal4410-driver-standin
check "qal4410 stays installed" installed qal4410
check "the card library belongs to the stand-in alone" \
  test "$(owners /usr/lib/qal4410/libadcard.so)" = "qal4410-driver-standin: /usr/lib/qal4410/libadcard.so"
check "the card library is the stand-in's" cmp -s "$library" "$standin/usr/lib/qal4410/libadcard.so"

run_installed standin
check "on the stand-in: the program opens its window" test -n "$window"
check "on the stand-in: it maps the library at the package path, got '$mapped'" test "$mapped" = "$(realpath "$library")"
check "on the stand-in: the very file of the stand-in (inode $mapped_inode)" test "$mapped_inode" = "$(stat -c %i "$library")"

# Reinstalling the program, as an upgrade does, leaves the driver alone.
report=$(apt_private install --reinstall "$program_deb" 2>&1); status=$?
check "qal4410 reinstalls beside the stand-in (status $status)" test "$status" -eq 0
check "reinstalling it removes nothing" test -z "$(grep 'REMOVED' <<<"$report")"
check "the card library is still the stand-in's" cmp -s "$library" "$standin/usr/lib/qal4410/libadcard.so"

# A package that puts a library at the driver's path and declares no relation is refused
# too: dpkg never lets it overwrite the installed driver's library.
careless=$work/careless
mkdir -p "$careless/DEBIAN" "$careless/usr/lib/qal4410"
cp "$work/cwd/libadcard.so" "$careless/usr/lib/qal4410/libadcard.so"
chmod 644 "$careless/usr/lib/qal4410/libadcard.so"
control qal4410-driver-careless >"$careless/DEBIAN/control"
dpkg-deb --root-owner-group --build "$careless" "$work/careless.deb" >/dev/null
report=$(dpkg_private -i "$work/careless.deb" 2>&1); status=$?
check "a package with no relations and the same library is refused (status $status)" test "$status" -ne 0
check "refused for the file it would overwrite" contains "$report" "trying to overwrite '/usr/lib/qal4410/libadcard.so'"
check "the stand-in's library is untouched" cmp -s "$library" "$standin/usr/lib/qal4410/libadcard.so"

# No driver at all: the program says so and exits with status 1 (offscreen, where it
# shows no message box that would wait for a click).
dpkg_private --force-depends -r qal4410-driver-standin >/dev/null 2>&1
check "the stand-in is removed, and its library with it" test ! -e "$library"
(cd "$work/cwd" && QT_QPA_PLATFORM=offscreen timeout 10 "$root/usr/bin/qal4410" >/dev/null 2>"$work/none.err"); status=$?
check "no driver: the program exits with status 1 (got $status)" test "$status" -eq 1
check "no driver: stderr names the library" grep -q 'libadcard.so' "$work/none.err"

# An upgrade from 1.0.0, whose one package held the simulated card itself: the new pair
# takes its files over, with no file conflict and nothing of the old package left.
dpkg_private --force-depends -r qal4410 >/dev/null 2>&1
old_single=$work/old-single
mkdir -p "$old_single/DEBIAN" "$old_single/usr/lib/qal4410"
cp "$work/cwd/libadcard.so" "$old_single/usr/lib/qal4410/libadcard.so"
cp "$work/cwd/libadcard.so" "$old_single/usr/lib/qal4410/qal4410"
chmod 644 "$old_single/usr/lib/qal4410/libadcard.so"
printf '%s\n' "Package: qal4410" "Version: 1.0.0" "Architecture: $arch" \
  "Maintainer: QAL4410 sample maintainers <maintainers@qal4410.invalid>" \
  "Description: the program with its simulated card, as 1.0.0 packaged it" \
  " One package for both." >"$old_single/DEBIAN/control"
dpkg-deb --root-owner-group --build "$old_single" "$work/old-single.deb" >/dev/null
dpkg_private -i "$work/old-single.deb" >/dev/null 2>&1
check "the single 1.0.0 package is installed" installed qal4410
report=$(apt_private install "$program_deb" "$simcard_deb" 2>&1); status=$?
check "apt upgrades it to both packages (status $status)" test "$status" -eq 0
check "the upgrade reports no file conflict" test -z "$(grep -i 'overwrite' <<<"$report")"
check "after the upgrade: qal4410-simcard is installed" installed qal4410-simcard
new_version=$(dpkg-deb -f "$program_deb" Version)
check "after the upgrade: qal4410 is at $new_version" \
  test "$(dpkg-query --admindir="$admin" -W -f='${Version}' qal4410)" = "$new_version"
check "after the upgrade: the card library belongs to qal4410-simcard alone" \
  test "$(owners /usr/lib/qal4410/libadcard.so)" = "qal4410-simcard: /usr/lib/qal4410/libadcard.so"

finish
