% Global cardinality with variable counts and with bounds, open and closed.
include "global_cardinality.mzn";
include "global_cardinality_closed.mzn";
include "global_cardinality_low_up.mzn";
include "global_cardinality_low_up_closed.mzn";
array [1..4] of var 0..3: x;
array [1..3] of var 0..4: c;
array [1..3] of var 1..4: y;
array [1..3] of var 0..3: d;
constraint global_cardinality(x, [1, 2, 0], c);
constraint global_cardinality_closed(y, [1, 2, 3], d);
constraint global_cardinality_low_up(x, [0, 3], [1, 0], [2, 1]);
constraint global_cardinality_low_up_closed([x[1], y[1], y[2]], [1, 2, 3], [0, 1, 0], [2, 2, 1]);
solve satisfy;
output ["\(x) \(c) \(y) \(d)"];
