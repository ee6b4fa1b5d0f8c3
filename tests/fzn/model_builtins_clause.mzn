% Clauses, disjunctions and conjunctions, plain and reified, on the
% library's clause constraints.
array [1..5] of var bool: p;
var bool: r1;
var bool: r2;
var bool: r3;
constraint bool_clause([p[1], p[2]], [p[3]]);
constraint r1 <-> (p[1] \/ p[4] \/ not p[5]);
constraint r2 = forall([p[2], p[3], p[5]]);
constraint r3 = exists([p[4], p[5]]);
constraint r1 \/ r2 \/ not r3;
constraint (p[1] /\ p[2]) \/ (p[3] \/ p[4]);
solve satisfy;
output ["\(p) \(r1) \(r2) \(r3)"];
