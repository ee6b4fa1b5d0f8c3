#!/usr/bin/env python3
"""Solves the models of this folder with Qorv through MiniZinc and checks
the answers: known solution counts and optima, brute-force counts of the
builtin models, the same answers as Gecode's FlatZinc solver, every printed
solution checked by fzn-qorv --verify, and the command-line flags.

Usage: run_models.py BUILD_DIR [CASE...]; exits 1 on the first mismatch.
"""
import itertools
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def count_int():
    n = 0
    for a, b, c, r in itertools.product(range(-4, 5), range(-3, 4), range(-9, 10), (0, 1)):
        if b == 0 or c != trunc_div(a, b) or a * b > 6 or b * b + a < 0:
            continue
        n += r == int(abs(a) > max(b, 1) or min(a, b) == -2)
    return n


def count_bool():
    n = 0
    for p1, p2, p3, p4, q in itertools.product((0, 1), repeat=5):
        n += (q == (p1 ^ p2) and (not p3 or (p1 and not p4)) and (p2 or p4) == (q or p3)
              and ((p1 + p3 + p4) % 2 == 1 or p2 or q))
    return n


def count_clause():
    n = 0
    for p1, p2, p3, p4, p5 in itertools.product((0, 1), repeat=5):
        r1, r2, r3 = p1 or p4 or not p5, p2 and p3 and p5, p4 or p5
        n += ((p1 or p2 or not p3) and (r1 or r2 or not r3) and ((p1 and p2) or p3 or p4))
    return n


def lex_less(a, b, strict):
    """a before b lexicographically, a shorter array first on a common prefix."""
    for u, v in zip(a, b):
        if u != v:
            return u < v
    return len(a) < len(b) or (not strict and len(a) == len(b))


def count_lex():
    n = 0
    for x in itertools.product(range(3), repeat=3):
        for y in itertools.product(range(3), repeat=2):
            if not (lex_less(x, y, False) and lex_less(y, (x[2], x[0], x[1]), True)):
                continue
            for p in itertools.product((0, 1), repeat=3):
                for q in itertools.product((0, 1), repeat=3):
                    n += lex_less(p, q, True) and lex_less(q, (p[1], p[2], p[0]), False)
    return n


def count_gcc():
    n = 0
    for x in itertools.product(range(4), repeat=4):
        # c = the counts of 1, 2 and 0, within 0..4 always.
        if not (1 <= x.count(0) <= 2 and x.count(3) <= 1):
            continue
        for y in itertools.product(range(1, 4), repeat=3):
            z = (x[0], y[0], y[1])
            n += (all(v in (1, 2, 3) for v in z) and z.count(1) <= 2 and 1 <= z.count(2) <= 2
                  and z.count(3) <= 1)
    return n


def count_diffn():
    n = 0
    dy = (2, 1, 3, 1)
    for w in range(1, 4):
        dx = (2, w, 1, 3)
        places = [[(x, y) for x in range(5 - dx[i] + 1) for y in range(4 - dy[i] + 1)] for i in range(4)]
        for p in itertools.product(*places):
            n += all(p[i][0] + dx[i] <= p[j][0] or p[j][0] + dx[j] <= p[i][0]
                     or p[i][1] + dy[i] <= p[j][1] or p[j][1] + dy[j] <= p[i][1]
                     for i in range(4) for j in range(i + 1, 4))
    return n


def count_lin():
    n = 0
    for x1, x2, x3, e, l, d in itertools.product(range(-3, 4), range(-3, 4), range(-3, 4),
                                                 (0, 1), (0, 1), (0, 1)):
        n += (e == (2 * x1 - x2 + 3 * x3 == 1) and l == (x1 + x2 + x3 <= 0)
              and d == (x1 - 2 * x3 != 2) and x1 in (-3, -1, 0, 2, 3)
              and (0 <= x2 <= 2 or e) and x3 != x1 + 1)
    return n


def count_element():
    t = [3, -1, 4, 1, 5]
    n = 0
    for y in itertools.product(range(5), repeat=4):
        if not (y[0] < y[1] and y[2] + y[3] == 4 and min(y) + max(y) == 4):
            continue
        for i in range(1, 6):
            v = t[i - 1]
            if not (-2 <= v <= 6) or v == 4:
                continue
            for j in range(1, 5):
                n += y[j - 1] >= 2
    return n


