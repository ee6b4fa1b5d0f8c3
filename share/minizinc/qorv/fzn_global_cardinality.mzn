% global_cardinality: Qorv's global cardinality (the x domain consistent
% on the counts' bounds, the counts bounds consistent).
predicate qorv_global_cardinality(array [int] of var int: x, array [int] of int: cover,
                                    array [int] of var int: counts);
predicate fzn_global_cardinality(array [int] of var int: x, array [int] of int: cover,
                                   array [int] of var int: counts) =
  qorv_global_cardinality(x, cover, counts);
