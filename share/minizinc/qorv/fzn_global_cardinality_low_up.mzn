% global_cardinality_low_up: Qorv's global cardinality over counts made
% for the bounds.
predicate qorv_global_cardinality(array [int] of var int: x, array [int] of int: cover,
                                    array [int] of var int: counts);
predicate fzn_global_cardinality_low_up(array [int] of var int: x, array [int] of int: cover,
                                          array [int] of int: lbound, array [int] of int: ubound) =
  qorv_global_cardinality(x, cover,
                            [let { var lbound[i]..ubound[i]: c } in c | i in index_set(cover)]);
