#!/usr/bin/env python3
"""Runs every benchmark instance on Qorv and on Gecode and prints one table.

Each run is a process of its own (qorv_runner or gecode_runner MODEL SIZE
[FILE]) under GNU time, which reports its peak resident memory; the runner
prints one RESULT line with its counts and the time of model building plus
search. With --repeat N every instance runs N times per engine and the
median time is kept.

Exit status: 0 when both engines agree on every instance, 1 when they differ
on the number of solutions, the set of solutions or the optimum, 2 when a
runner fails.
"""
import argparse
import math
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

TIME = "/usr/bin/time"  # GNU time, Debian package "time"

# (model, size); sizes are chosen so that a run of the whole list, three
# repetitions, takes one to three minutes on a current machine.
INSTANCES = [
    ("queens", "10"),
    ("queens", "11"),
    ("queens", "12"),
    ("queens", "13"),
    ("crypto", "send"),
    ("crypto", "donald"),
    ("crypto", "planets"),
    ("magic", "5"),
    ("golomb", "8"),
    ("golomb", "9"),
    ("golomb", "10"),
    ("knapsack", "24"),
    ("knapsack", "26"),
    ("knapsack", "28"),
    ("sequence", "25"),
    ("sequence", "50"),
    ("sequence", "100"),
    ("sequence", "125"),
    ("sudoku", "1200"),
    ("photo", "10"),
    ("jobshop", "ft06"),
    ("jobshop", "rand10"),
    ("restart", "120"),
    ("restart", "200"),
]

OPTIMISING = {"golomb", "knapsack", "photo", "jobshop"}
# Searches stopped by a fail limit: the best makespans found may differ.
FAIL_LIMITED = {("jobshop", "rand10")}
# Searches with random choices: each engine finds some solution of its own.
ANY_SOLUTION = {"restart"}


def run_once(binary, model, size, data):
    cmd = [binary, model, size]
    if model == "sudoku":
        cmd.append(data)
    # GNU time reports the runner's peak resident size. A child's ru_maxrss
    # taken by this script would also count the resident size of this
    # Python process, from which the child is forked.
    with tempfile.NamedTemporaryFile("r") as peak:
        proc = subprocess.run([TIME, "-f", "%M", "-o", peak.name] + cmd, capture_output=True)
        peak_lines = peak.read().split()
    if proc.returncode != 0:
        raise RuntimeError("%s exited with %d: %s" % (" ".join(cmd), proc.returncode,
                                                       proc.stderr.decode(errors="replace").strip()))
    for line in proc.stdout.decode().splitlines():
        if line.startswith("RESULT "):
            fields = dict(kv.split("=", 1) for kv in line.split()[1:])
            fields["rss_kib"] = int(peak_lines[-1])
            return fields
    raise RuntimeError("%s printed no RESULT line" % " ".join(cmd))


def run(binary, model, size, data, repeat):
    runs = [run_once(binary, model, size, data) for _ in range(repeat)]
    first = dict(runs[0])
    for r in runs[1:]:
        for key in ("solutions", "objective", "fails", "nodes", "check"):
            if r[key] != first[key]:
                raise RuntimeError("%s %s %s: %s changed between runs" % (binary, model, size, key))
    first["time_ms"] = statistics.median(float(r["time_ms"]) for r in runs)
    first["rss_kib"] = max(r["rss_kib"] for r in runs)
    return first


def outcome(r):
    if r["objective"] != "-":
        return "opt %s (%s sol)" % (r["objective"], r["solutions"])
    return "%s sol" % r["solutions"]


def disagreement(model, size, q, g):
    """Why the two engines' answers differ, or None."""
    if (model, size) in FAIL_LIMITED:
        return None
    if model in OPTIMISING:
        if q["objective"] != g["objective"]:
            return "optimum %s vs %s" % (q["objective"], g["objective"])
        return None
    if q["solutions"] != g["solutions"]:
        return "%s vs %s solutions" % (q["solutions"], g["solutions"])
    if model not in ANY_SOLUTION and q["check"] != g["check"]:
        return "different solutions"
    return None


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", required=True, help="folder with qorv_runner and gecode_runner")
    ap.add_argument("--data", default=os.path.join(here, "sudoku.txt"), help="Sudoku file")
    ap.add_argument("--repeat", type=int, default=3, help="runs per instance and engine")
    ap.add_argument("--only", default="", help="run only models whose name contains this")
    ap.add_argument("--out", help="also write the table to this file")
    args = ap.parse_args()

    qorv = os.path.join(args.bin, "qorv_runner")
    gecode = os.path.join(args.bin, "gecode_runner")
    started = time.monotonic()
    rows, problems, ratios, mem_ratios = [], [], [], []
    for model, size in INSTANCES:
        if args.only and args.only not in model:
            continue
        try:
            q = run(qorv, model, size, args.data, args.repeat)
            g = run(gecode, model, size, args.data, args.repeat)
        except RuntimeError as e:
            print("error: %s" % e, file=sys.stderr)
            return 2
        ratio = q["time_ms"] / g["time_ms"] if g["time_ms"] > 0 else float("nan")
        mem = q["rss_kib"] / g["rss_kib"]
        if ratio > 0 and not math.isnan(ratio):
            ratios.append(ratio)
        mem_ratios.append(mem)
        why = disagreement(model, size, q, g)
        if why:
            problems.append("%s %s: %s" % (model, size, why))
        rows.append([
            model, size, outcome(q) + ("" if not why else " **MISMATCH**"), outcome(g),
            q["fails"], g["fails"], q["nodes"], g["nodes"],
            "%.1f" % q["time_ms"], "%.1f" % g["time_ms"], "%.2f" % ratio,
            "%.1f" % (q["rss_kib"] / 1024), "%.1f" % (g["rss_kib"] / 1024), "%.2f" % mem,
        ])
        print("  %s %s done" % (model, size), file=sys.stderr, flush=True)

    header = ["model", "size", "Qorv result", "Gecode result", "Qorv fails", "Gecode fails",
              "Qorv choice points", "Gecode nodes", "Qorv ms", "Gecode ms", "time Q/G",
              "Qorv MiB", "Gecode MiB", "mem Q/G"]
    lines = ["| " + " | ".join(header) + " |",
             "|" + "|".join("---" if i < 4 else "---:" for i in range(len(header))) + "|"]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    geo = math.exp(sum(math.log(r) for r in ratios) / len(ratios)) if ratios else float("nan")
    geo_mem = (math.exp(sum(math.log(r) for r in mem_ratios) / len(mem_ratios))
               if mem_ratios else float("nan"))
    lines.append("")
    lines.append("Geometric mean of the time ratios Qorv/Gecode: %.2f (memory: %.2f) over %d "
                 "instances; median of %d runs each." % (geo, geo_mem, len(ratios), args.repeat))
    lines.append("Machine: %s, nproc %d; wall time %.0f s." % (
        cpu_model(), len(os.sched_getaffinity(0)), time.monotonic() - started))
    text = "\n".join(lines)
    print(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text + "\n")
    for p in problems:
        print("MISMATCH: %s" % p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
