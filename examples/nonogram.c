/*
 * Nonograms with Qorv.
 *
 * One 0/1 variable per cell. The clue of a row (or column) is the list of
 * the lengths of its runs of filled cells, in order, separated by at least
 * one empty cell; it is an automaton over {0, 1}, posted with cs_Regular on
 * the row's cells. The constraint keeps every line domain-consistent, so
 * most puzzles need little or no search.
 *
 *   nonogram           solves a built-in puzzle
 *   nonogram FILE      solves the puzzle in FILE (- for standard input)
 *
 * The file format is in the usage text (nonogram --help) and
 * nonogram_bird.txt is an example.
 *
 * Exit status: 0 solved, 1 no solution, 2 bad arguments or input.
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli.h"
#include "qorv.h"

#define MAX_SIDE 64
#define MAX_RUNS ((MAX_SIDE + 1) / 2)
/* W_0 .. W_k plus one state per cell of the runs. */
#define MAX_STATES (MAX_RUNS + 1 + MAX_SIDE)

/* A house with two windows. */
static const char builtinPuzzle[] =
    "# A house with two windows\n"
    "rows\n"
    "2\n4\n2 2\n2 2\n10\n1 1\n1 2 2 1\n1 2 2 1\n1 1\n10\n"
    "columns\n"
    "6\n2 1\n3 2 1\n2 1 2 1\n2 1 1\n2 1 1\n2 1 2 1\n3 2 1\n2 1\n6\n";

#define TEXT(x) #x
#define NUMBER(x) TEXT(x)
static const char description[] =
    "Solves a nonogram and prints the picture ('#' filled, '.' empty).\n"
    "FILE (- for standard input) holds a line \"rows\", then one clue per row, top\n"
    "to bottom, then a line \"columns\" and one clue per column, left to right. A\n"
    "clue is the lengths of the line's runs of filled cells in order, separated by\n"
    "spaces; 0 stands for an empty line. Blank lines and lines starting with '#'\n"
    "are ignored. At most " NUMBER(MAX_SIDE) " rows and " NUMBER(MAX_SIDE) " columns. Without\n"
    "FILE a built-in puzzle is solved.\n"
    "Exit status: 0 solved, 1 no solution, 2 bad arguments or input.\n";

/* ---- Reading a puzzle ------------------------------------------------------ */

struct Clue {
  int nbRuns;
  int runs[MAX_RUNS];
};

struct Puzzle {
  int nbRows, nbCols;
  struct Clue rows[MAX_SIDE], cols[MAX_SIDE];
};

/* Parses one clue line; 0, or -1 after reporting the fault. */
static int parseClue(const char *text, struct Clue *clue, const char *source, int line) {
  clue->nbRuns = 0;
  const char *p = text;
  int zero = 0;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') break;
    if (*p < '0' || *p > '9') {
      cliError("%s:%d: '%c' in a clue (expected run lengths separated by spaces)", source, line,
               *p);
      return -1;
    }
    errno = 0;
    char *end;
    long n = strtol(p, &end, 10);
    if (errno != 0 || n > MAX_SIDE || (*end != '\0' && *end != ' ' && *end != '\t')) {
      cliError("%s:%d: bad run length '%.*s' (expected 1 to %d)", source, line,
               (int)strcspn(p, " \t"), p, MAX_SIDE);
      return -1;
    }
    p = end;
    if (n == 0) {
      zero = 1;
      continue;
    }
    if (clue->nbRuns == MAX_RUNS) {
      cliError("%s:%d: more than %d runs in a clue", source, line, MAX_RUNS);
      return -1;
    }
    clue->runs[clue->nbRuns++] = (int)n;
  }
  if (zero && clue->nbRuns > 0) {
    cliError("%s:%d: 0 is a clue of its own (an empty line)", source, line);
    return -1;
  }
  if (!zero && clue->nbRuns == 0) return 1; /* a blank line */
  return 0;
}

/* The cells the clue needs at least. */
static int cellsNeeded(const struct Clue *clue) {
  int n = clue->nbRuns > 0 ? clue->nbRuns - 1 : 0;
  for (int r = 0; r < clue->nbRuns; ++r) n += clue->runs[r];
  return n;
}

static int checkFits(const struct Clue *clues, int count, int length, const char *what,
                     const char *across, const char *source) {
  for (int i = 0; i < count; ++i)
    if (cellsNeeded(&clues[i]) > length) {
      cliError("%s: %s %d's clue needs %d cells, there are %d %s", source, what, i + 1,
               cellsNeeded(&clues[i]), length, across);
      return -1;
    }
  return 0;
}

