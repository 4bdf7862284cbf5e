#!/usr/bin/env bash
# The program's own driver search. A libadcard.so in the working folder is never loaded,
# whatever empty or relative entries LD_LIBRARY_PATH holds. The first libadcard.so
# found is the one: when it can't be loaded the program says which file and why, and
# ends with status 1 rather than fall back to a later one.
#   driver_search.sh <qal4410> <libadcard.so> <rogue library>
set -u
program=$(realpath "$1") card=$(realpath "$2") rogue=$(realpath "$3")
source "$(dirname "$0")/lib.sh"
export QT_QPA_PLATFORM=offscreen

# The program alone in a folder; a working folder holding the rogue library, also as
# lib/libadcard.so for a relative entry; a folder with nothing in it.
mkdir -p "$work/alone" "$work/cwd/lib" "$work/empty" "$work/foreign" "$work/good"
cp "$program" "$work/alone/qal4410"
cp "$rogue" "$work/cwd/libadcard.so"
cp "$rogue" "$work/cwd/lib/libadcard.so"
cd "$work/cwd"

# run <seconds> <LD_LIBRARY_PATH or "unset">: sets `status`; stderr in err.
run() {
  if [ "$2" = unset ]; then
    (unset LD_LIBRARY_PATH; timeout "$1" "$work/alone/qal4410" >/dev/null 2>"$work/err"); status=$?
  else
    LD_LIBRARY_PATH=$2 timeout "$1" "$work/alone/qal4410" >/dev/null 2>"$work/err"; status=$?
  fi
}
# start <LD_LIBRARY_PATH or "unset">: starts the program in the background, waits until
# it names the driver it loaded (or ends), then ends it with SIGTERM; sets `status`.
start() {
  if [ "$1" = unset ]; then
    (unset LD_LIBRARY_PATH; exec "$work/alone/qal4410" >/dev/null 2>"$work/err") &
  else
    LD_LIBRARY_PATH=$1 "$work/alone/qal4410" >/dev/null 2>"$work/err" &
  fi
  program_pid=$!
  wait_for 10 grep -q "card driver library" "$work/err"
  kill -TERM "$program_pid" 2>/dev/null
  reap
}
never_loaded() { [ ! -e "$work/cwd/rogue-card-was-loaded" ]; }

# The forms an empty or relative entry takes; `export LD_LIBRARY_PATH=/opt/x:$LD_LIBRARY_PATH`
# on an empty variable gives the first.
forms=(unset "" "$work/empty:" ":$work/empty" ":" "." "lib" "./lib:$work/empty" "$work/empty::")
for form in "${forms[@]}"; do
  run 10 "$form"
  check "LD_LIBRARY_PATH='$form', nothing beside the program: status 1 (got $status)" test "$status" -eq 1
  check "LD_LIBRARY_PATH='$form', nothing beside the program: the working folder's library never loaded" never_loaded
  check "LD_LIBRARY_PATH='$form', nothing beside the program: the folders searched are named" \
    grep -q "Cannot find the card driver library libadcard.so in .*$work/alone" "$work/err"
done
cp "$card" "$work/alone/libadcard.so"
for form in "${forms[@]}"; do
  start "$form"
  check "LD_LIBRARY_PATH='$form', the card beside the program: it runs until ended (got $status)" test "$status" -eq 143
  check "LD_LIBRARY_PATH='$form', the card beside the program: it is the one named" \
    grep -q "card driver library $work/alone/libadcard.so\$" "$work/err"
  check "LD_LIBRARY_PATH='$form', the card beside the program: the working folder's library never loaded" never_loaded
done

# A first candidate built for another processor: its machine field changed.
cp "$card" "$work/foreign/libadcard.so"
cp "$card" "$work/good/libadcard.so"
machine=$(od -An -tu2 -j18 -N2 "$card" | tr -d ' ')
if [ "$machine" = 183 ]; then other='\x3e\x00'; else other='\xb7\x00'; fi  # x86-64 or aarch64
printf "$other" | dd of="$work/foreign/libadcard.so" bs=1 seek=18 conv=notrunc status=none
run 10 "$work/foreign:$work/good"
check "unloadable first candidate: status 1 (got $status)" test "$status" -eq 1
check "unloadable first candidate: the message names it and why" \
  grep -q "Cannot load the card driver library $work/foreign/libadcard.so: the library is built for another processor" "$work/err"
check "unloadable first candidate: not 'No such file', it exists" test -z "$(grep 'No such file' "$work/err")"
check "unloadable first candidate: no fallback to the next one" test -z "$(grep 'card driver library .*good' "$work/err")"
# The numbers in the message are the two machine fields as they stand in the headers.
if [ "$machine" = 183 ]; then foreign_machine=62; else foreign_machine=183; fi
check "another processor: the message gives both machine numbers" \
  grep -q "(ELF machine $foreign_machine, 64-bit; this program is machine $machine, 64-bit)" "$work/err"

# The program's own machine, but a 32-bit class: as foreign as another processor.
cp "$card" "$work/foreign/libadcard.so"
printf '\x01' | dd of="$work/foreign/libadcard.so" bs=1 seek=4 conv=notrunc status=none
run 10 "$work/foreign:$work/good"
check "a 32-bit library first: status 1 (got $status)" test "$status" -eq 1
check "a 32-bit library first: the message says 32-bit beside the program's 64-bit" \
  grep -q "the library is built for another processor (ELF machine $machine, 32-bit; this program is machine $machine, 64-bit)" "$work/err"

# The first candidate not a library at all.
echo "not a library, but longer than the header the loader reads" >"$work/foreign/libadcard.so"
run 10 "$work/foreign:$work/good"
check "a text file first: status 1 (got $status)" test "$status" -eq 1
check "a text file first: the message names it and why" \
  grep -q "Cannot load the card driver library $work/foreign/libadcard.so: the file is not a shared library" "$work/err"
[ "$failures" -eq 0 ] || cat "$work/err"
finish
