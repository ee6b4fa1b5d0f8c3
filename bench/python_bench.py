#!/usr/bin/env python3
"""Speed of the Python package: building a model of 10,000 constraints, and iterating over
100,000 solutions of a small model. A benchmark, not a test: it prints the times and the
targets (0.5 s and 2 s).

    QORV_LIBRARY=build/libqorv.so.3 PYTHONPATH=python python3 bench/python_bench.py [--repeat N]
"""
import argparse
import time

import qorv


def build_model() -> float:
    start = time.perf_counter()
    with qorv.Model() as m:
        xs = m.int_vars(1000, 0, 100, "x")
        for i in range(10000):
            a, b, c = xs[i % 1000], xs[(7 * i + 1) % 1000], xs[(13 * i + 5) % 1000]
            if i % 2:
                m.add(a + 2 * b - c <= 150)
            else:
                m.add(a != b)
    return time.perf_counter() - start


def iterate_solutions() -> float:
    with qorv.Model() as m:
        xs = m.int_vars(5, 0, 9, "x")
        start = time.perf_counter()
        count = sum(1 for _ in m.solutions(xs))
        elapsed = time.perf_counter() - start
    assert count == 100000, count
    return elapsed


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--repeat", type=int, default=3, help="runs of each (best is kept)")
    args = parser.parse_args()
    for name, fn, target in [("build 10,000 constraints", build_model, 0.5),
                             ("iterate 100,000 solutions", iterate_solutions, 2.0)]:
        best = min(fn() for _ in range(args.repeat))
        print(f"{name:28s} {best:7.3f} s  (target {target} s){'' if best <= target else '  SLOW'}")


if __name__ == "__main__":
    main()
