#!/usr/bin/env python3
"""Checks Qorv through MiniZinc at the edges of the 32-bit range: small
models (a named table, then random ones from a fixed seed) whose variables
lie near -2^31, near 2^31 - 1 or on both sides of 0 with huge gaps, under
relations, sums, reified forms and the globals MiniZinc lowers to the
linear builtins or routes to Qorv. Every solution Qorv prints is compared
with brute force over the domains; with --gecode, Gecode's solutions are
compared too and differences reported (not counted: Gecode has faults of
its own there).

A model MiniZinc refuses to compile is skipped: only Qorv's answers count.

Usage: run_mzn_edges.py BUILD_DIR [COUNT [SEED]] [--gecode] [-v] [-j N]
(-v names the models MiniZinc refused; -j runs N models at a time)
Exits 1 on any mismatch, 77 (skipped, with a note) when minizinc is missing.
"""
import argparse
import concurrent.futures
import itertools
import os
import random
import shutil
import subprocess
import sys
import tempfile

MIN, MAX = -2**31, 2**31 - 1
EDGES = [MIN, MIN + 1, MIN + 2, -2, -1, 0, 1, 2, MAX - 2, MAX - 1, MAX]

# ---- Expressions in both languages -------------------------------------------
# An expression is a pair (MiniZinc text, Python text); the Python text is
# evaluated over the variables' values with the helpers below.


def lex_less(x, y):
    return tuple(x) < tuple(y)


def lex_lesseq(x, y):
    return tuple(x) <= tuple(y)


def increasing(x):
    return all(a <= b for a, b in zip(x, x[1:]))


def decreasing(x):
    return all(a >= b for a, b in zip(x, x[1:]))


def strictly_increasing(x):
    return all(a < b for a, b in zip(x, x[1:]))


def all_different(x):
    return len(set(x)) == len(x)


def apart(s, d, i, j):
    return s[i] + d[i] <= s[j] or s[j] + d[j] <= s[i]


def disjunctive(s, d):
    return all(v >= 0 for v in d) and all(
        d[i] == 0 or d[j] == 0 or apart(s, d, i, j) for i, j in itertools.combinations(range(len(s)), 2))


def disjunctive_strict(s, d):
    return all(v >= 0 for v in d) and all(apart(s, d, i, j) for i, j in itertools.combinations(range(len(s)), 2))


def cumulative(s, d, r, b):
    """The resource profile never exceeds b (b >= 0 once there is a task);
    the profile peaks at the start of some running task."""
    if not s:
        return True
    return b >= 0 and all(sum(ri for si, di, ri in zip(s, d, r) if si <= t < si + di) <= b
                          for t, dt in zip(s, d) if dt > 0)


def cumulative_route(s, d, r, b):
    """MiniZinc's cumulative when every usage is fixed and no two tasks fit
    together under the capacity: a disjunctive, each running task's usage
    within b."""
    return all(di == 0 or ri <= b for di, ri in zip(d, r)) and disjunctive(s, d)


def count(x, v):
    return sum(1 for a in x if a == v)


def at_least(n, x, v):
    return count(x, v) >= n


def at_most(n, x, v):
    return count(x, v) <= n


def exactly(n, x, v):
    return count(x, v) == n


def regular(x, states, symbols, d, q, final):
    """x spells a word of the automaton (states and symbols from 1, d[q][s]
    the next state, 0 a dead end) from q to a state of final."""
    for v in x:
        if not 1 <= v <= symbols or q == 0:
            return False
        q = d[q - 1][v - 1]
    return q in final


HELPERS = {f.__name__: f for f in (lex_less, lex_lesseq, increasing, decreasing, strictly_increasing,
                                     all_different, disjunctive, disjunctive_strict, cumulative, cumulative_route,
                                     count, at_least, at_most, exactly, regular)}

PY_OPS = {"<": "<", "<=": "<=", "=": "==", "!=": "!=", ">=": ">=", ">": ">"}


def rel(op, a, b):
    return "(%s %s %s)" % (a[0], op, b[0]), "(%s %s %s)" % (a[1], PY_OPS[op], b[1])


def const(k):
    return (str(k), str(k)) if k >= 0 else ("(%d)" % k, "(%d)" % k)


def term(c, x):
    return (x, x) if c == 1 else ("%d * %s" % (c, x), "%d * %s" % (c, x))


def plus(*ts):
    return " + ".join(t[0] for t in ts), " + ".join(t[1] for t in ts)


