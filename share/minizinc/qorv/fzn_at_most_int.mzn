% at most n of x take v: a count through Qorv's occurrence constraint.
predicate qorv_count_eq(array [int] of var int: x, int: y, var int: c);
predicate fzn_at_most_int(int: n, array [int] of var int: x, int: v) =
  let { var 0..length(x): c } in qorv_count_eq(x, v, c) /\ c <= n;
