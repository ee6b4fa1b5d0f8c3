/*
 * Job-shop scheduling with Qorv.
 *
 * Every job is a chain of operations, each on one machine for a fixed time;
 * a machine runs one operation at a time (one cs_Disjunctive per machine, or
 * with --unary one cs_Unary, whose edge-finding prunes far more).
 * The makespan, the latest end of a job, is minimised with cs_minimize,
 * branching on the operation that can start first.
 *
 *   jobshop                  solves the 6x6 instance ft06 (optimum 55)
 *   jobshop FILE             an instance in the usual text format (- for standard input)
 *   jobshop --fails N FILE   stops the search after N fails
 *   jobshop --unary [FILE]   the machines as cs_Unary resources
 *
 * Exit status: 0 solved, 1 no schedule found within the limit, 2 bad input.
 */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli.h"
#include "qorv.h"

static const char ft06[] =
    "6 6\n"
    "2 1 0 3 1 6 3 7 5 3 4 6\n"
    "1 8 2 5 4 10 5 10 0 10 3 4\n"
    "2 5 3 4 5 8 0 9 1 1 4 7\n"
    "1 5 0 5 2 5 3 3 4 8 5 9\n"
    "2 9 1 3 4 5 5 4 0 3 3 1\n"
    "1 3 3 3 5 9 0 10 4 4 2 1\n";

static const char synopsis[] = "[--fails N] [--unary] [FILE]";
static const char description[] =
    "Minimises the makespan of a job-shop instance and prints the best schedule.\n"
    "FILE (- for standard input) holds the number of jobs and of machines, then\n"
    "for each job one line of (machine, duration) pairs in processing order,\n"
    "machines numbered from 0. Without FILE the instance ft06 is solved.\n"
    "--fails N stops the search after N fails (default: no limit).\n"
    "--unary posts each machine as cs_Unary instead of cs_Disjunctive.\n"
    "Exit status: 0 solved, 1 no schedule found within the limit, 2 bad input.\n";

/* Where the instance comes from, for the messages. */
static const char *source = "the built-in instance";

/* Reports what is wrong with the instance and exits with status 2. */
static void fail(const char *what) {
  cliError("%s: %s", source, what);
  exit(CLI_BAD_USAGE);
}

struct Instance {
  int jobs, machines;
  int *machine, *duration; /* jobs x machines, operation k of job j at j * machines + k */
};

/* The next whole number of text, or -1 with *pos unmoved when there is none. */
static long nextNumber(const char **pos) {
  char *end;
  long v;
  errno = 0;
  v = strtol(*pos, &end, 10);
  if (end == *pos || errno != 0 || v < 0 || v > INT_MAX) return -1;
  *pos = end;
  return v;
}

static void parse(const char *text, struct Instance *in) {
  const char *p = text;
  long jobs = nextNumber(&p), machines = nextNumber(&p);
  int i, n;
  if (jobs < 1 || machines < 1) fail("the first line must give the numbers of jobs and machines");
  if (jobs * machines > 100000) fail("the instance has more than 100000 operations");
  in->jobs = (int)jobs;
  in->machines = (int)machines;
  n = in->jobs * in->machines;
  in->machine = malloc((size_t)n * sizeof(int));
  in->duration = malloc((size_t)n * sizeof(int));
  if (!in->machine || !in->duration) fail("out of memory");
  for (i = 0; i < n; ++i) {
    long m = nextNumber(&p), d = nextNumber(&p);
    if (m < 0 || d < 0) fail("each job needs one (machine, duration) pair per machine");
    if (m >= machines) fail("a machine number is out of range");
    if (d > 1000000) fail("a duration exceeds 1000000");
    in->machine[i] = (int)m;
    in->duration[i] = (int)d;
  }
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  if (*p) fail("unexpected text after the last job");
}

static char *readAll(const char *name) {
  FILE *f = strcmp(name, "-") == 0 ? stdin : fopen(name, "r");
  size_t len = 0, cap = 4096;
  char *text = malloc(cap);
  if (!f) {
    cliError("cannot open '%s': %s", name, strerror(errno));
    exit(CLI_BAD_USAGE);
  }
  if (!text) fail("out of memory");
  for (;;) {
    size_t got = fread(text + len, 1, cap - len - 1, f);
    len += got;
    if (len + 1 < cap) break;
    cap *= 2;
    text = realloc(text, cap);
    if (!text) fail("out of memory");
  }
  if (ferror(f)) fail(strerror(errno));
  if (f != stdin) fclose(f);
  text[len] = '\0';
  return text;
}

/* The free start that can begin first, ties to the earlier latest start. */
static CSint *earliestStart(CSint **array, int size) {
  CSint *best = NULL;
  int i;
  for (i = 0; i < size; ++i) {
    CSint *v = array[i];
    if (!cs_isFree(v)) continue;
    if (!best || cs_getMin(v) < cs_getMin(best) ||
        (cs_getMin(v) == cs_getMin(best) && cs_getMax(v) < cs_getMax(best)))
      best = v;
  }
  return best;
}

