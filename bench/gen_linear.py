#!/usr/bin/env python3
"""Writes FlatZinc models made of many small linear constraints, for the
posting benchmarks of fzn-qorv against fzn-gecode (bench/README.md).

  difference  N M D W  N variables over 0..D and M int_lin_le constraints
                       x - y <= c; the constraints hold for x = p + t (p a
                       hidden potential in 0..D/10, any shift t), except that
                       one cycle of 12 of them sums to -W: the model is
                       unsatisfiable, and bounds propagation finds it only
                       after about D/(2W) turns around the cycle.
  posting     N M      N variables over 0..1000 and M constraints of two to
                       four terms (int_lin_le and int_lin_eq) that all zeros
                       satisfy with room, so that a search on the variables
                       in order, smallest value first, meets no failure; about
                       65 bytes a constraint (M = 150000 gives some 10 MB).

The seed is fixed: the same arguments give the same file.

Usage: gen_linear.py difference 202 5251 1000000 170 > stress.fzn
       gen_linear.py posting 20000 150000 > posting.fzn
"""
import random
import sys


def difference(out, n, m, d, w):
    rng = random.Random(27)
    p = [rng.randint(0, d // 10) for _ in range(n)]
    for i in range(n):
        out.write("var 0..%d: x%d :: output_var;\n" % (d, i))
    cycle = rng.sample(range(n), 12)
    for _ in range(m - len(cycle)):
        a, b = rng.sample(range(n), 2)
        c = p[a] - p[b] + rng.randint(0, 20)
        out.write("constraint int_lin_le([1,-1],[x%d,x%d],%d);\n" % (a, b, c))
    # The cycle last, so that posting in order meets it with the rest posted.
    for k, a in enumerate(cycle):
        b = cycle[(k + 1) % len(cycle)]
        c = p[a] - p[b] - (w if k == 0 else 0)
        out.write("constraint int_lin_le([1,-1],[x%d,x%d],%d);\n" % (a, b, c))
    out.write("solve satisfy;\n")


def posting(out, n, m):
    rng = random.Random(4)
    v = [0] * n
    for i in range(n):
        out.write("var 0..1000: x%d;\n" % i)
    lines = []
    for j in range(m):
        k = rng.randint(2, 4)
        xs = rng.sample(range(n), k)
        cs = [rng.choice([-3, -2, -1, 1, 2, 3]) for _ in xs]
        total = sum(c * v[x] for c, x in zip(cs, xs))
        terms = ",".join("x%d" % x for x in xs)
        coeffs = ",".join(str(c) for c in cs)
        if rng.random() < 0.1:
            # An equality through a fresh variable over the sum's whole range.
            lo = sum(min(0, 1000 * c) for c in cs)
            hi = sum(max(0, 1000 * c) for c in cs)
            out.write("var %d..%d: s%d :: var_is_introduced;\n" % (lo, hi, j))
            lines.append("constraint int_lin_eq([%s,-1],[%s,s%d],0);\n" % (coeffs, terms, j))
        else:
            lines.append("constraint int_lin_le([%s],[%s],%d);\n" % (coeffs, terms, total + rng.randint(0, 500)))
    out.writelines(lines)
    out.write("solve :: int_search([%s], input_order, indomain_min, complete) satisfy;\n"
              % ",".join("x%d" % i for i in range(n)))


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "difference":
        difference(sys.stdout, *(int(a) for a in sys.argv[2:]))
    elif len(sys.argv) == 4 and sys.argv[1] == "posting":
        posting(sys.stdout, *(int(a) for a in sys.argv[2:]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
