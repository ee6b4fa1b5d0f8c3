"""Models' life cycle, variables, errors raised from the library."""

import os
import subprocess
import sys
import textwrap

import pytest

import qorv
from qorv import _lib


def test_one_open_model_at_a_time_and_a_second_after_the_first_closed():
    with qorv.Model() as first:
        x = first.int_var(0, 3, "x")
        with pytest.raises(qorv.Error, match="another"):
            qorv.Model()
        first.add(x >= 2)
        assert first.solve([x])[x] == 2
    assert not first.is_open
    with qorv.Model() as second:
        y = second.int_var(5, 6, "y")
        assert second.solve([y])[y] == 5
        with pytest.raises(qorv.Error, match="another model"):
            second.add(x == y)
    first.close()  # closing twice does nothing


@pytest.mark.parametrize("use", [
    lambda x, other: x.min,
    lambda x, other: x.domain,
    lambda x, other: 3 in x,
    lambda x, other: other.add(x <= 2),
    lambda x, other: other.solve([x]),
], ids=["min", "domain", "in", "add", "solve"])
def test_a_variable_of_a_closed_model_raises(use):
    m = qorv.Model()
    x = m.int_var(0, 3, "x")
    m.close()
    with qorv.Model() as other:
        with pytest.raises(qorv.Error, match="closed"):
            use(x, other)


def test_variables_and_domains(m):
    x = m.int_var(-2, 5, "x")
    y = m.int_var(values=[7, 1, 3, 3], name="y")
    b = m.bool_var("b")
    qs = m.int_vars(3, 1, 4, "q")
    assert (x.min, x.max, x.size) == (-2, 5, 8)
    assert y.domain == [1, 3, 7] and 3 in y and 2 not in y
    assert b.domain == [0, 1]
    assert [repr(q) for q in qs] == ["q[0]", "q[1]", "q[2]"]
    assert m.variables == [x, y, b, *qs]
    m.add(y != 1, y <= 5)
    assert y.is_fixed and y.value == 3
    with pytest.raises(qorv.Error, match="not fixed"):
        x.value
    with pytest.raises(ValueError):
        m.int_var(3, 2)
    with pytest.raises(qorv.Overflow):
        m.int_var(0, 2**31)


def test_a_failed_posting_makes_the_model_infeasible(m):
    x = m.int_var(0, 5, "x")
    y = m.int_var(0, 5, "y")
    assert m.add(x + y >= 3)
    assert m.add(x + y <= 2) is False
    assert not m.feasible
    assert m.add(x == 1) is False  # nothing more is posted
    assert m.solve([x, y]) is None and m.stats.status == "infeasible"
    assert list(m.solutions([x, y])) == []
    assert m.minimize(x, [x, y]) is None


def test_library_overflow_becomes_an_exception(m):
    with pytest.raises(qorv.Overflow):
        m.mul(46341, 46341)
    big = m.int_var(2**30, 2**31 - 1)
    other = m.int_var(2**30, 2**31 - 1)
    with pytest.raises(qorv.Overflow):
        m.add(big + other + big == 5)
    # the model is still usable after an error
    z = m.int_var(0, 2)
    assert m.solve([z])[z] == 0


def test_coefficients_outside_32_bits_are_refused(m):
    x = m.int_var(0, 1)
    with pytest.raises(qorv.Overflow):
        m.add(2**40 * x + m.int_var(0, 1) <= 3)


def test_no_memory_raises_instead_of_aborting():
    # A variable over {INT_MIN, INT_MAX} needs a bit vector of 2**32 bits: more than the address
    # space left to the child process. The library's default handler would abort it.
    code = textwrap.dedent("""
        import resource, sys
        sys.path[:0] = sys.argv[1:2]
        import qorv
        m = qorv.Model()
        with open('/proc/self/status') as f:
            vm = next(int(l.split()[1]) for l in f if l.startswith('VmSize')) * 1024
        resource.setrlimit(resource.RLIMIT_AS, (vm + (200 << 20),) * 2)
        try:
            m.int_var(values=[-2**31, 2**31 - 1])
        except qorv.NoMemory:
            print('NoMemory')
        x = m.int_var(0, 3)
        print(m.solve([x])[x])
    """)
    package = os.path.dirname(os.path.dirname(os.path.abspath(qorv.__file__)))
    out = subprocess.run([sys.executable, "-c", code, package], capture_output=True, text=True,
                         timeout=60)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split() == ["NoMemory", "0"]


def test_loading_names_every_place_tried(tmp_path):
    bogus = tmp_path / "libqorv.so.3"
    bogus.write_text("not a library")
    with pytest.raises(qorv.LibraryNotFound) as e:
        _lib.load_from([("next to the package", str(tmp_path / "absent.so")),
                        ("QORV_LIBRARY", str(bogus)),
                        ("the system's loader", "libqorv-none.so.0")])
    text = str(e.value)
    for part in ["absent.so", "no such file", str(bogus), "QORV_LIBRARY", "libqorv-none.so.0",
                 "system's loader"]:
        assert part in text


def test_library_version():
    assert qorv.library_version() == qorv.__version__
