% table over integers: posted as Qorv's own table constraint (domain
% consistent), the rows passed flattened with their number.
predicate qorv_table_int(array [int] of var int: x, array [int] of int: t, int: rows);
predicate fzn_table_int(array [int] of var int: x, array [int, int] of int: t) =
  qorv_table_int(x, array1d(t), card(index_set_1of2(t)));
