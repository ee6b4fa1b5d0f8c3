% disjunctive_strict: with every duration positive it is the disjunctive
% constraint; otherwise a task of duration 0 must also stand outside the
% others, decomposed pairwise. Durations are never negative.
predicate qorv_disjunctive(array [int] of var int: s, array [int] of var int: d);
predicate fzn_disjunctive_strict(array [int] of var int: s, array [int] of var int: d) =
  if forall (i in index_set(d)) (lb(d[i]) > 0) then
    qorv_disjunctive(s, d)
  else
    forall (i in index_set(d)) (d[i] >= 0) /\
    forall (i, j in index_set(d) where i < j) (s[i] + d[i] <= s[j] \/ s[j] + d[j] <= s[i])
  endif;
