% Set variables through MiniZinc's Boolean encoding: cardinality, subset
% and membership of a constant.
var set of 1..5: a;
var set of 1..5: b;
constraint card(a) = 2;
constraint a subset b;
constraint card(b) <= 3;
constraint 3 in b;
solve satisfy;
output ["a = \(a);\nb = \(b);\n"];