def count_counting():
    n = 0
    for x in itertools.product(range(4), repeat=5):
        n += (x.count(3) <= 2 and x.count(0) >= 1 and (x[:3].count(1) == 2 or x.count(2) == 0)
              and x.count(x[4]) == 2)
    return n


def count_table():
    t = [(1, 2, 3), (2, 2, 1), (3, 1, 2), (1, 3, 3), (-2, 2, 2), (2, 1, 3)]
    bs = [(1, 0, 1), (0, 0, 1), (1, 1, 0)]
    return sum(x[1] in (1, 2) and (x[0] != 1 or b[0]) for x in t for b in bs)


def count_element_large():
    return sum((x * 7 + y * y * 3) % 11 >= 6 and x + y <= 15 and x % 3 != 1
               for x in range(1, 21) for y in range(1, 21))


def subsets(n):
    """Every subset of 1..n."""
    return [frozenset(v for v in range(1, n + 1) if m >> (v - 1) & 1) for m in range(1 << n)]


def count_sets_card():
    return sum(len(a) == 2 and a <= b and len(b) <= 3 and 3 in b for a in subsets(5) for b in subsets(5))


def count_sets_ops():
    return sum(len(a & b) == 1 and 2 in a | b and 4 not in a and len(a - b) <= 1 and a != b
               and len(a ^ b) >= 2 for a in subsets(4) for b in subsets(4))


def count_sets_reif():
    return sum((x in s) == (len(s) >= 3) and (2 not in s or x > 2) and len(s) <= 4
               and (x != 3 or 2 not in s) for x in range(1, 6) for s in subsets(5))


def count_sets_array():
    return sum(all(not p[i] & p[j] for i, j in itertools.combinations(range(3), 2))
               and p[0] | p[1] | p[2] == frozenset(range(1, 5)) and all(p)
               and len(p[0]) <= len(p[1]) <= len(p[2]) for p in itertools.product(subsets(4), repeat=3))


def best_sets_opt():
    w = [3, -1, 4, 1, 5, -9]
    return max(sum(w[i - 1] for i in s) for s in subsets(6) if len(s) <= 3 and not {1, 3} <= s)


