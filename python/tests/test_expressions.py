"""Linear expressions, relations and reification against brute force on random small models."""

import itertools
import operator
import random

import pytest

import qorv
from conftest import all_solutions, brute

OPS = {"==": operator.eq, "!=": operator.ne, "<=": operator.le, "<": operator.lt,
       ">=": operator.ge, ">": operator.gt}


def random_relation(rng, n):
    """(coefficients, constant, op, right-hand constant) over n variables."""
    coeffs = [rng.choice([-3, -2, -1, 0, 1, 1, 2, 3]) for _ in range(n)]
    return coeffs, rng.randint(-4, 4), rng.choice(list(OPS)), rng.randint(-6, 6)


def build(xs, coeffs, const):
    e = const
    for k, x in zip(coeffs, xs):
        e = e + k * x if k >= 0 else e - (-k) * x
    return e


def holds(values, rel):
    coeffs, const, op, rhs = rel
    return OPS[op](sum(k * v for k, v in zip(coeffs, values)) + const, rhs)


@pytest.mark.parametrize("seed", range(40))
def test_random_relations_against_brute_force(m, seed):
    rng = random.Random(seed)
    n = rng.randint(1, 3)
    domains = [sorted(rng.sample(range(-3, 5), rng.randint(1, 5))) for _ in range(n)]
    xs = [m.int_var(values=d, name=f"x{i}") for i, d in enumerate(domains)]
    rels = [random_relation(rng, n) for _ in range(rng.randint(1, 3))]
    ok = True
    for coeffs, const, op, rhs in rels:
        ok = m.add(OPS[op](build(xs, coeffs, const), rhs)) and ok
    expected = brute(domains, lambda *v: all(holds(v, r) for r in rels))
    assert all_solutions(m, xs) == expected
    if not expected:
        return
    assert ok


@pytest.mark.parametrize("seed", range(30))
def test_reified_relations_against_brute_force(m, seed):
    rng = random.Random(1000 + seed)
    n = rng.randint(1, 3)
    domains = [list(range(rng.randint(-3, 0), rng.randint(1, 3))) for _ in range(n)]
    xs = [m.int_var(d[0], d[-1], f"x{i}") for i, d in enumerate(domains)]
    rel = random_relation(rng, n)
    coeffs, const, op, rhs = rel
    b = m.reify(OPS[op](build(xs, coeffs, const), rhs))
    found = {tuple(s.values(xs)): s[b] for s in m.solutions(xs + [b])}
    assert found == {v: int(holds(v, rel)) for v in itertools.product(*domains)}


@pytest.mark.parametrize("left, right", [
    (lambda x, y: x, lambda x, y: y),                 # two variables: a binary relation
    (lambda x, y: x + 1, lambda x, y: y),             # with a constant: a scalar product
    (lambda x, y: 2 * x, lambda x, y: y + 3),
    (lambda x, y: -x, lambda x, y: -y - 1),
    (lambda x, y: x - y, lambda x, y: 0),
    (lambda x, y: 3, lambda x, y: x),                 # a constant on the left
    (lambda x, y: x + y - x, lambda x, y: 2),         # a term that cancels
])
@pytest.mark.parametrize("op", list(OPS))
def test_every_shape_of_relation(m, left, right, op):
    x = m.int_var(-2, 3, "x")
    y = m.int_var(-2, 3, "y")
    m.add(OPS[op](left(x, y), right(x, y)))
    values = range(-2, 4)
    expected = brute([values, values], lambda a, b: OPS[op](left(a, b), right(a, b)))
    assert all_solutions(m, [x, y]) == expected


def test_a_linear_relation_posts_one_scalar_product(m):
    xs = m.int_vars(5, 0, 3, "x")
    with m.profiler() as p:
        m.add(xs[0] + 2 * xs[1] - xs[2] + 3 * xs[3] - xs[4] + 4 <= 7)
        m.add(xs[0] != xs[1])
        m.add(xs[2] < xs[3])
    functions = sorted(row[1] for row in p.counts())
    assert functions == ["cs_Lt", "cs_Neq", "cs_ScalProd"]


def test_expression_objects():
    with qorv.Model() as m:
        x = m.int_var(0, 5, "x")
        y = m.int_var(0, 5, "y")
        e = 2 * x - y + 3
        assert isinstance(e, qorv.LinExpr) and e.terms == {x: 2, y: -1} and e.const == 3
        assert (x == x) and not (x == y) and (x != y)
        assert x in [y, x] and [y, x].index(x) == 1
        with pytest.raises(TypeError, match="no truth value"):
            bool(x <= y)
        with pytest.raises(TypeError, match="not linear"):
            x * y
        s = m.sum([x, y, 4])
        assert s.terms == {x: 1, y: 1} and s.const == 4
        assert m.add(~(x <= 2))  # the negation: x > 2
        assert x.min == 3
