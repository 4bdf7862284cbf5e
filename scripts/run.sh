#!/usr/bin/env bash
# Sets up, builds into build/ and opens the window on the simulated card.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQAL_BUILD_TESTS=OFF >/dev/null
# Every program the README then uses: the window, the recorder and the simulated card.
cmake --build build -j"$(nproc)" --target qal4410 qal4410-capture adcard

# build/qal4410 finds build/libadcard.so beside itself; it says so plainly when there
# is no display to open the window on.
exec build/qal4410
