% lex_less over ints: Qorv's lexicographic ordering (arc consistent); x is
% strictly less than y, the shorter array first on a common prefix.
predicate qorv_lex_less(array [int] of var int: x, array [int] of var int: y);
predicate fzn_lex_less_int(array [int] of var int: x, array [int] of var int: y) = qorv_lex_less(x, y);
