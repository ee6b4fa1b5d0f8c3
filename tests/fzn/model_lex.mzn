% Lexicographic orderings of integer and boolean arrays, of equal and of
% different lengths.
include "lex_less.mzn";
include "lex_lesseq.mzn";
array [1..3] of var 0..2: x;
array [1..2] of var 0..2: y;
array [1..3] of var bool: p;
array [1..3] of var bool: q;
constraint lex_lesseq(x, y);
constraint lex_less(y, [x[3], x[1], x[2]]);
constraint lex_less(p, q);
constraint lex_lesseq(q, [p[2], p[3], p[1]]);
solve satisfy;
output ["\(x) \(y) \(p) \(q)"];
