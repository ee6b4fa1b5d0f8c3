/*
 * SEND + MORE = MONEY: give each letter a different digit, with no leading
 * zero, so that the sum holds. Prints every solution (there is one).
 *
 *   sendmore         takes no arguments
 *
 * The sum is one linear equation over the eight letters:
 *   1000 S + 91 E - 90 N + D - 9000 M - 900 O + 10 R - Y = 0
 */
#include <stdio.h>

#include "cli.h"
#include "qorv.h"

enum { S, E, N, D, M, O, R, Y, NB_LETTERS };

static int nbSolutions;

static void found(CSint **l, int n) {
  (void)n;
  ++nbSolutions;
  printf("  %d%d%d%d\n", cs_getValue(l[S]), cs_getValue(l[E]), cs_getValue(l[N]),
         cs_getValue(l[D]));
  printf("+ %d%d%d%d\n", cs_getValue(l[M]), cs_getValue(l[O]), cs_getValue(l[R]),
         cs_getValue(l[E]));
  printf("=%d%d%d%d%d\n\n", cs_getValue(l[M]), cs_getValue(l[O]), cs_getValue(l[N]),
         cs_getValue(l[E]), cs_getValue(l[Y]));
}

int main(int argc, char **argv) {
  /* cs_ScalProd and cs_AllNeq keep these arrays: they live until cs_end. */
  static CSint *letters[NB_LETTERS];
  static int coeffs[NB_LETTERS] = {1000, 91, -90, 1, -9000, -900, 10, -1};
  int i;
  CSint *sum;

  int early = cliArguments(argc, argv, 0, "",
                           "Solves SEND + MORE = MONEY, each letter a different digit and no\n"
                           "leading zero, and prints every solution. Takes no arguments.\n");
  if (early >= 0) return early;

  cs_init();
  for (i = 0; i < NB_LETTERS; ++i) letters[i] = cs_createCSint(i == S || i == M ? 1 : 0, 9);
  sum = cs_ScalProd(letters, coeffs, NB_LETTERS);
  if (!sum) {
    cliError("out of memory");
    return 1;
  }

  if (cs_EQ(sum, 0) && cs_AllNeq(letters, NB_LETTERS))
    cs_findAll(letters, NB_LETTERS, cs_findFreeVar, found);
  printf("%d solution%s\n", nbSolutions, nbSolutions == 1 ? "" : "s");

  cs_end();
  return nbSolutions > 0 ? 0 : 1;
}
