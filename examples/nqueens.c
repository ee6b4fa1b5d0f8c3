/*
 * n queens: place n queens on an n x n board so that no two share a row, a
 * column or a diagonal. Counts every solution and prints the first one.
 *
 *   nqueens [n]      n from 1 to 14, default 8
 *
 * Queen i stands in row i, column q[i]. The columns q[i], the rising
 * diagonals q[i] + i and the falling diagonals q[i] - i are each all
 * different.
 */
#include <stdio.h>
#include <stdlib.h>

#include "cli.h"
#include "qorv.h"

static long nbSolutions;
static int *firstSolution;

static void found(CSint **q, int n) {
  int i;
  if (nbSolutions++ > 0) return;
  for (i = 0; i < n; ++i) firstSolution[i] = cs_getValue(q[i]);
}

int main(int argc, char **argv) {
  int n = 8, i, j;
  CSint **q, **rising, **falling;

  int early = cliArguments(argc, argv, 1, "[n]",
                           "Counts the ways to place n queens on an n x n board, none attacking\n"
                           "another, and prints the first one found.\n"
                           "n is the board size, a whole number from 1 to 14 (default 8).\n");
  if (early >= 0) return early;
  if (argc == 2 && !cliNumber("board size", argv[1], 1, 14, &n)) return CLI_BAD_USAGE;

  cs_init();
  /* cs_AllNeq keeps the arrays it is given: they live until cs_end. */
  q = cs_createCSintArray(n, 0, n - 1);
  rising = malloc((size_t)n * sizeof *rising);
  falling = malloc((size_t)n * sizeof *falling);
  firstSolution = malloc((size_t)n * sizeof *firstSolution);
  if (!q || !rising || !falling || !firstSolution) {
    cliError("out of memory");
    return 1;
  }
  for (i = 0; i < n; ++i) {
    rising[i] = cs_Add(q[i], CSINT(i));
    falling[i] = cs_Add(q[i], CSINT(-i));
  }

  if (cs_AllNeq(q, n) && cs_AllNeq(rising, n) && cs_AllNeq(falling, n))
    cs_findAll(q, n, cs_findFreeVarNbElements, found);

  printf("%d queens: %ld solution%s\n", n, nbSolutions, nbSolutions == 1 ? "" : "s");
  if (nbSolutions > 0) {
    printf("first solution:\n");
    for (i = 0; i < n; ++i) {
      for (j = 0; j < n; ++j) printf(j == firstSolution[i] ? " Q" : " .");
      printf("\n");
    }
  }

  cs_end();
  free(firstSolution);
  free(falling);
  free(rising);
  return 0;
}