def iff(a, b):
    return "(%s <-> %s)" % (a[0], b[0]), "(%s == %s)" % (a[1], b[1])


def implies(a, b):
    return "(%s -> %s)" % (a[0], b[0]), "((not %s) or %s)" % (a[1], b[1])


def either(a, b):
    return "(%s \\/ %s)" % (a[0], b[0]), "(%s or %s)" % (a[1], b[1])


def negation(a):
    return "(not %s)" % a[0], "(not %s)" % a[1]


def array(items):
    return "[%s]" % ", ".join(str(i) for i in items), "[%s]" % ", ".join(str(i) for i in items)


def call(name, *args):
    return ("%s(%s)" % (name, ", ".join(a[0] for a in args)),
            "%s(%s)" % (name, ", ".join(a[1] for a in args)))


def var(name):
    return name, name


# ---- Models ------------------------------------------------------------------------


class Model:
    """Integer variables (name -> sorted values), booleans, constraints."""

    def __init__(self, ints, bools=(), constraints=()):
        self.ints = dict(ints)
        self.bools = list(bools)
        self.constraints = list(constraints)
        self.horizons = []

    def names(self):
        return list(self.ints) + self.bools

    def text(self):
        # Only with a global: Gecode's library in some installs cannot
        # compile globals.mzn at all.
        calls = any(name + "(" in c[0] for c in self.constraints for name in HELPERS)
        lines = ['include "globals.mzn";'] if calls else []
        for name, values in self.ints.items():
            if values[-1] - values[0] + 1 == len(values):
                lines.append("var %d..%d: %s;" % (values[0], values[-1], name))
            else:
                lines.append("var {%s}: %s;" % (", ".join(map(str, values)), name))
        lines += ["var bool: %s;" % b for b in self.bools]
        lines += ["constraint %s;" % c[0] for c in self.constraints]
        shown = ', " ", '.join("show(%s)" % n for n in self.names())
        lines.append('output ["S ", %s, "\\n"];' % shown)
        return "\n".join(lines) + "\n"

    def brute(self):
        checks = [compile(c[1], "<constraint>", "eval") for c in self.constraints]
        names = self.names()
        found = []
        for values in itertools.product(*self.ints.values(), *([False, True] for _ in self.bools)):
            env = dict(HELPERS, **dict(zip(names, values)))
            if all(eval(c, env) for c in checks):
                found.append(tuple(int(v) for v in values))
        return found

    def schedule(self, starts, durations):
        """Records the earliest start and the latest end of a task set."""
        most = lambda d: self.ints[d][-1] if isinstance(d, str) else d  # noqa: E731
        self.horizons.append((min(self.ints[t][0] for t in starts),
                              max(self.ints[t][-1] + most(d) for t, d in zip(starts, durations))))

    def refusal(self):
        """Why Qorv may refuse the model's task sets: an end past 2^31 - 1
        (no 32-bit variable holds it). A span past 2^31 - 1 whose ends fit is
        posted."""
        return "end" if any(hi > MAX for _, hi in self.horizons) else None


def values(lo, hi):
    return list(range(lo, hi + 1))


