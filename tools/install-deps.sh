#!/usr/bin/env bash
# Installs what building and testing Qorv needs, from Debian's packages.
# Idempotent: nothing is fetched when everything is already there.
set -euo pipefail
need="cmake g++ make libgtest-dev valgrind clang-14 libclang-rt-14-dev minizinc flatzinc python3 $*"
missing=""
for p in $need; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages:$missing (run as root or install them)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -y
apt-get install -y --no-install-recommends $missing
