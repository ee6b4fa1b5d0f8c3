% inverse: posted as Qorv's inverse (domain consistent), each side's values
% naming indices of the other from its first index.
predicate qorv_inverse(array [int] of var int: f, int: fBase, array [int] of var int: invf,
                       int: invfBase);
predicate fzn_inverse(array [int] of var int: f, array [int] of var int: invf) =
  if length(f) != length(invf) then false
  elseif length(f) = 0 then true
  else qorv_inverse(f, min(index_set(f)), invf, min(index_set(invf)))
  endif;
