"""The newer global constraints: solutions against brute force, pruning, bad arguments."""

import ctypes
import gc
import itertools

import pytest

import qorv
from qorv import constraints
from conftest import all_solutions, brute
from test_constraints import no_overlap

B = [0, 1]
R3 = range(0, 3)
BIG = [(7 * i * i + 3) % 50 - 20 for i in range(80)]   # long enough for cs_ElementDom


def is_circuit(succ, offset, sub):
    nodes = [i for i, s in enumerate(succ) if not sub or s - offset != i]
    if not nodes:
        return sub
    seen, i = set(), nodes[0]
    while i not in seen:
        seen.add(i)
        i = succ[i] - offset
        if not 0 <= i < len(succ):
            return False
    return i == nodes[0] and seen == set(nodes)


def apart(x, y, w, h):
    return all(x[i] + w[i] <= x[j] or x[j] + w[j] <= x[i] or y[i] + h[i] <= y[j]
               or y[j] + h[j] <= y[i] for i, j in itertools.combinations(range(len(x)), 2))


CASES = {
    **{f"all_different {s}": ([range(1, 5)] * 3 + [range(2, 4)],
                              lambda m, x, s=s: qorv.all_different(x, strength=s),
                              lambda *v: len(set(v)) == 4) for s in ("value", "bounds", "domain")},
    "all_different_except": ([range(0, 3)] * 4, lambda m, x: qorv.all_different_except(x, 0),
                             lambda *v: len([a for a in v if a]) == len({a for a in v if a})),
    "circuit": ([range(0, 5)] * 4, lambda m, x: qorv.circuit(x),
                lambda *s: is_circuit(s, 0, False)),
    "circuit with an offset": ([range(1, 5)] * 4, lambda m, x: qorv.circuit(x, offset=1),
                               lambda *s: is_circuit(s, 1, False)),
    "subcircuit": ([range(-1, 4)] * 4, lambda m, x: qorv.subcircuit(x),
                   lambda *s: is_circuit(s, 0, True)),
    "inverse": ([range(0, 4)] * 3 + [range(1, 4)] * 3,
                lambda m, x: qorv.inverse(x[:3], x[3:], f_base=1, g_base=0),
                lambda *v: all((v[i] == j) == (v[3 + j] == 1 + i)
                               for i in range(3) for j in range(3))
                and all(0 <= v[i] < 3 for i in range(3))),
    "table over any ints": ([range(-5, 3), range(2000, 2003)],
                            lambda m, x: qorv.table(x, [(-5, 2001), (2, 2000), (-1, 2002),
                                                        (2, 2002), (9, 2000)]),
                            lambda *v: v in [(-5, 2001), (2, 2000), (-1, 2002), (2, 2002)]),
    "table with a variable twice": ([range(0, 3), range(0, 3)],
                                    lambda m, x: qorv.table([x[0], x[1], x[0]],
                                                            [(0, 1, 0), (1, 2, 0), (2, 2, 2)]),
                                    lambda a, b: (a, b, a) in [(0, 1, 0), (1, 2, 0), (2, 2, 2)]),
    "not_in_table": ([range(0, 3)] * 3,
                     lambda m, x: qorv.not_in_table(x, [(0, 1, 2), (1, 1, 1), (2, 0, 0)]),
                     lambda *v: v not in [(0, 1, 2), (1, 1, 1), (2, 0, 0)]),
    "element over a large array": ([range(-2, 85), range(-25, 35)],
                                   lambda m, x: qorv.element(x[0], BIG, x[1]),
                                   lambda i, v: 0 <= i < len(BIG) and BIG[i] == v),
    "element function over a large array": ([range(0, 80), range(-25, 35)],
                                            lambda m, x: m.element(x[0], BIG) == x[1] + 1,
                                            lambda i, v: BIG[i] == v + 1),
    "clause": ([B] * 4, lambda m, x: qorv.clause(x[:2], x[2:]),
               lambda a, b, c, d: a or b or not c or not d),
    "clause over wider domains": ([range(-1, 3)] * 2, lambda m, x: qorv.clause([x[0]], [x[1]]),
                                  lambda a, b: a in B and b in B and (a or not b)),
    "reified clause": ([B] * 4, lambda m, x: qorv.clause(x[:1], x[1:3], reif=x[3]),
                       lambda a, b, c, r: r == int(bool(a or not b or not c))),
    "reified empty clause": ([B], lambda m, x: qorv.clause([], [], reif=x[0]),
                             lambda r: r == 0),
    "conjunction": ([B] * 3, lambda m, x: qorv.conjunction(x[:1], x[1:]),
                    lambda a, b, c: a and not b and not c),
    "reified conjunction": ([B] * 4, lambda m, x: qorv.conjunction(x[:2], x[2:3], reif=x[3]),
                            lambda a, b, c, r: r == int(bool(a and b and not c))),
    **{f"{name} {k}": ([B] * 4, lambda m, x, f=f, k=k: f(x, k),
                       lambda *v, p=p, k=k: p(sum(v), k))
       for name, f, p in [("at_most_k", qorv.at_most_k, lambda s, k: s <= k),
                          ("at_least_k", qorv.at_least_k, lambda s, k: s >= k),
                          ("exactly_k", qorv.exactly_k, lambda s, k: s == k)]
       for k in (0, 2, 4)},
    "at_most_k with a variable twice": ([B] * 3,
                                        lambda m, x: qorv.at_most_k([x[0], x[0], x[1], x[2]], 2),
                                        lambda a, b, c: 2 * a + b + c <= 2),
    **{f"{name} {nx}x{ny}": ([R3] * (nx + ny),
                             lambda m, x, f=f, nx=nx: f(x[:nx], x[nx:]),
                             lambda *v, p=p, nx=nx: p(v[:nx], v[nx:]))
       for name, f, p in [("lex_le", qorv.lex_le, lambda a, b: a <= b),
                          ("lex_lt", qorv.lex_lt, lambda a, b: a < b)]
       for nx, ny in [(3, 3), (2, 3), (3, 2)]},
    "global_cardinality": ([range(0, 4)] * 4 + [range(0, 5)] * 2,
                           lambda m, x: qorv.global_cardinality(x[:4], [1, 3], x[4:]),
                           lambda *v: v[:4].count(1) == v[4] and v[:4].count(3) == v[5]),
    "global_cardinality closed": ([range(0, 4)] * 4 + [range(0, 5)] * 2,
                                  lambda m, x: qorv.global_cardinality(x[:4], [1, 3], x[4:],
                                                                       closed=True),
                                  lambda *v: v[:4].count(1) == v[4] and v[:4].count(3) == v[5]
                                  and set(v[:4]) <= {1, 3}),
    "global_cardinality with constant counts": ([range(0, 3)] * 4,
                                                lambda m, x: qorv.global_cardinality(
                                                    x, [0, 2], [1, 2]),
                                                lambda *v: v.count(0) == 1 and v.count(2) == 2),
    "diffn": ([range(0, 3)] * 6 + [range(1, 3)],
              lambda m, x: qorv.diffn(x[0:3], x[3:6], [2, 1, x[6]], [1, 2, 1]),
              lambda x0, x1, x2, y0, y1, y2, w: apart([x0, x1, x2], [y0, y1, y2], [2, 1, w],
                                                      [1, 2, 1])),
    "diffn with a rectangle of size 0": ([range(0, 3)] * 4,
                                         lambda m, x: qorv.diffn(x[:2], x[2:], [2, 0], [2, 0]),
                                         lambda x0, x1, y0, y1: apart([x0, x1], [y0, y1],
                                                                      [2, 0], [2, 0])),
    "unary": ([range(0, 5)] * 3 + [range(0, 3)],
              lambda m, x: qorv.unary(x[:3], [2, 1, x[3]]),
              lambda a, b, c, d: no_overlap([a, b, c], [2, 1, d], [1, 1, 1], 1)),
    "cumulative strong": ([range(0, 4)] * 3 + [range(1, 3), range(1, 3)],
                          lambda m, x: qorv.cumulative(x[:3], [2, 1, x[3]], [1, 1, 2], x[4],
                                                       strong=True),
                          lambda a, b, c, d, cap: no_overlap([a, b, c], [2, 1, d], [1, 1, 2],
                                                             cap)),
}


