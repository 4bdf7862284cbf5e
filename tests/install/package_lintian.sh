#!/usr/bin/env bash
# Debian's own checker on the three packages: no error and no warning. Of the informational
# tags, those of hardening and stripping fail the test too, since the packages are built
# to avoid them; the others, and the pedantic ones, are shown.
#   package_lintian.sh <package folder> <version>
set -u
packages=$1 version=$2
arch=$(dpkg --print-architecture)
debs=("$packages/qal4410_${version}_$arch.deb" "$packages/qal4410-capture_${version}_$arch.deb"
      "$packages/qal4410-simcard_${version}_$arch.deb")
command -v lintian >/dev/null || { echo "FAILED: lintian is needed: bash scripts/setup.sh test"; exit 1; }
for deb in "${debs[@]}"; do
  [ -f "$deb" ] || { echo "FAILED: no package $deb"; exit 1; }
done
echo "$(lintian --version)"
# --allow-root: CI runs as root; lintian only reads the packages.
output=$(lintian --allow-root --no-cfg --display-info --pedantic --fail-on none "${debs[@]}" 2>&1)
status=$?
[ -n "$output" ] && echo "$output"
failures=0
if [ "$status" -ne 0 ]; then echo "FAILED: lintian itself failed with status $status"; failures=1; fi
for severity in E W; do
  count=$(grep -c "^$severity: " <<<"$output")
  if [ "$count" -ne 0 ]; then echo "FAILED: $count $severity: tag(s)"; failures=1; fi
done
count=$(grep -cE '^I: [^ ]+ (hardening-|binary-has-unneeded-section)' <<<"$output")
if [ "$count" -ne 0 ]; then echo "FAILED: $count hardening or stripping tag(s)"; failures=1; fi
[ "$failures" -eq 0 ] && echo "ok: lintian reports no error, no warning and no hardening gap on any package"
[ "$failures" -eq 0 ]
