#!/usr/bin/env bash
# Opening one recording with our reader and with PulseView, side by side: a 120 s
# session of 32 channels recorded by qal4410-capture on the simulated card at a high
# QALSIM_SPEED.
#   bash bench/recording_compare.sh [build folder] [seconds]   (defaults: build, 120)
# It builds qal4410-capture, libadcard.so and bench_recording in that folder first.
#
# Method:
# - Ours: bench_recording's OpenFile on the file (QAL_RECORDING_FILE), in a process of
#   its own: the most resident memory the pass and a whole-file screen of every channel
#   took beyond what the process held before, and the CPU time they took.
# - PulseView: `pulseview -i FILE` on Qt's offscreen platform, and once with no file.
#   Its resident memory and CPU time (/proc/PID/status and /proc/PID/stat) are read
#   every 0.5 s; it has finished loading when its memory has not moved for 5 s. The
#   memory it adds for the file is its peak with the file less its peak without; its
#   CPU time is the same difference, up to the end of loading.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-120}
cmake --build "$build" -j4 --target qal4410-capture adcard bench_recording >/dev/null

work=$(mktemp -d)
pulseview_pid=""
trap '[ -n "$pulseview_pid" ] && kill "$pulseview_pid" 2>/dev/null; rm -rf "$work"' EXIT
file=$work/run.sr
echo "recording $seconds s of 32 channels at QALSIM_SPEED=10 ..." >&2
set +e
LD_LIBRARY_PATH=$build QALSIM_SPEED=10 "$build/qal4410-capture" -q --seconds "$seconds" -o "$file"
status=$?
set -e
# 3: blocks were lost, the file has gaps with its time kept: still a recording to open.
[ "$status" -eq 0 ] || [ "$status" -eq 3 ] || { echo "the recorder ended with status $status" >&2; exit 1; }
echo "file: $(du -m "$file" | cut -f1) MB" >&2

ours=$(QAL_RECORDING_FILE=$file "$build/bench/bench_recording" --benchmark_filter='^OpenFile' 2>/dev/null | grep '^OpenFile')
our_kb=$(sed -n 's/.*peak_rss_growth_kB=\([0-9.k]*\).*/\1/p' <<<"$ours")
our_cpu=$(sed -n 's/.*cpu_s_to_whole_view=\([0-9.]*\).*/\1/p' <<<"$ours")

# pulseview_run [FILE]: prints "peak_kB cpu_s" once its memory has stood still for 5 s.
pulseview_run() {
  QT_QPA_PLATFORM=offscreen pulseview ${1:+-i "$1"} >/dev/null 2>&1 &
  pulseview_pid=$!
  local ticks=$(getconf CLK_TCK) last=-1 still=0 peak=0 cpu=0
  for _ in $(seq 1200); do
    sleep 0.5
    [ -r "/proc/$pulseview_pid/status" ] || break
    local rss hwm
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pulseview_pid/status")
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pulseview_pid/status")
    cpu=$(awk -v t="$ticks" '{print ($14 + $15) / t}' "/proc/$pulseview_pid/stat")
    peak=$hwm
    if [ "$rss" = "$last" ]; then still=$((still + 1)); else still=0; last=$rss; fi
    [ "$still" -ge 10 ] && break
  done
  kill "$pulseview_pid" 2>/dev/null || true
  wait "$pulseview_pid" 2>/dev/null || true
  pulseview_pid=""
  echo "$peak $cpu"
}
read -r empty_kb empty_cpu < <(pulseview_run)
read -r file_kb file_cpu < <(pulseview_run "$file")
pv_mb=$(awk -v a="$file_kb" -v b="$empty_kb" 'BEGIN {printf "%.0f", (a - b) / 1024}')
pv_cpu=$(awk -v a="$file_cpu" -v b="$empty_cpu" 'BEGIN {printf "%.2f", a - b}')
our_mb=$(awk -v k="$our_kb" 'BEGIN {if (k ~ /k$/) {sub(/k$/, "", k); k *= 1000} printf "%.1f", k / 1024}')

printf '| reader | memory added for the file | CPU time to the whole-file view |\n|---|---|---|\n'
printf '| ours (recording/OpenedRecording) | %s MB | %.2f s |\n' "$our_mb" "$our_cpu"
printf '| PulseView | %s MB | %s s |\n' "$pv_mb" "$pv_cpu"