@pytest.mark.parametrize("name", list(CASES))
def test_global_solutions(m, name):
    domains, post, pred = CASES[name]
    xs = [m.int_var(values=list(d), name=f"x{i}") for i, d in enumerate(domains)]
    expected = brute([list(d) for d in domains], pred)
    assert expected  # every case has solutions
    assert m.add(post(m, xs))
    assert all_solutions(m, xs) == expected


@pytest.mark.parametrize("post", [
    lambda m, x: qorv.circuit(x[:1]),
    lambda m, x: qorv.all_different([x[0], x[0]], strength="domain"),
    lambda m, x: qorv.all_different([x[0], x[0]], strength="bounds"),
    lambda m, x: qorv.table(x, []),
    lambda m, x: qorv.not_in_table([], [()]),
    lambda m, x: qorv.clause([], []),
    lambda m, x: qorv.at_least_k(x, 3),
    lambda m, x: qorv.lex_lt([], []),
    lambda m, x: qorv.global_cardinality(x, [5], [1]),
    lambda m, x: qorv.unary([0, 1], [2, 2]),
], ids=["circuit of one node", "same variable (domain)", "same variable (bounds)", "no tuple",
        "empty row excluded", "empty clause", "too few variables", "empty strict lex",
        "count of an absent value", "overlapping fixed tasks"])
