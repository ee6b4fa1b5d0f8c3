array [1..4] of var bool: p;
var bool: q;
constraint q <-> (p[1] xor p[2]);
constraint p[3] -> (p[1] /\ not p[4]);
constraint (p[2] \/ p[4]) = (q \/ p[3]);
constraint xorall([p[1], p[3], p[4]]) \/ exists([p[2], q]);
solve satisfy;
output ["\(p) \(q)"];
