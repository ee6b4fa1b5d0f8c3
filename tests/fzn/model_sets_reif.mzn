% Membership of a variable in a set variable, reified, beside a reified
% membership of a constant.
var 1..5: x;
var set of 1..5: s;
var bool: p = x in s;
var bool: q = 2 in s;
constraint p <-> card(s) >= 3;
constraint q -> x > 2;
constraint card(s) <= 4;
constraint x != 3 \/ not q;
solve satisfy;
output ["x = \(x);\ns = \(s);\n"];
