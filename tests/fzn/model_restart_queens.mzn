include "globals.mzn";
int: n;
array [1..n] of var 1..n: q;
constraint all_different(q);
constraint all_different([q[i] + i | i in 1..n]);
constraint all_different([q[i] - i | i in 1..n]);
solve :: int_search(q, input_order, indomain_random) :: restart_luby(50) satisfy;
output [show(q)];