# name: (model, data, mode, expected, compare with Gecode)
#   mode all: number of solutions; opt: the optimum printed last; first: a
#   solution; unsat: none.
CASES = {
    "queens_8": ("model_queens.mzn", ["-D", "n=8"], "all", 92, True),
    "queens_10": ("model_queens.mzn", ["-D", "n=10"], "all", 724, False),
    "magic_square_3": ("model_magic_square.mzn", ["-D", "n=3"], "all", 8, True),
    "magic_square_4": ("model_magic_square.mzn", ["-D", "n=4"], "first", None, False),
    "golomb_6": ("model_golomb.mzn", ["-D", "m=6"], "opt", 17, True),
    "golomb_7": ("model_golomb.mzn", ["-D", "m=7"], "opt", 25, False),
    "golomb_8": ("model_golomb.mzn", ["-D", "m=8"], "opt", 34, False),
    "restart_queens_60": ("model_restart_queens.mzn", ["-D", "n=60"], "first", None, False),
    "restart_golomb_7": ("model_golomb.mzn", ["-D", "m=7", "--restart", "luby", "--restart-scale", "20"], "opt", 25, False),
    "restart_refuted": ("model_restart_refuted.mzn", ["--restart", "constant", "--restart-scale", "1", "-t", "5000"],
                        "first", None, False),
    "restart_each_fail_golomb_6": ("model_golomb.mzn", ["-D", "m=6", "--restart", "constant", "--restart-scale",
                                                        "1", "-t", "8000"], "opt", 17, False),
    "lns_golomb_7": ("model_golomb.mzn", ["-D", "m=7", "--lns"], "opt", 25, False),
    "sudoku": ("model_sudoku.mzn", [], "all", 1, True),
    "knapsack": ("model_knapsack.mzn", [], "opt", 320, True),
    "jobshop_disjunctive": ("model_jobshop.mzn", ["js4.dzn", "-D", "use_cumulative=false"], "opt", 14, True),
    "jobshop_cumulative": ("model_jobshop.mzn", ["js4.dzn", "-D", "use_cumulative=true"], "opt", 14, True),
    "ft06_disjunctive": ("model_jobshop.mzn", ["ft06.dzn", "-D", "use_cumulative=false"], "opt", 55, False),
    "ft06_cumulative": ("model_jobshop.mzn", ["ft06.dzn", "-D", "use_cumulative=true"], "opt", 55, False),
    "nonogram": ("model_nonogram.mzn", [], "all", 1, True),
    "magic_series_7": ("model_magic_series.mzn", ["-D", "n=7"], "all", 1, True),
    "unsat": ("model_unsat.mzn", [], "unsat", None, True),
    "unsat_posting": ("model_unsat_posting.mzn", [], "unsat", None, True),
    "builtins_int": ("model_builtins_int.mzn", [], "all", count_int, True),
    "builtins_bool": ("model_builtins_bool.mzn", [], "all", count_bool, True),
    "builtins_lin": ("model_builtins_lin.mzn", [], "all", count_lin, True),
    "builtins_clause": ("model_builtins_clause.mzn", [], "all", count_clause, True),
    "lex": ("model_lex.mzn", [], "all", count_lex, True),
    "gcc": ("model_gcc.mzn", [], "all", count_gcc, True),
    "diffn": ("model_diffn.mzn", [], "all", count_diffn, True),
    "builtins_pow": ("model_builtins_pow.mzn", [], "all", 35, False),
    "builtins_count": ("model_builtins_count.mzn", [], "all", count_counting, True),
    "builtins_element": ("model_builtins_element.mzn", [], "all", count_element, True),
    "graph_circuit": ("model_graph_globals.mzn", ["-D", "which=1"], "all", 6, False),
    "graph_subcircuit": ("model_graph_globals.mzn", ["-D", "which=2"], "all", 21, False),
    "graph_inverse": ("model_graph_globals.mzn", ["-D", "which=3"], "all", 6, False),
    "graph_all_different_domain": ("model_graph_globals.mzn", ["-D", "which=4"], "all", 4, False),
    "graph_all_different_bounds": ("model_graph_globals.mzn", ["-D", "which=5"], "all", 4, False),
    "graph_all_different": ("model_graph_globals.mzn", ["-D", "which=6"], "all", 6, False),
    "graph_alldifferent_except_0": ("model_graph_globals.mzn", ["-D", "which=7"], "all", 13, False),
    "builtins_table": ("model_builtins_table.mzn", [], "all", count_table, True),
    "element_large": ("model_element_large.mzn", [], "all", count_element_large, True),
    "sets_card": ("model_sets_card.mzn", [], "all", count_sets_card, True),
    "sets_ops": ("model_sets_ops.mzn", [], "all", count_sets_ops, True),
    "sets_reif": ("model_sets_reif.mzn", [], "all", count_sets_reif, True),
    "sets_array": ("model_sets_array.mzn", [], "all", count_sets_array, True),
    "sets_opt": ("model_sets_opt.mzn", [], "opt", best_sets_opt, True),
}


class Mismatch(Exception):
    pass


def run(cmd, env, timeout=120):
    p = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=timeout, cwd=HERE)
    if p.returncode != 0:
        raise Mismatch("%s exited with %d:\n%s%s" % (" ".join(cmd), p.returncode, p.stdout, p.stderr))
    return p.stdout


def solutions(out):
    """The solutions' texts and whether the search was complete."""
    chunks, current = [], []
    for line in out.splitlines():
        if line == "----------":
            chunks.append("\n".join(current))
            current = []
        elif line in ("==========", "=====UNSATISFIABLE=====", "=====UNKNOWN====="):
            pass
        elif not line.startswith("%"):
            current.append(line)
    return chunks, "==========" in out, "=====UNSATISFIABLE=====" in out


def solve(solver, model, data, mode, env, extra=()):
    cmd = ["minizinc", "--solver", solver] + list(extra)
    if solver == "gecode":
        cmd.append("-Gstd")
    if mode == "all":
        cmd.append("-a")
    return run(cmd + [model] + data, env)


def compile_fzn(model, data, env, tmp):
    fzn = os.path.join(tmp, "model.fzn")
    run(["minizinc", "-c", "--solver", "qorv", model] + data + ["-o", fzn, "--output-objective",
         "--no-output-ozn"], env)
    return fzn


def costs_of(out):
    """The objective of each solution printed: the models print it last."""
    return [int(re.findall(r"-?\d+", c)[-1]) for c in solutions(out)[0]]


def stats_of(out):
    return dict(re.findall(r"^%%%mzn-stat: (\w+)=(\S+)$", out, re.M))


