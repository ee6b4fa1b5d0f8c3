#!/usr/bin/env bash
# Builds and runs the fuzzers with clang-14's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in their own build directory build-fuzz (or
# $REL_FUZZ_BUILD): the invariant fuzzer of the library
# (reliability/fuzz.cpp, fixed corpus reliability/fuzz_corpus) and the
# FlatZinc front end's fuzz target (fzn/fzn_fuzz.cpp, fixed corpus
# tests/fzn/fuzz_corpus).
#
#   reliability/fuzz.sh SECONDS       fuzzes the library for that long; the
#                                     corpus grows in build-fuzz/corpus,
#                                     failing inputs land in build-fuzz/crashes
#   reliability/fuzz.sh fzn SECONDS   the same for the FlatZinc front end, in
#                                     build-fuzz/fzn-corpus and fzn-crashes
#   reliability/fuzz.sh ci            replays both fixed corpora once,
#                                     repeatably, then fuzzes the front end for
#                                     $REL_FUZZ_CI_SECONDS (60) from its corpus
#                                     (skipped when clang-14 or its libFuzzer
#                                     runtime is missing)
#   reliability/fuzz.sh [fzn] FILE... runs the given inputs once each; with
#                                     REL_FUZZ_TRACE=1 the library's fuzzer
#                                     prints every call
#
# Needs the Debian packages clang-14 and libclang-rt-14-dev.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${REL_FUZZ_BUILD:-$root/build-fuzz}
target=rel
if [ "${1:-}" = fzn ]; then
  target=fzn
  shift
fi
mode=${1:-60}

if ! command -v clang++-14 >/dev/null ||
   ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  if [ "$mode" = ci ]; then
    echo "fuzz: skipped (clang-14 or libclang-rt-14-dev is not installed)"
    exit 0
  fi
  echo "fuzz: needs the packages clang-14 and libclang-rt-14-dev" >&2
  exit 2
fi

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQORV_FUZZ=ON >/dev/null
cmake --build "$build" -j"${QORV_JOBS:-$(nproc)}" --target rel_fuzz fzn_fuzz >/dev/null
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# Each fuzzer, its fixed corpus and the prefix of its folders in $build.
declare -A fuzzer=([rel]=$build/reliability/rel_fuzz [fzn]=$build/fzn/fzn_fuzz)
declare -A corpus=([rel]=$root/reliability/fuzz_corpus [fzn]=$root/tests/fzn/fuzz_corpus)
declare -A prefix=([rel]="" [fzn]=fzn-)

# explore TARGET SECONDS NEW_INPUTS CRASHES: fuzzes from the fixed corpus,
# adding new inputs to NEW_INPUTS and failing ones to CRASHES.
explore() {
  local t=$1 seconds=$2 inputs=$3 crashes=$4
  mkdir -p "$inputs" "$crashes"
  "${fuzzer[$t]}" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$inputs" "${corpus[$t]}"
}

# ci_run NAME LOG COMMAND...: runs a CI step quietly; on failure it prints
# the start of the report, its summary and where the failing input is.
ci_run() {
  local name=$1 log=$2 status=0
  shift 2
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    sed -n '/ERROR: \|runtime error: /,$p' "$log" | head -12
    grep '^SUMMARY: \|^Base64: ' "$log"
    echo "fuzz: $name FAILED (input: $(sed -n 's/.*Test unit written to //p' "$log"))"
    return "$status"
  fi
  echo "fuzz: $name, $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") executions, no failure"
}

case "$mode" in
  ci)
    # New inputs go to a scratch directory: the fixed corpora stay as they are.
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    status=0
    # Mutation paths depend on addresses (ASLR), so the replays of the fixed
    # corpora are the repeatable part; the timed run explores. Failing inputs
    # are kept in $build/crashes and $build/fzn-crashes.
    for t in rel fzn; do
      crashes=$build/${prefix[$t]}crashes
      mkdir -p "$scratch/$t" "$crashes"
      ci_run "$t: the fixed corpus replayed" "$scratch/$t.log" \
        "${fuzzer[$t]}" -seed=1 -runs=0 -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$crashes/" "$scratch/$t" "${corpus[$t]}" || status=1
    done
    # The timed run starts from the fixed corpus: it would only stop at the
    # same input.
    seconds=${REL_FUZZ_CI_SECONDS:-60}
    if [ "$status" -eq 0 ]; then
      ci_run "fzn: fuzzed for $seconds s" "$scratch/explore.log" \
        explore fzn "$seconds" "$scratch/fzn-new" "$build/fzn-crashes" || status=1
    else
      echo "fuzz: fzn: not fuzzed for $seconds s (a fixed corpus fails)"
    fi
    exit "$status"
    ;;
  *[!0-9]*)
    "${fuzzer[$target]}" -runs=1 "$@"
    ;;
  *)
    explore "$target" "$mode" "$build/${prefix[$target]}corpus" "$build/${prefix[$target]}crashes"
    ;;
esac