/* Reads a puzzle from f; 0, or -1 after reporting the fault. */
static int readPuzzle(FILE *f, const char *source, struct Puzzle *p) {
  enum { BEFORE, ROWS, COLUMNS } section = BEFORE;
  char text[1024];
  int line = 0;
  p->nbRows = p->nbCols = 0;
  for (int got; (got = cliReadLine(f, text, (int)sizeof text, source, &line)) != 0;) {
    if (got < 0) return -1;
    if (text[0] == '#') continue;
    if (strcmp(text, "rows") == 0 || strcmp(text, "columns") == 0) {
      int isRows = text[0] == 'r';
      if ((isRows && section != BEFORE) || (!isRows && section != ROWS)) {
        cliError("%s:%d: '%s' out of place (expected \"rows\", clues, \"columns\", clues)", source,
                 line, text);
        return -1;
      }
      section = isRows ? ROWS : COLUMNS;
      continue;
    }
    struct Clue clue;
    int parsed = parseClue(text, &clue, source, line);
    if (parsed < 0) return -1;
    if (parsed > 0) continue;
    if (section == BEFORE) {
      cliError("%s:%d: a clue before the line \"rows\"", source, line);
      return -1;
    }
    int *count = section == ROWS ? &p->nbRows : &p->nbCols;
    if (*count == MAX_SIDE) {
      cliError("%s:%d: more than %d %s", source, line, MAX_SIDE,
               section == ROWS ? "rows" : "columns");
      return -1;
    }
    (section == ROWS ? p->rows : p->cols)[(*count)++] = clue;
  }
  if (cliReadError(f, source, "a puzzle file") != 0) return -1;
  if (p->nbRows == 0 || p->nbCols == 0) {
    cliError("%s: no %s (expected \"rows\", clues, \"columns\", clues)", source,
             p->nbRows == 0 ? "row clues" : "column clues");
    return -1;
  }
  if (checkFits(p->rows, p->nbRows, p->nbCols, "row", "columns", source) != 0 ||
      checkFits(p->cols, p->nbCols, p->nbRows, "column", "rows", source) != 0)
    return -1;
  return 0;
}

/* ---- The model ---------------------------------------------------------------- */

/* The automaton of a clue with k runs: state W_r waits (on 0s) for run r,
   the states after it count the run's cells, and the last run's end or W_k
   (trailing 0s) is final. Returns the number of states. */
static int clueAutomaton(const struct Clue *clue, int transitions[2 * MAX_STATES], int finals[2],
                         int *nbFinals) {
  int nbStates = 0;
  for (int i = 0; i < 2 * MAX_STATES; ++i) transitions[i] = -1;
  for (int r = 0; r < clue->nbRuns; ++r) {
    int wait = nbStates++;
    transitions[2 * wait + 0] = wait;
    transitions[2 * wait + 1] = nbStates;
    for (int j = 1; j <= clue->runs[r]; ++j) {
      int cell = nbStates++;
      /* Inside the run a 1 goes on; at its end a 0 goes to the next wait. */
      if (j < clue->runs[r])
        transitions[2 * cell + 1] = cell + 1;
      else
        transitions[2 * cell + 0] = cell + 1;
    }
  }
  int end = nbStates++;
  transitions[2 * end + 0] = end;
  *nbFinals = 0;
  finals[(*nbFinals)++] = end;
  if (clue->nbRuns > 0) finals[(*nbFinals)++] = end - 1;
  return nbStates;
}

static CSint *cells[MAX_SIDE * MAX_SIDE];
/* cs_Regular keeps the arrays of its variables: they outlive the search. */
static CSint *columns[MAX_SIDE][MAX_SIDE];

static int postLine(CSint **line, int length, const struct Clue *clue) {
  int transitions[2 * MAX_STATES], finals[2], nbFinals;
  int nbStates = clueAutomaton(clue, transitions, finals, &nbFinals);
  return cs_Regular(line, length, transitions, nbStates, 2, 0, finals, nbFinals);
}

/* Posts every line's clue; 0 when the clues cannot hold together. */
static int post(const struct Puzzle *p) {
  for (int k = 0; k < p->nbRows * p->nbCols; ++k) cells[k] = cs_createCSint(0, 1);
  for (int c = 0; c < p->nbCols; ++c)
    for (int r = 0; r < p->nbRows; ++r) columns[c][r] = cells[r * p->nbCols + c];
  for (int r = 0; r < p->nbRows; ++r)
    if (!postLine(&cells[r * p->nbCols], p->nbCols, &p->rows[r])) return 0;
  for (int c = 0; c < p->nbCols; ++c)
    if (!postLine(columns[c], p->nbRows, &p->cols[c])) return 0;
  return 1;
}

int main(int argc, char **argv) {
  int early = cliArguments(argc, argv, 1, "[FILE]", description);
  if (early >= 0) return early;

  static struct Puzzle puzzle;
  FILE *f;
  const char *source;
  if (argc < 2) {
    f = fmemopen((void *)builtinPuzzle, sizeof builtinPuzzle - 1, "r");
    source = "the built-in puzzle";
  } else if (strcmp(argv[1], "-") == 0) {
    f = stdin;
    source = "standard input";
  } else {
    f = fopen(argv[1], "r");
    source = argv[1];
  }
  if (f == NULL) {
    cliError("cannot open '%s': %s", source, strerror(errno));
    return CLI_BAD_USAGE;
  }
  int read = readPuzzle(f, source, &puzzle);
  if (f != stdin) fclose(f);
  if (read != 0) return CLI_BAD_USAGE;

  cs_init();
  int solved = post(&puzzle) && cs_search(cells, puzzle.nbRows * puzzle.nbCols, cs_findFreeVar);
  if (solved) {
    for (int r = 0; r < puzzle.nbRows; ++r) {
      for (int c = 0; c < puzzle.nbCols; ++c)
        putchar(cs_getValue(cells[r * puzzle.nbCols + c]) ? '#' : '.');
      putchar('\n');
    }
    printf("%d rows, %d columns, %d choice points\n", puzzle.nbRows, puzzle.nbCols,
           cs_getNbChoicePoints());
  } else {
    printf("no solution\n");
  }
  cs_end();
  return solved ? 0 : 1;
}
