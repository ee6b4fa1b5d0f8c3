#!/usr/bin/env python3
"""The MiniZinc training set (bench/minizinc) solved by Qorv and by Gecode,
side by side: each instance through bench/minizinc/run.sh with one solver
and then the other, so that both meet the same load. Prints the table
(instance, Qorv, Gecode, status) in Markdown with both totals, the instances
each solver finished, and the geometric mean of the time ratios on the
instances both finished.

Usage: bench/minizinc_table.py [--build DIR] [--runs N] [--time-limit S]
                               [--no-check] [NAME...]

--build names the build folder whose share/minizinc/solvers holds qorv.msc
(default: build/ beside bench/). With --runs N each time is the median of N
runs. Exits 1 when a solver gives a wrong answer (MISMATCH) or fails
(ERROR); a timeout is no failure here.
"""
import argparse
import math
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SET = os.path.join(HERE, "minizinc")
LINE = re.compile(r"^(\S+)\s+(\S+)\s+(\S+)\s+([\d.]+)s\s+(\S+)\s+\[(.*)\]$")


def manifest_names():
    with open(os.path.join(SET, "manifest.tsv")) as f:
        rows = [line.split("\t") for line in f.read().splitlines()[1:] if line and not line.startswith("#")]
    return [r[0] for r in rows]


def run(solver, name, env):
    """(seconds, verdict, notes) of one run of one instance."""
    p = subprocess.run([os.path.join(SET, "run.sh"), solver, name], capture_output=True, text=True, env=env)
    for line in p.stdout.splitlines():
        m = LINE.match(line)
        if m and m.group(1) == name:
            return float(m.group(4)), m.group(5), m.group(6)
    return 0.0, "ERROR", (p.stdout + p.stderr).strip().replace("\n", " ")[:200]


def cell(seconds, verdict):
    return "%.2f" % seconds if verdict == "ok" else "%s (%.1f)" % (verdict, seconds)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("names", nargs="*", help="instances (default: the whole manifest)")
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--time-limit", type=int, default=60, help="seconds per instance")
    ap.add_argument("--no-check", action="store_true", help="skip the solution checks")
    a = ap.parse_args()
    solvers = os.path.join(os.path.abspath(a.build), "share", "minizinc", "solvers")
    if not os.path.isfile(os.path.join(solvers, "qorv.msc")):
        sys.exit("minizinc_table.py: no %s/qorv.msc: build fzn-qorv first (or give --build)" % solvers)
    path = os.environ.get("MZN_SOLVER_PATH")
    env = dict(os.environ, MZN_SOLVER_PATH=solvers + (os.pathsep + path if path else ""),
               TIME_LIMIT=str(a.time_limit), CHECK="0" if a.no_check else "1")
    names = a.names or manifest_names()

    print("| instance | Qorv s | Gecode s | status |")
    print("|---|---:|---:|---|")
    total = {"qorv": 0.0, "gecode": 0.0}
    finished = {"qorv": 0, "gecode": 0}
    ratios, wrong = [], False
    for name in names:
        result = {}
        for solver in ("qorv", "gecode"):
            runs = [run(solver, name, env) for _ in range(a.runs)]
            verdicts = {r[1] for r in runs}
            verdict = "ok" if verdicts == {"ok"} else sorted(verdicts - {"ok"})[0]
            result[solver] = (statistics.median(r[0] for r in runs), verdict,
                              next((r[2] for r in runs if r[1] == verdict), ""))
            total[solver] += result[solver][0]
            finished[solver] += verdict == "ok"
            wrong = wrong or verdict in ("MISMATCH", "ERROR")
        (qs, qv, qn), (gs, gv, gn) = result["qorv"], result["gecode"]
        if qv == "ok" and gv == "ok":
            status = "both ok"
            ratios.append(qs / gs)
        else:
            status = "; ".join("%s %s: %s" % (who, v, n) for who, v, n in (("Qorv", qv, qn), ("Gecode", gv, gn))
                               if v != "ok")
        print("| %s | %s | %s | %s |" % (name, cell(qs, qv), cell(gs, gv), status), flush=True)
    print("| **total** | **%.1f** | **%.1f** | Qorv %d of %d, Gecode %d of %d |"
          % (total["qorv"], total["gecode"], finished["qorv"], len(names), finished["gecode"], len(names)))
    if ratios:
        geomean = math.exp(sum(math.log(r) for r in ratios) / len(ratios))
        print("\nQorv / Gecode time, geometric mean over the %d instances both finished: %.2f"
              % (len(ratios), geomean))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
