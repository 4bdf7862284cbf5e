#!/usr/bin/env bash
# Installs the Debian packages a task needs, when they are missing.
#   scripts/setup.sh run    what building and opening the window needs
#   scripts/setup.sh test   that, plus what the test suite, the sanitizer and fuzzing
#                           passes, the screenshots and the benchmarks need
# As root it installs with apt-get; otherwise it prints the apt-get line to run and stops.
set -euo pipefail

run_packages=(
  g++ make cmake pkg-config
  qt6-base-dev libgl-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  fonts-wqy-microhei fonts-arphic-uming
  zlib1g-dev libdeflate-dev libzip-dev libfftw3-dev libsamplerate0-dev scdoc librsvg2-bin
)
test_packages=(
  "${run_packages[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool x11-apps x11-utils imagemagick
  time valgrind dpkg-dev file
  lintian fakeroot appstream desktop-file-utils
  sigrok-cli pulseview python3-numpy python3-pandas python3-scipy chromium
  at-spi2-core dbus dbus-x11 python3-pyatspi python3-gi gir1.2-atspi-2.0
  locales
)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing; install them, then run this command again:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
