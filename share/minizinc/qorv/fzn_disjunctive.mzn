% disjunctive: Qorv's unary resource constraint (edge-finding and its kin; a
% task of duration 0 may stand anywhere); durations are never negative.
predicate qorv_disjunctive(array [int] of var int: s, array [int] of var int: d);
predicate fzn_disjunctive(array [int] of var int: s, array [int] of var int: d) =
  forall (i in index_set(d)) (d[i] >= 0) /\ qorv_disjunctive(s, d);
