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
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qorv.h"

static const char *programName(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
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
  const char *name = programName(argv[0]);
  int n = 10, i, solved;
  CSint **s;
  int *weights;

  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    printf("usage: %s [n]\n  Finds a magic series of length n (1 to 1000, default 10).\n", name);
    return 0;
  }
  if (argc > 2) {
    fprintf(stderr, "%s: too many arguments (try --help)\n", name);
    return 2;
  }
  if (argc == 2 && !parseNumber(argv[1], 1, 1000, &n)) {
    fprintf(stderr, "%s: the length must be a whole number from 1 to 1000, not '%s'\n", name, argv[1]);
    return 2;
  }

  cs_init();
  /* cs_Occur and cs_ScalProd keep the arrays they are given: they live until cs_end. */
  s = cs_createCSintArray(n, 0, n);
  weights = malloc((size_t)n * sizeof *weights);
  if (!s || !weights) {
    fprintf(stderr, "%s: out of memory\n", name);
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
