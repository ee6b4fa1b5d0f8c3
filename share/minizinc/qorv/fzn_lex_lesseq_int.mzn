% lex_lesseq over ints: Qorv's lexicographic ordering (arc consistent); x is
% less than or equal to y, the shorter array first on a common prefix.
predicate qorv_lex_lesseq(array [int] of var int: x, array [int] of var int: y);
predicate fzn_lex_lesseq_int(array [int] of var int: x, array [int] of var int: y) = qorv_lex_lesseq(x, y);
