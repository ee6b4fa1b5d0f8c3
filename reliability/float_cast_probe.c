/* Converts a double out of int's range, which the sanitizer build must
 * report: g++ checks float-to-integer conversions only when
 * float-cast-overflow is asked for by name. */
#include <stdio.h>

int main(int argc, char **argv) {
  (void)argv;
  volatile double big = 1e10 * argc;
  int n = (int)big;
  printf("%d\n", n);
  return 0;
}
