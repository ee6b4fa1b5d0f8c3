#!/usr/bin/env bash
# Builds Qorv and runs the whole test suite, each build in a folder of its own
# under build-test/ with the tests switched on and warnings as errors. The
# stages:
#
#   release   g++, Release (the build users make)
#   install   the installed copy of the release build: host programs built
#             with pkg-config, with CMake's find_package and as pedantic C99,
#             and the installed examples, against that copy only
#   fuzz      both fuzzers replay their fixed corpora and the FlatZinc fuzzer
#             explores for 60 s (clang-14 and libFuzzer)
#   asan      g++ with AddressSanitizer + UndefinedBehaviorSanitizer; any
#             report fails the run
#   clang     clang-14, Release, with the export and dependency check
#   packages  with --ci (what CI runs): the Debian packages, checked with
#             lintian, and a host program built against their unpacked
#             contents
#
# Each stage prints one line; its whole output goes to
# build-test/logs/STAGE.log, and a failing stage also prints the end of that
# log (for the tests: which failed, and the end of their output). The run
# ends with a summary: per stage the tests run, passed, failed and skipped,
# with the reasons of the skips. A failing stage does not stop the later
# ones (except those that need its build), and the run then exits 1.
#
# Every ctest run fails when no test ran. Steps whose optional tools
# (valgrind, clang-14, libFuzzer, doxygen, lintian) are missing are skipped
# with a reason; as root, tools/install-deps.sh installs them first.
#
#   ./run-tests.sh [--ci]     QORV_JOBS=N sets the build parallelism
set -uo pipefail
cd "$(dirname "$0")" || exit 1
ci=0
[ "${1:-}" = --ci ] && ci=1
out=build-test
logs=$out/logs
rm -rf "$logs"
mkdir -p "$logs"
tools/install-deps.sh >"$logs/deps.log" 2>&1 || { cat "$logs/deps.log"; exit 1; }
export QORV_JOBS=${QORV_JOBS:-$(nproc)}
have() { command -v "$1" >/dev/null 2>&1; }

summary=()   # one line per stage, with the details (skip reasons) under it
built=()     # the stages whose build succeeded
status=0
start_all=$SECONDS

# Tests that are not built at all for want of a tool.
notes=()
have valgrind || notes+=("valgrind leak tests: not built (valgrind is not installed)")
if ! have minizinc || ! have python3; then
  notes+=("FlatZinc model tests: not built (minizinc or python3 is not installed)")
fi
missing=$(grep '^optional packages not installed' "$logs/deps.log")
[ -n "$missing" ] && notes+=("$missing")

# finish NAME RESULT START TEXT [DETAILS]: prints the stage's line and adds
# it, with the detail lines, to the summary.
finish() {
  local line
  line=$(printf '%-9s %-8s %4ds  %s' "$1" "$2" $((SECONDS - $3)) "$4")
  echo "$line"
  summary+=("$line")
  [ -n "${5:-}" ] && summary+=("$5")
  [ "$2" = passed ] || [ "$2" = skipped ] || status=1
}

# failed_tests LOG: the list of failed tests and, for the first five, the
# start of a sanitizer's report or else the end of their output, from a
# ctest log written with --output-on-failure.
failed_tests() {
  local block test
  block=$(sed -n '/^The following tests FAILED:/,$p' "$1" | grep -v '^Errors while running CTest')
  echo "$block"
  sed -n 's/^[[:space:]]*[0-9]* - \(.*\) ([^)]*)$/\1/p' <<<"$block" | head -5 | while read -r test; do
    echo "--- $test:"
    awk -v t="$test" '
      /Test +#[0-9]+: / && index($0, ": " t " ") { on = 1; next }
      on && /^ *([0-9]+\/[0-9]+ Test +#|Start +[0-9]+: )|^[0-9]+% tests passed/ { on = 0 }
      on' "$1" >"$logs/failed.txt"
    if grep -q '^==[0-9]*==ERROR: \|runtime error: ' "$logs/failed.txt"; then
      sed -n '/^==[0-9]*==ERROR: \|runtime error: /,$p' "$logs/failed.txt" | head -15
      grep '^SUMMARY: ' "$logs/failed.txt"
    else
      tail -25 "$logs/failed.txt"
    fi
  done
  rm -f "$logs/failed.txt"
}

# skip_reasons JUNIT LOG: one line per reason tests were skipped for, with
# their number and the first names. The reason is the first line of a
# test's output that speaks of skipping, else ctest's own. Only the tests
# the ctest log lists as skipped or disabled count (a missing program is a
# failure).
skip_reasons() {
  local skipped
  skipped=$(sed -n '/^The following tests did not run:/,/^$/s/^[[:space:]]*[0-9]* - \(.*\) (\(Skipped\|Disabled\))$/\1/p' "$2")
  [ -n "$skipped" ] || return 0
  awk -v list="$skipped" '
    BEGIN { n = split(list, names, "\n"); for (i = 1; i <= n; i++) wanted[names[i]] = 1 }
    function text(s) { gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&amp;/, "\\&", s); return s }
    /<testcase / { name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name); name = text(name)
                   skipped = name in wanted; reason = ""; fallback = "disabled"; next }
    skipped && /<skipped message="/ { m = $0; sub(/.*message="/, "", m); sub(/".*/, "", m); fallback = text(m); next }
    skipped && reason == "" && tolower($0) ~ /skip/ { r = $0; sub(/.*<system-out>/, "", r); sub(/^-- /, "", r); reason = text(r) }
    skipped && /<\/testcase>/ { print (reason != "" ? reason : fallback) "\t" name; skipped = 0 }' "$1" |
  sort | awk -F '\t' '
    function flush() { printf "%s            skipped %d: %s (%s)", (out++ ? "\n" : ""), n, last, names }
    $1 != last { if (NR > 1) flush(); last = $1; n = 0; names = "" }
    { n++; if (n <= 3) names = names (n > 1 ? ", " : "") $2; else if (n == 4) names = names ", ..." }
    END { if (NR) flush() }'
}

