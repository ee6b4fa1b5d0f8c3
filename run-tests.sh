#!/usr/bin/env bash
# Builds Qorv and runs the whole test suite, each build in a folder of its own
# under build-test/ with the tests switched on and warnings as errors:
#
#   release  g++, Release (the build users make), then the installed copy is
#            checked: host programs built with pkg-config, with CMake's
#            find_package and as pedantic C99, against that copy only
#   fuzz     the fuzzer replays its fixed corpus (clang-14 and libFuzzer)
#   asan     g++ with AddressSanitizer + UndefinedBehaviorSanitizer; any
#            report fails the run
#   clang    clang-14, Release, with the export and dependency check
#
# With --ci (what CI runs) it also builds the Debian packages, checks them
# with lintian and builds a host program against their unpacked contents.
#
# Every ctest run fails when no test ran. Steps whose optional tools
# (valgrind, clang-14, libFuzzer, doxygen, lintian) are missing are skipped
# with a message; as root, tools/install-deps.sh installs them first.
#
#   ./run-tests.sh [--ci]     QORV_JOBS=N sets the build parallelism
set -euo pipefail
cd "$(dirname "$0")"
ci=0
[ "${1:-}" = --ci ] && ci=1
tools/install-deps.sh
jobs=${QORV_JOBS:-$(nproc)}
out=build-test
have() { command -v "$1" >/dev/null 2>&1; }
skip() { echo "== skipped: $*"; }
step() { echo "== $*"; }

# configure_and_test NAME [cmake options...]
configure_and_test() {
  local name=$1
  shift
  step "$name: build and test"
  cmake -S . -B "$out/$name" -DQORV_TESTS=ON -DQORV_WERROR=ON "$@" >/dev/null
  cmake --build "$out/$name" -j"$jobs"
  ctest --test-dir "$out/$name" --output-on-failure --no-tests=error -j"$jobs"
}

have valgrind || skip "valgrind leak tests (valgrind is not installed)"
have doxygen || skip "API reference check (doxygen is not installed)"

configure_and_test release -DCMAKE_BUILD_TYPE=Release
step "release: the installed copy"
tools/check-install.sh "$out/release"

step "fuzz: replay of the fixed corpus"
REL_FUZZ_BUILD=$PWD/$out/fuzz reliability/fuzz.sh ci

ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  configure_and_test asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORV_SANITIZE=ON

if have clang-14 && have clang++-14; then
  CC=clang-14 CXX=clang++-14 configure_and_test clang -DCMAKE_BUILD_TYPE=Release
else
  skip "clang build (clang-14 is not installed)"
fi

if [ "$ci" -eq 1 ]; then
  step "release: Debian packages"
  tools/check-packages.sh "$out/release"
fi
echo "== all steps passed"
