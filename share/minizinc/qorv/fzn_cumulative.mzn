% cumulative: posted as Qorv's strong cumulative constraint (time-tabling,
% energetic overload checking and time-table edge-finding).
predicate fzn_cumulative(array [int] of var int: s, array [int] of var int: d,
                         array [int] of var int: r, var int: b);
