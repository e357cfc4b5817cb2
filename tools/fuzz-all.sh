#!/usr/bin/env bash
# Fuzzes every target in fuzz/ for the given number of seconds each, several
# at once, starting from its seed corpus. Fails when any target finds a fault;
# each find is kept as a new seed, fuzz/corpus/<target>/<fault>-<hash>, so it
# replays as a test from then on. New inputs that only widen coverage stay in
# a scratch folder and are thrown away.
#
#   tools/fuzz-all.sh [seconds per target, default 20] [build folder, default build/fuzz]
#   tools/fuzz-all.sh --wall SECONDS [build folder]  shares about that much wall time among the
#                                                    targets, 7 to 20 s each, the slow ones of
#                                                    tools/fuzz-slow.txt twice the others' (CI's run)
#   tools/fuzz-all.sh --build-only [build folder]   configures and builds, runs nothing
#
# A target with a dictionary of its input's words, fuzz/dict/<target>.dict, is given it, and one with a line in
# tools/fuzz-flags.txt the libFuzzer flags that line names. Each clean
# target's line says how many inputs it ran a second.
# FUZZ_JOBS sets how many targets run at once (default: the processor count).
# Needs clang; the build folder is configured and brought up to date first.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
if [ "${1:-}" = --build-only ]; then
  build_only=1
  shift
  set -- 0 "$@"
fi
wall=0
if [ "${1:-}" = --wall ]; then
  wall=$2
  shift 2
  set -- 0 "$@"
fi
seconds=${1:-20}
build=${2:-build/fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}
if [ "$wall" != 0 ]; then
  # every new target would otherwise lengthen the run; each keeps at least 8 s of its own. The targets run
  # in rounds of $jobs, and the last round, however few it holds, takes a whole share of the wall.
  targets=$(find fuzz -maxdepth 1 -name '*.cpp' | wc -l)
  rounds=$(((targets + jobs - 1) / jobs))
  seconds=$((wall / (rounds > 0 ? rounds : 1)))
  seconds=$((seconds < 8 ? 8 : (seconds > 20 ? 20 : seconds)))
fi
# Targets that run few inputs a second (tools/fuzz-slow.txt) need more time to reach as far: in CI's run each takes
# twice the share of the others, the others a little less, so that the whole takes the same time.
slow_targets=$({ grep -v '^#' tools/fuzz-slow.txt 2>/dev/null || true; } | awk 'NF { print $1 }')
plain_seconds=$seconds
slow_seconds=$seconds
if [ "$wall" != 0 ]; then
  slow_count=0
  for name in $slow_targets; do
    [ -f "fuzz/$name.cpp" ] && slow_count=$((slow_count + 1))
  done
  plain_seconds=$((seconds * targets / (targets + slow_count)))
  plain_seconds=$((plain_seconds < 5 ? 5 : plain_seconds))
  slow_seconds=$((plain_seconds * 2))
fi

# in CI (CI=true) every compiler warning fails the build
werror=$([ "${CI:-}" = true ] && echo ON || echo OFF)
source tools/phases.sh
# each engine file compiles on its own here (no KU_UNITY, unlike test.sh's builds): CI's check that every
# file compiles without the files of its batch
phase "fuzz: configure" env CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKU_FUZZ=ON -DKU_BENCH=OFF -DKU_WERROR="$werror" >/dev/null
# the fuzz targets and what they link, nothing else
phase "fuzz: build" cmake --build "$build" -j "$(nproc)" --target fuzz_targets
[ "$build_only" = 0 ] || exit 0

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; ku_phases_end' EXIT

# A short name for what the log reports; our own checks first, since they end in a plain abort.
fault_of() {
  local log=$1
  if grep -q "^fuzz: assertion failed" "$log"; then echo assertion
  elif grep -q "^fuzz: fatal error not accepted" "$log"; then echo fatal-error
  elif grep -q "ERROR: LeakSanitizer" "$log"; then echo leak
  elif grep -q "ERROR: libFuzzer: timeout" "$log"; then echo timeout
  elif grep -q "ERROR: libFuzzer: out-of-memory" "$log"; then echo out-of-memory
  elif grep -q "^SUMMARY: [A-Za-z]*Sanitizer: " "$log"; then
    grep -m1 "^SUMMARY: [A-Za-z]*Sanitizer: " "$log" | sed 's/^SUMMARY: [A-Za-z]*Sanitizer: \([A-Za-z-]*\).*/\1/' | tr 'A-Z' 'a-z'
  elif grep -q " in abort " "$log"; then echo check-failed  # one of the target's own checks
  else echo crash
  fi
}

