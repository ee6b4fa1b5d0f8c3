#!/usr/bin/env python3
"""Speedup of fzn-qorv -p N: each instance compiled once to FlatZinc, then
solved by fzn-qorv with 1 process (no workers) and with N workers; wall
time of fzn-qorv alone, median of --repeat runs; speedup = time(1) /
time(N), efficiency = speedup / N. Checks that every run gives the same
answer (solution count, optimum, unsatisfiability).

Usage: bench/parallel_bench.py BUILD_DIR [--repeat R] [--workers 2,4,8]
       [--only NAME,...] [--limit SECONDS] [--models DIR] [--extra ...]
The instances are queens 14 (all solutions) and those of bench/minizinc/
(or ../shared/minizinc/) named below.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
# The instances' folder (--models changes it): this repository's copy, else
# the shared one beside it.
SHARED = os.path.join(ROOT, "bench", "minizinc", "models")
if not os.path.isdir(SHARED):
    SHARED = os.path.join(ROOT, "..", "shared", "minizinc", "models")

# (label, kind, model, data): kind all, unsat or opt.
INSTANCES = [
    ("queens-14", "all", os.path.join(ROOT, "tests", "fzn", "model_queens.mzn"), ["-D", "n=14"]),
    ("search_stress-08_04", "unsat", "search_stress-08_04/search_stress.mzn", ["search_stress-08_04/08_04.dzn"]),
    ("knights-08_10", "all", "knights-08_10/knights.mzn", ["knights-08_10/08_10.dzn"]),
    ("pentominoes-03", "all", "pentominoes-03/pentominoes-int.mzn", ["pentominoes-03/03.dzn"]),
    ("quasigroup7-09", "all", "quasigroup7-09/quasigroup7.mzn", ["quasigroup7-09/09.dzn"]),
    ("fillomino-13", "all", "fillomino-13/fillomino.mzn", ["fillomino-13/13.dzn"]),
]


def locate(path):
    return path if os.path.isabs(path) else os.path.join(SHARED, path)


def set_models(path):
    global SHARED
    SHARED = os.path.abspath(path)


def compile_fzn(env, model, data, out):
    cmd = ["minizinc", "-c", "--solver", "qorv", locate(model)] + [
        d if d.startswith("-") or "=" in d else locate(d) for d in data]
    cmd += ["-o", out, "--output-objective", "--no-output-ozn"]
    subprocess.run(cmd, check=True, env=env, capture_output=True, timeout=300)


def solve(fzn_qorv, fzn, kind, workers, limit):
    cmd = [fzn_qorv, "-s"] + (["-a"] if kind == "all" else []) + ["-p", str(workers), "-t", str(limit * 1000), fzn]
    start = time.monotonic()
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=limit + 60)
    took = time.monotonic() - start
    out = p.stdout
    if "=====UNSATISFIABLE=====" in out:
        return "unsat", took
    if "==========" not in out:
        objective = re.findall(r"^%%%mzn-stat: objective=(-?\d+)$", out, re.M)
        return "not proven" + (" (best %s)" % objective[-1] if objective else ""), took
    if kind == "all":
        return "%d solutions" % out.count("----------"), took
    objective = re.findall(r"^%%%mzn-stat: objective=(-?\d+)$", out, re.M)
    return "optimum %s" % (objective[-1] if objective else "?"), took


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--workers", default="2,4,8")
    ap.add_argument("--only", default="", help="only these of the instances above (none: only --extra)")
    ap.add_argument("--limit", type=int, default=300)
    ap.add_argument("--extra", action="append", default=[],
                    help="LABEL:KIND:MODEL[:DATA] another instance (paths under the shared models)")
    ap.add_argument("--models", help="the folder of the instances (default bench/minizinc/models)")
    a = ap.parse_args()
    if a.models:
        set_models(a.models)
    build = os.path.abspath(a.build)
    env = dict(os.environ, MZN_SOLVER_PATH=os.path.join(build, "share", "minizinc", "solvers"))
    fzn_qorv = os.path.join(build, "fzn", "fzn-qorv")
    workers = [int(w) for w in a.workers.split(",")]
    instances = [i for i in INSTANCES if not a.only or i[0] in a.only.split(",")]
    instances += [tuple(e.split(":")[:3]) + (e.split(":")[3:],) for e in a.extra]
    print("load average before: %s on %d cores" % (load(), os.cpu_count()))
    print("| instance | answer | 1 process s | " + " | ".join("-p %d s (speedup, efficiency)" % w for w in workers) + " |")
    print("|---|---|---|" + "---|" * len(workers))
    status = 0
    with tempfile.TemporaryDirectory() as tmp:
        for label, kind, model, data in instances:
            if not os.path.exists(locate(model)):
                print("| %s | (missing) |" % label)
                continue
            fzn = os.path.join(tmp, label + ".fzn")
            compile_fzn(env, model, data, fzn)
            cells, base, answer = [], None, None
            for w in [1] + workers:
                runs = [solve(fzn_qorv, fzn, kind, w, a.limit) for _ in range(a.repeat)]
                t = statistics.median(r[1] for r in runs)
                answers = {r[0] for r in runs}
                if answer is None:
                    answer = runs[0][0]
                unproven = any(x.startswith("not proven") for x in answers | {answer})
                if answers != {answer} and not unproven:
                    status = 1
                    cells.append("%.2f (answer %s!)" % (t, "/".join(sorted(answers))))
                    continue
                if base is None:
                    base = t
                    cells.append("%.2f" % t)
                else:
                    cells.append("%.2f (%.2f, %.2f)" % (t, base / t, base / t / w))
            print("| %s | %s | %s |" % (label, answer, " | ".join(cells)))
            sys.stdout.flush()
    print("load average after: %s" % load())
    return status


if __name__ == "__main__":
    sys.exit(main())
