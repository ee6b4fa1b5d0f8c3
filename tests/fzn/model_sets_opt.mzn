% Optimisation over a set variable: the heaviest set of at most three
% values, 1 and 3 not together.
array[1..6] of int: w = [3, -1, 4, 1, 5, -9];
var set of 1..6: s;
var int: weight = sum (i in 1..6) (bool2int(i in s) * w[i]);
constraint card(s) <= 3;
constraint not (1 in s /\ 3 in s);
solve maximize weight;
output [show(weight)];
