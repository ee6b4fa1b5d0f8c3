% MiniZinc half-reifies the element and the disjunction: some introduced
% truths stay free in a solution. A solution is one per value of x, b and
% c, however many values those truths could take.
var -2..2: x;
var bool: b;
var bool: c;
constraint (([3, 1, 2][x] > 1) \/ c) -> b;
solve satisfy;
output ["\(x) \(b) \(c)"];
