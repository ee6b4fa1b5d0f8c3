/*
 * Magic series: a series s[0..n-1] in which s[i] is the number of times the
 * value i occurs in the series. For n = 4 one is 1 2 1 0 (0 occurs once, 1
 * twice, 2 once, 3 never).
 *
 *   magic [n]        n from 1 to 1000, default 10
 *
 * Each s[i] is tied to its count by cs_Occur over the series itself. Two
 * sums that every magic series satisfies (the counts add up to n, and so do
 * the values they count, sum of i * s[i]) cut the search short. Exit status
 * 0 with a series, 1 when none exists, 2 on bad arguments.
 */
#include <stdio.h>
#include <stdlib.h>

#include "cli.h"
#include "qorv.h"

int main(int argc, char **argv) {
  int n = 10, i, solved;
  CSint **s;
  int *weights;

  int early = cliArguments(argc, argv, 1, "[n]",
                           "  Finds a magic series of length n (1 to 1000, default 10).\n");
  if (early >= 0) return early;
  if (argc == 2 && !cliNumber("the length", argv[1], 1, 1000, &n)) return CLI_BAD_USAGE;

  cs_init();
  /* cs_Occur and cs_ScalProd keep the arrays they are given: they live until cs_end. */
  s = cs_createCSintArray(n, 0, n);
  weights = malloc((size_t)n * sizeof *weights);
  if (!s || !weights) {
    cliError("out of memory");
    return 1;
  }
  for (i = 0; i < n; ++i) weights[i] = i;

  solved = cs_Eq(cs_Sigma(s, n), CSINT(n)) && cs_Eq(cs_ScalProd(s, weights, n), CSINT(n));
  for (i = 0; solved && i < n; ++i) solved = cs_Occur(s[i], i, s, n);
  solved = solved && cs_search(s, n, cs_findFreeVar);

  if (solved) {
    printf("magic series of length %d:", n);
    for (i = 0; i < n; ++i) printf(" %d", cs_getValue(s[i]));
    printf("\n");
    for (i = 0; i < n; ++i) {
      int count = cs_getValue(s[i]);
      if (count > 0) printf("  %d occurs %d time%s\n", i, count, count == 1 ? "" : "s");
    }
    printf("%d choice points, %d fails\n", cs_getNbChoicePoints(), cs_getNbFails());
  } else {
    printf("no magic series of length %d\n", n);
  }

  cs_end();
  free(weights);
  return solved ? 0 : 1;
}
