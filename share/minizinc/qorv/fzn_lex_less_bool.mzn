% lex_less over bools: Qorv's lexicographic ordering (arc consistent); x is
% strictly less than y, the shorter array first on a common prefix.
predicate qorv_lex_less_bool(array [int] of var bool: x, array [int] of var bool: y);
predicate fzn_lex_less_bool(array [int] of var bool: x, array [int] of var bool: y) = qorv_lex_less_bool(x, y);