def check_case(name, build, env):
    model, data, mode, expected, compare = CASES[name]
    if callable(expected):
        expected = expected()
    out = solve("qorv", model, data, mode, env)
    sols, complete, unsat = solutions(out)
    if mode == "all":
        if not complete or len(sols) != expected:
            raise Mismatch("%s: %d solutions (complete: %s), expected %d" % (name, len(sols), complete, expected))
    elif mode == "opt":
        if not complete or not sols:
            raise Mismatch("%s: no proven optimum:\n%s" % (name, out))
        if expected is not None and sols[-1].strip() != str(expected):
            raise Mismatch("%s: optimum %s, expected %s" % (name, sols[-1], expected))
    elif mode == "first":
        if not sols:
            raise Mismatch("%s: no solution" % name)
    elif not unsat:
        raise Mismatch("%s: not reported unsatisfiable:\n%s" % (name, out))
    if compare:
        g_sols, g_complete, g_unsat = solutions(solve("gecode", model, data, mode, env))
        if mode == "all" and sorted(g_sols) != sorted(sols):
            raise Mismatch("%s: the solutions differ from Gecode's" % name)
        if mode == "opt" and g_sols[-1] != sols[-1]:
            raise Mismatch("%s: optimum %s, Gecode %s" % (name, sols[-1], g_sols[-1]))
        if g_unsat != unsat:
            raise Mismatch("%s: satisfiability differs from Gecode's" % name)
    # Every solution the front end prints satisfies every constraint.
    with tempfile.TemporaryDirectory() as tmp:
        fzn = compile_fzn(model, data, env, tmp)
        every = ["-a"] if mode in ("all", "opt") else []
        run([os.path.join(build, "fzn", "fzn-qorv"), "--verify"] + every + [fzn], env)


def check_flags(build, env):
    out = solve("qorv", "model_queens.mzn", ["-D", "n=8"], "first", env, ["-n", "3"])
    sols, complete, _ = solutions(out)
    if len(sols) != 3 or complete:
        raise Mismatch("-n 3: %d solutions, complete %s" % (len(sols), complete))
    start = time.monotonic()
    out = solve("qorv", "model_queens.mzn", ["-D", "n=14"], "all", env, ["-t", "200"])
    took = time.monotonic() - start
    sols, complete, _ = solutions(out)
    if complete or not sols or took > 5:
        raise Mismatch("-t 200: %d solutions, complete %s, %.1f s" % (len(sols), complete, took))
    for s in sols:
        q = [int(v) for v in re.findall(r"-?\d+", s)]
        if len(q) != 14 or len(set(q)) != 14:
            raise Mismatch("-t 200: a malformed solution %s" % s)
    out = solve("qorv", "model_golomb.mzn", ["-D", "m=5"], "opt", env, ["-s"])
    stats = stats_of(out)
    for key in ("nodes", "failures", "solutions", "restarts", "peakDepth", "objective", "initTime", "solveTime"):
        if key not in stats:
            raise Mismatch("-s: no %s statistic:\n%s" % (key, out))
    if int(stats["objective"]) != 11:
        raise Mismatch("-s: objective %s" % stats["objective"])


def check_default_search(build, env):
    """The default search: ft06 from the job shop without a search
    annotation, and from the annotated one under free search (-f), with a
    disjunctive or a cumulative per machine; a golomb ruler under -f, whose
    restarts follow solutions. The optimum is found and proven in few
    nodes, and with -a the printed costs strictly improve: a restart keeps
    the bound."""
    qorv = os.path.join(build, "fzn", "fzn-qorv")
    with tempfile.TemporaryDirectory() as tmp:
        for model, data, best, most_nodes in (
                ("model_jobshop_default.mzn", ["ft06.dzn"], 55, 5000),
                ("model_jobshop.mzn", ["ft06.dzn", "-D", "use_cumulative=false"], 55, 5000),
                ("model_jobshop.mzn", ["ft06.dzn", "-D", "use_cumulative=true"], 55, 5000),
                ("model_golomb.mzn", ["-D", "m=9"], 44, 200000)):
            fzn = compile_fzn(model, data, env, tmp)
            out = run([qorv, "-a", "-s", "-f", "-t", "10000", fzn], env)
            stats = stats_of(out)
            what = "%s %s" % (model, " ".join(data))
            if "==========" not in out or stats.get("objective") != str(best):
                raise Mismatch("%s: no proven optimum %d:\n%s" % (what, best, out))
            if int(stats["nodes"]) > most_nodes:
                raise Mismatch("%s: %s nodes" % (what, stats["nodes"]))
            costs = costs_of(out)
            if any(b >= a for a, b in zip(costs, costs[1:])) or int(stats["restarts"]) == 0:
                raise Mismatch("%s: costs %s over %s restarts" % (what, costs, stats["restarts"]))


