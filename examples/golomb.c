/*
 * Golomb ruler: m marks at whole positions 0 = x[0] < x[1] < ... < x[m-1]
 * such that all distances x[j] - x[i] differ, with x[m-1] (the length) as
 * small as possible. Prints each shorter ruler as it is found; the last is
 * optimal.
 *
 *   golomb [m]       m from 2 to 10, default 6
 *
 * Two additions help the search: a distance spanning k gaps is at least
 * 1 + 2 + ... + k, since the gaps inside it differ; and the first gap is
 * shorter than the last (a ruler and its mirror image are the same).
 */
#include <stdio.h>
#include <stdlib.h>

#include "cli.h"
#include "qorv.h"

static int *best;

static void found(CSint **x, int m, CSint *length) {
  int i;
  printf("length %d:", cs_getValue(length));
  for (i = 0; i < m; ++i) printf(" %d", best[i] = cs_getValue(x[i]));
  printf("\n");
}

int main(int argc, char **argv) {
  int m = 6, i, j, k = 0, nbDists, status = 0;
  bool ok;
  CSint **x, **dist;

  int early = cliArguments(argc, argv, 1, "[m]",
                           "Finds a shortest Golomb ruler with m marks, printing each shorter\n"
                           "ruler as it is found; the last one is optimal.\n"
                           "m is the number of marks, a whole number from 2 to 10 (default 6).\n");
  if (early >= 0) return early;
  if (argc == 2 && !cliNumber("number of marks", argv[1], 2, 10, &m)) return CLI_BAD_USAGE;

  cs_init();
  /* The shortest rulers of up to 10 marks are shorter than m * m. */
  x = cs_createCSintArray(m, 0, m * m);
  nbDists = m * (m - 1) / 2;
  /* cs_AllNeq keeps dist: it lives until cs_end. */
  dist = malloc((size_t)nbDists * sizeof *dist);
  best = malloc((size_t)m * sizeof *best);
  if (!x || !dist || !best) {
    cliError("out of memory");
    return 1;
  }

  ok = cs_EQ(x[0], 0);
  for (i = 0; ok && i + 1 < m; ++i) ok = cs_Lt(x[i], x[i + 1]);
  for (i = 0; ok && i < m; ++i)
    for (j = i + 1; ok && j < m; ++j) {
      int gaps = j - i;
      dist[k] = cs_Sub(x[j], x[i]);
      ok = dist[k] && cs_GE(dist[k], gaps * (gaps + 1) / 2);
      ++k;
    }
  /* dist[0] is x[1] - x[0]; the last is x[m-1] - x[m-2]. */
  if (ok && m > 2) ok = cs_Lt(dist[0], dist[nbDists - 1]);
  ok = ok && cs_AllNeq(dist, nbDists);

  printf("Golomb ruler with %d marks\n", m);
  if (ok && cs_minimize(x, m, cs_findFreeVar, x[m - 1], found)) {
    printf("optimal length %d:", best[m - 1]);
    for (i = 0; i < m; ++i) printf(" %d", best[i]);
    printf("\n");
  } else {
    printf("no ruler found\n");
    status = 1;
  }

  cs_end();
  free(best);
  free(dist);
  return status;
}
