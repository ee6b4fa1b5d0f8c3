#!/usr/bin/env python3
"""Checks that the search of fzn-qorv stays exact under every mode a
MiniZinc user meets: random small models (integer and Boolean variables;
linear relations, all_different, element, reified relations, clauses, min,
max, abs, times, div and mod; some optimising, some annotated with
int_search, bool_search, seq_search and restart annotations) are solved
through MiniZinc in several modes and each answer is compared with brute
force over the domains:

  plain      minizinc --solver qorv
  free       -f
  all        -a -s: every solution (satisfying) or a strictly improving
             sequence ending at the optimum; the solutions statistic counts
             the printed solutions
  first3     -n 3
  restarts   --restart constant --restart-scale 1 -r 7 (a restart at each
             failure, learning no-goods), also under -f
  tiny       fzn-qorv -t 1 and -a -t 3 on the compiled model, -a -t 40
             through minizinc: whatever is printed holds, and neither
             "==========" nor UNSATISFIABLE is printed unless true
  lns        fzn-qorv --lns -a -s, and --lns under a short -t
  verbose    fzn-qorv -a -v: standard output as without -v, only progress
             lines on standard error, one per solution

An optimum must be the true one when "==========" follows it, all
solutions must be all of them, and UNSATISFIABLE must be true. With
--gecode the brute force itself is checked against Gecode (on the model
with all_different decomposed: Gecode's library clashes with globals.mzn
here), differences reported as notes. With --large N, N models of more
and wider variables are checked too, against Gecode's answer (each
printed solution still checked against the model), skipped when Gecode
does not finish in 10 s.

Usage: run_search_differential.py BUILD_DIR [COUNT [SEED]] [--gecode]
       [--large N] [-j N] [--keep DIR]  (--keep: a folder for the failing
       models)
Exits 1 on any mismatch, 77 (skipped, with a note) when minizinc is missing.
"""
import argparse
import concurrent.futures
import itertools
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile

# ---- Brute force helpers (the Python side of the expressions) ---------------


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def tmod(a, b):
    return a - b * tdiv(a, b)


def alldiff(*xs):
    return len(set(xs)) == len(xs)


def elem(array, i):
    """array[i] from 1, or None outside: the relation holding it is false."""
    return array[i - 1] if 1 <= i <= len(array) else None


def same(a, b):
    return a is not None and b is not None and a == b


HELPERS = {"tdiv": tdiv, "tmod": tmod, "alldiff": alldiff, "elem": elem, "same": same}

# ---- Expressions: (MiniZinc for Qorv, MiniZinc without globals, Python) -----

OPS = {"=": "==", "!=": "!=", "<": "<", "<=": "<=", ">": ">", ">=": ">="}


def both(mzn, py):
    return (mzn, mzn, py)


def rel(op, a, b):
    if op == "=" and ("elem(" in a[2] or "elem(" in b[2]):
        return ("(%s = %s)" % (a[0], b[0]), "(%s = %s)" % (a[1], b[1]), "same(%s, %s)" % (a[2], b[2]))
    py = "(%s %s %s)" % (a[2], OPS[op], b[2])
    guards = ["%s is not None" % e[2] for e in (a, b) if "elem(" in e[2]]
    if guards:
        py = "(%s and %s)" % (" and ".join(guards), py)
    return ("(%s %s %s)" % (a[0], op, b[0]), "(%s %s %s)" % (a[1], op, b[1]), py)


def const(k):
    return both("(%d)" % k, "(%d)" % k)


def ivar(n):
    return both(n, n)


def bvar(n):
    return (n, n, "(%s == 1)" % n)


def lin(coeffs, names):
    parts = [("%d * %s" % (c, n), "%d * %s" % (c, n)) for c, n in zip(coeffs, names)]
    return ("(%s)" % " + ".join(p[0] for p in parts), "(%s)" % " + ".join(p[0] for p in parts),
            "(%s)" % " + ".join(p[1] for p in parts))


def join(word, pyword, exprs):
    return tuple("(%s)" % (" %s " % w).join(e[i] for e in exprs) for i, w in enumerate((word, word, pyword)))