fuzz_one() {
  local name=$1
  # libFuzzer stops at its first check past a whole second beyond -max_total_time, and a target takes another
  # fifth of a second to start and end: asked for a second less, a target runs the seconds it was given
  # (measured: 4.2 to 4.5 s for -max_total_time=3)
  local limit=$(($2 > 1 ? $2 - 1 : 1))
  local dir=$scratch/$name
  mkdir -p "$dir/new"
  # a text target's words and punctuation, where it has them
  local dict=()
  [ -f "fuzz/dict/$name.dict" ] && dict=(-dict="fuzz/dict/$name.dict")
  # its own libFuzzer flags, where it has some
  local flags=()
  read -r -a flags < <({ grep -v '^#' tools/fuzz-flags.txt 2>/dev/null || true; } | awk -v n="$name" '$1 == n { $1 = ""; print }') || true
  local start=$SECONDS
  if "$build/fuzz/fuzz_$name" -max_total_time="$limit" -timeout=25 -rss_limit_mb=2048 "${dict[@]}" "${flags[@]}" \
      -artifact_prefix="$dir/" -print_final_stats=1 "$dir/new" "fuzz/corpus/$name" >"$dir/log" 2>&1; then
    local runs
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$')
    local took=$((SECONDS - start > 0 ? SECONDS - start : 1))
    echo "fuzz: $name: clean (${runs:-0} runs, $(( ${runs:-0} / took )) a second)"
    return 0
  fi
  local fault
  fault=$(fault_of "$dir/log")
  local found=0
  for artifact in "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir"/slow-unit-*; do
    [ -f "$artifact" ] || continue
    local seed
    seed="fuzz/corpus/$name/$fault-$(sha1sum "$artifact" | cut -c1-12)"
    cp "$artifact" "$seed"
    echo "fuzz: $name: $fault, kept as $seed"
    found=1
  done
  [ "$found" = 1 ] || echo "fuzz: $name: $fault without an input to keep"
  echo "---- fuzz_$name log (last lines) ----"
  tail -n 40 "$dir/log"
  return 1
}

fuzz_start=$SECONDS
failed=0
running=0
# Targets with a known open fault are left out of the short run (their seeds still replay as
# tests) until it is mended; tools/fuzz-open.txt names each with the fault.
# An empty list (or no file) leaves nothing out; grep finding no line must not end the script.
open_faults=$({ grep -v '^#' tools/fuzz-open.txt 2>/dev/null || true; } | awk '{print $1}')
# the slow targets first, so that their longer runs do not end the run alone
ordered=()
for name in $slow_targets; do
  [ -f "fuzz/$name.cpp" ] && ordered+=("$name")
done
for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  grep -qx "$name" <<<"$slow_targets" || ordered+=("$name")
done
for name in "${ordered[@]}"; do
  if grep -qx "$name" <<<"$open_faults"; then
    echo "fuzz: $name: left out, open fault in tools/fuzz-open.txt"
    continue
  fi
  share=$plain_seconds
  grep -qx "$name" <<<"$slow_targets" && share=$slow_seconds
  fuzz_one "$name" "$share" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done

t=$((SECONDS - fuzz_start))
ku_phase_note "fuzz: run" "$t" "$failed"
if [ "$failed" != 0 ]; then
  echo "fuzz: faults found; their inputs are new seeds under fuzz/corpus/"
  exit 1
fi
if [ "$plain_seconds" = "$slow_seconds" ]; then
  echo "fuzz: every target ran ${plain_seconds} s without a find"
else
  echo "fuzz: every target ran its share (${plain_seconds} s, ${slow_seconds} s for the slow ones) without a find"
fi
