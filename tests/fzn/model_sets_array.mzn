% An array of set variables: three non-empty blocks partitioning 1..4,
% sizes not decreasing.
array[1..3] of var set of 1..4: p;
constraint forall (i, j in 1..3 where i < j) (card(p[i] intersect p[j]) = 0);
constraint array_union(p) = 1..4;
constraint forall (i in 1..3) (card(p[i]) >= 1);
constraint forall (i in 1..2) (card(p[i]) <= card(p[i + 1]));
solve satisfy;
output ["p = \(p);\n"];
