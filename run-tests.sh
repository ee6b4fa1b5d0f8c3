#!/usr/bin/env bash
# Builds Qorv and runs the whole test suite twice: in the normal build, then
# in an AddressSanitizer + UndefinedBehaviorSanitizer build where any report
# fails the run. Between the two, the fuzzer replays its fixed corpus
# (skipped when clang-14 and its libFuzzer runtime are not installed).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

reliability/fuzz.sh ci

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORV_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
