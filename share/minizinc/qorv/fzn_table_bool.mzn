% table over Booleans: posted as Qorv's own table constraint (domain
% consistent), the rows passed flattened with their number.
predicate qorv_table_bool(array [int] of var bool: x, array [int] of bool: t, int: rows);
predicate fzn_table_bool(array [int] of var bool: x, array [int, int] of bool: t) =
  qorv_table_bool(x, array1d(t), card(index_set_1of2(t)));
