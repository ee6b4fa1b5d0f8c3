% Qorv keeps the standard decompositions of everything it has no better
% constraint for; the globals it posts itself have fzn_*.mzn files here.
% Qorv has no set variables: MiniZinc turns each into an array of Booleans,
% one for each value it may hold.
include "nosets.mzn";
