#!/bin/sh
# check_training.sh BUILD_DIR NAME...: the instances NAME of the training set
# (bench/minizinc) through MiniZinc with fzn-qorv, each with the verdict ok:
# the status and the optimum or count of the manifest, the solutions checked
# by Gecode. Exits 77 (skipped) when minizinc or its Gecode solver is missing.
build=$1
shift
if ! command -v minizinc >/dev/null 2>&1; then
  echo "minizinc not found: skipped"
  exit 77
fi
if ! minizinc --solvers 2>/dev/null | grep -qi gecode; then
  echo "MiniZinc has no Gecode solver (Debian: flatzinc): skipped"
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
MZN_SOLVER_PATH=$build/share/minizinc/solvers${MZN_SOLVER_PATH:+:$MZN_SOLVER_PATH} TIME_LIMIT=${TIME_LIMIT:-20} \
  exec "$here/../../bench/minizinc/run.sh" qorv "$@"
