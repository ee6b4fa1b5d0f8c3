% diffn: Qorv's non-overlapping rectangles (pairwise reasoning and a sweep
% over compulsory parts, on bounds).
predicate qorv_diffn(array [int] of var int: x, array [int] of var int: y,
                     array [int] of var int: dx, array [int] of var int: dy);
predicate fzn_diffn(array [int] of var int: x, array [int] of var int: y,
                    array [int] of var int: dx, array [int] of var int: dy) =
  qorv_diffn(x, y, dx, dy);
