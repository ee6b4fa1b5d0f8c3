% alldifferent_except_0: posted as Qorv's all-different with an exempt value
% (domain consistent).
predicate qorv_alldifferent_except_0(array [int] of var int: vs);
predicate fzn_alldifferent_except_0(array [int] of var int: vs) = qorv_alldifferent_except_0(vs);
