#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite, the number and window tests
# again under two locales, the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzzing pass.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

echo "== Build and test (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQAL_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" -LE soak-long

# The number tests, the window tests and the accessibility bus test once more in the
# user's locale, where the decimal point is not ".": ps_AF's is the two bytes of "٫",
# de_DE's is ","; and in en_US, where the windows must still show the design's Chinese.
# A locale the machine lacks is made with localedef into a folder of the build's own
# and found through LOCPATH: the machine's locales stay as they are.
in_locale() {  # in_locale <name.UTF-8> <command...>
  local name=$1 source=${1%%.*}; shift
  if locale -a | grep -qix "${source}\.utf-\?8"; then
    LC_ALL="$name" "$@"
    return
  fi
  local folder="$PWD/build/locales"
  if [ ! -f "$folder/$name/LC_NUMERIC" ]; then
    mkdir -p "$folder"
    # Exit status 1 is a warning about the source file; the locale is made all the same.
    localedef -i "$source" -f UTF-8 "$folder/$name" || [ -f "$folder/$name/LC_NUMERIC" ]
  fi
  LOCPATH="$folder" LC_ALL="$name" "$@"
}
for name in ps_AF.UTF-8 de_DE.UTF-8 en_US.UTF-8; do
  echo "== Number, window and accessibility tests under $name"
  in_locale "$name" ctest --test-dir build --output-on-failure -j"$jobs" -L '^(numbers|ui|a11y)$'
done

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
