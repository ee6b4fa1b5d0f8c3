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
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "qorv.h"

static const char *program = "restart";

static void usage(FILE *out) {
  fprintf(out,
          "usage: %s [--selector=random|median] [--seed=S] [--scale=K] [--max-fails=F] [n]\n"
          "Solves n queens (4 to 200, default 120) twice, placing the queens row by row:\n"
          "by one depth-first search, and by restarts under fail limits K * Luby(i)\n"
          "(K = 50 by default) that learn no-goods. Prints each search's fails, choice\n"
          "points and time. --selector picks the column each level tries first: a random\n"
          "one (default; --seed=S sets the generator, default 1) or the middle one.\n"
          "--max-fails=F stops a search after F fails (default 200000, 0: no limit).\n"
          "Exit status: 0 both searches ended, 1 no memory, 2 bad arguments.\n",
          program);
}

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

/* ---- Arguments ------------------------------------------------------------------ */

static int parseNumber(const char *text, long lo, long hi, long *out) {
  char *end;
  long v;
  errno = 0;
  v = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return 0;
  *out = v;
  return 1;
}

static int option(const char *arg, const char *name, long lo, long hi, long *out) {
  size_t len = strlen(name);
  if (strncmp(arg, name, len) != 0) return 0;
  if (!parseNumber(arg + len, lo, hi, out)) {
    fprintf(stderr, "%s: %s wants a whole number from %ld to %ld\n", program, name, lo, hi);
    exit(2);
  }
  return 1;
}

int main(int argc, char **argv) {
  long n = 120, seed = 1, scale = 50, maxFails = 200000;
  int useRandom = 1, a, i, found;
  const char *slash = strrchr(argv[0], '/');
  program = slash ? slash + 1 : argv[0];

  for (a = 1; a < argc; ++a) {
    const char *arg = argv[a];
    if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
      usage(stdout);
      return 0;
    }
    if (strcmp(arg, "--selector=random") == 0) {
      useRandom = 1;
    } else if (strcmp(arg, "--selector=median") == 0) {
      useRandom = 0;
    } else if (option(arg, "--seed=", 0, 2147483647L, &seed) ||
               option(arg, "--scale=", 1, 1000000L, &scale) ||
               option(arg, "--max-fails=", 0, 2147483647L, &maxFails)) {
    } else if (arg[0] == '-') {
      fprintf(stderr, "%s: unknown option '%s' (%s --help for usage)\n", program, arg, program);
      return 2;
    } else if (!parseNumber(arg, 4, 200, &n)) {
      fprintf(stderr, "%s: n must be a whole number from 4 to 200, not '%s'\n", program, arg);
      return 2;
    }
  }

  printf("%ld queens, %s column first, Luby scale %ld, fail cap %ld\n", n,
         useRandom ? "random" : "middle", scale, maxFails);
  for (int restarts = 0; restarts < 2; ++restarts) {
    CSvalueSelector *randomSelector = NULL;
    CSvalueSelector **selectors;
    CSnoGoodSet *ngs = NULL;
    struct Schedule schedule = {(int)scale, 0, 0};
    double start;

    cs_init();
    randomState = (unsigned long long)seed;
    chosen = malloc((size_t)n * sizeof *chosen);
    selectors = malloc((size_t)n * sizeof *selectors);
    if (useRandom) randomSelector = cs_createValueSelector(randomInit, randomNext, NULL);
    if (!chosen || !selectors || (useRandom && !randomSelector) || !post((int)n)) {
      fprintf(stderr, "%s: out of memory\n", program);
      return 1;
    }
    for (i = 0; i < n; ++i)
      selectors[i] =
          useRandom ? randomSelector : cs_getValueSelector(CS_VALUE_SELECTOR_MEDIAN_AND_REST);
    start = now();
    if (!restarts) {
      found = cs_searchValueSelectorFail(queens, selectors, (int)n, firstFree, (int)maxFails, NULL);
      report("depth-first", found, (int)n, now() - start, 0);
    } else {
      ngs = cs_createNoGoodSet(queens, (int)n, NULL, 0, NULL, NULL);
      if (!ngs) {
        fprintf(stderr, "%s: out of memory\n", program);
        return 1;
      }
      found = cs_searchValueSelectorRestartNG(queens, selectors, (int)n, firstFree, nextLimit,
                                              &schedule, (int)maxFails, ngs, NULL);
      report("restarts + no-goods", found, (int)n, now() - start, schedule.runs);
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
