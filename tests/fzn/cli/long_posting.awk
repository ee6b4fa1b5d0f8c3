# A chain x0 <= x1 <= ... whose lower end rises by one after each link:
# posting it propagates along the whole chain each time, for seconds.
BEGIN {
  n = 12000
  for (i = 0; i <= n; i++) print "var 0..1000000: x" i ";"
  for (i = 0; i < n; i++) {
    print "constraint int_le(x" i ", x" i + 1 ");"
    print "constraint int_le(" i + 1 ", x0);"
  }
  print "solve satisfy;"
}
