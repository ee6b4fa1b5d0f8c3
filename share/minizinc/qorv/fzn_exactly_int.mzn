% exactly n of x take v: Qorv's occurrence constraint.
predicate qorv_count_eq(array [int] of var int: x, int: y, var int: c);
predicate fzn_exactly_int(int: n, array [int] of var int: x, int: v) = qorv_count_eq(x, v, n);
