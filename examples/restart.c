/*
 * Restarts with no-good learning on n queens.
 *
 * Queen i stands in row i, column q[i]; the columns and both diagonals are
 * all different. The queens are placed in row order, and each level tries a
 * column and then excludes it (x = v, then x != v). The same model is solved
 * twice: by one depth-first search, and by restarts under a Luby schedule of
 * fail limits that learn a no-good set at each stop. With a random choice of
 * column, each run explores another part of the board, while the no-goods
 * keep every run out of the branches refuted before.
 *
 *   restart [--selector=random|median] [--seed=S] [--scale=K] [--max-fails=F] [n]
 *
 * n is the board size (4 to 200, default 120). Each run's limit is K times the
 * Luby sequence 1 1 2 1 1 2 4 ... (K = 50 by default); F caps the fails of
 * each search (default 200000; 0: none).
 *
 * Exit status: 0 both searches ended, 1 no memory, 2 bad arguments.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "cli.h"
#include "qorv.h"

static const char synopsis[] =
    "[--selector=random|median] [--seed=S] [--scale=K] [--max-fails=F] [n]";
static const char description[] =
    "Solves n queens (4 to 200, default 120) twice, placing the queens row by row:\n"
    "by one depth-first search, and by restarts under fail limits K * Luby(i)\n"
    "(K = 50 by default) that learn no-goods. Prints each search's fails, choice\n"
    "points and time. --selector picks the column each level tries first: a random\n"
    "one (default; --seed=S sets the generator, default 1) or the middle one.\n"
    "--max-fails=F stops a search after F fails (default 200000, 0: no limit).\n"
    "Exit status: 0 both searches ended, 1 no memory, 2 bad arguments.\n";

/* ---- A value selector that tries a random column first ---------------------- */

static unsigned long long randomState = 1;

static unsigned nextRandom(void) {
  randomState = randomState * 6364136223846793005ULL + 1442695040888963407ULL;
  return (unsigned)(randomState >> 33);
}

/* The state int counts the alternatives given; the value of the first is
   kept in the variable's slot of chosen[]. */
static int *chosen;

static bool randomInit(int index, CSint **array, int size, void *ext) {
  (void)index, (void)array, (void)size;
  *(int *)ext = 0;
  return true;
}

static bool randomNext(CSvalueSelection *result, int index, CSint **array, int size, void *ext) {
  int *given = ext;
  CSint *x = array[index];
  (void)size;
  if (*given == 0) {
    /* The k-th value of the domain, k random. */
    int k = (int)(nextRandom() % (unsigned)cs_getNbElements(x));
    int v = cs_getMin(x);
    while (k-- > 0) v = cs_getNextValue(x, v);
    chosen[index] = v;
    result->method = CS_VALUE_SELECTION_EQ;
  } else if (*given == 1 && cs_getNbElements(x) > 1) {
    result->method = CS_VALUE_SELECTION_NEQ;
  } else {
    return false;
  }
  result->value = chosen[index];
  ++*given;
  return true;
}

/* ---- Schedule and variable order ------------------------------------------- */

static int luby(int i) {
  int k;
  for (k = 1;; ++k) {
    if (i == (1 << k) - 1) return 1 << (k - 1);
    if (i < (1 << k) - 1) return luby(i - (1 << (k - 1)) + 1);
  }
}

struct Schedule {
  int scale;
  int run;
  int runs;
};

static int nextLimit(void *ext) {
  struct Schedule *s = ext;
  ++s->runs;
  return s->scale * luby(++s->run);
}

static int firstFree(CSint **vars, int n) {
  int i;
  for (i = 0; i < n; ++i)
    if (cs_isFree(vars[i])) return i;
  return -1;
}

/* ---- The model --------------------------------------------------------------- */

/* cs_AllNeq keeps its arrays: they live until cs_end. */
static CSint **queens, **rising, **falling;

static int post(int n) {
  int i;
  queens = cs_createCSintArray(n, 0, n - 1);
  rising = malloc((size_t)n * sizeof *rising);
  falling = malloc((size_t)n * sizeof *falling);
  if (!queens || !rising || !falling) return 0;
  for (i = 0; i < n; ++i) {
    rising[i] = cs_Add(queens[i], CSINT(i));
    falling[i] = cs_Add(queens[i], CSINT(-i));
    if (!rising[i] || !falling[i]) return 0;
  }
  return cs_AllNeq(queens, n) && cs_AllNeq(rising, n) && cs_AllNeq(falling, n);
}