def test_globals_that_fail_at_posting(m, post):
    xs = [m.int_var(0, 3), m.int_var(0, 3)]
    assert m.add(post(m, xs)) is False
    assert m.solve(xs) is None


def test_pruning_at_posting(m):
    # domain consistency the weaker forms lack: a Hall set {1, 2} on two variables
    a, b, c = m.int_var(1, 2), m.int_var(1, 2), m.int_var(1, 3)
    m.add(qorv.all_different([a, b, c], strength="domain"))
    assert c.domain == [3]
    # bounds consistency: the Hall interval 1..2 raises c's minimum past it
    d, e, f = m.int_var(1, 2), m.int_var(1, 2), m.int_var(values=[1, 2, 4, 6])
    m.add(qorv.all_different([d, e, f], strength="bounds"))
    assert f.domain == [4, 6]
    # a circuit over three nodes: node 0 cannot lead back to itself, nor 1 to 1
    s = [m.int_var(0, 2) for _ in range(3)]
    m.add(qorv.circuit(s))
    assert [x.domain for x in s] == [[1, 2], [0, 2], [0, 1]]


def test_table_and_large_element_are_domain_consistent(m):
    x, y = m.int_var(0, 99), m.int_var(-30, 30)
    m.add(qorv.element(x, BIG, y), y >= 20)
    assert x.domain == [i for i, v in enumerate(BIG) if v >= 20]
    assert y.domain == sorted({v for v in BIG if v >= 20})
    p, q = m.int_var(0, 3), m.int_var(0, 3)
    m.add(qorv.not_in_table([p, q], [(1, v) for v in range(4)]))
    assert p.domain == [0, 2, 3]


def test_arrays_kept_by_reference_outlive_the_builder(m):
    # cs_Unary, cs_CumulativeStrong, lex and diffn read the arrays given at posting for as long
    # as the model lives: the ctypes arrays must survive the builders' locals
    s = [m.int_var(0, 3) for _ in range(3)]
    t = [m.int_var(0, 2) for _ in range(2)]
    m.add(qorv.unary(s, [1, 2, 1]), qorv.cumulative(s, [1, 2, 1], [1, 1, 1], 1, strong=True),
          qorv.lex_lt(t, [s[0], s[1]]))
    gc.collect()
    junk = [(ctypes.c_void_p * 3)(*([1] * 3)) for _ in range(1000)]
    found = all_solutions(m, s + t)
    del junk
    assert found == brute([range(0, 4)] * 3 + [range(0, 3)] * 2,
                          lambda a, b, c, u, v: no_overlap([a, b, c], [1, 2, 1], [1] * 3, 1)
                          and (u, v) < (a, b))


@pytest.mark.parametrize("build", [
    lambda x: qorv.all_different(x, strength="strong"),
    lambda x: qorv.inverse(x, x[:1]),
    lambda x: qorv.global_cardinality(x, [1, 1], [0, 0]),
    lambda x: qorv.global_cardinality(x, [1, 2], [0]),
    lambda x: qorv.diffn(x, x, x, x[:1]),
    lambda x: qorv.unary(x, x[:1]),
    lambda x: qorv.cumulative(x, x, x[:1], 1, strong=True),
    lambda x: qorv.table(x, [(1,)]),
    lambda x: qorv.not_in_table(x, [(1, 2, 3)]),
], ids=["strength", "inverse lengths", "repeated value", "values and counts", "diffn lengths",
        "unary lengths", "cumulative lengths", "short row", "long row"])
def test_bad_arguments_raise(m, build):
    xs = [m.int_var(0, 3), m.int_var(0, 3)]
    with pytest.raises(qorv.Error):
        build(xs)


def test_overflowing_successors_raise(m):
    xs = [m.int_var(0, 3), m.int_var(0, 3)]
    for build in (lambda: qorv.circuit(xs, offset=2147483647),
                  lambda: qorv.inverse(xs, xs, g_base=2147483647)):
        with pytest.raises(qorv.Overflow):
            build()


@pytest.mark.parametrize("call", [
    ("cs_Unary", None, None, 2),
    ("cs_CumulativeStrong", None, None, None, 2, None),
])
def test_library_refusing_an_argument_raises(m, call):
    with pytest.raises(qorv.ArgumentError):
        constraints._library(m, *call)
    assert m._lib.cs_getErr() == 0   # cleared, so that the next call starts clean
