#!/bin/sh
# check_cli.sh STATUS INPUT PROGRAM [ARGS...]: runs PROGRAM with ARGS and
# standard input from INPUT (a text, "-" for none); passes when it exits with
# STATUS and, for STATUS 2, says why in one line on standard error that
# starts with the program's name without its path.
status=$1 input=$2 program=$3
shift 3
err=$(mktemp)
if [ "$input" = - ]; then
  "$program" "$@" >/dev/null 2>"$err" </dev/null
else
  printf '%b' "$input" | "$program" "$@" >/dev/null 2>"$err"
fi
got=$?
lines=$(wc -l <"$err")
first=$(head -n 1 "$err")
rm -f "$err"
if [ "$got" -ne "$status" ]; then
  echo "exit status $got, expected $status" >&2
  exit 1
fi
if [ "$status" -eq 2 ]; then
  name=$(basename "$program")
  case "$first" in
    "$name: "*) ;;
    *) echo "reason does not start with '$name: ': $first" >&2; exit 1 ;;
  esac
  if [ "$lines" -ne 1 ]; then
    echo "$lines lines on standard error, expected 1" >&2
    exit 1
  fi
fi
exit 0
