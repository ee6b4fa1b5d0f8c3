% Job-shop scheduling without a search annotation: the solver's default
% search decides. The data (jobs, machines, mach, dur) come from a .dzn file.
include "globals.mzn";
int: jobs; int: machines;
array [1..jobs, 1..machines] of int: mach;
array [1..jobs, 1..machines] of int: dur;
int: horizon = sum (dur);
array [1..jobs, 1..machines] of var 0..horizon: s;
var 0..horizon: t_end;
constraint forall (j in 1..jobs, k in 1..machines - 1) (s[j, k] + dur[j, k] <= s[j, k + 1]);
constraint forall (j in 1..jobs) (s[j, machines] + dur[j, machines] <= t_end);
constraint forall (m in 1..machines) (
  disjunctive([s[j, k] | j in 1..jobs, k in 1..machines where mach[j, k] = m],
              [dur[j, k] | j in 1..jobs, k in 1..machines where mach[j, k] = m]));
solve minimize t_end;
output [show(t_end)];
