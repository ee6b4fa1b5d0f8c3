#!/bin/sh
# Installs the package both ways and solves a small model with each:
#   cmake --install of the library and the package into a fresh prefix (the package finds the
#   library through the link next to itself, with QORV_LIBRARY unset);
#   pip install --no-build-isolation --no-index of a copy of the source tree
#   into a target folder (the library from QORV_LIBRARY).
#   check_install.sh PYTHON BUILD_DIR PACKAGE_SOURCE WORK_DIR PYTHON_INSTALL_DIR
set -eu
python=$1 build=$2 source=$3 work=$4 pydir=$5
rm -rf "$work"
mkdir -p "$work"
unset QORV_LIBRARY
program='
import qorv
with qorv.Model() as m:
    xs = m.int_vars(4, 1, 4, "q")
    m.add(qorv.all_different(xs), xs[0] + xs[1] == 7)
    print(m.solve(xs).values(xs))
'
want='[3, 4, 1, 2]'

for component in Runtime Python; do
  cmake --install "$build" --prefix "$work/prefix" --component $component >>"$work/install.log"
done
got=$(cd "$work" && PYTHONPATH="$work/prefix/$pydir" "$python" -c "$program")
[ "$got" = "$want" ] || { echo "cmake --install: got $got, want $want"; exit 1; }
[ -f "$work/prefix/$pydir/qorv/py.typed" ] || { echo "cmake --install: no py.typed"; exit 1; }

cp -r "$source" "$work/source"
rm -rf "$work/source/build" "$work/source/"*.egg-info
"$python" -m pip install --quiet --no-build-isolation --no-index --target "$work/target" \
  "$work/source" >"$work/pip.log" 2>&1 || { cat "$work/pip.log"; exit 1; }
got=$(cd "$work" && PYTHONPATH="$work/target" QORV_LIBRARY="$build/libqorv.so.3" "$python" -c "$program")
[ "$got" = "$want" ] || { echo "pip install: got $got, want $want"; exit 1; }
echo "python install: ok"
