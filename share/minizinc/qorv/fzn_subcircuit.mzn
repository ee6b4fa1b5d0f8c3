% subcircuit: posted as Qorv's subcircuit, the successors valued from the
% array's first index.
predicate qorv_subcircuit(array [int] of var int: x, int: offset);
predicate fzn_subcircuit(array [int] of var int: x) =
  if length(x) = 0 then true else qorv_subcircuit(x, min(index_set(x))) endif;
