#!/usr/bin/env bash
# Cross-builds the engine, the game and the tests for 64-bit ARM Linux and runs the tests under
# qemu-user. The arm64 libraries come from Debian's archive into a private sysroot inside the
# build folder (apt-get with its own state and cache, then dpkg -x): nothing of the host's
# packages is removed, replaced or reconfigured, and no foreign architecture is added to dpkg.
# Idempotent: a second run reuses the sysroot and the build.
#
#   tools/cross-aarch64.sh            install, configure, build, test
#   LC_CROSS_DIR=dir                  build folder inside the checkout (default build-aarch64):
#                                     the game finds content/ by looking upwards from its folder
#   LC_CROSS_JOBS=n                   build and test jobs (default: cores, at most 8)
#   LC_CROSS_REFRESH=1                read Debian's package lists again and update the sysroot
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd -P)
BUILD=$(realpath -m "${LC_CROSS_DIR:-build-aarch64}")
case "$BUILD/" in
  "$ROOT"/?*) ;;
  *) echo "cross: LC_CROSS_DIR must be a folder inside $ROOT (the game looks for content/ upwards)" >&2
     exit 2 ;;
esac
mkdir -p "$BUILD"
SYSROOT=$BUILD/sysroot
APTDIR=$BUILD/apt
JOBS=${LC_CROSS_JOBS:-$(nproc)}
[ "$JOBS" -gt 8 ] && JOBS=8
START=$(date +%s)

# Host tools: the cross compiler and qemu-user, the build tools, and what the tests run on the
# host (openssl makes the certificate of the TLS test, the text test reads DejaVu Sans, python3
# runs the content generators' test).
tools/install-packages.sh g++-aarch64-linux-gnu qemu-user cmake ninja-build pkg-config python3 \
  openssl fonts-dejavu-core

# The arm64 packages the build links and the tests load (Mesa's drivers for a GL context).
ARM64_PACKAGES=(
  libc6-dev libstdc++6
  libsdl2-dev libbullet-dev librecast-dev libopenal-dev
  nlohmann-json3-dev libsqlite3-dev libcurl4-openssl-dev libstb-dev libglm-dev
  libepoxy-dev libegl-dev libgles-dev libgl1-mesa-dri libegl-mesa0
  libspdlog-dev libfmt-dev libcli11-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev
)

# apt-get with a state, status and cache of its own: it resolves the dependencies as if on an
# empty arm64 machine and downloads the .deb files into $APTDIR; the host's dpkg is not asked.
mkdir -p "$APTDIR/state/lists/partial" "$APTDIR/cache/archives/partial"
[ -f "$APTDIR/state/status" ] || : >"$APTDIR/state/status"
APT=(apt-get -q -o APT::Architecture=arm64 -o APT::Architectures::=arm64
  -o Dir::State="$APTDIR/state" -o Dir::State::status="$APTDIR/state/status"
  -o Dir::Cache="$APTDIR/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
if [ "${LC_CROSS_REFRESH:-0}" = 1 ] || ! ls "$APTDIR/state/lists/"*Packages* >/dev/null 2>&1; then
  echo "cross: reading Debian's arm64 package lists"
  "${APT[@]}" update -qq
fi
"${APT[@]}" install -y -qq --download-only --no-install-recommends "${ARM64_PACKAGES[@]}" >/dev/null
# The exact set of files this sysroot is made of; a new set rebuilds the sysroot from scratch.
PLAN=$("${APT[@]}" install -s --no-install-recommends "${ARM64_PACKAGES[@]}" | awk '/^Inst /{print $2, $3}' | sort)
if [ ! -f "$SYSROOT/.packages" ] || [ "$PLAN" != "$(cat "$SYSROOT/.packages")" ]; then
  echo "cross: unpacking $(echo "$PLAN" | wc -l) arm64 packages into $SYSROOT"
  rm -rf "$SYSROOT.new"
  mkdir -p "$SYSROOT.new"
  while read -r name version; do
    version=${version#(}
    version=${version//:/%3a}
    deb=$(ls "$APTDIR/cache/archives/${name}_${version}_"*.deb)
    dpkg-deb -x "$deb" "$SYSROOT.new"
  done <<<"$PLAN"
  # Absolute symbolic links (libfoo.so -> /lib/...) would point into the host: make them
  # relative so they stay inside the sysroot for the linker and for qemu.
  find "$SYSROOT.new" -type l -lname '/*' | while read -r link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$SYSROOT.new$target")" "$link"
  done
  # An empty loader cache, so the arm64 loader under qemu does not read the host's and looks in
  # the sysroot's library folders instead.
  mkdir -p "$SYSROOT.new/etc"
  : >"$SYSROOT.new/etc/ld.so.cache"
  echo "$PLAN" >"$SYSROOT.new/.packages"
  rm -rf "$SYSROOT"
  mv "$SYSROOT.new" "$SYSROOT"
fi

PREPARED=$(date +%s)

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" -DLC_SYSROOT="$SYSROOT" \
    -DLC_BUILD_BENCH=OFF
fi
cmake --build "$BUILD" -j "$JOBS"
BUILT=$(date +%s)

# Under qemu every test is an emulated process; the longest ones need more than ctest's default.
JUNIT=$BUILD/ctest-results.xml
status=0
ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure --timeout 600 --output-junit "$JUNIT" || status=$?
END=$(date +%s)

# ctest's JUnit summary opens with tests="N", failures="N" and skipped="N", one a line.
field() { sed -n "s/^[[:space:]]*$1=\"\([0-9]*\)\".*/\1/p" "$JUNIT" | head -n1; }
run=$(field tests)
failed=$(field failures)
skipped=$(field skipped)
echo "cross: packages and sysroot $((PREPARED - START)) s, build $((BUILT - PREPARED)) s," \
  "tests $((END - BUILT)) s ($JOBS jobs; $(qemu-aarch64 --version | head -n1))"
echo "cross: aarch64 tests run $run, passed $((run - failed - skipped)), skipped $skipped, failed $failed"
exit "$status"