# Named cases: the faults seen before, and task sets that span more than
# 2^31 - 1 while every start and end fits.
def table():
    x, y, b = var("x"), var("y"), var("b")
    cases = [
        ("sum_below_min", Model({"x": values(MIN + 2, MIN + 4), "y": values(MIN + 2, MIN + 4)}, [],
                                [rel("<=", plus(x, y), const(0))])),
        ("reif_double_near_max", Model({"x": values(MAX - 2, MAX - 1)}, ["b"],
                                       [iff(b, rel(">=", plus(x, x), const(-3)))])),
        ("difference_ne_past_max", Model({"x": values(0, 1), "y": values(MAX - 7, MAX - 1)}, [],
                                         [rel("!=", plus(x, term(-1, "y")), const(5))])),
        ("decreasing_across", Model({"x": values(MAX - 2, MAX - 1), "y": values(MIN + 3, MIN + 4)}, [],
                                    [call("decreasing", array(["x", "y"]))])),
        ("lt_reif_extremes", Model({"x": [MIN, 0, MAX], "y": values(MAX - 1, MAX)}, ["b"],
                                   [iff(b, rel("<", x, y))])),
        ("lex_less_across", Model({"x": [MIN, MAX], "y": [MIN, MAX], "z": [MIN, 0]}, [],
                                  [call("lex_less", array(["x", "y"]), array(["y", "z"]))])),
        ("all_different_extremes", Model({"x": [MIN, MAX], "y": [MIN, MAX], "z": [MIN, 0, MAX]}, [],
                                         [call("all_different", array(["x", "y", "z"]))])),
    ]
    # Tasks at both ends of the range: every end fits, the span does not.
    far = [
        ("disjunctive_far_apart", lambda s: call("disjunctive", array(s), array([2, 3]))),
        ("disjunctive_strict_far_apart", lambda s: call("disjunctive_strict", array(s), array([2, 3]))),
        ("cumulative_far_apart", lambda s: call("cumulative", array(s), array([2, 3]), array([1, 1]), const(1))),
    ]
    for name, post in far:
        m = Model({"s1": values(MIN, MIN + 2), "s2": values(MAX - 5, MAX - 3)}, [], [post(["s1", "s2"])])
        m.schedule(["s1", "s2"], [2, 3])
        cases.append((name, m))
    m = Model({"s1": [MIN, 0], "s2": [-1, MAX - 2]}, [],
              [call("disjunctive_strict", array(["s1", "s2"]), array([1, 2]))])
    m.schedule(["s1", "s2"], [1, 2])
    cases.append(("disjunctive_strict_gaps", m))
    # Durations are never negative; the capacity is not, once there is a task.
    cases += [
        ("disjunctive_strict_negative_duration", Model(
            {"s1": values(MAX - 3, MAX - 2), "s2": [MAX - 2], "d1": values(-1, 1)}, [],
            [call("disjunctive_strict", array(["s1", "s2"]), array(["d1", 0]))])),
        ("disjunctive_negative_duration", Model(
            {"s1": values(MIN, MIN + 1), "s2": [MIN], "d1": values(-1, 1)}, [],
            [call("disjunctive", array(["s1", "s2"]), array(["d1", 1]))])),
        ("cumulative_idle_negative_capacity", Model(
            {"s1": [MIN, MAX], "s2": values(-1, 1), "c": values(-1, 1)}, [],
            [call("cumulative", array(["s1", "s2"]), array([0, 2147483647]), array([1, 0]), var("c"))])),
    ]
    return cases


def domain(rng):
    kind = rng.randrange(3)
    size = rng.randint(1, 3)
    if kind == 0:
        lo = MIN + rng.randint(0, 3)
        return values(lo, lo + size - 1)
    if kind == 1:
        hi = MAX - rng.randint(0, 3)
        return values(hi - size + 1, hi)
    return sorted(set(rng.sample(EDGES, rng.randint(2, 3))))


def constant(rng, near):
    """A constant near the value near, at an edge, or just past 32 bits."""
    r = rng.random()
    if r < 0.6:
        return near + rng.randint(-2, 2)
    if r < 0.9:
        return rng.choice(EDGES)
    return rng.choice([MIN - 1, MAX + 1, 2 * MIN, 2 * MAX])


def relation(rng, m, ints):
    """A relation over the integer variables, drawn from the shapes MiniZinc
    lowers to the linear builtins."""
    op = rng.choice(list(PY_OPS))
    shape = rng.randrange(4)
    x, y = rng.choice(ints), rng.choice(ints)
    pick = lambda n: rng.choice(m.ints[n])  # noqa: E731
    if shape == 0:  # x op y
        return rel(op, var(x), var(y))
    if shape == 1:  # x op k
        return rel(op, var(x), const(constant(rng, pick(x))))
    if shape == 2:  # x - y op k
        return rel(op, plus(var(x), term(-1, y)), const(constant(rng, pick(x) - pick(y))))
    names = rng.sample(ints, min(len(ints), rng.randint(1, 3)))
    if rng.random() < 0.3:
        names.append(names[0])
    coeffs = [rng.choice([1, 1, -1, 2, -2, 3]) for _ in names]
    near = sum(c * pick(n) for c, n in zip(coeffs, names))
    return rel(op, plus(*(term(c, n) for c, n in zip(coeffs, names))), const(constant(rng, near)))


def tasks(rng, m, ints, n, negative):
    """Starts (variables) and durations (constants or new variables)."""
    starts = rng.sample(ints, n) if len(ints) >= n else [rng.choice(ints) for _ in range(n)]
    durations = []
    for j in range(n):
        if rng.random() < 0.5:
            durations.append(rng.choice([0, 1, 2, 3, MAX]))
        else:
            d = "d%d" % (len(m.ints) + j)
            m.ints[d] = rng.choice([values(0, 2), [0, 3], values(1, 2), [1, MAX]] +
                                   ([values(-1, 1)] if negative else []))
            durations.append(d)
    m.schedule(starts, durations)
    return starts, durations


