% lex_lesseq over bools: Qorv's lexicographic ordering (arc consistent); x is
% less than or equal to y, the shorter array first on a common prefix.
predicate qorv_lex_lesseq_bool(array [int] of var bool: x, array [int] of var bool: y);
predicate fzn_lex_lesseq_bool(array [int] of var bool: x, array [int] of var bool: y) = qorv_lex_lesseq_bool(x, y);
