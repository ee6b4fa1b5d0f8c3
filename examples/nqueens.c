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
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "qorv.h"

static long nbSolutions;
static int *firstSolution;

static void found(CSint **q, int n) {
  int i;
  if (nbSolutions++ > 0) return;
  for (i = 0; i < n; ++i) firstSolution[i] = cs_getValue(q[i]);
}

/* A whole number in [lo, hi], with nothing after it. */
static int parseNumber(const char *text, long lo, long hi, int *out) {
  char *end;
  long v;
  errno = 0;
  v = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return 0;
  *out = (int)v;
  return 1;
}

int main(int argc, char **argv) {
  int n = 8, i, j;
  CSint **q, **rising, **falling;

  if (argc > 2 || (argc == 2 && !parseNumber(argv[1], 1, 14, &n))) {
    fprintf(stderr, "usage: %s [n]\n  n: board size, a whole number from 1 to 14 (default 8)\n",
            argv[0]);
    return 2;
  }

  cs_init();
  /* cs_AllNeq keeps the arrays it is given: they live until cs_end. */
  q = cs_createCSintArray(n, 0, n - 1);
  rising = malloc((size_t)n * sizeof *rising);
  falling = malloc((size_t)n * sizeof *falling);
  firstSolution = malloc((size_t)n * sizeof *firstSolution);
  if (!q || !rising || !falling || !firstSolution) {
    fprintf(stderr, "%s: out of memory\n", argv[0]);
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
