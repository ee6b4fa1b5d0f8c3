#!/bin/sh
# check_run.sh STATUS PATTERN INPUT PROGRAM [ARGS...]: runs PROGRAM with ARGS
# and passes when it exits with STATUS and a line of its output (standard
# output and error) matches the extended regular expression PATTERN.
# Standard input is empty for INPUT "-", the output of awk -f INPUT for an
# .awk file, and the file INPUT otherwise.
status=$1 pattern=$2 input=$3 program=$4
shift 4
out=$(mktemp)
case "$input" in
  -) "$program" "$@" </dev/null >"$out" 2>&1 ;;
  *.awk) awk -f "$input" </dev/null | "$program" "$@" >"$out" 2>&1 ;;
  *) "$program" "$@" <"$input" >"$out" 2>&1 ;;
esac
got=$?
fail() {
  echo "$1" >&2
  head -n 20 "$out" >&2
  rm -f "$out"
  exit 1
}
[ "$got" -eq "$status" ] || fail "exit status $got, expected $status"
grep -Eq -- "$pattern" "$out" || fail "no line matches '$pattern' in:"
rm -f "$out"
