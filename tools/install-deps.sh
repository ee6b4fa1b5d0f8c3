#!/usr/bin/env bash
# Installs what building and testing Qorv needs, from Debian's packages.
# Idempotent: nothing is fetched when everything is already there.
#
# As root it installs what is missing. Another user gets a list of what is
# missing: without a required package the script fails; without optional
# ones it succeeds and run-tests.sh skips the steps that need them.
#
#   tools/install-deps.sh [EXTRA_PACKAGE...]
set -euo pipefail
required="cmake g++ make libgtest-dev pkg-config $*"
# valgrind: leak tests; clang-14 and its runtime: the clang build and the
# fuzzer; minizinc, flatzinc and python3: the FlatZinc model tests; doxygen:
# the API reference; dpkg-dev, fakeroot, file and lintian: the Debian
# packages; mpich and libmpich-dev: fzn-qorv-mpi and its test.
optional="valgrind clang-14 libclang-rt-14-dev minizinc flatzinc python3 python3-pytest python3-setuptools python3-matplotlib doxygen dpkg-dev fakeroot file lintian mpich libmpich-dev"

missing_from() {
  local p out=""
  for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || out="$out $p"; done
  echo "$out"
}
missing_required=$(missing_from $required)
missing_optional=$(missing_from $optional)
missing="$missing_required$missing_optional"
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if [ -n "$missing_required" ]; then
    echo "missing packages:$missing_required (run as root or install them)" >&2
    exit 1
  fi
  echo "optional packages not installed:$missing_optional (the steps that need them are skipped)" >&2
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -y
apt-get install -y --no-install-recommends $missing
