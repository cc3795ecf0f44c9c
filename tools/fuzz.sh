#!/usr/bin/env bash
# Builds the fuzzing targets of fuzz/ (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz, replays each target's saved reproducers in
# fuzz/regressions/<target>/, then fuzzes each target for the given time from seeds taken from
# the repository. Fails when any input crashes, leaks, times out or runs out of memory.
#
#   tools/fuzz.sh [seconds-per-target] [target ...]     (default: 60 s, every target)
#
# Crashing inputs are kept in build-fuzz/fuzz-artifacts/<target>/ and each target's log in
# build-fuzz/fuzz-logs/. LC_FUZZ_BUILD_DIR overrides the build folder; LC_FUZZ_CORPUS_DIR keeps
# the corpora there (one folder per target) from run to run instead of in a temporary folder;
# LC_FUZZ_FLAGS adds libFuzzer flags to the fuzzing runs (e.g. "-fork=4 -ignore_crashes=1").
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD

SECONDS_PER_TARGET=${1:-60}
[ $# -gt 0 ] && shift
ALL_TARGETS=(content json input settings wav promo cli remote_config ad_events navmesh)
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=("${ALL_TARGETS[@]}")
if ! [[ $SECONDS_PER_TARGET =~ ^[0-9]+$ ]] || [ "$SECONDS_PER_TARGET" -lt 1 ]; then
  echo "usage: $0 [seconds-per-target] [target ...]  (targets: ${ALL_TARGETS[*]})" >&2
  exit 64
fi

# Longest input each target is given: the largest shipped scene, a bindings file, a settings
# database of a few pages, a sound file, a command line, a configuration document just past its
# limit, an event text past its limit, a navigation cache of one environment.
declare -A MAX_LEN=([content]=262144 [json]=65536 [input]=16384 [settings]=65536 [wav]=16384 [promo]=65536 [cli]=1024
  [remote_config]=70000 [ad_events]=8192 [navmesh]=65536)
LIMITS=(-timeout=10 -rss_limit_mb=2048)

tools/setup-deps.sh fuzz
BUILD=${LC_FUZZ_BUILD_DIR:-build-fuzz}
if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -G Ninja -DLC_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g"
fi
cmake --build "$BUILD" --target lc_fuzz
# Absolute from here on: a target may change its working folder (the command line's does).
BUILD=$(cd "$BUILD" && pwd)

# Corpora, seeds and dictionaries in WORK; the targets' own scratch files (the settings target
# writes a database every run) in SCRATCH, on a memory file system when there is one.
WORK=$(mktemp -d "${TMPDIR:-/tmp}/lc-fuzz.XXXXXX")
SCRATCH_ROOT=$WORK
[ -d /dev/shm ] && [ -w /dev/shm ] && SCRATCH_ROOT=/dev/shm
SCRATCH=$(mktemp -d "$SCRATCH_ROOT/lc-fuzz-scratch.XXXXXX")
trap 'rm -rf "$WORK" "$SCRATCH"' EXIT
mkdir -p "$BUILD/fuzz-logs"
export TMPDIR=$SCRATCH
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$REPO/tools/lsan.supp
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
if command -v llvm-symbolizer-14 >/dev/null 2>&1; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14)
fi

# ---- seeds and dictionaries, made fresh from the repository -----------------------------------

# Writes a libFuzzer dictionary of the quoted keys and short texts of JSON files.
json_words() {
  python3 - "$@" <<'EOF'
import json, sys
words = set()
def walk(v):
    if isinstance(v, dict):
        for k, x in v.items():
            words.add(k)
            walk(x)
    elif isinstance(v, list):
        for x in v:
            walk(x)
    elif isinstance(v, str) and len(v) <= 40:
        words.add(v)
for path in sys.argv[1:]:
    with open(path, encoding="utf-8") as f:
        walk(json.load(f))
def escape(text):
    data = json.dumps(text).encode("utf-8")
    return "".join(chr(b) if 32 <= b < 127 and b not in (34, 92) else "\\x%02x" % b for b in data)
for w in sorted(words):
    print('"%s"' % escape(w))
EOF
}

