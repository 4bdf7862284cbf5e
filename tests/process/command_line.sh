#!/usr/bin/env bash
# The command line and the display, with no display server at all: every display that
# can't be used gives the one-sentence explanation and status 2, never the toolkit's
# abort; the toolkit's own options keep working (-platform offscreen runs); --help and
# --version answer with no display; an unknown option or argument is refused, status 2.
#   command_line.sh <qal4410> <version>
set -u
program=$(realpath "$1") version=$2
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY
export XDG_RUNTIME_DIR=$work  # no compositor's socket in it
cd "$work"

# run <seconds> <env assignments and arguments...>: the program with a time limit;
# sets `status`, its output in out and err.
run() {
  local seconds=$1; shift
  timeout "$seconds" env "$@" >"$work/out" 2>"$work/err"; status=$?
}
explained() { grep -q "no display could be opened.*'xvfb-run -a $program'" "$work/err"; }

# A display number no server answers on.
free=99
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done

while IFS='|' read -r what assignments arguments; do
  # shellcheck disable=SC2086  # the words are meant to be split
  run 20 $assignments "$program" $arguments
  check "$what: status 2 (got $status)" test "$status" -eq 2
  check "$what: the explanation with the xvfb-run line" explained
  check "$what: the explanation alone, none of the toolkit's lines ($(head -c 300 "$work/err"))" \
    test "$(wc -l <"$work/err")" -eq 1
  check "$what: no card driver was loaded" test -z "$(grep 'card driver library' "$work/err")"
done <<EOT
no display named|QALSIM_TRACE=1|
a display no server answers|DISPLAY=:$free|
a Wayland display with no compositor|WAYLAND_DISPLAY=qal-no-compositor|
both named, neither there|DISPLAY=:$free WAYLAND_DISPLAY=qal-no-compositor|
an unknown platform|QT_QPA_PLATFORM=bogus|
an unknown platform as an option|QT_QPA_PLATFORM=offscreen|-platform bogus
no display, and the toolkit's own options|QALSIM_TRACE=1|-style fusion -reverse -display :$free
EOT

# The toolkit's own options: the offscreen platform needs no display; -style and
# -reverse are taken by the toolkit and not refused as unknown.
for arguments in "-platform offscreen" "-platform offscreen -style fusion -reverse" \
                 "--platform offscreen" "-platform offscreen --timebase 0.5" \
                 "-platform offscreen --scope --timebase 10"; do
  # shellcheck disable=SC2086
  run 2 "$program" $arguments
  check "'$arguments': it runs (got $status)" test "$status" -eq 124
  check "'$arguments': the loaded driver is named on stderr" \
    grep -qx "$program: card driver library $(dirname "$program")/libadcard.so" "$work/err"
done

for arguments in "--help" "-h" "-platform offscreen --help"; do
  # shellcheck disable=SC2086
  run 10 "$program" $arguments
  check "'$arguments': status 0 (got $status)" test "$status" -eq 0
  check "'$arguments': the usage and every option on stdout" \
    grep -q "^Usage: $program \[options\]" "$work/out"
  check "'$arguments': --version among the options" grep -q -- "-V, --version" "$work/out"
  check "'$arguments': --language among the options" grep -q -- "--language <LANG>" "$work/out"
done

for arguments in "--version" "-V"; do
  run 10 "$program" $arguments
  check "'$arguments': status 0 (got $status)" test "$status" -eq 0
  check "'$arguments': 'qal4410 $version' on stdout" test "$(cat "$work/out")" = "qal4410 $version"
done

while IFS='|' read -r arguments message; do
  # shellcheck disable=SC2086
  run 10 QT_QPA_PLATFORM=offscreen "$program" $arguments
  check "'$arguments': status 2 (got $status)" test "$status" -eq 2
  check "'$arguments': the parser's message" grep -qF -- "$message" "$work/err"
  check "'$arguments': where to read more" grep -qF "Try '$program --help'" "$work/err"
  check "'$arguments': the program's own lines alone ($(head -c 300 "$work/err"))" \
    test -z "$(grep -v -e "^$program: " -e "^Try '$program --help'" "$work/err")"
done <<EOT
--bogus|Unknown option 'bogus'.
-x|Unknown option 'x'.
-platform offscreen --bogus|Unknown option 'bogus'.
stray|Unexpected argument 'stray'.
--timebase 0|--timebase: '0' is not a span in seconds from 0.001 to 10.
--timebase 11|--timebase: '11' is not a span in seconds from 0.001 to 10.
--timebase 2s|--timebase: '2s' is not a span in seconds from 0.001 to 10.
--timebase|Missing value after '--timebase'.
--trigger 1:up:0.5|--trigger: slope 'up' is not rising, falling or either.
--trigger 33:rising:0.5|--trigger: channel '33' is not a channel number 1 to 32.
--trigger 0:rising:0.5|--trigger: channel '0' is not a channel number 1 to 32.
--trigger 1:rising:half|--trigger: level 'half' is not a number.
--trigger 1:rising|--trigger: '1:rising' is not CH:SLOPE:LEVEL, e.g. 1:rising:0.5.
--scope --trigger 1:rising:7|--trigger: level 7 V is outside the card's span, -5 to 5 V.
--language fr|--language: unknown language 'fr'; known: zh, en.
--language en_US|--language: unknown language 'en_US'; known: zh, en.
--language|Missing value after '--language'.
EOT

# The environment's language is checked as the option is; the option comes first.
run 10 QT_QPA_PLATFORM=offscreen QAL4410_LANGUAGE=fr "$program"
check "QAL4410_LANGUAGE=fr: status 2 (got $status)" test "$status" -eq 2
check "QAL4410_LANGUAGE=fr: named, with the known languages" \
  grep -qxF "$program: QAL4410_LANGUAGE: unknown language 'fr'; known: zh, en." "$work/err"
run 2 QT_QPA_PLATFORM=offscreen QAL4410_LANGUAGE=fr "$program" --language en
check "QAL4410_LANGUAGE=fr --language en: it runs (got $status)" test "$status" -eq 124

# With no display the slip is still named: it is what the user can mend at once.
while IFS='|' read -r arguments message; do
  # shellcheck disable=SC2086
  run 10 "$program" $arguments
  check "no display, '$arguments': status 2 (got $status)" test "$status" -eq 2
  check "no display, '$arguments': the parser's message" grep -qF -- "$message" "$work/err"
  check "no display, '$arguments': where to read more" grep -qF "Try '$program --help'" "$work/err"
done <<EOT
--bogus|Unknown option 'bogus'.
-style fusion stray|Unexpected argument 'stray'.
--scope --timebase nan|--timebase: 'nan' is not a span in seconds from 0.001 to 10.
--language xx|--language: unknown language 'xx'; known: zh, en.
EOT
finish
