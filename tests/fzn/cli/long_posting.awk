# Posting that takes seconds, batched or not: each constraint narrows a
# variable to a set of 8192 values, again and again.
BEGIN {
  n = 8192
  s = "0"
  for (v = 2; v < 2 * n; v += 2) s = s "," v
  print "set of int: S = {" s "};"
  for (i = 0; i < 10; i++) print "var 0..16383: x" i ";"
  for (i = 0; i < 20000; i++) print "constraint set_in(x" i % 10 ", S);"
  print "solve satisfy;"
}
