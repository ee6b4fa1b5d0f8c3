"""Search: value choices, limits, iteration, optimisation, restarts, callbacks."""

import itertools
import time

import pytest

import qorv
from conftest import all_solutions, brute


def queens(m, n):
    q = m.int_vars(n, 0, n - 1, "q")
    m.add(qorv.all_different(q),
          qorv.all_different([q[i] + i for i in range(n)]),
          qorv.all_different([q[i] - i for i in range(n)]))
    return q


def is_queens(values):
    n = len(values)
    return all(values[i] != values[j] and abs(values[i] - values[j]) != j - i
               for i in range(n) for j in range(i + 1, n))


@pytest.mark.parametrize("value", list(qorv.Value))
@pytest.mark.parametrize("select", list(qorv.Select))
def test_every_value_and_variable_choice_solves(m, value, select):
    q = queens(m, 8)
    sol = m.solve(q, value=value, select=select)
    assert is_queens(sol.values(q)) and m.stats.status == "solved"


def test_first_solutions_follow_the_value_order(m):
    xs = m.int_vars(3, 0, 2, "x")
    m.add(qorv.all_different(xs))
    assert m.solve(xs).values(xs) == [0, 1, 2]
    assert m.solve(xs, value=qorv.MAX).values(xs) == [2, 1, 0]
    assert [s.values(xs) for s in m.solutions(xs, value=qorv.MAX)] == [
        list(p) for p in sorted(itertools.permutations(range(3)), reverse=True)]


