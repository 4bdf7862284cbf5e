#!/usr/bin/env bash
# The three Debian packages as dpkg sees them: their control data (names, version, the
# fonts and the driver the program depends on, the simulated card as one replaceable
# provider of qal4410-driver) and their contents (who ships which file, the program's
# RUNPATH, bind-now, the manual page, icons, desktop entry and metainfo).
#   package_contents.sh <package folder> <version>
set -u
packages=$1 version=$2
. "$(dirname "$(realpath "$0")")/../support/checks.sh"
lacks() { ! grep -q -- "$2" <<<"$1"; }
arch=$(dpkg --print-architecture)
program_deb=$packages/qal4410_${version}_$arch.deb
simcard_deb=$packages/qal4410-simcard_${version}_$arch.deb
capture_deb=$packages/qal4410-capture_${version}_$arch.deb
check "the program's package is named after its version" test -f "$program_deb"
check "the recorder's package is named after its version" test -f "$capture_deb"
check "the simulated card's package is named after its version" test -f "$simcard_deb"
check "no other package is made" test "$(ls "$packages"/*.deb | wc -l)" -eq 3
[ -f "$program_deb" ] && [ -f "$simcard_deb" ] && [ -f "$capture_deb" ] || { echo "install: $passes passed, $failures failed"; exit 1; }
field() { dpkg-deb -f "$1" "$2"; }

# Control data of the program.
check "qal4410: package name" test "$(field "$program_deb" Package)" = qal4410
check "qal4410: version" test "$(field "$program_deb" Version)" = "$version"
check "qal4410: a maintainer is named" test -n "$(field "$program_deb" Maintainer)"
depends=$(field "$program_deb" Depends)
# Split at commas: one dependency a line, alternatives kept together.
depends_lines=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//')
check "qal4410: depends on the simulated card or any driver" grep -qx 'qal4410-simcard | qal4410-driver' <<<"$depends_lines"
check "qal4410: depends on the font of the captions" grep -qx 'fonts-wqy-microhei' <<<"$depends_lines"
check "qal4410: depends on the font of the input bits" grep -qx 'fonts-arphic-uming' <<<"$depends_lines"
check "qal4410: depends on the toolkit's translations of its dialogs" \
  grep -qx 'qt6-translations-l10n' <<<"$depends_lines"
check "qal4410: library dependencies from the binary: the C library" contains "$depends" 'libc6 (>='
# Opened when first needed, so no tool finds them in the binary: named by hand.
for library in libfftw3-double3 libdeflate0; do
  check "qal4410: depends on $library, which it opens on first use" grep -qx "$library" <<<"$depends_lines"
done
check "qal4410: library dependencies from the binary: Qt Widgets" contains "$depends" 'libqt6widgets6 (>='
check "qal4410: provides no driver itself" test -z "$(field "$program_deb" Provides)"
check "qal4410: recommends the recorder" test "$(field "$program_deb" Recommends)" = qal4410-capture

# Control data of the recorder: a driver and the C++ runtime, nothing of the toolkit.
check "qal4410-capture: package name" test "$(field "$capture_deb" Package)" = qal4410-capture
check "qal4410-capture: version" test "$(field "$capture_deb" Version)" = "$version"
capture_depends=$(field "$capture_deb" Depends)
capture_lines=$(tr ',' '\n' <<<"$capture_depends" | sed 's/^ *//; s/ .*//' | sort -u | xargs)
check "qal4410-capture: depends on the simulated card or any driver" \
  grep -qx 'qal4410-simcard | qal4410-driver' <<<"$(tr ',' '\n' <<<"$capture_depends" | sed 's/^ *//')"
check "qal4410-capture: library dependencies from the binary: the C and C++ runtimes" \
  contains "$capture_depends" 'libstdc++6 (>='
for library in libfftw3-double3 libdeflate0; do
  check "qal4410-capture: depends on $library, which it opens on first use" \
    grep -qx "$library" <<<"$(tr ',' '\n' <<<"$capture_depends" | sed 's/^ *//')"
done
check "qal4410-capture: no toolkit, no fonts ($capture_depends)" \
  bash -c "! grep -qiE 'qt|font' <<<'$capture_depends'"
check "qal4410-capture: no maintainer scripts" \
  test -z "$(dpkg-deb --ctrl-tarfile "$capture_deb" | tar -t | grep -E 'post|pre')"

# Control data of the simulated card.
check "qal4410-simcard: package name" test "$(field "$simcard_deb" Package)" = qal4410-simcard
check "qal4410-simcard: version" test "$(field "$simcard_deb" Version)" = "$version"
for relation in Provides Conflicts; do
  check "qal4410-simcard: $relation: qal4410-driver" test "$(field "$simcard_deb" $relation)" = qal4410-driver
done
# Besides any other driver, it replaces the old single package that held libadcard.so.
check "qal4410-simcard: Replaces: qal4410-driver and qal4410 up to 1.0.0" \
  test "$(field "$simcard_deb" Replaces)" = "qal4410-driver, qal4410 (<< 1.1.0)"
check "qal4410-simcard: Breaks: qal4410 up to 1.0.0" \
  test "$(field "$simcard_deb" Breaks)" = "qal4410 (<< 1.1.0)"
simcard_depends=$(field "$simcard_deb" Depends)
check "qal4410-simcard: library dependencies from the binary: the C library" contains "$simcard_depends" 'libc6 (>='
check "qal4410-simcard: no toolkit dependency, the card library has none" lacks "$simcard_depends" 'qt6'
check "qal4410-simcard: depends on libzip, which it opens to replay a session" \
  grep -qx 'libzip4' <<<"$(tr ',' '\n' <<<"$simcard_depends" | sed 's/^ *//')"
