% Qorv keeps the standard decompositions of everything it has no better
% constraint for; the globals it posts itself have fzn_*.mzn files here.
