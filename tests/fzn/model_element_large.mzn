% A flattened two-dimensional table read at a variable cell: one element
% over 400 constant entries.
int: n = 20;
array [1..n, 1..n] of int: t = array2d(1..n, 1..n, [(i * 7 + j * j * 3) mod 11 | i, j in 1..n]);
var 1..n: x;
var 1..n: y;
var 0..10: v;
constraint v = t[x, y];
constraint v >= 6 /\ x + y <= 15 /\ x mod 3 != 1;
solve satisfy;
output ["\(x) \(y) \(v)"];
