% circuit: posted as Qorv's circuit, the successors valued from the array's
% first index.
predicate qorv_circuit(array [int] of var int: x, int: offset);
predicate fzn_circuit(array [int] of var int: x) =
  if length(x) = 0 then true else qorv_circuit(x, min(index_set(x))) endif;
