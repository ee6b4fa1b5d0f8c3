#!/usr/bin/env python3
"""Job-shop scheduling with qorv: minimise the makespan of the instance ft06 (optimum 55).

Every job is a chain of operations, each on one machine for a fixed time; a machine runs one
operation at a time (one disjunctive constraint per machine).

    jobshop.py [--time-limit S] [--plot FILE]   FILE: a Gantt chart (PNG, needs matplotlib)
"""
import argparse

import qorv

# per job, (machine, duration) in processing order
FT06 = [[(2, 1), (0, 3), (1, 6), (3, 7), (5, 3), (4, 6)],
        [(1, 8), (2, 5), (4, 10), (5, 10), (0, 10), (3, 4)],
        [(2, 5), (3, 4), (5, 8), (0, 9), (1, 1), (4, 7)],
        [(1, 5), (0, 5), (2, 5), (3, 3), (4, 8), (5, 9)],
        [(2, 9), (1, 3), (4, 5), (5, 4), (0, 3), (3, 1)],
        [(1, 3), (3, 3), (5, 9), (0, 10), (4, 4), (2, 1)]]


def earliest_start(tasks):
    """The free start that can come first (ties: the tighter one)."""
    free = [v for v in tasks if not v.is_fixed]
    return min(free, key=lambda v: (v.min, v.max), default=None)


def plot(path, jobs, starts, makespan):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    machines = 1 + max(mach for job in jobs for mach, _ in job)
    fig, ax = plt.subplots(figsize=(10, 0.6 * machines + 1.5))
    colours = plt.get_cmap("tab10")
    for j, job in enumerate(jobs):
        for k, (mach, dur) in enumerate(job):
            s = starts[j][k]
            ax.barh(mach, dur, left=s, color=colours(j % 10), edgecolor="black")
            ax.text(s + dur / 2, mach, f"J{j}", ha="center", va="center", fontsize=8)
    ax.set_yticks(range(machines), [f"M{i}" for i in range(machines)])
    ax.set_xlabel("time")
    ax.set_title(f"ft06, makespan {makespan}")
    ax.axvline(makespan, color="red", linestyle="--")
    ax.invert_yaxis()
    fig.tight_layout()
    fig.savefig(path)


def main() -> None:
    parser = argparse.ArgumentParser(description="Minimises the makespan of ft06.")
    parser.add_argument("--time-limit", type=float, default=None, help="seconds (default none)")
    parser.add_argument("--plot", metavar="FILE", help="draw the schedule into FILE (PNG)")
    args = parser.parse_args()
    jobs = FT06
    horizon = sum(d for job in jobs for _, d in job)
    with qorv.Model() as m:
        start = [[m.int_var(0, horizon - d, f"s{j}.{k}") for k, (_, d) in enumerate(job)]
                 for j, job in enumerate(jobs)]
        for j, job in enumerate(jobs):
            for k in range(len(job) - 1):
                m.add(start[j][k] + job[k][1] <= start[j][k + 1])
        for mach in range(1 + max(mm for job in jobs for mm, _ in job)):
            ops = [(start[j][k], d) for j, job in enumerate(jobs)
                   for k, (mm, d) in enumerate(job) if mm == mach]
            m.add(qorv.disjunctive([s for s, _ in ops], [d for _, d in ops]))
        makespan = m.max([start[j][-1] + job[-1][1] for j, job in enumerate(jobs)])
        tasks = [s for row in start for s in row]
        best = m.minimize(makespan, tasks, select=earliest_start, time_limit=args.time_limit)
        if best is None:
            print("no schedule found within the limit")
            raise SystemExit(1)
        print(f"makespan {best.objective}" + (" (optimal)" if best.optimal else ""))
        for j, row in enumerate(start):
            print(f"job {j}: " + " ".join(f"{best[s]:3d}" for s in row))
        print(m.stats)
        if args.plot:
            plot(args.plot, jobs, [best.values(row) for row in start], best.objective)
            print(f"chart written to {args.plot}")


if __name__ == "__main__":
    main()
