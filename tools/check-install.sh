#!/usr/bin/env bash
# Checks the installed copy of a built tree: installs it into a temporary
# prefix, moves it (an installed tree must not depend on where it was put),
# looks for build-tree paths in it, and builds and runs tests/install/host.c
# against that copy only: with pkg-config, with a CMake project calling
# find_package(Qorv 3.8 REQUIRED), and compiled as C99 with
# -Wall -Wextra -pedantic -Werror; every installed example builds from its
# installed folder.
#
#   tools/check-install.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: tools/check-install.sh BUILD_DIR}" && pwd)
cc=${CC:-cc}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/staged" >/dev/null
mv "$tmp/staged" "$tmp/prefix"
prefix=$tmp/prefix
version=$(sed -n 's/^#define QORV_VERSION "\(.*\)"$/\1/p' "$prefix/include/qorv_version.h")
major=${version%%.*}

libdir=$(dirname "$(find "$prefix" -name "libqorv.so.$version")")
[ -f "$libdir/libqorv.so.$version" ] || fail "libqorv.so.$version is not installed"
[ "$(readlink "$libdir/libqorv.so.$major")" = "libqorv.so.$version" ] || fail "libqorv.so.$major link"
[ "$(readlink "$libdir/libqorv.so")" = "libqorv.so.$major" ] || fail "libqorv.so link"
for f in include/qorv.h include/qorv_version.h; do [ -f "$prefix/$f" ] || fail "$f is missing"; done
[ ! -e "$prefix/include/qorv_internal.h" ] || fail "the internal header is installed"
[ -f "$libdir/pkgconfig/qorv.pc" ] || fail "qorv.pc is missing"
for f in QorvConfig.cmake QorvConfigVersion.cmake QorvTargets.cmake; do
  [ -f "$libdir/cmake/Qorv/$f" ] || fail "$f is missing"
done
ls "$prefix"/share/doc/qorv/examples/*.c >/dev/null 2>&1 || fail "the examples' sources are missing"
if grep -rIl -e "$build" -e "$root" -e "$tmp/staged" "$prefix"; then
  fail "the files above name the build tree or the first prefix"
fi

expected="qorv $version: x = 5, y = 10"
run() {
  local out
  out=$("$@") || fail "$1 failed"
  [ "$out" = "$expected" ] || fail "$1 printed '$out'"
}

# pkg-config, seeing this prefix only.
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig
[ "$(pkg-config --modversion qorv)" = "$version" ] || fail "pkg-config --modversion qorv"
# shellcheck disable=SC2046
"$cc" -o "$tmp/host_pkgconfig" "$root/tests/install/host.c" $(pkg-config --cflags --libs qorv) \
  -Wl,-rpath,"$libdir"
run "$tmp/host_pkgconfig"

# Every installed example builds from the installed folder alone (with the
# warnings as errors, as in the project's build), and one of them runs.
examples=$prefix/share/doc/qorv/examples
for src in "$examples"/*.c; do
  # shellcheck disable=SC2046
  "$cc" -Wall -Wextra -Werror -o "$tmp/$(basename "$src" .c)" "$src" $(pkg-config --cflags --libs qorv) \
    -Wl,-rpath,"$libdir" || fail "the installed example $(basename "$src") does not build"
done
"$tmp/sendmore" | grep -q '^=10652$' || fail "the installed example sendmore does not run"

# CMake's find_package.
cmake -S "$root/tests/install/cmake_host" -B "$tmp/cmake_host" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_C_COMPILER="$cc" >"$tmp/cmake.log" ||
  { cat "$tmp/cmake.log"; fail "find_package(Qorv 3.8) failed"; }
grep -q "from $libdir/cmake/Qorv" "$tmp/cmake.log" || fail "find_package found another Qorv"
cmake --build "$tmp/cmake_host" >/dev/null
run "$tmp/cmake_host/host"

# The installed header as strict C99.
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror -I"$prefix/include" -c "$root/tests/install/host.c" \
  -o "$tmp/host_c99.o"

# The FlatZinc front end runs from the moved prefix.
if [ -x "$prefix/bin/fzn-qorv" ]; then
  "$prefix/bin/fzn-qorv" -a "$root/tests/fzn/model_syntax.fzn" 2>/dev/null | grep -q '^==========$' ||
    fail "the installed fzn-qorv does not run"
  [ -f "$prefix/share/minizinc/solvers/qorv.msc" ] || fail "qorv.msc is missing"
fi

echo "install check: the installed copy works with pkg-config, find_package(Qorv) and strict C99; its examples build"