def negate(e):
    return ("(not %s)" % e[0], "(not %s)" % e[1], "(not %s)" % e[2])


def iff(a, b):
    return ("(%s <-> %s)" % (a[0], b[0]), "(%s <-> %s)" % (a[1], b[1]), "(%s == %s)" % (a[2], b[2]))


def implies(a, b):
    return ("(%s -> %s)" % (a[0], b[0]), "(%s -> %s)" % (a[1], b[1]), "((not %s) or %s)" % (a[2], b[2]))


def xor(a, b):
    return ("(%s xor %s)" % (a[0], b[0]), "(%s xor %s)" % (a[1], b[1]), "(%s != %s)" % (a[2], b[2]))


def fun(mzn, py, *args):
    return ("%s(%s)" % (mzn, ", ".join(a[0] for a in args)), "%s(%s)" % (mzn, ", ".join(a[1] for a in args)),
            "%s(%s)" % (py, ", ".join(a[2] for a in args)))


def array(items):
    return tuple("[%s]" % ", ".join(e[i] for e in items) for i in range(3))


def binop(mzn, py, a, b):
    return ("(%s %s %s)" % (a[0], mzn, b[0]), "(%s %s %s)" % (a[1], mzn, b[1]), "(%s %s %s)" % (a[2], py, b[2]))


# ---- Random models -----------------------------------------------------------


class Model:
    def __init__(self):
        self.ints = {}  # name: sorted values
        self.bools = []
        self.constraints = []
        self.goal = "satisfy"
        self.objective = None  # an integer expression
        self.annotation = ""
        self.check = None  # holds() compiled

    def names(self):
        return list(self.ints) + self.bools

    def text(self, plain=False):
        k = 1 if plain else 0
        lines = [] if plain else ['include "globals.mzn";']
        for n, vs in self.ints.items():
            interval = vs == list(range(vs[0], vs[-1] + 1))
            dom = "%d..%d" % (vs[0], vs[-1]) if interval else "{%s}" % ", ".join(map(str, vs))
            lines.append("var %s: %s;" % (dom, n))
        lines += ["var bool: %s;" % b for b in self.bools]
        lines += ["constraint %s;" % c[k] for c in self.constraints]
        ann = self.annotation if not plain else ""
        if self.goal == "satisfy":
            lines.append("solve %s satisfy;" % ann)
        else:
            lines.append("solve %s %s %s;" % (ann, self.goal, self.objective[k]))
        shown = " ".join("\\(%s)" % n for n in self.names())
        lines.append('output ["S %s\\n"];' % shown)
        return "\n".join(lines) + "\n"

    def function(self, body):
        """body as a function of a tuple of values (Booleans 0 and 1) in
        the order of names()."""
        return eval("lambda %s: %s" % (", ".join(self.names()), body), dict(HELPERS))

    def holds(self, t):
        if not self.check:
            self.check = self.function(" and ".join(c[2] for c in self.constraints) or "True")
        return t in self.domains() and self.check(*t)

    def domains(self):
        return Domains([self.ints[n] for n in self.ints] + [[0, 1]] * len(self.bools))

    def cost(self, t):
        return self.function(self.objective[2])(*t)

    def brute(self):
        """The solutions, and the objective of each."""
        check = self.function(" and ".join(c[2] for c in self.constraints) or "True")
        cost = self.function(self.objective[2]) if self.objective else lambda *t: 0
        return {t: cost(*t) for t in itertools.product(*self.domains().values) if check(*t)}


class Domains:
    def __init__(self, values):
        self.values = values

    def __contains__(self, t):
        return len(t) == len(self.values) and all(v in d for v, d in zip(t, self.values))


def domain(rng):
    lo = rng.randint(-3, 2)
    size = rng.randint(1, 5)
    vs = list(range(lo, lo + size))
    if size >= 3 and rng.random() < 0.3:
        vs.remove(rng.choice(vs[1:-1]))
    return vs