check "qal4410-simcard: no maintainer scripts (no ldconfig for a private folder)" \
  test -z "$(dpkg-deb --ctrl-tarfile "$simcard_deb" | tar -t | grep -E 'post|pre')"
check "qal4410: no maintainer scripts" \
  test -z "$(dpkg-deb --ctrl-tarfile "$program_deb" | tar -t | grep -E 'post|pre')"

# Who ships which file.
program_files=$(dpkg-deb -c "$program_deb" | awk '{print $6}' | sed 's|^\./|/|')
simcard_files=$(dpkg-deb -c "$simcard_deb" | awk '{print $6}' | sed 's|^\./|/|')
capture_files=$(dpkg-deb -c "$capture_deb" | awk '{print $6}' | sed 's|^\./|/|')
for file in /usr/lib/qal4410/qal4410-capture /usr/bin/qal4410-capture /usr/share/man/man1/qal4410-capture.1.gz \
            /usr/lib/qal4410/qal4410-test /usr/bin/qal4410-test /usr/share/man/man1/qal4410-test.1.gz \
            /usr/share/doc/qal4410-capture/copyright /usr/share/doc/qal4410-capture/changelog.gz; do
  check "qal4410-capture ships $file" grep -qx "$file" <<<"$capture_files"
done
check "qal4410 ships nothing of the recorder's" lacks "$program_files" 'qal4410-capture'
check "qal4410-capture ships nothing of the others'" \
  test -z "$(comm -12 <(grep -v '/$' <<<"$capture_files" | sort) <(printf '%s\n%s\n' "$program_files" "$simcard_files" | grep -v '/$' | sort))"
check "qal4410 ships the program in its own folder" grep -qx /usr/lib/qal4410/qal4410 <<<"$program_files"
check "qal4410 ships no card library" lacks "$program_files" 'libadcard'
check "qal4410-simcard ships the card library in the program's folder" grep -qx /usr/lib/qal4410/libadcard.so <<<"$simcard_files"
check "qal4410-simcard ships nothing of the program's" \
  test -z "$(comm -12 <(grep -v '/$' <<<"$program_files" | sort) <(grep -v '/$' <<<"$simcard_files" | sort))"
for file in /usr/share/man/man1/qal4410.1.gz \
            /usr/share/applications/org.qal4410.qal4410.desktop \
            /usr/share/metainfo/org.qal4410.qal4410.metainfo.xml \
            /usr/share/icons/hicolor/scalable/apps/qal4410.svg \
            /usr/share/qal4410/translations/qal4410_en.qm \
            /usr/share/doc/qal4410/copyright /usr/share/doc/qal4410/changelog.gz; do
  check "qal4410 ships $file" grep -qx "$file" <<<"$program_files"
done
for size in 16 32 48 64 128 256; do
  check "qal4410 ships the ${size} px icon" grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/qal4410.png" <<<"$program_files"
done
for file in /usr/share/doc/qal4410-simcard/copyright /usr/share/doc/qal4410-simcard/changelog.gz \
            /usr/share/doc/qal4410-simcard/README.md; do
  check "qal4410-simcard ships $file" grep -qx "$file" <<<"$simcard_files"
done

# Unpacked, the files themselves.
root=$work/root
dpkg-deb -x "$program_deb" "$root"
dpkg-deb -x "$simcard_deb" "$root"
dpkg-deb -x "$capture_deb" "$root"
check "bin/qal4410-capture is a relative link to the recorder" \
  test "$(readlink "$root/usr/bin/qal4410-capture")" = ../lib/qal4410/qal4410-capture
check "bin/qal4410 is a relative link to the program" test "$(readlink "$root/usr/bin/qal4410")" = ../lib/qal4410/qal4410
for size in 16 32 48 64 128 256; do
  check "the ${size} px icon is a PNG of ${size} x ${size}" \
    contains "$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/qal4410.png")" "PNG image data, $size x $size,"
done
check "the manual page is roff, compressed" contains "$(zcat "$root/usr/share/man/man1/qal4410.1.gz")" '^\.TH "qal4410" "1"'
check "the changelog's newest entry is this version" \
  contains "$(zcat "$root/usr/share/doc/qal4410/changelog.gz" | head -1)" "^qal4410 ($version) "
check "the metainfo names this release" grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.qal4410.qal4410.metainfo.xml"

# The RUNPATH is the program's own folder and nothing else: no build-tree path, and no
# empty entry, which the loader would read as the current working folder.
program=$root/usr/lib/qal4410/qal4410 card=$root/usr/lib/qal4410/libadcard.so
runpath=$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
check "RUNPATH (not RPATH) is exactly \$ORIGIN, got '$runpath'" test "$runpath" = '$ORIGIN'
check "no RPATH entry, so LD_LIBRARY_PATH comes first" test -z "$(readelf -d "$program" | grep '(RPATH)')"
# Hardened as Debian builds: every symbol bound at start-up, fortified calls, stripped
# of the compiler's notes.
for binary in "$program" "$card" "$root/usr/lib/qal4410/qal4410-capture"; do
  name=${binary#"$root"}
  check "$name: bound now" contains "$(readelf -d "$binary")" 'FLAGS.*BIND_NOW'
  check "$name: relocations read-only after start-up" contains "$(readelf -lW "$binary")" 'GNU_RELRO'
  check "$name: fortified calls" contains "$(readelf --dyn-syms -W "$binary")" '__[a-z_]*_chk@'
  check "$name: stripped" test -z "$(readelf -SW "$binary" | grep -E ' \.(symtab|debug_info|comment) ')"
done

echo "install: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
