#!/usr/bin/env python3
"""The scheduling comparison: job shops and projects on Qorv's classic and
strong constraints and on Gecode's unary and cumulative, side by side.

    bench/sched_bench.py BUILD [--time-limit S] [--repeat N] [--only TEXT]

BUILD holds qorv_runner and gecode_runner (bench/run builds them in
bench/build). Every search stops at the time limit (60 s by default); a
result found within it that the search did not prove is marked "best".
Prints a Markdown table; exits 1 when two engines that both finished
disagree on an optimum.
"""
import argparse
import os
import statistics
import subprocess
import sys

# (model on Qorv's classic side, instance); the strong side is model-unary
# or model-strong, Gecode runs the same instance once per style.
INSTANCES = [
    ("jobshop", "ft06"),
    ("jobshop", "ft06:est"),
    ("jobshop", "ft10"),
    ("jobshop", "ft10:est"),
    ("rcpsp", "r12"),
    ("rcpsp", "r20"),
    ("rcpsp", "r30"),
    ("rcpsp", "r30:est"),
]
STRONG = {"jobshop": "jobshop-unary", "rcpsp": "rcpsp-strong"}


def engines(build, model):
    return [
        ("Qorv classic", [os.path.join(build, "qorv_runner"), model]),
        ("Qorv strong", [os.path.join(build, "qorv_runner"), STRONG[model]]),
        ("Gecode", [os.path.join(build, "gecode_runner"), "--style=idiomatic", model]),
        ("Gecode B&B", [os.path.join(build, "gecode_runner"), "--style=bab", model]),
    ]


def run_once(cmd, size, limit):
    env = dict(os.environ, BENCH_TIME_LIMIT=str(limit))
    proc = subprocess.run(cmd + [size], capture_output=True, env=env, timeout=limit + 60)
    if proc.returncode != 0:
        raise RuntimeError("%s %s exited with %d: %s" % (" ".join(cmd), size, proc.returncode,
                                                         proc.stderr.decode(errors="replace")))
    for line in proc.stdout.decode().splitlines():
        if line.startswith("RESULT "):
            return dict(kv.split("=", 1) for kv in line.split()[1:])
    raise RuntimeError("%s %s printed no RESULT line" % (" ".join(cmd), size))


def cell(r):
    if r["objective"] == "-":
        return "none"
    return ("best %s" if r.get("stopped") == "1" else "opt %s") % r["objective"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--time-limit", type=float, default=60)
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--only", default="")
    args = ap.parse_args()
    names = [name for name, _ in engines(args.build, "jobshop")]
    print("| model | instance | " + " | ".join("%s result | fails | ms" % n for n in names) + " |")
    print("|---|---|" + "---|---:|---:|" * len(names))
    status = 0
    for model, size in INSTANCES:
        if args.only not in model + " " + size:
            continue
        results = []
        for _, cmd in engines(args.build, model):
            runs = [run_once(cmd, size, args.time_limit) for _ in range(args.repeat)]
            r = runs[0]
            r["time_ms"] = statistics.median(float(x["time_ms"]) for x in runs)
            results.append(r)
        proven = {r["objective"] for r in results if r.get("stopped") != "1"}
        if len(proven) > 1:
            print("engines disagree on %s %s: %s" % (model, size, sorted(proven)), file=sys.stderr)
            status = 1
        print("| %s | %s | " % (model, size) + " | ".join(
            "%s | %s | %.1f" % (cell(r), r["fails"], r["time_ms"]) for r in results) + " |",
            flush=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
