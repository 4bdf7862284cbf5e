#!/usr/bin/env bash
# What desktops and software centres read of the program: the desktop entry (valid, with
# keywords and the waveform view's action), the AppStream metainfo (valid offline, under
# the desktop entry's name, with the README's screenshots), the installed tree as
# AppStream sees it, and the manual page (rendered without a warning, naming every
# option, the environment and the exit statuses).
#   desktop_metadata.sh <source folder> <build folder>
set -u
source_dir=$1 build=$2
. "$(dirname "$(realpath "$0")")/../support/checks.sh"
for tool in desktop-file-validate appstreamcli man; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is needed: bash scripts/setup.sh test"; exit 1; }
done

desktop=$(echo "$source_dir"/packaging/*.desktop)
id=$(basename "$desktop" .desktop)
metainfo=$build/packaging/$id.metainfo.xml
check "one desktop entry, named by a reverse-DNS id, got '$id'" grep -Eq '^[a-z0-9]+(\.[a-z0-9]+){2,}$' <<<"$id"
check "the metainfo is built under the same id" test -f "$metainfo"

# The desktop entry.
report=$(desktop-file-validate "$desktop" 2>&1); status=$?
[ -n "$report" ] && echo "$report"
check "desktop-file-validate passes with nothing to say" test "$status" -eq 0 -a -z "$report"
check "the entry starts the program by its command" grep -qx 'Exec=qal4410' "$desktop"
check "the entry names the themed icon" grep -qx 'Icon=qal4410' "$desktop"
check "the entry has keywords" grep -Eq '^Keywords=.*;' "$desktop"
check "the entry has Chinese keywords" grep -Eq '^Keywords\[zh_CN\]=.*;' "$desktop"
check "the entry lists the waveform view's action" grep -qx 'Actions=Scope;' "$desktop"
check "the action starts the program with --scope" \
  test "$(sed -n '/^\[Desktop Action Scope\]/,/^\[/p' "$desktop" | grep '^Exec=')" = 'Exec=qal4410 --scope'

# The metainfo.
report=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1); status=$?
echo "$report"
check "appstreamcli validate --no-net passes" test "$status" -eq 0
check "appstreamcli has no warning or error" test -z "$(grep -E '^[EW]: ' <<<"$report")"
check "the metainfo's id is the desktop entry's name" grep -q "<id>$id</id>" "$metainfo"
check "the metainfo launches that desktop entry" grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
# The program's own pictures; other programs' (PulseView opening a recording) are not its.
readme_pictures=$(grep -o 'docs/screenshot-[a-z0-9-]*\.png' "$source_dir/README.md" | sort -u)
metainfo_pictures=$(grep -o '<image>[^<]*</image>' "$metainfo" | sed 's|.*/\(docs/[^<]*\)</image>|\1|' | sort -u)
check "the README has screenshots" test -n "$readme_pictures"
check "the metainfo's screenshots are the README's pictures of the program, got: $(echo $metainfo_pictures)" \
  test "$readme_pictures" = "$metainfo_pictures"
for picture in $metainfo_pictures; do
  check "$picture is in the source tree" test -f "$source_dir/$picture"
done
check "the screenshots are https addresses" \
  test -z "$(grep -o '<image>[^<]*</image>' "$metainfo" | grep -v '<image>https://')"

# The program's files installed as they are packaged, as a software centre finds them.
DESTDIR=$work/root cmake --install "$build" --prefix /usr --component program >/dev/null
report=$(appstreamcli validate-tree --no-net --no-color "$work/root" 2>&1); status=$?
echo "$report"
check "appstreamcli validate-tree passes on the installed files" test "$status" -eq 0

# The manual page, rendered as man shows it.
page=$work/root/usr/share/man/man1/qal4410.1.gz
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >"$work/page.txt")
[ -n "$warnings" ] && echo "$warnings"
check "the manual page renders without a warning" test -z "$warnings"
text=$(col -b <"$work/page.txt")
for word in -h --help --version --scope -platform -style -display LD_LIBRARY_PATH \
            QALSIM_TRACE 'EXIT STATUS' 'SIGINT' '/usr/lib/qal4410/libadcard.so' qal4410-driver; do
  check "the manual page mentions $word" contains "$text" "$word"
done

echo "install: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
