include "globals.mzn";
array [1..9, 1..9] of 0..9: given = [|
  5,3,0,0,7,0,0,0,0|6,0,0,1,9,5,0,0,0|0,9,8,0,0,0,0,6,0|
  8,0,0,0,6,0,0,0,3|4,0,0,8,0,3,0,0,1|7,0,0,0,2,0,0,0,6|
  0,6,0,0,0,0,2,8,0|0,0,0,4,1,9,0,0,5|0,0,0,0,8,0,0,7,9|];
array [1..9, 1..9] of var 1..9: x;
constraint forall (i, j in 1..9 where given[i, j] > 0) (x[i, j] = given[i, j]);
constraint forall (i in 1..9) (all_different([x[i, j] | j in 1..9]));
constraint forall (j in 1..9) (all_different([x[i, j] | i in 1..9]));
constraint forall (a, b in 0..2) (all_different([x[3 * a + i, 3 * b + j] | i, j in 1..3]));
solve satisfy;
output [show(x)];
