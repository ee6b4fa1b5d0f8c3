#!/usr/bin/env python3
"""Checks the parallel search of fzn-qorv (-p N) and of fzn-qorv-mpi
against the search on one process, on the models of run_models.py compiled
to FlatZinc:

- every model that enumerates: the same set of solutions with -a for -p 1,
  2 and 4 (and no solution printed twice), complete;
- every optimisation model: the same optimum, proven;
- unsatisfiable models: reported so;
- --deterministic: the same first solution for -p 1, 2 and 4;
- -n, -s, -v, -t and SIGINT with workers;
- a worker killed in the middle of the search: nothing lost, nothing twice;
- with --mpi: the same answers from mpiexec -n 3 fzn-qorv-mpi.

Usage: run_parallel.py BUILD_DIR [--mpi]. Exits 1 on a mismatch, 77
(skipped, with a note) when minizinc, or with --mpi mpiexec or
fzn-qorv-mpi, is missing.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from run_models import CASES  # noqa: E402

# Larger boards, for the checks that need a search of some seconds.
MODELS = dict(CASES, queens_13=("model_queens.mzn", ["-D", "n=13"], "first", None, False),
              queens_14=("model_queens.mzn", ["-D", "n=14"], "first", None, False))

END_LINES = ("==========", "=====UNSATISFIABLE=====", "=====UNKNOWN=====")


class Mismatch(Exception):
    pass


def parse(out):
    """Solutions (texts), whether complete, whether unsatisfiable. Raises on
    a line that belongs to no solution or marker (interleaved output)."""
    sols, current = [], []
    for line in out.splitlines():
        if line == "----------":
            sols.append("\n".join(current))
            current = []
        elif line in END_LINES or line.startswith("%"):
            pass
        elif re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]* = .*;", line):
            current.append(line)
        else:
            raise Mismatch("a malformed output line: %r" % line)
    if current:
        raise Mismatch("a solution without its separator: %r" % current)
    return sols, "==========" in out, "=====UNSATISFIABLE=====" in out


def front_end_flags(data):
    """The front end's own flags in a case's data list (--restart KIND and
    the like), with their values."""
    flags = []
    for flag, value in zip(data, data[1:]):
        if flag.startswith("--restart"):
            flags += [flag, value]
    return flags


class Runner:
    def __init__(self, build, tmp, mpi):
        self.fzn_qorv = os.path.join(build, "fzn", "fzn-qorv")
        self.fzn_mpi = os.path.join(build, "fzn", "fzn-qorv-mpi")
        self.env = dict(os.environ, MZN_SOLVER_PATH=os.path.join(build, "share", "minizinc", "solvers"))
        self.tmp = tmp
        self.mpi = mpi
        self.compiled = {}

    def fzn(self, name):
        """The case's model compiled to FlatZinc (once)."""
        if name not in self.compiled:
            model, data = MODELS[name][0], MODELS[name][1]
            path = os.path.join(self.tmp, name + ".fzn")
            flags = front_end_flags(data)
            data = [d for d in data if d not in flags]
            p = subprocess.run(["minizinc", "-c", "--solver", "qorv", model] + data +
                               ["-o", path, "--output-objective", "--no-output-ozn"],
                               cwd=HERE, env=self.env, capture_output=True, text=True, timeout=120)
            if p.returncode != 0:
                raise Mismatch("%s: minizinc -c failed:\n%s" % (name, p.stderr))
            self.compiled[name] = path
        return self.compiled[name]

    def command(self, args, workers, mpi=False):
        if mpi:
            return ["mpiexec", "-n", str(workers + 1), self.fzn_mpi] + args
        return [self.fzn_qorv, "-p", str(workers)] + args

    def run(self, args, workers, mpi=False, timeout=120):
        p = subprocess.run(self.command(args, workers, mpi), capture_output=True, text=True,
                           timeout=timeout)
        if p.returncode != 0:
            raise Mismatch("%s exited with %d:\n%s%s" % (" ".join(self.command(args, workers, mpi)),
                                                       p.returncode, p.stdout[-2000:], p.stderr[-2000:]))
        return p.stdout, p.stderr


def optimum(name):
    """A case's known optimum (some are computed by brute force)."""
    expected = CASES[name][3]
    return expected() if callable(expected) else expected


def objective(out):
    """The objective of the best solution, from the statistics (-s)."""
    m = re.search(r"^%%%mzn-stat: objective=(-?\d+)$", out, re.M)
    if not m:
        raise Mismatch("no objective statistic in %r" % out[-500:])
    return int(m.group(1))


def counts(r):
    """Every enumerating model: the same solutions for 1, 2 and 4 workers
    as without workers, as many times each."""
    for name, case in CASES.items():
        if case[2] != "all":
            continue
        base, complete, _ = parse(r.run(["-a", r.fzn(name)], 1)[0])
        if not complete:
            raise Mismatch("%s: the search on one process is not complete" % name)
        for n in (2, 4):
            # As multisets: two solutions may print alike (they differ on
            # variables not printed), and then both are printed.
            sols, complete, _ = parse(r.run(["-a", r.fzn(name)], n)[0])
            if sorted(sols) != sorted(base) or not complete:
                raise Mismatch("%s -p %d: %d solutions (complete %s), %d with one process" %
                               (name, n, len(sols), complete, len(base)))


