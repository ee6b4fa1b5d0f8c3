#!/usr/bin/env python3
"""N-queens with qorv: one queen per row, q[i] its column.

    nqueens.py [N]            prints the first solution (N = 8 by default)
    nqueens.py --count N      counts every solution
"""
import argparse

import qorv


def main() -> None:
    parser = argparse.ArgumentParser(description="Places N queens on an N x N board.")
    parser.add_argument("n", type=int, nargs="?", default=8, help="board size (default 8)")
    parser.add_argument("--count", action="store_true", help="count every solution")
    args = parser.parse_args()
    if args.n < 1:
        parser.error("N must be at least 1")
    n = args.n
    with qorv.Model() as m:
        q = m.int_vars(n, 0, n - 1, "q")
        m.add(qorv.all_different(q),
              qorv.all_different([q[i] + i for i in range(n)]),
              qorv.all_different([q[i] - i for i in range(n)]))
        if args.count:
            count = sum(1 for _ in m.solutions(q))
            print(f"{count} solutions ({m.stats.fails} fails, {m.stats.time:.2f} s)")
            return
        sol = m.solve(q, select=qorv.FIRST_FAIL)
        if sol is None:
            print("no solution")
            raise SystemExit(1)
        for col in sol.values(q):
            print(" ".join("Q" if c == col else "." for c in range(n)))
        print(m.stats)


if __name__ == "__main__":
    main()