# Copies files into a corpus folder under names made from their paths.
copy_seeds() {
  local dest=$1
  shift
  for f in "$@"; do cp "$f" "$dest/$(echo "${f#"$REPO"/}" | tr '/' '_')"; done
}

make_seeds() {
  local name=$1 corpus=$2 dict=$3
  case $name in
    content | json)
      mapfile -t files < <(find "$REPO/content" -name '*.json' | sort)
      copy_seeds "$corpus" "${files[@]}"
      { cat fuzz/dict/json.dict; json_words "${files[@]}"; } >"$dict" ;;
    input)
      copy_seeds "$corpus" "$REPO"/content/input/*.json "$REPO"/fuzz/seeds/input/*.json
      { cat fuzz/dict/json.dict fuzz/dict/input.dict; json_words "$REPO"/content/input/*.json; } >"$dict" ;;
    settings)
      # A database the game itself wrote: two levels played by the bot, then one value of each
      # type set through the prefs command.
      local data=$WORK/settings-seed game=$BUILD/src/app/lastconvoy
      ASAN_OPTIONS=detect_leaks=0 "$game" --headless --bot --levels 2 --seconds 400 --seed 1 \
        --data-dir "$data" >"$WORK/settings-seed.log" 2>&1
      ASAN_OPTIONS=detect_leaks=0 "$game" --data-dir "$data" prefs set volume 0.75 --type float
      ASAN_OPTIONS=detect_leaks=0 "$game" --data-dir "$data" prefs set TimeString 1234567
      ASAN_OPTIONS=detect_leaks=0 "$game" --data-dir "$data" prefs set note "a text" --type text
      cp "$data/settings.db" "$corpus/game_settings.db"
      cp fuzz/dict/settings.dict "$dict" ;;
    wav)
      python3 - "$corpus" <<'EOF'
import math, struct, sys, wave
def tone(path, channels, width, rate, frames=64):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels); w.setsampwidth(width); w.setframerate(rate)
        peak = 127 if width == 1 else 32767
        data = bytearray()
        for i in range(frames):
            v = int(peak * math.sin(i / 5))
            for _ in range(channels):
                data += bytes([v + 128]) if width == 1 else struct.pack("<h", v)
        w.writeframes(bytes(data))
out = sys.argv[1]
tone(out + "/mono8.wav", 1, 1, 8000)
tone(out + "/stereo16.wav", 2, 2, 44100)
tone(out + "/mono16.wav", 1, 2, 22050, 65)
# A list chunk of odd length (padded) before the data, as some editors write.
with open(out + "/mono16.wav", "rb") as f:
    riff = f.read()
extra = b"LIST" + struct.pack("<I", 5) + b"INFOx\x00"
body = riff[12:36] + extra + riff[36:]
with open(out + "/list_chunk.wav", "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WAVE" + body)
EOF
      cp fuzz/dict/wav.dict "$dict" ;;
    promo)
      copy_seeds "$corpus" "$REPO"/fuzz/seeds/promo/*.bin
      cat fuzz/dict/json.dict >"$dict" ;;
    navmesh)
      # The navigation cache the game itself wrote for its first level's environment, whole
      # and as the tiles of its one entry (after the 16-byte header and the 20-byte entry head).
      local data=$WORK/navmesh-seed game=$BUILD/src/app/lastconvoy
      ASAN_OPTIONS=detect_leaks=0 "$game" --headless --bot --levels 1 --seconds 60 --seed 1 \
        --data-dir "$data" >"$WORK/navmesh-seed.log" 2>&1
      cp "$data/navmesh-cache.bin" "$corpus/game_navmesh_cache.bin"
      tail -c +37 "$data/navmesh-cache.bin" >"$corpus/game_navmesh_tiles.bin"
      cp fuzz/dict/navmesh.dict "$dict" ;;
    remote_config)
      copy_seeds "$corpus" "$REPO"/fuzz/seeds/remote_config/*
      cat fuzz/dict/json.dict >"$dict" ;;
    ad_events)
      copy_seeds "$corpus" "$REPO"/fuzz/seeds/ad_events/*
      printf '"REWARDAPPROVEDINFO"\n"|"\n"DISPLAYEDINTER"\n"HIDDENINTER"\n"VIDEOBEGAN"\n"VIDEOSTOPPED"\n"LOADFAILED"\n' >"$dict" ;;
    cli)
      for f in fuzz/seeds/cli/*.args; do
        tr '\n' '\0' <"$f" | head -c -1 >"$corpus/$(basename "$f")"
      done
      cp fuzz/dict/cli.dict "$dict" ;;
  esac
}

# ---- running -----------------------------------------------------------------------------------

FAILED=()
SUMMARY=()

# Prints what a failed run reported: the verdict and the top frames of the project's own code
# (each function once: a stack overflow repeats the same few).
show_failure() {
  {
    grep -E "^==[0-9]+== ?(ERROR|WARNING)|runtime error:|^SUMMARY:|what\(\):|terminate called|ALARM|out-of-memory|Test unit written" "$1" | head -8 | cut -c1-240
    grep -E "^ +#[0-9]+ " "$1" |
      grep -vE " in (fuzzer::|__sanitizer|__asan|__ubsan|__interceptor|__pthread|raise|abort|std::terminate|__cxa_|main |_start|__libc)|\((/lib|/usr/lib)" |
      sed -E 's/^ +#[0-9]+ 0x[0-9a-f]+ in /    /' | awk '!seen[$0]++' | head -8 | cut -c1-240
  } || true
}

run_target() {
  local name=$1 bin=$BUILD/fuzz/lc_fuzz_$1
  if [ ! -x "$bin" ]; then
    echo "fuzz: $name: not built (see fuzz/CMakeLists.txt), skipped"
    SUMMARY+=("$(printf '%-9s skipped: not built' "$name")")
    return
  fi
  local failed=0
  # Saved reproducers first, one at a time, so that each one is reported.
  local regressions=0
  for f in "$REPO"/fuzz/regressions/"$name"/*; do
    [ -f "$f" ] || continue
    regressions=$((regressions + 1))
    local log=$BUILD/fuzz-logs/$name-regression-$(basename "$f").log
    if ! "$bin" "${LIMITS[@]}" "$f" >"$log" 2>&1; then
      echo "fuzz: $name: FAILED on regression input ${f#"$REPO"/} (log: $log)"
      show_failure "$log"
      failed=1
      FAILED+=("$name: regression ${f#"$REPO"/}")
    fi
  done
  echo "fuzz: $name: $regressions regression input(s) replayed"

  local corpus=$(realpath -m "${LC_FUZZ_CORPUS_DIR:-$WORK/corpus}/$name") dict=$WORK/$name.dict artifacts=$BUILD/fuzz-artifacts/$name
  local log=$BUILD/fuzz-logs/$name.log
  # The artifacts folder holds what the latest run found (fork mode with -ignore_crashes goes on
  # after a crash and exits 0, so a file here fails the run too).
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  make_seeds "$name" "$corpus" "$dict"
  echo "fuzz: $name: $(ls "$corpus" | wc -l) seed(s), ${SECONDS_PER_TARGET} s, -max_len=${MAX_LEN[$name]}"
  local rc=0
  "$bin" "$corpus" -max_total_time="$SECONDS_PER_TARGET" -max_len="${MAX_LEN[$name]}" \
    "${LIMITS[@]}" -dict="$dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
    -close_fd_mask=1 ${LC_FUZZ_FLAGS:-} >"$log" 2>&1 || rc=$?
  local execs rate
  execs=$(awk '/stat::number_of_executed_units:/ {print $2}' "$log" | tail -1)
  rate=$(awk '/stat::average_exec_per_sec:/ {print $2}' "$log" | tail -1)
  if [ -z "$execs" ]; then  # fork mode prints no final stats: its last status line instead
    execs=$(sed -nE 's/^#([0-9]+):? .*/\1/p' "$log" | tail -1)
    rate=$(sed -nE 's/^#[0-9]+:? .*exec\/s:? ([0-9]+).*/\1/p' "$log" | tail -1)
  fi
  local found
  found=$(find "$artifacts" -type f | wc -l)
  if [ "$rc" -ne 0 ] || [ "$found" -gt 0 ]; then
    echo "fuzz: $name: FAILED while fuzzing (exit $rc, $found input(s) in $artifacts, log: $log)"
    show_failure "$log"
    failed=1
    FAILED+=("$name: fuzzing (exit $rc, $found input(s) kept)")
  fi
  local verdict=ok
  [ "$failed" -eq 0 ] || verdict=FAILED
  SUMMARY+=("$(printf '%-9s %10s executions %7s exec/s  %s' "$name" "${execs:-?}" "${rate:-?}" "$verdict")")
}

for t in "${TARGETS[@]}"; do
  [ -n "${MAX_LEN[$t]:-}" ] || { echo "fuzz: unknown target \"$t\" (${ALL_TARGETS[*]})" >&2; exit 64; }
  run_target "$t"
done

echo "fuzz: summary (${SECONDS_PER_TARGET} s per target)"
printf '  %s\n' "${SUMMARY[@]}"
if [ ${#FAILED[@]} -gt 0 ]; then
  echo "fuzz: ${#FAILED[@]} failure(s):"
  printf '  %s\n' "${FAILED[@]}"
  echo "fuzz: crashing inputs are in $BUILD/fuzz-artifacts/; minimise one with" \
    "'$BUILD/fuzz/lc_fuzz_<target> -minimize_crash=1 -runs=10000 FILE' and keep it in" \
    "fuzz/regressions/<target>/, where every run replays it"
  exit 1
fi
echo "fuzz: no failures"
