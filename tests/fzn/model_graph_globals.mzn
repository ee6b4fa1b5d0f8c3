% The graph globals Qorv posts itself, one at a time (which = 1..7), the
% others' arrays fixed: circuit and subcircuit over index sets from 1 and
% from 0, inverse over index sets that differ, all_different by its
% annotations, alldifferent_except_0.
include "globals.mzn";
int: which;
array [1..4] of var 1..4: c;
array [0..3] of var 0..3: s;
array [1..3] of var 2..4: f;
array [2..4] of var 1..3: g;
array [1..3] of var 1..3: a;
array [1..3] of var 0..2: e;
constraint if which = 1 then circuit(c) else forall(x in c)(x = 1) endif;
constraint if which = 2 then subcircuit(s) else forall(x in s)(x = 0) endif;
constraint if which = 3 then inverse(f, g) else forall(x in f)(x = 2) /\ forall(x in g)(x = 1) endif;
constraint if which = 4 then all_different(a) :: domain /\ a[1] != 2
           elseif which = 5 then all_different(a) :: bounds /\ a[2] != 3
           elseif which = 6 then all_different(a)
           else forall(x in a)(x = 1) endif;
constraint if which = 7 then alldifferent_except_0(e) else forall(x in e)(x = 0) endif;
solve satisfy;