# The globals MiniZinc reifies soundly here: not cumulative, whose reified
# decomposition counts a task of duration 0 as running, nor regular, which
# it refuses to reify.
REIFIABLE = ["increasing", "decreasing", "strictly_increasing", "lex_less", "lex_lesseq", "all_different",
             "disjunctive", "disjunctive_strict", "count", "at_least"]


def global_constraint(rng, m, ints, kinds=None):
    kind = rng.choice(kinds or ["increasing", "decreasing", "strictly_increasing", "lex_less", "lex_lesseq",
                       "all_different", "disjunctive", "disjunctive_strict", "cumulative", "count", "at_least",
                       "regular"])
    if kind in ("increasing", "decreasing", "strictly_increasing", "all_different"):
        xs = [rng.choice(ints) for _ in range(rng.randint(2, 3))] if rng.random() < 0.2 else ints
        return call(kind, array(xs))
    if kind.startswith("lex"):
        k = len(ints) // 2 or 1
        xs, ys = ints[:k], ints[k:] or ints[:1]
        if rng.random() < 0.3:
            ys = ys[:1]
        return call(kind, array(xs), array(ys))
    if kind == "count":
        v = rng.choice(m.ints[rng.choice(ints)] + EDGES + [MAX + 1, 2**32])
        v = const(v) if rng.random() < 0.7 else var(ints[-1])
        c = "c%d" % len(m.ints)
        m.ints[c] = values(0, rng.randint(1, 3))
        return rel(rng.choice(["=", "<=", ">="]), call("count", array(ints), v), var(c))
    if kind == "at_least":
        kind = rng.choice(["at_least", "at_most", "exactly"])
        v = rng.choice(m.ints[rng.choice(ints)] + EDGES + [MAX + 1])
        return call(kind, const(rng.randint(0, 2)), array(ints), const(v))
    if kind == "regular":
        # Symbols 1 and 2 among values at the edges.
        xs = [n for n in ints if rng.random() < 0.5] or ints[:1]
        for n in xs:
            if rng.random() < 0.7:
                m.ints[n] = sorted(set(m.ints[n][:2] + [1, 2]))
        d = [[rng.randint(0, 2) for _ in range(2)] for _ in range(2)]
        final = sorted(set(rng.choice([[1], [2], [1, 2]])))
        return ("regular(%s, 2, 2, [| %s |], 1, {%s})" % (array(xs)[0], " | ".join(
                    ", ".join(map(str, row)) for row in d), ", ".join(map(str, final))),
                "regular(%s, 2, 2, %s, 1, %s)" % (array(xs)[1], d, final))
    n = rng.randint(2, min(3, max(2, len(ints))))
    starts, durations = tasks(rng, m, ints, n, kind != "cumulative")
    if kind != "cumulative":
        return call(kind, array(starts), array(durations))
    usage = [rng.choice([0, 1, 2]) for _ in range(n)]
    limit = const(rng.choice([-1, 0, 1, 2, 3]))
    if rng.random() < 0.3:
        limit = "c%d" % len(m.ints)
        m.ints[limit] = values(-1, 2)
        limit = var(limit)
    post = call("cumulative", array(starts), array(durations), array(usage), limit)
    most = m.ints[limit[0]][-1] if limit[0] in m.ints else int(limit[1].strip("()"))
    first = usage.index(min(usage))
    if all(u + min(usage) > most or i == first for i, u in enumerate(usage)):
        post = post[0], post[1].replace("cumulative(", "cumulative_route(", 1)
    return post


def random_model(rng):
    m = Model({})
    for j in range(rng.randint(2, 4)):
        m.ints["x%d" % (j + 1)] = domain(rng)
    ints = list(m.ints)
    for _ in range(rng.randint(1, 2)):
        form = rng.randrange(6)
        if rng.random() < 0.4:
            c = global_constraint(rng, m, ints, None if form >= 2 else REIFIABLE)
        else:
            c = relation(rng, m, ints)
        if form >= 2:
            m.constraints.append(c)
            continue
        if form == 1 and rng.random() < 0.5:
            m.constraints.append(either(c, relation(rng, m, ints)))
            continue
        b = "b%d" % (len(m.bools) + 1)
        m.bools.append(b)
        wraps = [iff, iff, implies, lambda p, q: implies(q, p)]
        if c[0].startswith("("):  # a relation, not a global
            wraps.append(lambda p, q: iff(p, negation(q)))
        m.constraints.append(rng.choice(wraps)(var(b), c))
    return m


