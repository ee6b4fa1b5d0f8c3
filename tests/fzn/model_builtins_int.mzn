% Integer builtins, brute-force countable: every solution is checked.
var -4..4: a; var -3..3: b; var -9..9: c; var 0..1: r;
constraint b != 0;
constraint c = a div b;
constraint a mod b = (a - c * b);
constraint r = bool2int(abs(a) > max(b, 1) \/ min(a, b) = -2);
constraint a * b <= 6;
constraint pow(b, 2) + a >= 0;
solve satisfy;
output ["\(a) \(b) \(c) \(r)"];