static struct Instance instance;
static int *bestStarts;
static int bestMakespan = -1;

static void found(CSint **starts, int size, CSint *makespan) {
  int i;
  for (i = 0; i < size; ++i) bestStarts[i] = cs_getValue(starts[i]);
  bestMakespan = cs_getValue(makespan);
  printf("makespan %d\n", bestMakespan);
  fflush(stdout);
}

static void printSchedule(void) {
  int j, k, m = instance.machines;
  printf("schedule (start/machine/duration per operation):\n");
  for (j = 0; j < instance.jobs; ++j) {
    printf("job %d:", j);
    for (k = 0; k < m; ++k)
      printf(" %d/m%d/%d", bestStarts[j * m + k], instance.machine[j * m + k],
             instance.duration[j * m + k]);
    printf("\n");
  }
  printf("optimal makespan %d\n", bestMakespan);
}

int main(int argc, char **argv) {
  const char *file = NULL;
  char *text;
  int maxFails = 0, a, i, j, k, n, m, horizon = 0, status;
  CSint **starts, **ends, **byMachine, **durations, *makespan;
  bool ok = true, solved, unary = false;

  cliSetProgram(argc, argv);
  for (a = 1; a < argc; ++a) {
    if (strcmp(argv[a], "--fails") == 0) {
      const char *value = cliOptionValue(argc, argv, &a);
      if (!value || !cliNumber("--fails", value, 1, INT_MAX, &maxFails)) return CLI_BAD_USAGE;
    } else if (strcmp(argv[a], "--unary") == 0) {
      unary = true;
    } else {
      int early = cliOtherArgument(argv[a], &file, synopsis, description);
      if (early >= 0) return early;
    }
  }
  if (file) source = strcmp(file, "-") == 0 ? "standard input" : file;
  text = file ? readAll(file) : NULL;
  parse(text ? text : ft06, &instance);
  free(text);
  m = instance.machines;
  n = instance.jobs * m;
  for (i = 0; i < n; ++i) {
    if (horizon > INT_MAX / 2 - instance.duration[i]) fail("the durations add up past 1073741823");
    horizon += instance.duration[i];
  }

  cs_init();
  starts = malloc((size_t)n * sizeof *starts);
  ends = malloc((size_t)instance.jobs * sizeof *ends);
  /* cs_Disjunctive and cs_Unary keep these arrays: they live until cs_end. */
  byMachine = malloc((size_t)n * sizeof *byMachine);
  durations = malloc((size_t)n * sizeof *durations);
  bestStarts = malloc((size_t)n * sizeof *bestStarts);
  if (!starts || !ends || !byMachine || !durations || !bestStarts) fail("out of memory");
  for (i = 0; i < n; ++i) starts[i] = cs_createCSint(0, horizon - instance.duration[i]);
  for (j = 0; ok && j < instance.jobs; ++j) {
    for (k = 0; ok && k + 1 < m; ++k) {
      CSint *end = cs_Add(starts[j * m + k], CSINT(instance.duration[j * m + k]));
      ok = end && cs_Le(end, starts[j * m + k + 1]);
    }
    ends[j] = cs_Add(starts[j * m + m - 1], CSINT(instance.duration[j * m + m - 1]));
    ok = ok && ends[j];
  }
  for (k = 0, i = 0; ok && k < m; ++k) {
    int first = i;
    for (j = 0; j < n; ++j)
      if (instance.machine[j] == k) {
        byMachine[i] = starts[j];
        durations[i++] = CSINT(instance.duration[j]);
      }
    ok = unary ? cs_Unary(byMachine + first, durations + first, i - first)
               : cs_Disjunctive(byMachine + first, durations + first, i - first);
  }
  makespan = ok ? cs_Max(ends, instance.jobs) : NULL;

  printf("job shop: %d jobs, %d machines\n", instance.jobs, m);
  if (maxFails > 0) {
    /* Under a fail limit: the best schedule found before the limit. */
    solved = makespan && cs_searchFail(starts, n, earliestStart, maxFails);
    if (solved) found(starts, n, makespan);
  } else {
    solved = makespan && cs_minimize(starts, n, earliestStart, makespan, found);
  }
  if (solved) {
    printSchedule();
    status = 0;
  } else {
    printf("no schedule found\n");
    status = 1;
  }
  printf("choice points %d, fails %d\n", cs_getNbChoicePoints(), cs_getNbFails());
  cs_end();
  free(starts);
  free(ends);
  free(byMachine);
  free(durations);
  free(bestStarts);
  free(instance.machine);
  free(instance.duration);
  return status;
}
