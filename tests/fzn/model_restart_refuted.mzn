% The first decision, x1 = 1, fails; under a fail limit of one per run
% every run fails there unless the refutation is learnt and kept.
include "globals.mzn";
var 1..3: x1;
var 1..2: x2;
var 1..2: x3;
constraint all_different([x1, x2, x3]);
solve :: int_search([x1], input_order, indomain_min, complete) satisfy;
output ["\(x1) \(x2) \(x3)"];
