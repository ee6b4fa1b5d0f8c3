% int_pow with a variable exponent (Gecode's FlatZinc solver has no int_pow: no comparison).
var -3..3: a; var 0..4: b; var -100..100: c;
constraint c = pow(a, b);
solve satisfy;
output ["\(a) \(b) \(c)"];
