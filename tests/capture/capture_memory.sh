#!/usr/bin/env bash
# Memory over a long capture at the card's top rate (250 000 scans a second, 833 blocks
# a second): the resident memory after 1 minute against the resident memory at the end
# (10 minutes), for CSV and for a session, both written to /dev/null so the disk does
# not fill. The two may differ by at most 1 MiB. SIGTERM ends each capture: a background
# job of a script ignores SIGINT.
#   capture_memory.sh <qal4410-capture> [minutes, default 10]
set -euo pipefail
program=$1
minutes=${2:-10}
allowed_kib=1024

rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

declare -A pids
for format in csv sr; do
  "$program" --rate 250000 --format "$format" -q -o /dev/null 2>"/tmp/capture-memory-$$-$format.txt" &
  pids[$format]=$!
done
sleep 60
declare -A first
for format in csv sr; do first[$format]=$(rss_kib "${pids[$format]}"); done
sleep $(( (minutes - 1) * 60 ))
verdict=0
for format in csv sr; do
  last=$(rss_kib "${pids[$format]}")
  kill -TERM "${pids[$format]}"
  set +e
  wait "${pids[$format]}"
  status=$?
  set -e
  growth=$(( last - first[$format] ))
  printf '%-4s RSS after 1 min %6d KiB, after %d min %6d KiB, growth %5d KiB (allowed %d), status %d\n' \
    "$format" "${first[$format]}" "$minutes" "$last" "$growth" "$allowed_kib" "$status"
  cat "/tmp/capture-memory-$$-$format.txt" >&2
  rm -f "/tmp/capture-memory-$$-$format.txt"
  if [ "$growth" -gt "$allowed_kib" ] || [ "$status" -ne 0 ]; then verdict=1; fi
done
exit $verdict
