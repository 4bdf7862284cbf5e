#!/usr/bin/env bash
# Builds the Debian packages qal4410, qal4410-capture and qal4410-simcard as users get
# them: a build tree of their own, optimised, with the flags dpkg-buildflags gives and
# bind-now, then cpack.
#   scripts/package.sh [build folder [package folder]]     (default: build-deb, build-deb/packages)
# Extra arguments after the two folders go to the CMake configure step.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$source_dir/build-deb}")
out=$(realpath -m "${2:-$build/packages}")
shift $(($# < 2 ? $# : 2))

for tool in cmake dpkg-buildflags dpkg-shlibdeps file scdoc rsvg-convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: bash scripts/setup.sh test installs it" >&2
    exit 1
  fi
done

cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQAL_DEBIAN_BUILD_FLAGS=ON -DQAL_INSTALL_SIMCARD=ON \
  -DQAL_BUILD_TESTS=OFF -DQAL_BUILD_BENCH=OFF -DQAL_SANITIZE=OFF "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$out"/*.deb
(cd "$build" && cpack -G DEB -B "$out")
ls "$out"/*.deb
