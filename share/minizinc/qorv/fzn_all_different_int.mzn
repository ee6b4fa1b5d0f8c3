% all_different over integers: posted as Qorv's own all-different.
predicate fzn_all_different_int(array [int] of var int: x);
