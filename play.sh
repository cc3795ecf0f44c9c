#!/usr/bin/env bash
# Builds Last Convoy and starts it (installs missing Debian packages first).
# Arguments are passed to the game: ./play.sh --help lists them.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-deps.sh
BUILD_DIR=${LC_BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$BUILD_DIR" --target lastconvoy
exec "$BUILD_DIR/src/app/lastconvoy" "$@"