def int_expr(rng, m, depth=0):
    """A small integer expression over the variables."""
    ints = list(m.ints)
    r = rng.random()
    if depth > 0 or r < 0.35:
        return ivar(rng.choice(ints)) if rng.random() < 0.85 else const(rng.randint(-2, 3))
    kind = rng.choice(["lin", "lin", "min", "max", "abs", "times", "div", "mod", "element", "varelement",
                       "boolsum"])
    if kind == "lin":
        names = [rng.choice(ints) for _ in range(rng.randint(2, 3))]
        return lin([rng.choice([1, 1, -1, 2, -2, 3]) for _ in names], names)
    if kind in ("min", "max"):
        args = [int_expr(rng, m, depth + 1) for _ in range(rng.randint(2, 3))]
        if len(args) == 2 and rng.random() < 0.5:
            return fun(kind, kind, *args)
        return ("%s(%s)" % (kind, array(args)[0]), "%s(%s)" % (kind, array(args)[1]),
                "%s(%s)" % (kind, array(args)[2]))
    if kind == "abs":
        return fun("abs", "abs", binop("-", "-", ivar(rng.choice(ints)), int_expr(rng, m, depth + 1)))
    if kind == "times":
        return binop("*", "*", ivar(rng.choice(ints)), int_expr(rng, m, depth + 1))
    if kind in ("div", "mod"):
        k = rng.choice([-3, -2, 2, 3])
        a = int_expr(rng, m, depth + 1)
        return ("(%s %s %d)" % (a[0], kind, k), "(%s %s %d)" % (a[1], kind, k),
                "t%s(%s, %d)" % (kind, a[2], k))
    if kind == "element":
        table = [rng.randint(-2, 4) for _ in range(rng.randint(2, 5))]
        i = ivar(rng.choice(ints))
        t = ", ".join(map(str, table))
        return ("[%s][%s]" % (t, i[0]), "[%s][%s]" % (t, i[1]), "elem([%s], %s)" % (t, i[2]))
    if kind == "varelement":
        items = array([ivar(rng.choice(ints)) for _ in range(rng.randint(2, 4))])
        i = ivar(rng.choice(ints))
        return ("%s[%s]" % (items[0], i[0]), "%s[%s]" % (items[1], i[1]), "elem(%s, %s)" % (items[2], i[2]))
    if not m.bools:
        return ivar(rng.choice(ints))
    bs = [bvar(rng.choice(m.bools)) for _ in range(rng.randint(1, 3))]
    return tuple("(%s)" % " + ".join(("bool2int(%s)" if i < 2 else "int(%s)") % b[i] for b in bs)
                 for i in range(3))


def relation(rng, m):
    a = int_expr(rng, m)
    b = int_expr(rng, m, 1) if rng.random() < 0.6 else const(rng.randint(-3, 5))
    return rel(rng.choice(["=", "!=", "!=", "<", "<=", "<=", ">", ">=", ">="]), a, b)


def all_different(rng, m):
    names = rng.sample(list(m.ints), min(len(m.ints), rng.randint(2, 4)))
    plain = " /\\ ".join("%s != %s" % (p, q) for p, q in itertools.combinations(names, 2))
    return ("all_different([%s])" % ", ".join(names), "(%s)" % plain, "alldiff(%s)" % ", ".join(names))


def bool_expr(rng, m, depth=0):
    r = rng.random()
    if m.bools and r < 0.3:
        return bvar(rng.choice(m.bools))
    if depth == 0 and r < 0.5:
        parts = [bool_expr(rng, m, 1) for _ in range(rng.randint(2, 3))]
        return join(*rng.choice([("\\/", "or"), ("/\\", "and")]), parts)
    if depth == 0 and r < 0.6:
        return xor(bool_expr(rng, m, 1), bool_expr(rng, m, 1))
    if depth == 0 and r < 0.65 and len(m.ints) >= 2:
        return all_different(rng, m)
    e = relation(rng, m)
    return negate(e) if rng.random() < 0.15 else e


