/*
 * The travelling salesman with Qorv.
 *
 * One successor variable per town: next[i] = j when the tour goes from town
 * i straight to town j. cs_Circuit makes the successors one tour through
 * every town (no sub-tour), the length of the leg out of town i is
 * cs_Element over row i of the distance matrix, and the tour's length, their
 * sum, is minimised with cs_minimize, branching first on the town with the
 * fewest successors left.
 *
 *   tsp FILE      solves the instance in FILE (- for standard input)
 *
 * The instance file: the number of towns n (2 to MAX_TOWNS), then n rows of
 * n whole numbers from 0 to MAX_DISTANCE, row i giving the distances from
 * town i to towns 0 .. n-1 (they need not be symmetric; the diagonal is not
 * used). Numbers are separated by spaces or tabs, each row on its own line;
 * '#' starts a comment to the end of its line and blank lines are ignored.
 * tsp_10.txt is an example (shortest tour 324).
 *
 * Exit status: 0 solved, 1 no tour, 2 bad arguments or input.
 */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli.h"
#include "qorv.h"

#define MAX_TOWNS 200
#define MAX_DISTANCE 1000000

#define TEXT(x) #x
#define NUMBER(x) TEXT(x)
static const char description[] =
    "Finds a shortest tour through every town and prints it.\n"
    "FILE (- for standard input) holds the number of towns n (2 to " NUMBER(MAX_TOWNS) "), then n\n"
    "lines of n distances, line i from town i to towns 0 .. n-1: whole numbers\n"
    "from 0 to " NUMBER(MAX_DISTANCE) ", not necessarily symmetric; the diagonal is not used.\n"
    "'#' starts a comment to the end of the line; blank lines are ignored.\n"
    "Exit status: 0 solved, 1 no tour, 2 bad arguments or input.\n";

/* cs_Element keeps the rows and cs_Sigma the legs: they outlive the search. */
static int distances[MAX_TOWNS][MAX_TOWNS];
static CSint *next[MAX_TOWNS], *legs[MAX_TOWNS];
static int bestNext[MAX_TOWNS];

/* ---- Reading an instance ------------------------------------------------------- */

/*
 * Reads the whole numbers of one line (up to '#' or its end), each what from
 * 0 to MAX_DISTANCE, into values, at most max of them; *count is set to how
 * many the line holds, even past max. 0, or -1 after reporting the fault.
 */
static int parseLine(char *text, const char *what, int *values, int max, int *count,
                     const char *source, int line) {
  char *comment = strchr(text, '#');
  if (comment) *comment = '\0';
  *count = 0;
  for (char *p = text;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return 0;
    int length = (int)strcspn(p, " \t");
    errno = 0;
    char *end;
    long v = strtol(p, &end, 10);
    if (end != p + length || !(*p == '-' || *p == '+' || (*p >= '0' && *p <= '9'))) {
      cliError("%s:%d: '%.*s' is not a whole number", source, line, length, p);
      return -1;
    }
    if (v < 0) {
      cliError("%s:%d: negative %s %.*s", source, line, what, length, p);
      return -1;
    }
    if (errno != 0 || v > MAX_DISTANCE) {
      cliError("%s:%d: %s %.*s exceeds %d", source, line, what, length, p, MAX_DISTANCE);
      return -1;
    }
    if (*count < max) values[*count] = (int)v;
    ++*count;
    p = end;
  }
}

/* Reads the number of towns into *n and the distances; 0, or -1 after reporting the fault. */
static int readInstance(FILE *f, const char *source, int *n) {
  char text[16 * MAX_TOWNS];
  int line = 0, row = -1; /* row -1: the number of towns comes first */
  *n = 0;
  for (int got; (got = cliReadLine(f, text, (int)sizeof text, source, &line)) != 0;) {
    if (got < 0) return -1;
    /* Past the last row nothing is stored: the line is only counted. */
    int count, *values = row < 0 ? n : distances[row < *n ? row : 0];
    int max = row < 0 ? 1 : row < *n ? *n : 0;
    if (parseLine(text, row < 0 ? "number of towns" : "distance", values, max, &count, source,
                  line) != 0)
      return -1;
    if (count == 0) continue;
    if (row < 0) {
      if (count != 1 || *n < 2 || *n > MAX_TOWNS) {
        cliError("%s:%d: the first line must give the number of towns alone, 2 to %d", source,
                 line, MAX_TOWNS);
        return -1;
      }
    } else if (row == *n) {
      cliError("%s:%d: text after the last of the %d rows", source, line, *n);
      return -1;
    } else if (count != *n) {
      cliError("%s:%d: row %d has %d distances, expected %d (one per town)", source, line, row,
               count, *n);
      return -1;
    }
    ++row;
  }
  if (cliReadError(f, source, "an instance file") != 0) return -1;
  if (row < 0) {
    cliError("%s: no number of towns", source);
    return -1;
  }
  if (row < *n) {
    cliError("%s: %d rows of distances, expected %d (one per town)", source, row, *n);
    return -1;
  }
  return 0;
}

/* ---- The model ------------------------------------------------------------------ */

static void found(CSint **successors, int n, CSint *length) {
  for (int i = 0; i < n; ++i) bestNext[i] = cs_getValue(successors[i]);
  printf("tour length %d\n", cs_getValue(length));
  fflush(stdout);
}

/* Posts the tour and returns its length, or NULL when it cannot be posted. */
static CSint *post(int n) {
  for (int i = 0; i < n; ++i)
    if ((next[i] = cs_createCSint(0, n - 1)) == NULL) return NULL;
  if (!cs_Circuit(next, n, 0)) return NULL;
  for (int i = 0; i < n; ++i)
    if ((legs[i] = cs_Element(next[i], distances[i], n)) == NULL) return NULL;
  return cs_Sigma(legs, n);
}

int main(int argc, char **argv) {
  int early = cliArguments(argc, argv, 1, "FILE", description);
  if (early >= 0) return early;
  if (argc < 2) return cliBadUsage("needs an instance FILE");

  const char *source;
  FILE *f = cliOpenInput(argv[1], &source);
  if (f == NULL) return CLI_BAD_USAGE;
  int n;
  int read = readInstance(f, source, &n);
  if (f != stdin) fclose(f);
  if (read != 0) return CLI_BAD_USAGE;

  cs_init();
  printf("travelling salesman: %d towns\n", n);
  CSint *length = post(n);
  int solved = length && cs_minimize(next, n, cs_findFreeVarNbElements, length, found);
  if (solved) {
    int total = 0, town = 0;
    printf("shortest tour:");
    do {
      printf(" %d", town);
      total += distances[town][bestNext[town]];
      town = bestNext[town];
    } while (town != 0);
    printf(" 0\noptimal length %d\n", total);
  } else {
    printf("no tour\n");
  }
  printf("choice points %d, fails %d\n", cs_getNbChoicePoints(), cs_getNbFails());
  cs_end();
  return solved ? 0 : 1;
}
