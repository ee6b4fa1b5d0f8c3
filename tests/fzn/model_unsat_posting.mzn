var 1..3: x;
var 1..3: y;
constraint x + y = 7;
solve satisfy;
output [show(x)];
