% Job-shop scheduling, one disjunctive or cumulative per machine. The data
% (jobs, machines, mach, dur) come from a .dzn file.
include "globals.mzn";
bool: use_cumulative;
int: jobs; int: machines;
array [1..jobs, 1..machines] of int: mach;
array [1..jobs, 1..machines] of int: dur;
int: horizon = sum (dur);
array [1..jobs, 1..machines] of var 0..horizon: s;
var 0..horizon: makespan;
constraint forall (j in 1..jobs, k in 1..machines - 1) (s[j, k] + dur[j, k] <= s[j, k + 1]);
constraint forall (j in 1..jobs) (s[j, machines] + dur[j, machines] <= makespan);
constraint forall (m in 1..machines) (
  let { array [int] of var int: st = [s[j, k] | j in 1..jobs, k in 1..machines where mach[j, k] = m];
        array [int] of int: d = [dur[j, k] | j in 1..jobs, k in 1..machines where mach[j, k] = m] } in
  if use_cumulative then cumulative(st, d, [1 | i in index_set(d)], 1) else disjunctive(st, d) endif);
solve :: int_search([s[j, k] | j in 1..jobs, k in 1..machines] ++ [makespan], smallest, indomain_min) minimize makespan;
output [show(makespan)];
