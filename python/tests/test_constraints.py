"""Every constraint family on a small model: its solutions against brute force."""

import pytest

import qorv
from conftest import all_solutions, brute

B = [0, 1]


def no_overlap(starts, durations, resources, capacity):
    horizon = max(s + d for s, d in zip(starts, durations)) if starts else 0
    return all(sum(r for s, d, r in zip(starts, durations, resources) if s <= t < s + d)
               <= capacity for t in range(min(starts, default=0), horizon))


NO_TWO_ONES = [[0, 1], [0, None]]   # state 0: last was 0; state 1: last was 1

CASES = {
    "all_different": ([range(1, 5)] * 3 + [range(2, 4)],
                      lambda m, x: qorv.all_different(x),
                      lambda *v: len(set(v)) == 4),
    "element over ints": ([range(-1, 6), range(0, 7)],
                          lambda m, x: qorv.element(x[0], [3, 1, 4, 1, 5], x[1]),
                          lambda i, v: 0 <= i < 5 and [3, 1, 4, 1, 5][i] == v),
    "element over variables": ([range(0, 4), range(0, 3), range(1, 3), range(0, 2), range(0, 3)],
                               lambda m, x: qorv.element(x[0], x[1:4], x[4]),
                               lambda i, a, b, c, v: i < 3 and (a, b, c)[i] == v),
    "element on bounds": ([range(0, 3), range(0, 3), range(1, 3), range(0, 3)],
                          lambda m, x: qorv.element(x[0], [x[1], x[2], 2], x[3], bounds=True),
                          lambda i, a, b, v: (a, b, 2)[i] == v),
    "element function": ([range(0, 3), range(0, 5)],
                         lambda m, x: m.element(x[0], [4, 0, 2]) == x[1] + 1,
                         lambda i, v: [4, 0, 2][i] == v + 1),
    "occurrences": ([range(0, 3)] * 4 + [range(0, 5)],
                    lambda m, x: qorv.occurrences(x[:4], 2, x[4]),
                    lambda a, b, c, d, n: [a, b, c, d].count(2) == n),
    "occurrences of a constant count": ([range(0, 3)] * 4,
                                        lambda m, x: qorv.occurrences(x, 1, 2),
                                        lambda *v: v.count(1) == 2),
    "count": ([range(0, 3)] * 3 + [range(0, 4)],
              lambda m, x: m.count(x[:3], 0) == x[3],
              lambda a, b, c, n: [a, b, c].count(0) == n),
    "index": ([range(0, 3)] * 3 + [range(-1, 4)],
              lambda m, x: m.index(x[:3], 2) == x[3],
              lambda a, b, c, i: 0 <= i < 3 and (a, b, c)[i] == 2),
    "minimum": ([range(-1, 3)] * 3 + [range(-2, 3)],
                lambda m, x: qorv.minimum(x[:3], x[3]),
                lambda a, b, c, v: min(a, b, c) == v),
    "maximum": ([range(-1, 3)] * 3 + [range(-2, 4)],
                lambda m, x: qorv.maximum(x[:3], x[3]),
                lambda a, b, c, v: max(a, b, c) == v),
    "min and max functions": ([range(0, 3)] * 3,
                              lambda m, x: m.max(x) - m.min(x) == 1,
                              lambda *v: max(v) - min(v) == 1),
    "abs": ([range(-3, 4), range(-2, 2), range(0, 5)],
            lambda m, x: m.abs(x[0] - x[1]) == x[2],
            lambda a, b, v: abs(a - b) == v),
    "mul": ([range(-3, 4), range(-2, 3), range(-6, 7)],
            lambda m, x: m.mul(x[0], x[1]) == x[2],
            lambda a, b, v: a * b == v),
    "div": ([range(-6, 7), [-3, -2, -1, 1, 2, 3], range(-6, 7)],
            lambda m, x: m.div(x[0], x[1]) == x[2],
            lambda a, b, q: a == q * b),
    "in_values": ([range(-2, 6)], lambda m, x: qorv.in_values(x[0], [5, -1, 3, 9]),
                  lambda v: v in (5, -1, 3)),
    "not_in_values": ([range(-2, 6)], lambda m, x: qorv.not_in_values(x[0], [5, -1, 3, 9]),
                      lambda v: v not in (5, -1, 3)),
    "in_range": ([range(-2, 6)], lambda m, x: qorv.in_range(x[0], 0, 3),
                 lambda v: 0 <= v <= 3),
    "not_in_range": ([range(-2, 6)], lambda m, x: qorv.not_in_range(x[0], 0, 3),
                     lambda v: not 0 <= v <= 3),
    "if_eq": ([range(0, 3), range(0, 3)], lambda m, x: qorv.if_eq(x[0], 1, x[1], 2),
              lambda a, b: (a == 1) == (b == 2)),
    "if_neq": ([range(0, 3), range(0, 3)], lambda m, x: qorv.if_neq(x[0], 1, x[1], 2),
               lambda a, b: not (a == 1 and b == 2)),
    "regular as a table": ([B] * 5, lambda m, x: qorv.regular(x, NO_TWO_ONES, 0, [0, 1]),
                           lambda *v: "11" not in "".join(map(str, v))),
    "regular as a mapping": ([range(0, 3)] * 4,
                             # the word counts 0 and 1 only, and ends in 1
                             lambda m, x: qorv.regular(x, {(0, 0): 0, (0, 1): 1, (1, 0): 0,
                                                           (1, 1): 1}, 0, [1]),
                             lambda *v: 2 not in v and v[-1] == 1),
    "table": ([range(0, 4)] * 3,
              lambda m, x: qorv.table(x, [(0, 1, 2), (1, 1, 1), (3, 0, 2), (0, 1, 3)]),
              lambda *v: v in [(0, 1, 2), (1, 1, 1), (3, 0, 2), (0, 1, 3)]),
    "table over any ints": ([range(-5, 3), range(2000, 2003)],
                            lambda m, x: qorv.table(x, [(-5, 2001), (2, 2000), (-1, 2002),
                                                        (2, 2002)]),
                            lambda *v: v in [(-5, 2001), (2, 2000), (-1, 2002), (2, 2002)]),
    "cumulative": ([range(0, 4)] * 3 + [range(1, 3)],
                   lambda m, x: qorv.cumulative(x[:3], [2, 1, x[3]], [1, 1, 2], 2),
                   lambda a, b, c, d: no_overlap([a, b, c], [2, 1, d], [1, 1, 2], 2)),
    "disjunctive": ([range(0, 5)] * 3,
                    lambda m, x: qorv.disjunctive(x, [2, 1, 2]),
                    lambda *s: no_overlap(s, [2, 1, 2], [1, 1, 1], 1)),
}


