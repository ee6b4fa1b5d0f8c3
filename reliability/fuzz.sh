#!/usr/bin/env bash
# Builds and runs the invariant fuzzer (reliability/fuzz.cpp) with clang-14's
# libFuzzer, in its own build directory build-fuzz (or $REL_FUZZ_BUILD).
#
#   reliability/fuzz.sh SECONDS   fuzzes for that long; the corpus grows in
#                                 build-fuzz/corpus, failing inputs land in
#                                 build-fuzz/crashes
#   reliability/fuzz.sh ci        replays the fixed corpus reliability/fuzz_corpus
#                                 once, repeatably (skipped when clang-14 or its
#                                 libFuzzer runtime is missing)
#   reliability/fuzz.sh FILE...   runs the given inputs once each; with
#                                 REL_FUZZ_TRACE=1 it prints every call
#
# Needs the Debian packages clang-14 and libclang-rt-14-dev.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${REL_FUZZ_BUILD:-$root/build-fuzz}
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
cmake --build "$build" -j"$(nproc)" --target rel_fuzz >/dev/null
fuzzer=$build/reliability/rel_fuzz
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

case "$mode" in
  ci)
    # New inputs go to a scratch directory: the fixed corpus stays as it is.
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    status=0
    # Mutation paths depend on addresses (ASLR), so CI only replays the fixed
    # corpus, which is repeatable; the timed runs explore.
    "$fuzzer" -seed=1 -runs=0 -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$scratch/" "$scratch" "$root/reliability/fuzz_corpus" >"$scratch/log" 2>&1 ||
      status=$?
    if [ "$status" -ne 0 ]; then
      tail -60 "$scratch/log"
      echo "fuzz: FAILED (the failing input is printed above as Base64)"
      exit "$status"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/log")
    echo "fuzz: the fixed corpus replayed ($runs executions), no invariant violated"
    ;;
  *[!0-9]*)
    "$fuzzer" -runs=1 "$@"
    ;;
  *)
    mkdir -p "$build/corpus" "$build/crashes"
    "$fuzzer" -max_total_time="$mode" -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/" "$build/corpus" "$root/reliability/fuzz_corpus"
    ;;
esac
