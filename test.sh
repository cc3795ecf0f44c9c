#!/usr/bin/env bash
# Builds Last Convoy and runs every test (installs missing Debian packages first).
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-deps.sh
BUILD_DIR=${LC_BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$BUILD_DIR"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
