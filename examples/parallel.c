/*
 * Parallel search over processes: counts the solutions of n queens with
 * several worker processes, the way a host that embeds the library can
 * spread a search over the cores of a machine.
 *
 *   parallel [n [workers]]    n from 1 to 14 (default 10), workers from 1
 *                             to 64 (default 4)
 *
 * The library keeps one solver per process, so the scheme is over
 * processes: the model is built once, by a function; the parent splits the
 * search into subproblems, the placements of the first two queens that
 * survive propagation; then it forks the workers, each of which owns a
 * copy of the built model. The workers take subproblems from a shared pipe
 * as they become free, so a slow subproblem does not hold up the others,
 * and send back one count per subproblem. A subproblem whose count never
 * arrives (its worker died) is solved again by the parent.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli.h"
#include "qorv.h"

#define MAX_N 14
#define MAX_WORKERS 64

static int n;
static CSint **q, **rising, **falling;
static long count;

/* The n queens model: queen i in row i, column q[i]; columns, rising and
   falling diagonals all different. */
static int buildQueens(void) {
  rising = malloc((size_t)n * sizeof *rising);
  falling = malloc((size_t)n * sizeof *falling);
  q = cs_createCSintArray(n, 0, n - 1);
  if (!q || !rising || !falling) return 0;
  for (int i = 0; i < n; ++i) {
    rising[i] = cs_Add(q[i], CSINT(i));
    falling[i] = cs_Add(q[i], CSINT(-i));
  }
  /* cs_AllNeq keeps its arrays: they live until cs_end (freed in main). */
  return cs_AllNeq(q, n) && cs_AllNeq(rising, n) && cs_AllNeq(falling, n);
}

static void found(CSint **array, int size) {
  (void)array;
  (void)size;
  ++count;
}

/* Subproblem k places queen 0 in column k / n and queen 1 in column k % n
   (queen 0 alone when n is 1). Returns its number of solutions, or -1 when
   the placement fails at once. */
static long solveSubproblem(int k) {
  int label = cs_saveContext();
  long result = -1;
  if (cs_EQ(q[0], k / n) && (n == 1 || cs_EQ(q[1], k % n))) {
    count = 0;
    cs_findAll(q, n, cs_findFreeVarNbElements, found);
    result = count;
  }
  cs_restoreContextUntil(label);
  return result;
}

/* The subproblems that do not fail at the root, in search order. */
static int splitSearch(int *tasks) {
  int nb = 0, total = n == 1 ? 1 : n * n;
  for (int k = 0; k < total; ++k) {
    int label = cs_saveContext();
    if (cs_EQ(q[0], k / n) && (n == 1 || cs_EQ(q[1], k % n))) tasks[nb++] = k;
    cs_restoreContextUntil(label);
  }
  return nb;
}

/* A worker: subproblems from work until it is empty, one (subproblem,
   count) record each to results. Records of a few bytes are written whole
   by one write, so the workers' records never mix. */
static void work(int workFd, int resultFd) {
  int k;
  while (read(workFd, &k, sizeof k) == (ssize_t)sizeof k) {
    long record[2] = {k, solveSubproblem(k)};
    if (write(resultFd, record, sizeof record) != (ssize_t)sizeof record) _exit(1);
  }
  _exit(0);
}

int main(int argc, char **argv) {
  int workers = 4, tasks[MAX_N * MAX_N], workPipe[2], resultPipe[2];
  long counts[MAX_N * MAX_N];
  pid_t pids[MAX_WORKERS];
  n = 10;

  int early = cliArguments(argc, argv, 2, "[n [workers]]",
                           "Counts the solutions of n queens with worker processes.\n"
                           "n is the board size, from 1 to 14 (default 10); workers is the\n"
                           "number of processes, from 1 to 64 (default 4).\n");
  if (early >= 0) return early;
  if (argc >= 2 && !cliNumber("board size", argv[1], 1, MAX_N, &n)) return CLI_BAD_USAGE;
  if (argc >= 3 && !cliNumber("workers", argv[2], 1, MAX_WORKERS, &workers)) return CLI_BAD_USAGE;

  cs_init();
  int consistent = buildQueens();
  if (!q || !rising || !falling) {
    cliError("out of memory");
    return 1;
  }
  int nbTasks = consistent ? splitSearch(tasks) : 0;

  /* Every subproblem is in the work pipe, and its write end closed, before
     the workers start: a worker's read then ends at the last one. */
  if (pipe(workPipe) != 0 || pipe(resultPipe) != 0) {
    cliError("cannot make a pipe: %s", strerror(errno));
    return 1;
  }
  for (int t = 0; t < nbTasks; ++t) {
    counts[t] = -1;
    if (write(workPipe[1], &tasks[t], sizeof tasks[t]) != (ssize_t)sizeof tasks[t]) {
      cliError("cannot write a subproblem: %s", strerror(errno));
      return 1;
    }
  }
  close(workPipe[1]);
  fflush(stdout);
  int started = 0;
  for (; started < workers; ++started) {
    pid_t pid = fork();
    if (pid < 0) break;
    if (pid == 0) {
      close(resultPipe[0]);
      work(workPipe[0], resultPipe[1]);
    }
    pids[started] = pid;
  }
  close(workPipe[0]);
  close(resultPipe[1]);

  long record[2];
  while (read(resultPipe[0], record, sizeof record) == (ssize_t)sizeof record)
    for (int t = 0; t < nbTasks; ++t)
      if (tasks[t] == record[0]) counts[t] = record[1];
  close(resultPipe[0]);
  for (int w = 0; w < started; ++w) {
    int status;
    if (waitpid(pids[w], &status, 0) == pids[w] && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      cliError("worker %d ended abnormally", w + 1);
  }

  long total = 0;
  int again = 0;
  for (int t = 0; t < nbTasks; ++t) {
    if (counts[t] < 0) {
      counts[t] = solveSubproblem(tasks[t]);
      ++again;
    }
    total += counts[t] > 0 ? counts[t] : 0;
  }
  printf("%d queens: %ld solution%s (%d subproblems, %d workers", n, total, total == 1 ? "" : "s",
         nbTasks, started);
  if (again) printf(", %d solved again by the parent", again);
  printf(")\n");
  cs_end();
  free(falling);
  free(rising);
  return 0;
}
