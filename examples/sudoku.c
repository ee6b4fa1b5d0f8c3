/*
 * Sudoku with Qorv.
 *
 * One variable per cell over 1..9, one all-different constraint per row,
 * column and 3x3 box, the givens fixed with cs_EQ, then a depth-first search
 * that always branches on a cell with the fewest candidates left.
 *
 *   sudoku                 solves a built-in puzzle
 *   sudoku PUZZLE          81 characters, row by row
 *   sudoku FILE            the same in a file (- for standard input)
 *   sudoku --selector=NAME [PUZZLE | FILE]
 *                          branches with a value selector instead of trying
 *                          the values in ascending order
 *
 * Exit status: 0 solved, 1 contradictory givens or no solution, 2 bad input.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli.h"
#include "qorv.h"

#define CELLS 81

/* Hard for propagation alone: the search has to branch. */
static const char builtinPuzzle[] =
    "8..........36......7..9.2...5...7.......457.....1...3...1....68..85...1..9....4..";

static const char description[] =
    "Solves a 9x9 Sudoku and prints the grid and the search statistics.\n"
    "PUZZLE is 81 characters, row by row: 1-9 for a given, '.' or '0' for an\n"
    "empty cell. FILE holds the same (- reads standard input); whitespace and\n"
    "newlines in it are ignored. Without argument a built-in puzzle is solved.\n"
    "--selector=NAME splits each cell's candidates with a value selector:\n"
    "min-to-max, max-to-min, lower-and-upper, upper-and-lower or\n"
    "median-and-rest (default: every value in ascending order).\n"
    "Exit status: 0 solved, 1 contradictory givens or no solution, 2 bad input.\n";

/* ---- Reading a puzzle ---------------------------------------------------- */

struct Reader {
  const char *source; /* named in messages */
  int skipSpace;      /* files: whitespace separates nothing */
  int grid[CELLS];    /* 0 for an empty cell */
  int count;
  int line, column;
};

static void describe(int c, char *text, size_t size) {
  if (c >= 0x20 && c < 0x7f)
    snprintf(text, size, "'%c'", c);
  else
    snprintf(text, size, "byte 0x%02X", (unsigned)c);
}

/* Takes one character; 0 when it is acceptable, else reports it. */
static int feed(struct Reader *r, int c) {
  if (c == '\n') {
    ++r->line;
    r->column = 0;
  } else {
    ++r->column;
  }
  if (r->skipSpace && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) return 0;
  int value;
  if (c == '.' || c == '0') {
    value = 0;
  } else if (c >= '1' && c <= '9') {
    value = c - '0';
  } else {
    char text[16];
    describe(c, text, sizeof text);
    if (r->skipSpace)
      cliError("%s:%d:%d: bad character %s (expected 1-9, '.' or '0')", r->source, r->line,
               r->column, text);
    else
      cliError("bad character %s at position %d of the puzzle (expected 1-9, '.' or '0')", text,
               r->column);
    return -1;
  }
  if (r->count < CELLS) r->grid[r->count] = value;
  ++r->count;
  return 0;
}

static int finish(const struct Reader *r) {
  if (r->count == CELLS) return 0;
  if (r->skipSpace)
    cliError("%s has %d cells, expected 81", r->source, r->count);
  else
    cliError("the puzzle '%s' has %d cells, expected 81", r->source, r->count);
  return -1;
}

static int readText(const char *text, struct Reader *r) {
  r->source = text;
  r->skipSpace = 0;
  for (const char *p = text; *p; ++p)
    if (feed(r, (unsigned char)*p) != 0) return -1;
  return finish(r);
}

static int readFile(FILE *f, const char *name, struct Reader *r) {
  r->source = name;
  r->skipSpace = 1;
  r->line = 1;
  int c;
  errno = 0;
  while ((c = getc(f)) != EOF)
    if (feed(r, c) != 0) return -1;
  if (cliReadError(f, name, "a puzzle file") != 0) return -1;
  return finish(r);
}

static int isPuzzleText(const char *s) { return strspn(s, "0123456789.") == strlen(s); }

/* Reads the puzzle named by the argument (NULL: the built-in one). */
static int readPuzzle(const char *arg, struct Reader *r) {
  memset(r, 0, sizeof *r);
  if (arg == NULL) return readText(builtinPuzzle, r);
  if (strcmp(arg, "-") == 0) return readFile(stdin, "standard input", r);
  if (strlen(arg) == CELLS && isPuzzleText(arg)) return readText(arg, r);
  FILE *f = fopen(arg, "r");
  if (f == NULL) {
    if (errno != ENOENT) {
      cliError("cannot open '%s': %s", arg, strerror(errno));
      return -1;
    }
    /* Not a file: read it as a puzzle when it looks like one. */
    if (strlen(arg) == CELLS || isPuzzleText(arg)) return readText(arg, r);
    cliError("no file '%s', and it is not an 81-character puzzle", arg);
    return -1;
  }
  int result = readFile(f, arg, r);
  fclose(f);
  return result;
}

