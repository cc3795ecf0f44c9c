#!/usr/bin/env bash
# Takes the main menu's screenshots under Xvfb into docs/screenshots/: the gun strip, a locked
# gun, the upgrade stage of the tutorial, the settings panel and a time reward being collected
# (and the "More games" panel with a cached game). Each starts from a data folder of its own,
# filled with `prefs set`. Usage: tools/menu-screenshots.sh [build folder] (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="${1:-build}/src/app/lastconvoy"
OUT=docs/screenshots
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

set_prefs() {  # folder key value [key value ...]
  local data=$1
  shift
  while [ $# -ge 2 ]; do
    "$BIN" prefs set "$1" "$2" --data-dir "$data" >/dev/null
    shift 2
  done
}

# The collection time as the game stores it: seconds since 1970 on the local calendar.
local_seconds_ago() {
  python3 -c "import calendar, time; print(calendar.timegm(time.localtime()) - $1)"
}

# A cached promotion (descriptor and icon), so the panel shows a game without a network.
promo_cache() {
  local data=$1
  mkdir -p "$data"
  cat >"$data/Morvane_SelfCrossPromo.json" <<'EOF'
{"Version": 1, "AppsList-Android": [{"AppTitle": "Night Road", "IconUrl": "https://cdn.morvane.example/nightroad.png", "Id": "com.morvane.nightroad"}]}
EOF
  python3 - "$data/SelfCrossPromo_0.png" <<'EOF'
import math, struct, sys, zlib
size = 96
rows = bytearray()
for y in range(size):
    rows.append(0)
    for x in range(size):
        d = math.hypot(x - size / 2, y - size / 2)
        road = abs(x - size / 2) < 10 + (y / size) * 26 and y > size * 0.45
        moon = math.hypot(x - 66, y - 26) < 11
        r, g, b = (20 + y, 24 + y // 2, 60 + y // 3)
        if moon: r, g, b = 245, 235, 190
        if road: r, g, b = (60, 60, 70) if (y // 6) % 2 or abs(x - size / 2) > 2 else (240, 200, 60)
        rows += bytes((min(r, 255), min(g, 255), min(b, 255), 255 if d < 48 else 0))
def chunk(tag, data):
    body = tag + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
EOF
}

shot() {  # folder name seconds [more options]
  local data=$1 name=$2 at=$3
  shift 3
  xvfb-run -a "$BIN" --data-dir "$data" --scene MainMenu --promo-url http://127.0.0.1:9/promo.json \
    --screenshot "$OUT/$name.png" --at "$at" "$@" >"$tmp/$name.log" 2>&1 ||
    { cat "$tmp/$name.log"; exit 1; }
  echo "$OUT/$name.png"
}

# A player six levels in: four guns bought, some upgrades, the time reward at level 2.
player() {
  local data=$1
  promo_cache "$data"
  set_prefs "$data" IsFirstTimeOpen 0 currentLevel 6 Coins 8450 SelectedGun 2 \
    IsGunUnlockRevolver 1 IsGunUnlockBlaster 1 IsGunUnlockShotgun 1 IsGunUnlockMachineGun 1 \
    Revolverpowers_currentLevel 5 Shotgunpowers_currentLevel 2 Shotgunreloads_TimecurrentLevel 3 \
    daily_TimecurrentLevel 2
  "$BIN" prefs set TimeStampSeconds "$(local_seconds_ago 1500)" --type text --data-dir "$data" \
    >/dev/null
}

player "$tmp/strip"
shot "$tmp/strip" menu_strip 1.5

player "$tmp/locked"
set_prefs "$tmp/locked" SelectedGun 5
shot "$tmp/locked" menu_locked_gun 1.5

promo_cache "$tmp/tutorial"
set_prefs "$tmp/tutorial" IsFirstTimeOpen 0 currentLevel 1 Coins 3000 IsGunUnlockRevolver 1 \
  Revolverpowers_currentLevel 2
shot "$tmp/tutorial" menu_upgrade_tutorial 1.5

player "$tmp/settings"
cat >"$tmp/settings.json" <<'EOF'
{"steps": [{"time": 0.5, "pointerDown": [1185, 682]}, {"time": 0.55, "pointerUp": [1185, 682]}]}
EOF
shot "$tmp/settings" menu_settings 1.0 --input-script "$tmp/settings.json"

player "$tmp/reward"
"$BIN" prefs set TimeStampSeconds "$(local_seconds_ago 10800)" --type text \
  --data-dir "$tmp/reward" >/dev/null
cat >"$tmp/collect.json" <<'EOF'
{"steps": [{"time": 1.0, "pointerDown": [170, 202]}, {"time": 1.05, "pointerUp": [170, 202]}]}
EOF
shot "$tmp/reward" menu_time_reward 1.45 --input-script "$tmp/collect.json"

player "$tmp/promo"
shot "$tmp/promo" promo_panel 1.5