def check_verbose(build, env):
    """-v: a progress line on standard error per solution and restart, and
    standard output as without it."""
    qorv = os.path.join(build, "fzn", "fzn-qorv")
    with tempfile.TemporaryDirectory() as tmp:
        fzn = compile_fzn("model_golomb.mzn", ["-D", "m=8"], env, tmp)
        plain = subprocess.run([qorv, "-a", "-f", fzn], capture_output=True, text=True, timeout=60)
        verbose = subprocess.run([qorv, "-a", "-f", "-v", fzn], capture_output=True, text=True, timeout=60)
    if verbose.stdout != plain.stdout:
        raise Mismatch("-v changed standard output:\n%s" % verbose.stdout)
    line = re.compile(r"^%% fzn-qorv: \d+\.\d\d s (solution|restart|search) nodes=\d+ fails=\d+ "
                      r"restarts=\d+ best=(none|-?\d+)$")
    lines = verbose.stderr.splitlines()
    bad = [l for l in lines if not line.match(l)]
    events = [line.match(l).group(1) for l in lines if line.match(l)]
    if bad or events.count("solution") != len(solutions(plain.stdout)[0]) or "restart" not in events:
        raise Mismatch("-v: unexpected progress lines:\n%s" % verbose.stderr)


def check_lns(build, env):
    """--lns: every printed solution holds (--verify) and improves on the
    one before, and the optimum is still proven by the complete runs; the
    annotated golomb ruler and the unannotated job shop."""
    qorv = os.path.join(build, "fzn", "fzn-qorv")
    with tempfile.TemporaryDirectory() as tmp:
        for model, data, best in (("model_golomb.mzn", ["-D", "m=8"], 34),
                                  ("model_jobshop_default.mzn", ["ft06.dzn"], 55)):
            fzn = compile_fzn(model, data, env, tmp)
            out = run([qorv, "--lns", "-a", "--verify", "-t", "30000", fzn], env)
            costs = costs_of(out)
            if "==========" not in out or not costs or costs[-1] != best or \
                    any(b >= a for a, b in zip(costs, costs[1:])):
                raise Mismatch("--lns on %s: costs %s, complete %s" % (model, costs, "==========" in out))


def count_half_reified():
    return sum(not ((1 <= x <= 3 and [3, 1, 2][x - 1] > 1) or c) or b
               for x in range(-2, 3) for b in (0, 1) for c in (0, 1))


def check_enumeration(build, env):
    """Solutions are counted over the model's variables: -n N prints N
    different ones and the statistics count the printed ones, where
    MiniZinc leaves introduced truths free."""
    want = count_half_reified()
    for flags, printed in ((["-a", "-s"], want), (["-n", "6"], 6), (["-n", "6", "-f"], 6)):
        out = run(["minizinc", "--solver", "qorv"] + flags + ["model_half_reified.mzn"], env)
        sols = solutions(out)[0]
        found = stats_of(out).get("solutions", str(printed))
        if len(set(sols)) != printed or found != str(printed):
            raise Mismatch("%s: %d different solutions printed, %s found, expected %d" % (
                " ".join(flags), len(set(sols)), found, printed))


SPECIAL = {"lns": check_lns, "flags": check_flags, "default_search": check_default_search, "verbose": check_verbose,
           "enumeration": check_enumeration}


def main():
    build = os.path.abspath(sys.argv[1])
    names = sys.argv[2:] or list(CASES) + list(SPECIAL)
    env = dict(os.environ, MZN_SOLVER_PATH=os.path.join(build, "share", "minizinc", "solvers"))
    failed = 0
    for name in names:
        try:
            if name in SPECIAL:
                SPECIAL[name](build, env)
            else:
                check_case(name, build, env)
            print("ok  ", name)
        except (Mismatch, subprocess.TimeoutExpired) as e:
            failed += 1
            print("FAIL", name, e)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
