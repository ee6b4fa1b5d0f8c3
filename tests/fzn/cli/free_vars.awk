# 100000 free 0..1 variables and nothing else.
BEGIN {
  for (i = 0; i < 100000; i++) print "var 0..1: x" i ";"
  print "solve satisfy;"
}