def constraint(rng, m):
    r = rng.random()
    if r < 0.15:
        return all_different(rng, m)
    if r < 0.45:
        return relation(rng, m)
    if m.bools and r < 0.75:
        b = bvar(rng.choice(m.bools))
        if rng.random() < 0.3:
            b = negate(b)
        c = bool_expr(rng, m)
        return rng.choice([iff, iff, implies, lambda p, q: implies(q, p)])(b, c)
    if m.bools and r < 0.85:
        lits = [bvar(b) if rng.random() < 0.6 else negate(bvar(b))
                for b in rng.sample(m.bools, min(len(m.bools), rng.randint(1, 3)))]
        if rng.random() < 0.4:
            lits.append(relation(rng, m))
        return join("\\/", "or", lits)
    return bool_expr(rng, m)


VAR_CHOICES = ["input_order", "first_fail", "anti_first_fail", "smallest", "largest", "occurrence",
               "most_constrained", "max_regret", "dom_w_deg"]
VAL_CHOICES = ["indomain_min", "indomain_max", "indomain_median", "indomain_split", "indomain_reverse_split",
               "indomain_random", "indomain_middle", "indomain"]
RESTARTS = ["restart_luby(%d)", "restart_constant(%d)", "restart_linear(%d)", "restart_geometric(1.5, %d)",
            "restart_none"]


def annotation(rng, m):
    """A search annotation over part of the variables (the default search
    completes it), sometimes with a restart annotation."""
    parts = []
    ints = list(m.ints)
    if rng.random() < 0.8:
        chosen = rng.sample(ints, rng.randint(1, len(ints)))
        parts.append("int_search([%s], %s, %s, complete)" % (", ".join(chosen), rng.choice(VAR_CHOICES),
                                                             rng.choice(VAL_CHOICES)))
    if m.bools and (not parts or rng.random() < 0.4):
        chosen = rng.sample(m.bools, rng.randint(1, len(m.bools)))
        parts.append("bool_search([%s], %s, %s, complete)" % (", ".join(chosen), rng.choice(VAR_CHOICES[:2]),
                                                              rng.choice(["indomain_min", "indomain_max"])))
    if not parts:
        return ""
    ann = ":: " + (parts[0] if len(parts) == 1 and rng.random() < 0.7 else "seq_search([%s])" % ", ".join(parts))
    if rng.random() < 0.4:
        restart = rng.choice(RESTARTS)
        ann += " :: " + (restart % rng.randint(1, 4) if "%" in restart else restart)
    return ann