static int isSolution(int n) {
  int i, j;
  for (i = 0; i < n; ++i) {
    if (!cs_isInstantiated(queens[i])) return 0;
    for (j = 0; j < i; ++j) {
      int a = cs_getValue(queens[i]), b = cs_getValue(queens[j]);
      if (a == b || a - b == i - j || b - a == i - j) return 0;
    }
  }
  return 1;
}

static void report(const char *name, int found, int n, double seconds, int runs) {
  printf("%-22s %-9s fails %9d  choice points %9d  %8.3f s", name,
         found ? (isSolution(n) ? "solved" : "WRONG") : "no answer", cs_getNbFails(),
         cs_getNbChoicePoints(), seconds);
  if (runs > 0) printf("  runs %d", runs);
  putchar('\n');
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char **argv) {
  int n = 120, seed = 1, scale = 50, maxFails = 200000;
  int useRandom = 1, a, i, found;
  const char *size = NULL;

  cliSetProgram(argc, argv);
  for (a = 1; a < argc; ++a) {
    const char *arg = argv[a], *value;
    if ((value = cliPrefixed(arg, "--selector="))) {
      useRandom = strcmp(value, "random") == 0;
      if (!useRandom && strcmp(value, "median") != 0)
        return cliBadUsage("unknown selector '%s' (random or median)", value);
    } else if ((value = cliPrefixed(arg, "--seed="))) {
      if (!cliNumber("--seed", value, 0, 2147483647, &seed)) return CLI_BAD_USAGE;
    } else if ((value = cliPrefixed(arg, "--scale="))) {
      if (!cliNumber("--scale", value, 1, 1000000, &scale)) return CLI_BAD_USAGE;
    } else if ((value = cliPrefixed(arg, "--max-fails="))) {
      if (!cliNumber("--max-fails", value, 0, 2147483647, &maxFails)) return CLI_BAD_USAGE;
    } else {
      int early = cliOtherArgument(arg, &size, synopsis, description);
      if (early >= 0) return early;
    }
  }
  if (size && !cliNumber("n", size, 4, 200, &n)) return CLI_BAD_USAGE;

  printf("%d queens, %s column first, Luby scale %d, fail cap %d\n", n,
         useRandom ? "random" : "middle", scale, maxFails);
  for (int restarts = 0; restarts < 2; ++restarts) {
    CSvalueSelector *randomSelector = NULL;
    CSvalueSelector **selectors;
    CSnoGoodSet *ngs = NULL;
    struct Schedule schedule = {scale, 0, 0};
    double start;

    cs_init();
    randomState = (unsigned long long)seed;
    chosen = malloc((size_t)n * sizeof *chosen);
    selectors = malloc((size_t)n * sizeof *selectors);
    if (useRandom) randomSelector = cs_createValueSelector(randomInit, randomNext, NULL);
    if (!chosen || !selectors || (useRandom && !randomSelector) || !post(n)) {
      cliError("out of memory");
      return 1;
    }
    for (i = 0; i < n; ++i)
      selectors[i] =
          useRandom ? randomSelector : cs_getValueSelector(CS_VALUE_SELECTOR_MEDIAN_AND_REST);
    start = now();
    if (!restarts) {
      found = cs_searchValueSelectorFail(queens, selectors, n, firstFree, maxFails, NULL);
      report("depth-first", found, n, now() - start, 0);
    } else {
      ngs = cs_createNoGoodSet(queens, n, NULL, 0, NULL, NULL);
      if (!ngs) {
        cliError("out of memory");
        return 1;
      }
      found = cs_searchValueSelectorRestartNG(queens, selectors, n, firstFree, nextLimit,
                                              &schedule, maxFails, ngs, NULL);
      report("restarts + no-goods", found, n, now() - start, schedule.runs);
      printf("%-22s %d no-goods stored\n", "", cs_getNbNoGoods(ngs));
    }
    cs_freeValueSelector(randomSelector);
    free(selectors);
    free(chosen);
    free(rising);
    free(falling);
    cs_end();
  }
  return 0;
}
