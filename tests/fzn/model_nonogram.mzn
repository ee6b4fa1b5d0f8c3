% A 5x5 nonogram whose lines each hold one block: a regular constraint per
% row and column (1 blank, 2 filled).
include "globals.mzn";
int: n = 5;
array [1..n] of int: rows = [1, 3, 5, 3, 1];
array [1..n] of int: cols = [1, 3, 5, 3, 1];
array [1..n, 1..n] of var 1..2: x;
% States: 1 before the block, 2..a+1 inside it, a+2 after it; 0 fails.
function array [int, int] of int: block(int: a) =
  array2d(1..a + 2, 1..2, [
    if st = 1 then (if c = 1 then 1 else 2 endif)
    elseif st <= a then (if c = 1 then 0 else st + 1 endif)
    else (if c = 1 then a + 2 else 0 endif) endif
  | st in 1..a + 2, c in 1..2]);
constraint forall (i in 1..n) (regular([x[i, j] | j in 1..n], rows[i] + 2, 2, block(rows[i]), 1, {rows[i] + 1, rows[i] + 2}));
constraint forall (j in 1..n) (regular([x[i, j] | i in 1..n], cols[j] + 2, 2, block(cols[j]), 1, {cols[j] + 1, cols[j] + 2}));
solve satisfy;
output [show(x)];
