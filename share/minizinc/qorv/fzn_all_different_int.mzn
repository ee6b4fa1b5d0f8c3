% all_different over integers: posted as Qorv's own all-different, domain
% consistent when annotated domain, bounds consistent when annotated bounds,
% else as the classic one.
predicate fzn_all_different_int(array [int] of var int: x);
