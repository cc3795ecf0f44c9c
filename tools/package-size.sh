#!/usr/bin/env bash
# The game's package size, measured as an APK would hold it: the stripped executable plus the
# content folder, compressed with zip -9, against the goal for the whole game. Also where the
# bytes go (sections, areas of the code, largest symbols, largest content files) and, for an
# aarch64 build with its sysroot (tools/cross-aarch64.sh), the shared libraries an Android
# package would carry besides, with Debian's arm64 builds standing in for Android's.
#
#   tools/package-size.sh [BUILD_DIR...]    default: build and build-aarch64, where built
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
GOAL=4000000 # bytes (4 MB)
tools/install-packages.sh zip binutils

dirs=("$@")
if [ ${#dirs[@]} -eq 0 ]; then
  for d in build build-aarch64; do [ -x "$d/src/app/lastconvoy" ] && dirs+=("$d"); done
fi
[ ${#dirs[@]} -gt 0 ] || { echo "package-size: no built game; build first (./test.sh)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mb() { awk -v b="$1" 'BEGIN { printf "%.2f MB", b / 1e6 }'; }
bytes() { stat -c %s "$1"; }
zipped() { # zip -9 of the named files or folders (relative to $1), in bytes
  local from=$1
  shift
  rm -f "$WORK/z.zip"
  (cd "$from" && zip -9 -q -r "$WORK/z.zip" "$@")
  bytes "$WORK/z.zip"
}

content_raw=$(find content -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
content_zip=$(zipped "$ROOT" content)
echo "Goal: $(mb $GOAL) for the whole game (MB = 1,000,000 bytes)"
echo "content/: $(find content -type f | wc -l) files, $content_raw bytes, zip -9 $content_zip bytes"
echo "  largest files (bytes):"
find content -type f -printf '%s %p\n' | sort -rn | head -n 8 | awk '{ printf "    %9d  %s\n", $1, $2 }'

for dir in "${dirs[@]}"; do
  exe=$dir/src/app/lastconvoy
  [ -x "$exe" ] || { echo "package-size: $exe is not built" >&2; exit 1; }
  machine=$(readelf -h "$exe" | sed -n 's/^ *Machine: *//p')
  prefix=""
  case "$machine" in *AArch64*) prefix=aarch64-linux-gnu- ;; esac
  mkdir -p "$WORK/game"
  cp "$exe" "$WORK/game/lastconvoy"
  "${prefix}strip" --strip-all "$WORK/game/lastconvoy"
  ln -sfn "$ROOT/content" "$WORK/game/content"
  stripped=$(bytes "$WORK/game/lastconvoy")
  exe_zip=$(zipped "$WORK/game" lastconvoy)
  total=$(zipped "$WORK/game" lastconvoy content/)
  echo
  echo "== $dir ($machine)"
  echo "  executable: $(bytes "$exe") bytes, stripped $stripped, zip -9 $exe_zip"
  echo "  zip -9 of stripped executable + content: $total bytes = $(mb "$total")," \
    "$((total * 100 / GOAL))% of the goal"
  echo "  largest sections (bytes):"
  "${prefix}size" -A "$exe" | awk '$1 ~ /^\./ && $2 > 0 { print $2, $1 }' | sort -rn | head -n 6 |
    awk '{ printf "    %9d  %s\n", $1, $2 }'
  # Symbol sizes grouped by the first namespace named in each (demangled) symbol.
  "${prefix}nm" -C -S -t d --size-sort "$exe" >"$WORK/syms"
  echo "  code and data by area (sum of symbol sizes, bytes):"
  awk '{
      size = $2 + 0; name = $0; sub(/^[0-9]+ [0-9]+ [A-Za-z] /, "", name)
      best = "other"; at = 1e9
      n = split("std:: engine:: game:: app:: nlohmann:: CLI:: fmt:: spdlog:: __gnu_cxx::", ns, " ")
      for (i = 1; i <= n; ++i) { p = index(name, ns[i]); if (p > 0 && p < at) { at = p; best = ns[i] } }
      sub(/::$/, "", best); sum[best] += size
    } END { for (k in sum) printf "%d %s\n", sum[k], k }' "$WORK/syms" | sort -rn |
    awk '{ printf "    %9d  %s\n", $1, $2 }'
  echo "  largest symbols (bytes):"
  tail -n 8 "$WORK/syms" | sort -k2,2r | awk '{ size = $2 + 0; $1 = $2 = $3 = "";
      sub(/^ +/, ""); printf "    %9d  %.100s\n", size, $0 }'

  # The shared libraries the game needs that Android does not provide, and curl's TLS.
  sysroot=$dir/sysroot
  if [ -n "$prefix" ] && [ -d "$sysroot/usr/lib/aarch64-linux-gnu" ]; then
    mkdir -p "$WORK/libs"
    needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
      grep -vE '^(libc|libm|libdl|libpthread|libgcc_s)\.so' || true)
    sum=0
    sumzip=0
    echo "  shared libraries an Android package would carry besides (Debian's arm64 builds):"
    for lib in $needed libssl.so.3 libcrypto.so.3; do
      file=$(readlink -f "$sysroot/usr/lib/aarch64-linux-gnu/$lib" 2>/dev/null || true)
      [ -f "$file" ] || file=$(readlink -f "$sysroot/lib/aarch64-linux-gnu/$lib" 2>/dev/null || true)
      [ -f "$file" ] || { echo "    (missing) $lib"; continue; }
      cp "$file" "$WORK/libs/$lib"
      "${prefix}strip" --strip-unneeded "$WORK/libs/$lib"
      size=$(bytes "$WORK/libs/$lib")
      z=$(zipped "$WORK/libs" "$lib")
      sum=$((sum + size))
      sumzip=$((sumzip + z))
      printf '    %9d  zip -9 %8d  %s\n' "$size" "$z" "$lib"
    done
    echo "    libraries: $sum bytes, zip -9 $sumzip bytes"
    echo "  game + libraries, zip -9: $((total + sumzip)) bytes = $(mb $((total + sumzip)))," \
      "$(((total + sumzip) * 100 / GOAL))% of the goal"
  fi
  rm -rf "$WORK/game" "$WORK/libs"
done
