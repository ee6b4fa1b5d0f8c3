#!/usr/bin/env python3
"""Runs every benchmark instance on Qorv and on Gecode and prints one table.

Each run is a process of its own (qorv_runner or gecode_runner [--style=S]
MODEL SIZE [FILE]) under GNU time, which reports its peak resident memory; the runner
prints one RESULT line with its counts and the time of model building plus
search. With --repeat N every instance runs N times per engine, the engines
taking turns, and the median time is kept.

Gecode runs each model twice: as a Gecode user writes it (idiomatic, the
headline ratio) and mirroring Qorv's variables (mirror); optimisation models
also run under Gecode's branch and bound.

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

# (model, size); the headline set, whose geometric mean is the figure the
# benchmark is judged by, and the further instances of --set all.
HEADLINE = [
    ("queens", "10"),
    ("queens", "11"),
    ("queens", "12"),
    ("crypto", "send:30000"),
    ("crypto", "donald"),
    ("magic", "5"),
    ("golomb", "8"),
    ("golomb", "9"),
    ("knapsack", "16"),
    ("knapsack", "18"),
]
FURTHER = [
    ("queens", "13"),
    ("crypto", "send"),
    ("crypto", "planets"),
    ("golomb", "10"),
    ("knapsack", "24"),
    ("knapsack", "26"),
    ("series", "50"),
    ("series", "100"),
    ("series", "200"),
    ("assign", "10"),
    ("assign", "12"),
    ("assign", "13"),
    ("involution", "10"),
    ("involution", "11"),
    ("involution", "12"),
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
    ("alldiff", "4000"),
    ("alldiff", "16000"),
]

OPTIMISING = {"golomb", "knapsack", "assign", "photo", "jobshop"}
# The optimisation models that also run under Gecode's branch and bound.
BRANCH_AND_BOUND = {"golomb", "knapsack", "photo"}
# Searches stopped by a fail limit: the best makespans found may differ.
FAIL_LIMITED = {("jobshop", "rand10")}
# Searches with random choices: each engine finds some solution of its own.
ANY_SOLUTION = {"restart"}


def run_once(binary, model, size, data):
    cmd = list(binary) + [model, size]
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


def summary(binary, model, size, runs):
    """One engine's runs of an instance: the counts of the first (which every
    run must repeat), the median time and the largest peak memory."""
    first = dict(runs[0])
    for r in runs[1:]:
        for key in ("solutions", "objective", "fails", "nodes", "check"):
            if r[key] != first[key]:
                raise RuntimeError("%s %s %s: %s changed between runs" % (" ".join(binary), model,
                                                                           size, key))
    first["time_ms"] = statistics.median(float(r["time_ms"]) for r in runs)
    first["rss_kib"] = max(r["rss_kib"] for r in runs)
    return first


def run_side_by_side(binaries, model, size, data, repeat):
    """Runs every engine once per round, repeat rounds, so that a slow spell
    of the machine falls on all of them alike; one summary per engine."""
    runs = [[] for _ in binaries]
    for _ in range(repeat):
        for i, binary in enumerate(binaries):
            runs[i].append(run_once(binary, model, size, data))
    return [summary(b, model, size, r) for b, r in zip(binaries, runs)]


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
    ap.add_argument("--repeat", type=int, default=5, help="runs per instance and engine")
    ap.add_argument("--set", choices=["headline", "all"], default="headline",
                    help="the headline instances, or those and the further ones")
    ap.add_argument("--only", default="", help="run only models whose name contains this")
    ap.add_argument("--out", help="also write the table to this file")
    args = ap.parse_args()

    qorv = [os.path.join(args.bin, "qorv_runner")]
    gecode = os.path.join(args.bin, "gecode_runner")
    idiomatic, mirror, bab = ([gecode, "--style=" + s] for s in ("idiomatic", "mirror", "bab"))
    started = time.monotonic()
    rows, problems, ratios, mirror_ratios, mem_ratios = [], [], [], [], []
    instances = HEADLINE + (FURTHER if args.set == "all" else [])
    for model, size in instances:
        if args.only and args.only not in model:
            continue
        try:
            engines = [qorv, idiomatic, mirror] + ([bab] if model in BRANCH_AND_BOUND else [])
            q, g, gm, *rest = run_side_by_side(engines, model, size, args.data, args.repeat)
            gb = rest[0] if rest else None
        except RuntimeError as e:
            print("error: %s" % e, file=sys.stderr)
            return 2
        ratio = q["time_ms"] / g["time_ms"] if g["time_ms"] > 0 else float("nan")
        mratio = q["time_ms"] / gm["time_ms"] if gm["time_ms"] > 0 else float("nan")
        mem = q["rss_kib"] / g["rss_kib"]
        if (model, size) in HEADLINE:
            if ratio > 0 and not math.isnan(ratio):
                ratios.append(ratio)
            if mratio > 0 and not math.isnan(mratio):
                mirror_ratios.append(mratio)
        mem_ratios.append(mem)
        why = disagreement(model, size, q, g) or disagreement(model, size, q, gm)
        if (gb and not why and (model, size) not in FAIL_LIMITED
                and gb["objective"] != q["objective"]):
            why = "optimum %s vs %s under branch and bound" % (q["objective"], gb["objective"])
        if why:
            problems.append("%s %s: %s" % (model, size, why))
        rows.append([
            model, size, outcome(q) + ("" if not why else " **MISMATCH**"),
            q["fails"], g["fails"], q["nodes"], g["nodes"],
            "%.1f" % q["time_ms"], "%.1f" % g["time_ms"], "%.2f" % ratio,
            "%.1f" % gm["time_ms"], "%.2f" % mratio,
            ("%.1f (%s nodes)" % (gb["time_ms"], gb["nodes"])) if gb else "",
            "%.1f" % (q["rss_kib"] / 1024), "%.1f" % (g["rss_kib"] / 1024), "%.2f" % mem,
        ])
        print("  %s %s done" % (model, size), file=sys.stderr, flush=True)

    header = ["model", "size", "result", "Qorv fails", "Gecode fails",
              "Qorv choice points", "Gecode nodes", "Qorv ms", "Gecode ms", "time Q/G",
              "Gecode mirror ms", "Q/G mirror", "Gecode B&B ms", "Qorv MiB", "Gecode MiB",
              "mem Q/G"]
    lines = ["| " + " | ".join(header) + " |",
             "|" + "|".join("---" if i < 3 else "---:" for i in range(len(header))) + "|"]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]

    def geomean(xs):
        return math.exp(sum(math.log(r) for r in xs) / len(xs)) if xs else float("nan")

    lines.append("")
    lines.append("Geometric mean of the time ratios Qorv/Gecode over the %d headline instances: "
                 "%.2f against the idiomatic models, %.2f against the mirror models (memory, "
                 "all rows: %.2f); median of %d runs each." % (
                     len(ratios), geomean(ratios), geomean(mirror_ratios), geomean(mem_ratios),
                     args.repeat))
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
