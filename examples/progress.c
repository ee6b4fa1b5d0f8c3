/*
 * A progress monitor built on event constraints: searches for the shortest
 * Golomb ruler (the model of golomb.c) and, while the search runs, reports
 * how far it has got, without changing the search.
 *
 *   progress [-e every] [marks]
 *
 * marks: 2 to 11 (default 9); every: print a progress line after that many
 * placements of a mark (default 20000).
 *
 * Four event constraints watch the model; their callbacks only read and
 * always return true, so propagation goes on as without them:
 * - cs_eventKnown on the marks counts placements. Each placement registers
 *   an undo callback (cs_backtrack), so the number of marks placed goes
 *   down again as the search backtracks.
 * - cs_eventAllKnown on the marks runs whenever the last mark is placed.
 *   That is a complete placement, not yet a ruler: the callback runs
 *   inside propagation, before the other constraints have had their say.
 *   The rulers are those the search reports.
 * - cs_eventNewMax on the length prints the bound that the minimisation
 *   sets at the root after each ruler.
 * - cs_eventConflict on every variable counts failed propagations.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli.h"
#include "qorv.h"

/* What the monitor knows; extra of every callback. */
typedef struct {
  int marks;
  int placed; /* marks instantiated now */
  int deepest;
  unsigned long placements, complete, failures, every;
  int best; /* shortest length so far, or -1 */
} Monitor;

static Monitor monitor;

static void progressLine(const Monitor *m) {
  printf("  %9lu placements, %7lu complete, %7lu failures: %d of %d marks placed (deepest %d), ",
         m->placements, m->complete, m->failures, m->placed, m->marks, m->deepest);
  if (m->best < 0) printf("no ruler yet\n");
  else printf("shortest ruler so far %d\n", m->best);
}

static void unplace(void *monitor, int value) {
  (void)value;
  --((Monitor *)monitor)->placed;
}

static bool onPlaced(int value, int index, CSint **marks, int size, void *extra) {
  Monitor *m = extra;
  (void)value;
  (void)index;
  (void)marks;
  (void)size;
  ++m->placed;
  cs_backtrack(m, 0, unplace);
  if (m->placed > m->deepest) m->deepest = m->placed;
  if (++m->placements % m->every == 0) progressLine(m);
  return true;
}

static bool onComplete(CSint **marks, int size, void *extra) {
  (void)marks;
  (void)size;
  ++((Monitor *)extra)->complete;
  return true;
}

/* value is the bound before the move; the new one is the variable's. Only
   mark 0 is placed at the root. */
static bool onBound(CSint *length, int index, int value, CSint **vars, int size, void *extra) {
  Monitor *m = extra;
  (void)index;
  (void)value;
  (void)vars;
  (void)size;
  if (m->placed == 1) printf("looking for a ruler of length %d at most\n", cs_getMax(length));
  return true;
}

static bool onFailure(CSint *v, int index, CSvalueSelection *event, CSint **vars, int size,
                      void *extra) {
  (void)v;
  (void)index;
  (void)event;
  (void)vars;
  (void)size;
  ++((Monitor *)extra)->failures;
  return true;
}

static void found(CSint **x, int m, CSint *length) {
  int i;
  monitor.best = cs_getValue(length);
  printf("ruler of length %d:", monitor.best);
  for (i = 0; i < m; ++i) printf(" %d", cs_getValue(x[i]));
  printf("  (after %lu placements, %lu failures)\n", monitor.placements, monitor.failures);
}

static const char synopsis[] = "[-e every] [marks]";
static const char description[] =
    "  Searches for the shortest Golomb ruler, reporting its progress through event\n"
    "  constraints.\n"
    "  marks     number of marks, 2 to 11 (default 9)\n"
    "  -e every  print progress after every so many placements of a mark (default 20000)\n";

int main(int argc, char **argv) {
  const char *positional = NULL;
  int m = 9, every = 20000, i, j, k = 0, nbDists;
  bool ok;
  CSint **x, **dist, **all;

  cliSetProgram(argc, argv);
  for (i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-e") == 0) {
      const char *value = cliOptionValue(argc, argv, &i);
      if (!value || !cliNumber("-e", value, 1, 1000000000, &every)) return CLI_BAD_USAGE;
    } else {
      int early = cliOtherArgument(argv[i], &positional, synopsis, description);
      if (early >= 0) return early;
    }
  }
  if (positional && !cliNumber("marks", positional, 2, 11, &m)) return CLI_BAD_USAGE;

  cs_init();
  x = cs_createCSintArray(m, 0, m * m);
  nbDists = m * (m - 1) / 2;
  /* The constraints keep these arrays: they live until cs_end. */
  dist = malloc((size_t)nbDists * sizeof *dist);
  all = malloc((size_t)(m + nbDists) * sizeof *all);
  if (!x || !dist || !all) {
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
  if (ok && m > 2) ok = cs_Lt(dist[0], dist[nbDists - 1]);
  ok = ok && cs_AllNeq(dist, nbDists);

  memset(&monitor, 0, sizeof monitor);
  monitor.marks = m;
  monitor.every = (unsigned long)every;
  monitor.best = -1;
  for (i = 0; i < m; ++i) all[i] = x[i];
  for (i = 0; i < nbDists; ++i) all[m + i] = dist[i];
  /* Posted after the model: the conflict constraint comes first in every
     variable's list, so it hears of every failed propagation. */
  ok = ok && cs_eventKnown(x, m, onPlaced, &monitor) && cs_eventAllKnown(x, m, onComplete, &monitor);
  if (ok) {
    cs_eventNewMax(&x[m - 1], 1, onBound, &monitor);
    cs_eventConflict(all, m + nbDists, onFailure, &monitor);
  }

  printf("Golomb ruler with %d marks\n", m);
  if (ok) ok = cs_minimize(x, m, cs_findFreeVar, x[m - 1], found);
  if (ok) printf("shortest length %d", monitor.best);
  else printf("no ruler found");
  printf(" after %lu placements and %lu failures\n", monitor.placements, monitor.failures);
  cs_end();
  free(all);
  free(dist);
  return ok ? 0 : 1;
}