def optima(r):
    """Every optimisation model: the same proven optimum; unsatisfiable
    models reported so."""
    for name, case in CASES.items():
        if case[2] not in ("opt", "unsat"):
            continue
        extra = front_end_flags(case[1])
        for n in (2, 4):
            for every in ([], ["-a"]):
                out = r.run(["-s"] + every + extra + [r.fzn(name)], n)[0]
                sols, complete, unsat = parse(out)
                if case[2] == "unsat":
                    if not unsat or sols:
                        raise Mismatch("%s -p %d: not reported unsatisfiable" % (name, n))
                    continue
                if not sols or not complete:
                    raise Mismatch("%s -p %d %s: no proven optimum" % (name, n, every))
                if objective(out) != optimum(name):
                    raise Mismatch("%s -p %d: optimum %d, expected %d" % (name, n, objective(out), optimum(name)))
                if every and len(set(sols)) != len(sols):
                    raise Mismatch("%s -p %d -a: a solution printed twice" % (name, n))
    # Large neighbourhood search inside the workers' subproblems (a small
    # restart scale, so that the subproblems restart and search
    # neighbourhoods).
    for name in ("golomb_7", "knapsack"):
        out = r.run(["-s", "--lns", "--restart-scale", "2", r.fzn(name)], 3)[0]
        if objective(out) != optimum(name) or "==========" not in out:
            raise Mismatch("%s -p 3 --lns: no proven optimum %s" % (name, optimum(name)))


def deterministic(r):
    """--deterministic: the first solution in search order whatever the
    number of workers."""
    for name in ("queens_10", "magic_square_4", "restart_queens_60", "graph_subcircuit"):
        first = None
        for n in (1, 2, 4):
            sols, complete, _ = parse(r.run(["--deterministic", r.fzn(name)], n)[0])
            if len(sols) != 1 or complete:
                raise Mismatch("%s -p %d --deterministic: %d solutions" % (name, n, len(sols)))
            if first is None:
                first = sols[0]
            elif sols[0] != first:
                raise Mismatch("%s --deterministic: -p %d found another first solution" % (name, n))
        # -n 7 in search order: the same seven in the same order.
        seven = [parse(r.run(["--deterministic", "-n", "7", r.fzn("queens_8")], n)[0])[0] for n in (1, 3)]
        if seven[0] != seven[1] or len(seven[0]) != 7:
            raise Mismatch("queens_8 --deterministic -n 7: the solutions differ between -p 1 and -p 3")


