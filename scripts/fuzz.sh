#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each one for a bounded time,
# seeded from fuzz/corpus/<target>/; exits nonzero when any target finds a crash,
# undefined behaviour, a leak or a broken promise of the code under test.
#   scripts/fuzz.sh [seconds]   total running time, shared by the targets (default 60)
# A finding is kept in build-fuzz/artifacts/<target>/; running the target on that file
# replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

total_seconds="${1:-60}"
targets=(fuzz_text_to_number fuzz_output_panel fuzz_replay_file fuzz_zip_directory fuzz_pulse_measurements fuzz_recording)

find_tool() {
  for candidate in "$@"; do
    if command -v "$candidate" >/dev/null; then echo "$candidate"; return; fi
  done
}
cc="$(find_tool clang clang-14)"
cxx="$(find_tool clang++ clang++-14)"
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "Fuzzing needs clang with libFuzzer: sudo apt-get install -y clang libclang-rt-14-dev" >&2
  exit 1
fi

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DQAL_FUZZ=ON -DQAL_BUILD_TESTS=OFF -DQAL_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

seconds=$(( total_seconds / ${#targets[@]} ))
[ "$seconds" -ge 1 ] || seconds=1
status=0
for target in "${targets[@]}"; do
  # New inputs go to the working corpus; the committed seeds are only read.
  corpus="build-fuzz/corpus/$target"
  artifacts="build-fuzz/artifacts/$target"
  log="build-fuzz/$target.log"
  mkdir -p "$corpus" "$artifacts"
  echo "-- $target: $seconds s"
  if "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$target" 2>"$log"; then
    grep -E '^(stat::number_of_executed_units|Done )' "$log" || true
  else
    tail -n 40 "$log" >&2
    echo "$target found a fault; the input is in $artifacts/, the full log in $log" >&2
    status=1
  fi
done
exit "$status"
