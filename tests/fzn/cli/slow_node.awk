# One slow propagation in the search: a chain x0 < x1 < ... < x1000 over a
# huge domain, closed into a cycle when the search sets b to 1. Each lap
# round the cycle moves the bounds by about a thousand, so the failure
# takes more than a billion handler runs.
BEGIN {
  n = 1000
  for (i = 0; i <= n; i++) print "var -1000000000..1000000000: x" i ";"
  print "var bool: b :: output_var;"
  for (i = 0; i < n; i++) print "constraint int_lt(x" i ", x" i + 1 ");"
  print "constraint int_lt_reif(x" n ", x0, b);"
  print "solve :: bool_search([b], input_order, indomain_max, complete) satisfy;"
}
