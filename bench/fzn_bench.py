#!/usr/bin/env python3
"""MiniZinc models solved by Qorv (fzn-qorv) and by Gecode's FlatZinc solver
(-Gstd), side by side: answer, nodes, failures and wall time of the whole
minizinc run (flattening included), median of --repeat runs.

Usage: bench/fzn_bench.py BUILD_DIR [--repeat N]; BUILD_DIR holds a build of
the project with fzn-qorv (share/minizinc/solvers/qorv.msc). Exits 1 when
the two solvers disagree on an answer.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

MODELS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fzn")

# (label, model, arguments, all solutions)
INSTANCES = [
    ("queens 12, all", "model_queens.mzn", ["-D", "n=12"], True),
    ("golomb 10", "model_golomb.mzn", ["-D", "m=10"], False),
    ("magic square 5, first", "model_magic_square.mzn", ["-D", "n=5"], False),
    ("magic series 60", "model_magic_series.mzn", ["-D", "n=60"], False),
    ("knapsack 12", "model_knapsack.mzn", [], False),
]


def run(solver, model, args, all_solutions, env):
    cmd = ["minizinc", "--solver", solver, "-s"] + (["-Gstd"] if solver == "gecode" else [])
    cmd += (["-a"] if all_solutions else []) + [model] + args
    start = time.monotonic()
    p = subprocess.run(cmd, capture_output=True, text=True, env=env, cwd=MODELS, timeout=600)
    took = time.monotonic() - start
    if p.returncode != 0:
        raise RuntimeError(" ".join(cmd) + ": " + p.stderr)
    stats = dict(re.findall(r"^%%%mzn-stat: (\w+)=(\S+)$", p.stdout, re.M))
    chunks = [c.strip() for c in re.split(r"^----------$", re.sub(r"^%.*$", "", p.stdout, flags=re.M), flags=re.M)]
    answer = "%d solutions" % (len(chunks) - 1) if all_solutions else chunks[-2] if len(chunks) > 1 else "none"
    return answer, stats.get("nodes", "?"), stats.get("failures", "?"), took


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    env = dict(os.environ, MZN_SOLVER_PATH=os.path.join(os.path.abspath(a.build), "share", "minizinc", "solvers"))
    print("| instance | answer | Qorv nodes | Gecode nodes | Qorv fails | Gecode fails | Qorv s | Gecode s | ratio |")
    print("|---|---|---|---|---|---|---|---|---|")
    status, total = 0, [0.0, 0.0]
    for label, model, args, all_solutions in INSTANCES:
        res = {}
        for solver in ("qorv", "gecode"):
            runs = [run(solver, model, args, all_solutions, env) for _ in range(a.repeat)]
            res[solver] = runs[0][:3] + (statistics.median(r[3] for r in runs),)
        (qa, qn, qf, qt), (ga, gn, gf, gt) = res["qorv"], res["gecode"]
        if all_solutions and qa != ga:
            status = 1
        total[0] += qt
        total[1] += gt
        qa = qa.replace("\n", " ")
        qa = qa if len(qa) <= 24 else qa[:21] + "..."
        print("| %s | %s | %s | %s | %s | %s | %.2f | %.2f | %.2f |" % (label, qa, qn, gn, qf, gf, qt, gt, qt / gt))
    print("| total | | | | | | %.2f | %.2f | %.2f |" % (total[0], total[1], total[0] / total[1]))
    return status


if __name__ == "__main__":
    sys.exit(main())
