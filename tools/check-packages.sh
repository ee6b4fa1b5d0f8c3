#!/usr/bin/env bash
# Builds the Debian packages libqorv3 and libqorv-dev from a built tree with
# CPack and checks them: lintian reports no error, the dependencies and the
# shlibs file are right, the packaged library exports exactly the names of
# the version script and needs only the C library, and tests/install/host.c
# builds (with the packaged qorv.pc) and runs against the unpacked copy.
# Skipped, with a message, when dpkg-deb, dpkg-shlibdeps or lintian is not
# installed (tools/install-deps.sh installs them as root).
#
#   tools/check-packages.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: tools/check-packages.sh BUILD_DIR}" && pwd)
for tool in dpkg-deb dpkg-shlibdeps lintian; do
  if ! command -v "$tool" >/dev/null; then
    echo "packages: skipped ($tool is not installed)"
    exit 0
  fi
done
fail() { echo "packages: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$build" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack failed"; }
version=$(sed -n 's/^#define QORV_VERSION "\(.*\)"$/\1/p' "$build/include/qorv_version.h")
major=${version%%.*}
runtime=$(ls "$tmp"/out/libqorv${major}_"$version"_*.deb)
dev=$(ls "$tmp"/out/libqorv-dev_"$version"_*.deb)

# Its tags are printed; only errors fail (as root it also warns about root).
status=0
lintian --fail-on error "$runtime" "$dev" >"$tmp/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$tmp/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian reported errors"

dpkg-deb -f "$runtime" Depends | grep -q '^libc6 (>= ' || fail "libqorv$major should depend on libc6 only"
[ "$(dpkg-deb -f "$dev" Depends)" = "libqorv$major (= $version)" ] || fail "libqorv-dev's Depends"
dpkg-deb -e "$runtime" "$tmp/control"
[ "$(cat "$tmp/control/shlibs")" = "libqorv $major libqorv$major (>= $version)" ] || fail "the shlibs file"

dpkg-deb -x "$runtime" "$tmp/root"
dpkg-deb -x "$dev" "$tmp/root"
lib=$(find "$tmp/root" -name "libqorv.so.$version")
cmake -DLIB="$lib" -DSANITIZED=OFF -P "$root/tests/check_exports.cmake" >/dev/null ||
  fail "the packaged library's exports or dependencies"

libdir=$(dirname "$lib")
# shellcheck disable=SC2046
"${CC:-cc}" -o "$tmp/host" "$root/tests/install/host.c" \
  $(PKG_CONFIG_LIBDIR="$libdir/pkgconfig" pkg-config --cflags --libs qorv) -Wl,-rpath,"$libdir"
out=$("$tmp/host") || fail "the host program failed"
[ "$out" = "qorv $version: x = 5, y = 10" ] || fail "the host program printed '$out'"
echo "packages: $(basename "$runtime") and $(basename "$dev") pass lintian, exports and a host build"
