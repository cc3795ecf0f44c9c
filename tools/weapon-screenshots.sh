#!/usr/bin/env bash
# Takes a screenshot of each hand-held weapon in hand under Xvfb and tiles them into
# docs/screenshots/weapons_contact_sheet.png (the frames themselves go to a folder given as
# SHOTS, else they are dropped): the bot plays the first level on foot with `--gun K` and the
# frame at --at seconds is kept (a key press once the level is up hides the touch layout, as a
# keyboard player sees it), then tools/contact_sheet.py tiles them, gun index order. Usage: tools/weapon-screenshots.sh [build folder] [seconds]
set -euo pipefail
BUILD=${1:-build}
AT=${2:-9.9}
BIN="$BUILD/src/app/lastconvoy"
OUT=docs/screenshots
tmp=$(mktemp -d)
SHOTS=${SHOTS:-$tmp/shots}
mkdir -p "$OUT" "$SHOTS"
trap 'rm -rf "$tmp"' EXIT
echo '{"steps": [{"time": 9.5, "keyDown": "F8"}, {"time": 9.55, "keyUp": "F8"}]}' >"$tmp/keys.json"
names=$(python3 -c 'import sys; sys.path.insert(0, "tools/content")
from data_assets import GUNS
print(" ".join(g[0] for g in GUNS))')
k=0
for name in $names; do
  data="$tmp/$k"
  mkdir -p "$data"
  "$BIN" --data-dir "$data" prefs set currentLevel 2 --type int >/dev/null
  "$BIN" --data-dir "$data" --bot --gun "$k" --seed 1 --ads fill-none \
    --promo-url http://127.0.0.1:9/promo.json \
    --input-script "$tmp/keys.json" --screenshot "$tmp/$k.png" --at "$AT" >"$tmp/$k.log" 2>&1 || {
    echo "gun $k: the run failed (log below)"; tail -20 "$tmp/$k.log"; exit 1; }
  if grep -q "has no hand-held weapon" "$tmp/$k.log"; then
    echo "gun $k ($name): no hand-held weapon, no screenshot"
  else
    lower=$(echo "$name" | tr 'A-Z' 'a-z')
    cp "$tmp/$k.png" "$SHOTS/weapon_$(printf %02d "$k")_${lower}.png"
    echo "gun $k ($name): in hand"
  fi
  k=$((k + 1))
done
python3 tools/contact_sheet.py "$OUT/weapons_contact_sheet.png" "$SHOTS"/weapon_*.png \
  --crop 160,220,1120,500 --shrink 2 --columns 3
echo "contact sheet: $OUT/weapons_contact_sheet.png"