def flags(r):
    """-n, -s, -v, -t and SIGINT with workers."""
    sols, complete, _ = parse(r.run(["-n", "5", r.fzn("queens_10")], 4)[0])
    if len(sols) != 5 or len(set(sols)) != 5 or complete:
        raise Mismatch("-n 5 -p 4: %d solutions, complete %s" % (len(sols), complete))
    out, err = r.run(["-a", "-s", "-v", r.fzn("queens_10")], 3)
    stats = dict(re.findall(r"^%%%mzn-stat: (\w+)=(\S+)$", out, re.M))
    if stats.get("solutions") != "724" or stats.get("workers") != "3" or int(stats.get("nodes", 0)) <= 0:
        raise Mismatch("-s -p 3: statistics %s" % stats)
    lines = re.findall(r"^fzn-qorv: worker (\d): subproblems=(\d+) nodes=(\d+)", err, re.M)
    if sorted(int(w) for w, _, _ in lines) != [1, 2, 3]:
        raise Mismatch("-v -p 3: the per-worker lines are %r" % err)
    if sum(int(nodes) for _, _, nodes in lines) != int(stats["nodes"]):
        raise Mismatch("-s -p 3: the nodes are not the sum of the workers'")
    # --subproblems: a finer split, the same solutions.
    out = r.run(["-a", "-s", "--subproblems", "200", r.fzn("queens_10")], 2)[0]
    stats = dict(re.findall(r"^%%%mzn-stat: (\w+)=(\S+)$", out, re.M))
    if stats.get("solutions") != "724" or int(stats.get("subproblems", 0)) < 400:
        raise Mismatch("--subproblems 200 -p 2: statistics %s" % stats)
    # MiniZinc passes -p on (the solver configuration declares it).
    p = subprocess.run(["minizinc", "--solver", "qorv", "-p", "3", "-a", "-s", "model_queens.mzn", "-D", "n=8"],
                       cwd=HERE, env=r.env, capture_output=True, text=True, timeout=120)
    stats = dict(re.findall(r"^%%%mzn-stat: (\w+)=(\S+)$", p.stdout, re.M))
    if p.returncode != 0 or stats.get("workers") != "3" or p.stdout.count("----------") != 92:
        raise Mismatch("minizinc -p 3: %s %s" % (stats, p.stderr[-500:]))
    # A warning about the search comes once, from the master, not from
    # every subproblem.
    _, err = r.run(["-a", os.path.join(HERE, "cli", "restart_huge_scale.fzn")], 4)
    if err.count("warning") != 1:
        raise Mismatch("-p 4: the warnings are %r" % err[:500])
    start = time.monotonic()
    sols, complete, _ = parse(r.run(["-a", "-t", "300", r.fzn("queens_14")], 4)[0])
    took = time.monotonic() - start
    if complete or not sols or took > 5:
        raise Mismatch("-t 300 -p 4: %d solutions, complete %s, %.1f s" % (len(sols), complete, took))
    # SIGINT: the master stops the workers and ends its output; none is left.
    p = subprocess.Popen(r.command(["-a", r.fzn("queens_14")], 4), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    time.sleep(0.5)
    children = child_pids(p.pid)
    p.send_signal(signal.SIGINT)
    out, _ = p.communicate(timeout=10)
    sols, complete, _ = parse(out)
    if complete or not sols or len(children) != 4:
        raise Mismatch("SIGINT -p 4: %d solutions, complete %s, %d workers seen" %
                       (len(sols), complete, len(children)))
    time.sleep(0.2)
    left = [c for c in children if os.path.exists("/proc/%d" % c)]
    if left:
        raise Mismatch("SIGINT -p 4: workers %s still running" % left)


def child_pids(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def lost_worker(r):
    """A worker killed in the middle of the search: its subproblem is
    searched again and every solution is printed exactly once."""
    fzn = r.fzn("queens_13")
    base = parse(r.run(["-a", fzn], 1)[0])[0]
    # Unbuffered: what is read here is not kept from communicate.
    p = subprocess.Popen(r.command(["-a", fzn], 3), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         bufsize=0)
    # Kill worker 2 in the middle of the search, when it has most likely
    # sent some solutions of the subproblem it is on.
    first = b""
    while first.count(b"----------") < 1000:
        chunk = os.read(p.stdout.fileno(), 1 << 16)
        if not chunk:
            break
        first += chunk
    first = first.decode()
    children = child_pids(p.pid)
    if len(children) != 3:
        p.kill()
        raise Mismatch("lost worker: %d workers seen" % len(children))
    os.kill(children[1], signal.SIGKILL)
    out, err = (b.decode() for b in p.communicate(timeout=60))
    sols, complete, _ = parse(first + out)
    if "worker 2 was killed by signal 9; its subproblem" not in err:
        raise Mismatch("lost worker: not reported:\n%s" % err)
    if len(sols) != len(set(sols)) or sorted(sols) != sorted(base) or not complete:
        raise Mismatch("lost worker: %d solutions (%d distinct, complete %s), %d expected" %
                       (len(sols), len(set(sols)), complete, len(base)))


def mpi(r):
    """mpiexec -n 3 fzn-qorv-mpi: the same solutions, optimum and
    unsatisfiability as one process."""
    for name in ("queens_10", "magic_square_3", "builtins_lin", "graph_subcircuit"):
        base = sorted(parse(r.run(["-a", r.fzn(name)], 1)[0])[0])
        sols, complete, _ = parse(r.run(["-a", r.fzn(name)], 2, mpi=True)[0])
        if sorted(sols) != base or not complete:
            raise Mismatch("%s mpiexec -n 3: %d solutions, %d expected" % (name, len(sols), len(base)))
    for name in ("golomb_7", "knapsack", "jobshop_disjunctive"):
        out = r.run(["-s", r.fzn(name)], 2, mpi=True)[0]
        sols, complete, _ = parse(out)
        if not sols or not complete or objective(out) != optimum(name):
            raise Mismatch("%s mpiexec -n 3: no proven optimum %s" % (name, optimum(name)))
    _, _, unsat = parse(r.run([r.fzn("unsat")], 2, mpi=True)[0])
    first = [parse(r.run(["--deterministic", r.fzn("queens_10")], 2, mpi)[0])[0] for mpi in (False, True)]
    if not unsat or first[0] != first[1]:
        raise Mismatch("mpiexec -n 3: unsatisfiable %s, the same first solution %s" % (unsat, first[0] == first[1]))


CHECKS = {"counts": counts, "optima": optima, "deterministic": deterministic, "flags": flags,
          "lost_worker": lost_worker}


def main():
    build = os.path.abspath(sys.argv[1])
    use_mpi = "--mpi" in sys.argv[2:]
    if not shutil.which("minizinc"):
        print("SKIPPED: minizinc is not installed")
        return 77
    if use_mpi and not shutil.which("mpiexec"):
        print("SKIPPED: mpiexec is not installed (Debian: mpich)")
        return 77
    if use_mpi and not os.path.exists(os.path.join(build, "fzn", "fzn-qorv-mpi")):
        print("SKIPPED: fzn-qorv-mpi was not built (no MPI development package)")
        return 77
    checks = {"mpi": mpi} if use_mpi else CHECKS
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        r = Runner(build, tmp, use_mpi)
        for name, check in checks.items():
            try:
                check(r)
                print("ok  ", name)
            except (Mismatch, subprocess.TimeoutExpired) as e:
                failed += 1
                print("FAIL", name, e)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
