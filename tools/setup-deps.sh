#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
# Uses apt-get as root, sudo otherwise; names the packages when neither works.
#   tools/setup-deps.sh          the build, the tests and the benchmarks
#   tools/setup-deps.sh fuzz     the same and clang with libFuzzer (tools/fuzz.sh)
#   tools/setup-deps.sh balance  the same and the plotting library of tools/balance
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config python3
  libsdl2-dev libbullet-dev librecast-dev libopenal-dev
  nlohmann-json3-dev libsqlite3-dev libcurl4-openssl-dev libstb-dev libglm-dev
  libepoxy-dev libegl-dev libgles-dev libgl1-mesa-dri
  libspdlog-dev libfmt-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth fonts-dejavu-core openssl
)
# The fuzzing build: clang with its sanitizer and libFuzzer runtimes, and the symbolizer that
# turns crash reports into file and line.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev libfuzzer-14-dev llvm-14)
# The balance tool draws its plot with matplotlib.
BALANCE_PACKAGES=(python3-matplotlib)
case "${1:-}" in
  "") ;;
  fuzz) PACKAGES+=("${FUZZ_PACKAGES[@]}") ;;
  balance) PACKAGES+=("${BALANCE_PACKAGES[@]}") ;;
  *) echo "usage: $0 [fuzz|balance]" >&2; exit 64 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing missing Debian packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO=(sudo -n)
elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
  SUDO=(sudo)
else
  echo "setup: cannot install packages (not root and no usable sudo)." >&2
  echo "setup: please run: apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq || true
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