def random_model(rng, large=False):
    """A model small enough for brute force, or (large) one of more and
    wider variables, for Gecode."""
    m = Model()
    size = 1
    for j in range(rng.randint(8, 14) if large else rng.randint(2, 8)):
        vs = domain(rng)
        if large:
            vs = list(range(vs[0], vs[0] + rng.randint(3, 8)))
        elif size * len(vs) > 60000:
            break
        size *= len(vs)
        m.ints["x%d" % (j + 1)] = vs
    for j in range(rng.randint(0, 5 if large else 3)):
        m.bools.append("b%d" % (j + 1))
    for _ in range(rng.randint(len(m.ints) // 2, len(m.ints)) if large else rng.randint(1, 3 + len(m.ints) // 2)):
        m.constraints.append(constraint(rng, m))
    r = rng.random()
    if r < 0.55:
        m.goal = rng.choice(["minimize", "maximize"])
        m.objective = int_expr(rng, m) if rng.random() < 0.7 else ivar(rng.choice(list(m.ints)))
        if "elem(" in m.objective[2]:  # an objective is always defined
            m.objective = ivar(rng.choice(list(m.ints)))
    if rng.random() < 0.5:
        m.annotation = annotation(rng, m)
    return m


# ---- Running -----------------------------------------------------------------

TIMEOUT = 30


def run(cmd, env, stdin=None):
    """(exit status, output, error); a run past TIMEOUT is killed with the
    solver minizinc started."""
    p = subprocess.Popen(cmd, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True, start_new_session=True)
    try:
        out, err = p.communicate(stdin, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        # minizinc ends the solver it started on SIGTERM (SIGKILL would
        # leave it running).
        os.killpg(p.pid, signal.SIGTERM)
        try:
            p.communicate(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
        return -1, "", "timed out after %d s" % TIMEOUT
    return p.returncode, out, err


def printed(out):
    """The solutions printed (tuples, Booleans as 0 and 1), whether the
    search claimed to be complete, whether it claimed unsatisfiability, and
    the statistics."""
    sols = []
    for line in out.splitlines():
        if line.startswith("S "):
            sols.append(tuple(int({"true": 1, "false": 0}.get(w, w)) for w in line.split()[1:]))
    stats = dict(re.findall(r"^%%%mzn-stat: (\w+)=(\S+)$", out, re.M))
    return sols, "==========" in out, "=====UNSATISFIABLE=====" in out, stats


PROGRESS = re.compile(r"^%% fzn-qorv: \d+\.\d\d s (solution|restart|search) nodes=\d+ fails=\d+ "
                      r"restarts=\d+ best=(none|-?\d+)$")


class Oracle:
    """The true answer: every solution (a set, None when Gecode only gave
    the optimum), the optimum when optimising, whether there is a
    solution."""
    def __init__(self, m, sols, best, exists):
        self.m, self.sols, self.best, self.exists = m, sols, best, exists

    @staticmethod
    def brute(m):
        sols = m.brute()
        pick = min if m.goal == "minimize" else max
        return Oracle(m, set(sols), pick(sols.values()) if sols and m.objective else None, bool(sols))

    @staticmethod
    def gecode(m, env, tmp):
        """From Gecode, on the model with all_different decomposed; None
        when Gecode does not finish in time. Its solutions must hold."""
        path = os.path.join(tmp, "plain.mzn")
        with open(path, "w") as f:
            f.write(m.text(plain=True))
        code, out, err = run(["minizinc", "--solver", "gecode", "-a", "-t", "10000", path], env)
        got, complete, unsat, _ = printed(out)
        if code != 0 or not (complete or unsat) or len(got) > 20000:
            return None
        if not all(m.holds(t) for t in got):
            raise ValueError("a solution of Gecode's breaks the model: %s" % (got,))
        if m.goal == "satisfy":
            return Oracle(m, set(got), None, bool(got))
        return Oracle(m, None, m.cost(got[-1]) if got else None, bool(got))

    def count(self):
        return "%d solutions" % len(self.sols) if self.sols is not None else \
            "satisfiable" if self.exists else "unsatisfiable"


class Checker:
    def __init__(self, m, oracle, build, env, tmp, scale="1"):
        """scale: the fail limit of the forced restarts (a restart at
        every failure is too slow on a large unsatisfiable model)."""
        self.m, self.env, self.oracle, self.scale = m, env, oracle, scale
        self.qorv = os.path.join(build, "fzn", "fzn-qorv")
        self.optimising = m.goal != "satisfy"
        self.best = oracle.best
        self.mzn = os.path.join(tmp, "model.mzn")
        self.fzn = os.path.join(tmp, "model.fzn")
        self.ozn = os.path.join(tmp, "model.ozn")
        with open(self.mzn, "w") as f:
            f.write(m.text())

    def better(self, a, b):
        return a < b if self.m.goal == "minimize" else a > b

    def answer(self, mode, sols, complete, unsat, exact, all_wanted, at_most=None):
        """What is wrong with an answer ("" when right). exact: the run had
        no time limit, so it must end with a definite answer; all_wanted:
        every solution (satisfying) or every improving one was asked for."""
        wrong = [s for s in sols if not self.m.holds(s)]
        if wrong:
            return "%s: a printed solution %s violates the model" % (mode, wrong[0])
        every = self.oracle.sols
        if unsat and (self.oracle.exists or sols):
            return "%s: UNSATISFIABLE, but the model is %s" % (mode, self.oracle.count())
        if len(set(sols)) != len(sols) and not (self.optimising and not all_wanted):
            return "%s: a solution printed twice" % mode
        if at_most is not None and len(sols) > at_most:
            return "%s: %d solutions printed, at most %d asked for" % (mode, len(sols), at_most)
        if not self.oracle.exists:
            return "" if unsat or not exact else "%s: no UNSATISFIABLE for an unsatisfiable model" % mode
        if self.optimising:
            costs = [self.m.cost(s) for s in sols]
            if any(not self.better(b, a) for a, b in zip(costs, costs[1:])):
                return "%s: the costs %s do not strictly improve" % (mode, costs)
            if complete and (not costs or costs[-1] != self.best):
                return "%s: '==========' after cost %s, the optimum is %d" % (mode, costs[-1:], self.best)
            if exact and at_most is None and not complete:
                return "%s: the optimum %d not proven (costs %s)" % (mode, self.best, costs)
            return ""
        if complete and set(sols) != every:
            return "%s: '==========' after %d of %d solutions" % (mode, len(set(sols)), len(every))
        if exact and not sols:
            return "%s: no solution printed, %d exist" % (mode, len(every))
        if exact and all_wanted and not complete:
            return "%s: the enumeration of %d solutions did not finish" % (mode, len(every))
        if exact and at_most is not None and len(every) < at_most and not complete:
            return "%s: %d solutions, all printed, but no '=========='" % (mode, len(every))
        if exact and at_most is not None and len(sols) < min(at_most, len(every)):
            return "%s: %d solutions printed, %d asked for and %d exist" % (
                mode, len(sols), at_most, len(every))
        return ""

    def judged(self, mode, flags, shown, exact, all_wanted, at_most):
        sols, complete, unsat, stats = printed(shown)
        why = self.answer(mode, sols, complete, unsat, exact, all_wanted, at_most)
        # With -a every solution found is printed. (MiniZinc may find the
        # model unsatisfiable and not run the solver.)
        if not why and "-s" in flags and "-a" in flags and int(stats.get("solutions", len(sols))) != len(sols):
            why = "%s: the statistics count %s solutions, %d printed" % (mode, stats.get("solutions"), len(sols))
        return why

    def minizinc(self, mode, flags, all_wanted=False, at_most=None, exact=True):
        code, out, err = run(["minizinc", "--solver", "qorv"] + flags + [self.mzn], self.env)
        if code != 0:
            return "%s: minizinc exit %d: %s" % (mode, code, err.strip()[-300:])
        return self.judged(mode, flags, out, exact, all_wanted, at_most)

    def direct(self, mode, flags, exact, all_wanted=False):
        code, out, err = run([self.qorv] + flags + [self.fzn], self.env)
        if code != 0:
            return "%s: fzn-qorv exit %d: %s" % (mode, code, err.strip()[-300:])
        _, shown, _ = run(["minizinc", "--ozn-file", self.ozn], self.env, stdin=out)
        return self.judged(mode, flags, shown, exact, all_wanted, None)

    def verbose(self):
        plain = run([self.qorv, "-a", self.fzn], self.env)
        loud = run([self.qorv, "-a", "-v", self.fzn], self.env)
        if plain[1] != loud[1] or plain[0] != loud[0]:
            return "verbose: -v changed standard output"
        lines = [line for line in loud[2].splitlines() if not line.startswith("fzn-qorv: warning: ")]
        bad = [line for line in lines if not PROGRESS.match(line)]
        if bad:
            return "verbose: standard error holds %r" % bad[0]
        found = sum(1 for line in lines if PROGRESS.match(line).group(1) == "solution")
        shown = plain[1].count("----------")
        if found != shown:
            return "verbose: %d solution lines on standard error, %d solutions printed" % (found, shown)
        return ""

    def all_checks(self):
        code, _, err = run(["minizinc", "-c", "--solver", "qorv", self.mzn, "--fzn", self.fzn, "--ozn", self.ozn],
                           self.env)
        if code != 0:
            return ["compile: minizinc exit %d: %s" % (code, err.strip()[-300:])]
        checks = [
            lambda: self.minizinc("plain", []),
            lambda: self.minizinc("free", ["-f"]),
            lambda: self.minizinc("all", ["-a", "-s"], all_wanted=True),
            lambda: self.minizinc("first3", ["-n", "3"], at_most=3),
            lambda: self.minizinc("restarts", ["--restart", "constant", "--restart-scale", self.scale, "-r", "7"]),
            lambda: self.minizinc("restarts-free", ["-f", "--restart", "luby", "--restart-scale", self.scale]),
            lambda: self.direct("tiny", ["-t", "1"], False),
            lambda: self.direct("tiny-all", ["-a", "-s", "-t", "3"], False, True),
            lambda: self.minizinc("timed", ["-a", "-t", "40"], True, exact=False),
            self.verbose,
        ]
        if self.optimising:
            checks += [
                lambda: self.direct("lns", ["--lns", "-a", "-s", "--restart-scale", self.scale], True, True),
                lambda: self.direct("lns-timed", ["--lns", "-t", "20"], False),
                lambda: self.minizinc("restarts-all", ["-a", "--restart", "constant", "--restart-scale", self.scale],
                                      all_wanted=True),
            ]
        return [why for why in (c() for c in checks) if why]


def gecode_note(m, env, tmp, brute):
    """A note when Gecode's answer differs from the brute force."""
    try:
        g = Oracle.gecode(m, env, tmp)
    except ValueError as e:
        return str(e)
    if not g:
        return "Gecode did not finish"
    if g.exists != brute.exists or g.best != brute.best or (g.sols is not None and g.sols != brute.sols):
        return "Gecode: %s, optimum %s; brute force: %s, optimum %s" % (g.count(), g.best, brute.count(), brute.best)
    return ""


def check(name, m, build, env, gecode, keep):
    """(outcome, report): outcome pass, fail, or skip (a large model
    Gecode did not solve in time)."""
    with tempfile.TemporaryDirectory() as tmp:
        large = name.startswith("large")
        try:
            oracle = Oracle.gecode(m, env, tmp) if large else Oracle.brute(m)
        except ValueError as e:
            return "fail", "FAIL %s: %s\n%s" % (name, e, m.text(plain=True))
        if not oracle:
            return "skip", ""
        checker = Checker(m, oracle, build, env, tmp, "100" if large else "1")
        faults = checker.all_checks()
        note = gecode_note(m, env, tmp, oracle) if gecode and not large else ""
    report = "note %s: %s\n%s" % (name, note, m.text(plain=True)) if note else ""
    if faults and keep:
        os.makedirs(keep, exist_ok=True)
        with open(os.path.join(keep, re.sub(r"\W+", "_", name) + ".mzn"), "w") as f:
            f.write(m.text())
    if faults:
        report += "FAIL %s (%s%s):\n  %s\n%s" % (
            name, oracle.count(), ", optimum %s" % oracle.best if checker.optimising else "",
            "\n  ".join(faults), m.text())
    return "fail" if faults else "pass", report


def main():
    parser = argparse.ArgumentParser(description="fzn-qorv's search modes against brute force.")
    parser.add_argument("build")
    parser.add_argument("count", nargs="?", type=int, default=40, help="random models (40)")
    parser.add_argument("seed", nargs="?", type=int, default=1)
    parser.add_argument("--gecode", action="store_true", help="check the brute force against Gecode")
    parser.add_argument("-j", dest="jobs", type=int, default=1, help="models checked at a time")
    parser.add_argument("--keep", help="a folder for the failing models")
    parser.add_argument("--large", type=int, default=0,
                        help="larger models too, compared with Gecode (skipped when it does not finish)")
    a = parser.parse_args()
    if not shutil.which("minizinc"):
        print("minizinc not found: the search differential models are skipped")
        return 77
    build = os.path.abspath(a.build)
    env = dict(os.environ, MZN_SOLVER_PATH=os.path.join(build, "share", "minizinc", "solvers"))
    rng = random.Random(a.seed)
    models = [("random %d (seed %d)" % (j, a.seed), random_model(rng)) for j in range(a.count)]
    models += [("large %d (seed %d)" % (j, a.seed), random_model(rng, True)) for j in range(a.large)]
    tally = {"pass": 0, "fail": 0, "skip": 0}
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for outcome, report in pool.map(lambda nm: check(nm[0], nm[1], build, env, a.gecode, a.keep), models):
            tally[outcome] += 1
            sys.stdout.write(report)
            sys.stdout.flush()
    print("%d models: %d passed, %d failed, %d skipped (Gecode did not finish)" % (
        len(models), tally["pass"], tally["fail"], tally["skip"]))
    return 1 if tally["fail"] else 0


if __name__ == "__main__":
    sys.exit(main())