# ctest_stage NAME [cmake options...]: configures, builds and runs the tests
# in build-test/NAME.
ctest_stage() {
  local name=$1 log=$logs/$1.log start=$SECONDS rc=0
  shift
  if ! { cmake -S . -B "$out/$name" -DQORV_TESTS=ON -DQORV_WERROR=ON "$@" &&
         cmake --build "$out/$name" -j"$QORV_JOBS"; } >"$log" 2>&1; then
    finish "$name" FAILED "$start" "the build failed"
    tail -40 "$log"
    return
  fi
  built+=("$name")
  ctest --test-dir "$out/$name" --output-on-failure --no-tests=error -j"$QORV_JOBS" \
    --output-junit "$PWD/$logs/$name.xml" >>"$log" 2>&1 </dev/null || rc=$?
  local result=passed total failed skipped
  total=$(sed -n 's/^[0-9]*% tests passed, [0-9]* tests\{0,1\} failed out of \([0-9]*\)$/\1/p' "$log")
  failed=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of [0-9]*$/\1/p' "$log")
  skipped=$(sed -n '/^The following tests did not run:/,/^$/p' "$log" | grep -c '(\(Skipped\|Disabled\))$')
  [ "$rc" -eq 0 ] || result=FAILED
  finish "$name" "$result" "$start" \
    "${total:-0} tests: $((${total:-0} - ${failed:-0} - skipped)) passed, ${failed:-0} failed, $skipped skipped" \
    "$(skip_reasons "$logs/$name.xml" "$log" 2>/dev/null)"
  if [ "$rc" -ne 0 ]; then
    if [ -n "$failed" ] && [ "$failed" -gt 0 ]; then failed_tests "$log"; else tail -40 "$log"; fi
  fi
}

# script_stage NAME COMMAND...: a check script, one check; a last line
# "...: skipped (reason)" means it was skipped.
script_stage() {
  local name=$1 log=$logs/$1.log start=$SECONDS rc=0 last
  shift
  "$@" >"$log" 2>&1 </dev/null || rc=$?
  last=$(tail -1 "$log")
  if [ "$rc" -ne 0 ]; then
    finish "$name" FAILED "$start" "1 check: $last"
    tail -40 "$log"
  elif [[ "$last" == *": skipped ("* ]]; then
    finish "$name" skipped "$start" "${last#*: skipped }"
  else
    finish "$name" passed "$start" "1 check: ${last#*: }"
  fi
}

# fuzz_stage: each run of reliability/fuzz.sh ci prints one line, "fuzz:
# NAME, ... no failure" or "fuzz: NAME FAILED ...", counted as a test.
fuzz_stage() {
  local log=$logs/fuzz.log start=$SECONDS rc=0 passed failed runs
  REL_FUZZ_BUILD=$PWD/$out/fuzz reliability/fuzz.sh ci >"$log" 2>&1 </dev/null || rc=$?
  passed=$(grep -c '^fuzz: .*, no failure$' "$log")
  failed=$(grep -c '^fuzz: .* FAILED' "$log")
  runs=$(sed -n 's/^fuzz: \(.*\(no failure\|FAILED\|not fuzzed.*\)\).*/            \1/p' "$log")
  if [ "$rc" -eq 0 ] && grep -q '^fuzz: skipped' "$log"; then
    finish fuzz skipped "$start" "$(sed -n 's/^fuzz: skipped //p' "$log")"
  elif [ "$rc" -ne 0 ]; then
    finish fuzz FAILED "$start" "$((passed + failed)) runs: $passed passed, $failed failed" "$runs"
    grep -v ', no failure$' "$log" | tail -60
  else
    finish fuzz passed "$start" "$passed runs: $passed passed, 0 failed" "$runs"
  fi
}

# after_release NAME COMMAND...: a check of the release build, when it built.
after_release() {
  if [[ " ${built[*]} " == *" release "* ]]; then
    script_stage "$@"
  else
    finish "$1" "not run" "$SECONDS" "(the release build failed)"
  fi
}

ctest_stage release -DCMAKE_BUILD_TYPE=Release
after_release install tools/check-install.sh "$out/release"

fuzz_stage

ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest_stage asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORV_SANITIZE=ON

if have clang-14 && have clang++-14; then
  CC=clang-14 CXX=clang++-14 ctest_stage clang -DCMAKE_BUILD_TYPE=Release
else
  finish clang skipped "$SECONDS" "(clang-14 is not installed)"
fi

[ "$ci" -eq 1 ] && after_release packages tools/check-packages.sh "$out/release"

echo
echo "Summary (logs in $logs/):"
printf '%s\n' "${summary[@]}"
for note in "${notes[@]}"; do echo "  $note"; done
elapsed=$((SECONDS - start_all))
if [ "$status" -eq 0 ]; then
  printf 'all stages passed in %dm%02ds\n' $((elapsed / 60)) $((elapsed % 60))
else
  printf 'FAILED (%dm%02ds): the failing stages print the end of their logs above\n' \
    $((elapsed / 60)) $((elapsed % 60))
fi
exit "$status"
