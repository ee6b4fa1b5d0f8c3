% Packing four rectangles, one of variable width, into a 5 x 4 area.
include "diffn.mzn";
array [1..4] of var 0..4: x;
array [1..4] of var 0..3: y;
var 1..3: w;
array [1..4] of var int: dx = [2, w, 1, 3];
array [1..4] of int: dy = [2, 1, 3, 1];
constraint forall (i in 1..4) (x[i] + dx[i] <= 5 /\ y[i] + dy[i] <= 4);
constraint diffn(x, y, dx, dy);
solve satisfy;
output ["\(x) \(y) \(w)"];
