% Union, intersection, difference and disequality of set variables.
var set of 1..4: a;
var set of 1..4: b;
var set of 1..4: c = a union b;
var set of 1..4: d = a intersect b;
var set of 1..4: e = a diff b;
constraint card(d) = 1;
constraint 2 in c;
constraint not (4 in a);
constraint card(e) <= 1;
constraint a != b;
constraint card((a diff b) union (b diff a)) >= 2;
solve satisfy;
output ["a = \(a);\nb = \(b);\nc = \(c);\nd = \(d);\ne = \(e);\n"];