@pytest.mark.parametrize("name", list(CASES))
def test_constraint_solutions(m, name):
    domains, post, pred = CASES[name]
    xs = [m.int_var(values=list(d), name=f"x{i}") for i, d in enumerate(domains)]
    expected = brute([list(d) for d in domains], pred)
    assert expected  # every case has solutions
    assert m.add(post(m, xs))
    assert all_solutions(m, xs) == expected


@pytest.mark.parametrize("post", [
    lambda m, x: qorv.table(x, []),
    lambda m, x: qorv.table(x, [(5, 5)]),
    lambda m, x: qorv.in_values(x[0], [7]),
    lambda m, x: qorv.in_range(x[0], 4, 3),
    lambda m, x: qorv.element(x[0], [9, 9], x[1]),
    lambda m, x: qorv.all_different([x[0], x[0]]),
], ids=["no tuple", "no tuple left", "no value", "empty range", "no element", "same variable"])
def test_constraints_that_fail_at_posting(m, post):
    xs = [m.int_var(0, 3), m.int_var(0, 3)]
    assert m.add(post(m, xs)) is False
    assert m.solve(xs) is None


def test_table_is_domain_consistent(m):
    x, y, z = (m.int_var(-3, 3, n) for n in "xyz")
    m.add(qorv.table([x, y, z], [(-3, 0, 1), (1, 0, -2), (2, 1, 1), (1, 3, 3)]))
    assert (x.domain, y.domain, z.domain) == ([-3, 1, 2], [0, 1, 3], [-2, 1, 3])
    m.add(y != 0)
    assert (x.domain, z.domain) == ([1, 2], [1, 3])
    m.add(z != 3)
    assert (x.domain, y.domain, z.domain) == ([2], [1], [1])


def test_event_callbacks_see_the_search(m):
    xs = m.int_vars(3, 0, 2, "x")
    known, mins, maxs, removed = [], [], [], []
    m.add(qorv.on_known(xs, lambda v, value: known.append((v, value))),
          qorv.on_new_min(xs[:1], lambda v, old: mins.append(old)),
          qorv.on_new_max(xs[:1], lambda v, old: maxs.append(old)),
          qorv.on_remove(xs[1:2], lambda v, value: removed.append(value)),
          # a veto on complete assignments: the sum must be even
          qorv.on_all_known(xs, lambda: (xs[0].min + xs[1].min + xs[2].min) % 2 == 0))
    assert m.add(xs[1] != 1) and removed == [1]
    found = all_solutions(m, xs)
    assert found == brute([range(3), [0, 2], range(3)], lambda a, b, c: (a + b + c) % 2 == 0)
    assert {v for v, _ in known} == set(xs) and mins and maxs


def test_conflict_callback_names_the_failing_event(m):
    x, y = m.int_var(0, 3, "x"), m.int_var(0, 3, "y")
    seen = []
    # the failing handler is a callback refusing any removal; the conflict constraint, posted
    # after it, is met first and hears of the failing event
    m.add(qorv.on_remove([x, y], lambda v, value: False),
          qorv.on_conflict([x, y], lambda v, op, value: seen.append((v, op, value))))
    assert m.add(y != 1) is False
    assert seen == [(y, "!=", 1)]
