#!/usr/bin/env bash
# Every text of the windows is translated: lupdate reads the windows' sources into a
# copy of each translations/*.ts, as a translator's update would, and the copy must
# then hold no unfinished entry (a text new in the code, or one left untranslated) and
# no vanished or obsolete one (a text the code no longer has). The files in the source
# tree are never written.
#   ts_complete.sh <lupdate> <source folder>
set -u
lupdate=$1 source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for ts in "$source"/translations/*.ts; do
  name=$(basename "$ts")
  cp "$ts" "$work/$name"
  if ! timeout 60 "$lupdate" -silent -locations none -extensions cpp,h "$source/ui" \
         -ts "$work/$name" >"$work/lupdate.log" 2>&1; then
    echo "FAILED: $name: lupdate did not run:"; cat "$work/lupdate.log"
    status=1
    continue
  fi
  # Each entry whose translation is marked, with its source text for the reader.
  python3 - "$work/$name" <<'PY' || status=1
import sys
import xml.etree.ElementTree as tree

path = sys.argv[1]
name = path.rsplit("/", 1)[-1]
bad = []
for context in tree.parse(path).getroot().iter("context"):
    for message in context.iter("message"):
        translation = message.find("translation")
        kind = translation.get("type") if translation is not None else "unfinished"
        if kind in ("unfinished", "vanished", "obsolete") or not (translation.text or "").strip():
            bad.append(f"{context.findtext('name')}: {message.findtext('source')!r} is {kind or 'empty'}")
for entry in bad:
    print(f"FAILED: {name}: {entry}")
if not bad:
    print(f"ok: {name}: every text of the windows is translated, none is left over")
sys.exit(1 if bad else 0)
PY
done
exit "$status"
