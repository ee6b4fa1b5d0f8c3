# One slow propagation at posting: the chain x0 < x1 < ... < x1000 over a
# huge domain, closed into a cycle by its last constraint, fails after more
# than a billion handler runs.
BEGIN {
  n = 1000
  for (i = 0; i <= n; i++) print "var -1000000000..1000000000: x" i ";"
  print "var bool: b :: output_var;"
  for (i = 0; i < n; i++) print "constraint int_lt(x" i ", x" i + 1 ");"
  print "constraint int_lt(x" n ", x0);"
  print "solve satisfy;"
}
