#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite, then the same suite again built
# with AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzing pass.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

echo "== Build and test (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQAL_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" -LE soak-long

echo "== Build and test with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQAL_SANITIZE=ON -DQAL_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE 'soak-long|install'

if [ -f scripts/fuzz.sh ]; then
  echo "== Fuzzing the text-to-number rule and the output panel"
  bash scripts/fuzz.sh
fi
