int: n = 12;
array [1..n] of int: w = [23, 31, 29, 44, 53, 38, 63, 85, 89, 82, 12, 17];
array [1..n] of int: v = [92, 57, 49, 68, 60, 43, 67, 84, 87, 72, 21, 33];
int: capacity = 165;
array [1..n] of var 0..1: take;
constraint sum (i in 1..n) (w[i] * take[i]) <= capacity;
solve maximize sum (i in 1..n) (v[i] * take[i]);
output [show(sum (i in 1..n) (v[i] * take[i]))];