/* ---- The model ------------------------------------------------------------- */

static CSint *cell[CELLS];
/* cs_AllNeq keeps these arrays by reference: they must outlive the search. */
static CSint *unit[27][9];

/* Posts the rules and the givens; 0, or 1 (reported) when that fails. */
static int post(const int grid[CELLS]) {
  for (int k = 0; k < CELLS; ++k) cell[k] = cs_createCSint(1, 9);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) {
      unit[i][j] = cell[9 * i + j];                                            /* row i */
      unit[9 + i][j] = cell[9 * j + i];                                        /* column i */
      unit[18 + i][j] = cell[9 * (3 * (i / 3) + j / 3) + 3 * (i % 3) + j % 3]; /* box i */
    }
  for (int u = 0; u < 27; ++u)
    if (!cs_AllNeq(unit[u], 9)) {
      cliError("cannot post the rules");
      return 1;
    }
  for (int k = 0; k < CELLS; ++k)
    if (grid[k] != 0 && !cs_EQ(cell[k], grid[k])) {
      cliError("the givens contradict each other (found when placing %d at row %d, column %d)",
               grid[k], k / 9 + 1, k % 9 + 1);
      return 1;
    }
  return 0;
}

static void printGrid(const int grid[CELLS]) {
  for (int k = 0; k < CELLS; ++k) {
    int col = k % 9;
    if (col == 0 && k > 0 && (k / 9) % 3 == 0) puts("------+-------+------");
    if (col > 0) fputs(col % 3 == 0 ? " | " : " ", stdout);
    if (grid[k] == 0)
      putchar('.');
    else
      putchar('0' + grid[k]);
    if (col == 8) putchar('\n');
  }
}

/* ---- Value selectors -------------------------------------------------------- */

static const char *const selectorNames[] = {"min-to-max", "max-to-min", "lower-and-upper",
                                            "upper-and-lower", "median-and-rest"};

/* The id of a selector name, or -1. */
static int selectorId(const char *name) {
  for (int id = 0; id < (int)(sizeof selectorNames / sizeof selectorNames[0]); ++id)
    if (strcmp(name, selectorNames[id]) == 0) return id;
  return -1;
}

/* A cell with the fewest candidates left, or -1 when all are filled. */
static int fewestCandidates(CSint **cells, int n) {
  int best = -1;
  for (int k = 0; k < n; ++k) {
    int count = cs_getNbElements(cells[k]);
    if (count > 1 && (best < 0 || count < cs_getNbElements(cells[best]))) best = k;
  }
  return best;
}

static int solve(int selector) {
  if (selector < 0) return cs_search(cell, CELLS, cs_findFreeVarNbElements);
  CSvalueSelector *vs[CELLS];
  for (int k = 0; k < CELLS; ++k) vs[k] = cs_getValueSelector(selector);
  return cs_searchValueSelectorFail(cell, vs, CELLS, fewestCandidates, 0, NULL);
}

int main(int argc, char **argv) {
  /* --selector=NAME is this program's own option: taken out before the
     shared conventions read the rest. */
  const char *selectorName = NULL;
  int nbArgs = 1;
  for (int a = 1; a < argc; ++a) {
    if (strncmp(argv[a], "--selector=", 11) == 0)
      selectorName = argv[a] + 11;
    else
      argv[nbArgs++] = argv[a];
  }
  int early = cliArguments(nbArgs, argv, 1, "[--selector=NAME] [PUZZLE | FILE]", description);
  if (early >= 0) return early;
  int selector = -1;
  if (selectorName != NULL && (selector = selectorId(selectorName)) < 0)
    return cliBadUsage("unknown selector '%s'", selectorName);
  struct Reader puzzle;
  if (readPuzzle(nbArgs == 2 ? argv[1] : NULL, &puzzle) != 0) return CLI_BAD_USAGE;
  puts("Puzzle:");
  printGrid(puzzle.grid);

  cs_init();
  int status = post(puzzle.grid);
  if (status == 0) {
    if (solve(selector)) {
      int solution[CELLS];
      for (int k = 0; k < CELLS; ++k) solution[k] = cs_getValue(cell[k]);
      puts("\nSolution:");
      printGrid(solution);
    } else {
      cliError("the puzzle has no solution");
      status = 1;
    }
    cs_printStats();
  }
  cs_end();
  return status;
}