# ---- Running ---------------------------------------------------------------------------

REFUSAL = "task times leave the 32-bit range"


def run(cmd, env, stdin=None, timeout=60):
    try:
        p = subprocess.run(cmd, env=env, input=stdin, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return -1, "", "timed out"
    return p.returncode, p.stdout, p.stderr


def printed(out):
    """The solutions in solns2out's output, and whether the search ended."""
    sols = []
    for line in out.splitlines():
        if line.startswith("S "):
            sols.append(tuple(int({"true": 1, "false": 0}.get(w, w)) for w in line.split()[1:]))
    return sorted(sols), "==========" in out or "=====UNSATISFIABLE=====" in out


def check(name, m, build, env, gecode, verbose):
    """(outcome, report): outcome pass, skip (MiniZinc refused), end (Qorv
    refused the task times, as refusal() allows) or fail."""
    want = sorted(m.brute())
    with tempfile.TemporaryDirectory() as tmp:
        mzn, fzn, ozn = (os.path.join(tmp, "model." + e) for e in ("mzn", "fzn", "ozn"))
        with open(mzn, "w") as f:
            f.write(m.text())
        code, _, err = run(["minizinc", "--solver", "qorv", "-c", mzn, "--fzn", fzn, "--ozn", ozn], env)
        if code != 0:
            why = [line for line in err.splitlines() if "rror" in line][:1]
            return "skip", "skip %s: %s\n" % (name, why[0] if why else "exit %d" % code) if verbose else ""
        code, out, err = run([os.path.join(build, "fzn", "fzn-qorv"), "-a", fzn], env)
        report = ""
        if gecode:
            g_code, g_out, _ = run(["minizinc", "--solver", "gecode", "-a", mzn], env)
            g_sols, g_done = printed(g_out)
            if g_code == 0 and g_done and g_sols != want:
                report = "note %s: Gecode finds %d solutions, brute force %d\n" % (name, len(g_sols), len(want))
        if code != 0:
            if REFUSAL in err and m.refusal():
                return m.refusal(), report
            return "fail", report + "FAIL %s: fzn-qorv exit %d: %s\n%s" % (name, code, err.strip(), m.text())
        _, shown, _ = run(["minizinc", "--ozn-file", ozn], env, stdin=out)
        got, done = printed(shown)
    if done and got == want:
        return "pass", report
    return "fail", report + "FAIL %s: %d solutions%s, brute force %d\n%s%s" % (
        name, len(got), "" if done else " (search not finished)", len(want), m.text(),
        "".join("  missing %s\n" % (s,) for s in sorted(set(want) - set(got))[:4]) +
        "".join("  wrong %s\n" % (s,) for s in sorted(set(got) - set(want))[:4]) +
        ("  repeated solutions\n" if len(set(got)) != len(got) else ""))


def main():
    parser = argparse.ArgumentParser(description="Qorv through MiniZinc at the 32-bit edges.")
    parser.add_argument("build")
    parser.add_argument("count", nargs="?", type=int, default=120, help="random models (120)")
    parser.add_argument("seed", nargs="?", type=int, default=2031)
    parser.add_argument("--gecode", action="store_true", help="compare with Gecode too")
    parser.add_argument("-v", dest="verbose", action="store_true", help="name the models MiniZinc refuses")
    parser.add_argument("-j", dest="jobs", type=int, default=1, help="models checked at a time")
    a = parser.parse_args()
    if not shutil.which("minizinc"):
        print("minizinc not found: the MiniZinc edge models are skipped")
        return 77
    build, count, seed = os.path.abspath(a.build), a.count, a.seed
    env = dict(os.environ, MZN_SOLVER_PATH=os.path.join(build, "share", "minizinc", "solvers"))
    rng = random.Random(seed)
    models = table() + [("random %d (seed %d)" % (j, seed), random_model(rng)) for j in range(count)]
    tally = {"pass": 0, "skip": 0, "end": 0, "fail": 0}
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for outcome, report in pool.map(lambda nm: check(nm[0], nm[1], build, env, a.gecode, a.verbose), models):
            tally[outcome] += 1
            sys.stdout.write(report)
    print("%d models: %d passed, %d skipped (MiniZinc refused), %d refused (a task end past 2^31 - 1),"
          " %d failed" % (len(models), tally["pass"], tally["skip"], tally["end"], tally["fail"]))
    return 1 if tally["fail"] else 0


if __name__ == "__main__":
    sys.exit(main())