def test_a_value_callable_orders_the_values(m):
    x, y = m.int_var(0, 9, "x"), m.int_var(0, 9, "y")
    m.add(x + y == 9)
    seen = []

    def odd_first(v):
        seen.append(v)
        return sorted(v.domain, key=lambda w: (w % 2 == 0, w))
    assert m.solve([x, y], value=odd_first).values([x, y]) == [1, 8]
    assert seen[0] is x and seen[0].domain == list(range(10))
    # alternatives may also be relations; each must narrow the domain
    halves = m.solve([x, y], value=lambda v: [(">", (v.min + v.max) // 2),
                                              ("<=", (v.min + v.max) // 2)])
    assert halves.values([x, y]) == [9, 0]
    with pytest.raises(qorv.Error, match="must remove a value"):
        m.solve([x, y], value=lambda v: [(">=", 7), ("<", 7)])


def test_a_select_callable_chooses_the_variable(m):
    xs = m.int_vars(3, 0, 2, "x")
    m.add(qorv.all_different(xs))

    def last_free(vs):
        return next((v for v in reversed(vs) if not v.is_fixed), None)
    assert m.solve(xs, select=last_free).values(xs) == [2, 1, 0]
    assert [s.values(xs) for s in m.solutions(xs, select=last_free, limit=2)] == [[2, 1, 0],
                                                                                 [1, 2, 0]]
    for run in (m.solve, lambda vs, select: list(m.solutions(vs, select=select))):
        with pytest.raises(qorv.Error, match="not a free variable"):
            run(xs, select=lambda vs: vs[0])
    assert xs[0].domain == [0, 1, 2]


def test_limits_stop_the_search(m):
    q = queens(m, 8)
    # 12 pigeons, 11 holes, told apart pair by pair: no solution, and a long search to see it
    p = m.int_vars(12, 0, 10, "p")
    m.add(*(a != b for a, b in itertools.combinations(p, 2)))
    assert m.solve(p, fail_limit=50) is None
    assert m.stats.status == "fail limit" and m.stats.fails == 50
    start = time.perf_counter()
    assert m.solve(p, time_limit=0.2, value=qorv.SPLIT) is None
    assert m.stats.status == "time limit" and time.perf_counter() - start < 2
    assert m.solve(p, time_limit=0.2, fail_limit=10**9) is None
    assert list(m.solutions(p, fail_limit=20)) == [] and m.stats.status == "fail limit"
    assert list(m.solutions(p, time_limit=0.1)) == [] and m.stats.status == "time limit"
    assert m.solve(q, fail_limit=100) is not None  # a limit high enough


def test_iteration_is_lazy_and_limited(m):
    xs = m.int_vars(4, 0, 9, "x")
    it = m.solutions(xs)
    first = [next(it).values(xs) for _ in range(3)]
    assert first == [[0, 0, 0, 0], [0, 0, 0, 1], [0, 0, 0, 2]]
    assert m.stats.solutions == 3
    assert len(list(m.solutions(xs, limit=100))) == 100 and m.stats.status == "limit"


def test_iteration_resumes_after_another_solve_and_a_new_constraint(m):
    xs = m.int_vars(3, 0, 3, "x")
    m.add(qorv.all_different(xs))
    expected = sorted(itertools.permutations(range(4), 3))
    it = m.solutions(xs)
    got = [tuple(next(it).values(xs)) for _ in range(5)]
    # another search between two steps sees the whole model, not the iteration's branch
    assert m.solve(xs, value=qorv.MAX).values(xs) == [3, 2, 1]
    assert xs[0].domain == [0, 1, 2, 3]
    got.append(tuple(next(it).values(xs)))
    inner = list(m.solutions(xs, limit=2))
    assert [tuple(s.values(xs)) for s in inner] == expected[:2]
    got += [tuple(s.values(xs)) for s in it]
    assert got == expected
    # a constraint added while an iteration is under way holds for what it yields next
    it = m.solutions(xs)
    got = [tuple(next(it).values(xs)) for _ in range(2)]
    m.add(xs[2] > xs[1])
    got += [tuple(s.values(xs)) for s in it]
    assert got == expected[:2] + [t for t in expected[2:] if t[2] > t[1]]


def test_iteration_after_the_model_closed_raises():
    m = qorv.Model()
    xs = m.int_vars(2, 0, 3)
    it = m.solutions(xs)
    next(it)
    m.close()
    with pytest.raises(qorv.Error, match="closed"):
        next(it)


@pytest.mark.parametrize("options", [{}, {"value": qorv.MAX}, {"select": qorv.FIRST_FAIL},
                                     {"restarts": qorv.luby(4)}, {"time_limit": 10.0}])
def test_minimize_and_maximize_against_brute_force(m, options):
    x, y, z = m.int_var(0, 6, "x"), m.int_var(-3, 3, "y"), m.int_var(0, 4, "z")
    m.add(x + y + z >= 5, x != 2 * z, y - z <= 1)
    cost = 3 * x - 2 * y + z
    values = brute([range(7), range(-3, 4), range(5)],
                   lambda a, b, c: a + b + c >= 5 and a != 2 * c and b - c <= 1)
    best = m.minimize(cost, [x, y, z], **options)
    assert best.objective == min(3 * a - 2 * b + c for a, b, c in values)
    a, b, c = best.values([x, y, z])
    assert (a, b, c) in values and 3 * a - 2 * b + c == best.objective
    assert best.optimal and m.stats.status == "optimal" and m.stats.solutions >= 1
    best = m.maximize(cost, [x, y, z], **options)
    assert best.objective == max(3 * a - 2 * b + c for a, b, c in values) and best.optimal
    assert x.domain == list(range(7))  # the bounds of the search are undone


def test_minimize_stopped_by_a_limit_gives_the_best_so_far(m):
    p = m.int_vars(11, 0, 12, "p")
    m.add(qorv.all_different(p))
    best = m.minimize(m.sum(p), p, value=qorv.MAX, fail_limit=30)
    assert best is not None and not best.optimal and m.stats.status == "fail limit"
    assert best.objective == sum(best.values(p))


def test_restarts_with_no_goods(m):
    q = queens(m, 12)
    sol = m.solve(q, restarts=qorv.geometric(10, 1.5), select=qorv.FIRST_FAIL)
    assert is_queens(sol.values(q))
    sol = m.solve(q, restarts=qorv.luby(5), nogoods=False)
    assert is_queens(sol.values(q))
    assert list(itertools.islice(qorv.luby(1), 15)) == [1, 1, 2, 1, 1, 2, 4, 1, 1, 2, 1, 1, 2,
                                                        4, 8]


class Boom(Exception):
    pass


def boom(*args):
    raise Boom("from a callback")


@pytest.mark.parametrize("run", [
    lambda m, xs: m.solve(xs, value=boom),
    lambda m, xs: m.solve(xs, restarts=(boom() for _ in [0])),
    lambda m, xs: m.add(qorv.on_known(xs, boom)) and m.solve(xs),
    lambda m, xs: m.add(qorv.on_new_min(xs, boom)) and m.solve(xs, value=qorv.MAX),
    lambda m, xs: m.add(qorv.on_all_known(xs, boom)) and list(m.solutions(xs)),
], ids=["value selector", "restart schedule", "known event", "bound event", "iteration"])
def test_an_exception_in_a_callback_stops_the_search_and_is_raised(m, run):
    xs = m.int_vars(3, 0, 2, "x")
    with pytest.raises(Boom):
        run(m, xs)
    assert xs[0].domain == [0, 1, 2]


def test_an_exception_in_a_callback_at_posting_is_raised_by_add(m):
    xs = m.int_vars(2, 0, 2, "x")
    m.add(xs[0] == 1)
    with pytest.raises(Boom):
        m.add(qorv.on_known(xs, boom))


def test_solution_objects(m):
    x, y = m.int_var(0, 3, "x"), m.int_var(0, 3, "y")
    m.add(x + y == 3, x > y)
    sol = m.solve([x, y])
    assert sol[x] == 2 and sol.values([y, x]) == [1, 2] and sol.as_dict() == {x: 2, y: 1}
    assert x in sol and len(sol) == 2 and "x=2" in repr(sol)
    other = m.int_var(0, 1, "other")
    with pytest.raises(KeyError, match="other"):
        sol[other]
    assert m.solve().values(m.variables)[:2] == [2, 1]  # default: every variable
    assert all_solutions(m, [x, y]) == {(2, 1), (3, 0)}
