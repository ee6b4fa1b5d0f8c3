/*
 * Product configuration with Qorv: choose one option per component (frame,
 * motor, colour, ...) so that the options go together, at the lowest price.
 *
 * One variable per component, its value the index of the chosen option.
 * Each list of options that go together is a cs_Table over its components'
 * variables, the price of a component is cs_ElementDom over its options'
 * prices, and the total, their cs_Sigma, is minimised with cs_minimize.
 * With a budget, every configuration that costs no more is then counted
 * (cs_findAll under cs_LE on the total).
 *
 *   config FILE      configures the product in FILE (- for standard input)
 *
 * The instance file, one item a line, words separated by spaces or tabs:
 *   component NAME       starts a component; the lines that follow, each an
 *                        option NAME and its PRICE, list its options;
 *   allowed C1 C2 ...    starts a table over the named components (each
 *                        once); the lines that follow, each one option name
 *                        per component in that order, list the combinations
 *                        allowed: any other combination of them is not;
 *   budget AMOUNT        optional, at most once: counts the configurations
 *                        costing AMOUNT or less.
 * Names are letters, digits, '_' and '-', up to MAX_NAME characters, not
 * one of the three keywords; a component is declared before a table names
 * it. Prices and the budget are whole numbers from 0 to MAX_PRICE. '#'
 * starts a comment to the end of its line and blank lines are ignored.
 * config_bikes.txt is an example (cheapest bike 1400, 40 within budget).
 *
 * Exit status: 0 configured, 1 no configuration, 2 bad arguments or input.
 */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli.h"
#include "qorv.h"

#define MAX_NAME 31
#define MAX_COMPONENTS 32
#define MAX_OPTIONS 64
#define MAX_TABLES 64
#define MAX_ENTRIES 65536 /* table cells, all tables together */
#define MAX_PRICE 1000000
#define MAX_WORDS (MAX_COMPONENTS + 1)

#define TEXT(x) #x
#define NUMBER(x) TEXT(x)
static const char description[] =
    "Finds the cheapest choice of one option per component such that the options go\n"
    "together, and counts the choices within the budget when the file gives one.\n"
    "FILE (- for standard input) holds, one item a line:\n"
    "  component NAME      then lines 'OPTION PRICE', the component's options;\n"
    "  allowed C1 C2 ...   then lines of one option per component named, in that\n"
    "                      order: the combinations of those components allowed;\n"
    "  budget AMOUNT       (optional, once).\n"
    "Names are letters, digits, '_' and '-' (up to " NUMBER(MAX_NAME) " characters); prices and the\n"
    "budget are whole numbers from 0 to " NUMBER(MAX_PRICE) ". '#' starts a comment to the end of\n"
    "the line; blank lines are ignored.\n"
    "Exit status: 0 configured, 1 no configuration, 2 bad arguments or input.\n";

typedef struct {
  char name[MAX_NAME + 1];
  int nbOptions;
  char options[MAX_OPTIONS][MAX_NAME + 1];
  int prices[MAX_OPTIONS];
} Component;

typedef struct {
  int arity, components[MAX_COMPONENTS];
  int first, nbRows; /* rows at cells[first ..], arity cells each */
} Table;

static Component components[MAX_COMPONENTS];
static Table tables[MAX_TABLES];
static int cells[MAX_ENTRIES];
static int nbComponents, nbTables, nbCells, budget = -1;
/* cs_Sigma keeps the prices: they outlive the search. */
static CSint *choice[MAX_COMPONENTS], *price[MAX_COMPONENTS];
static int best[MAX_COMPONENTS], withinBudget;

/* ---- Reading an instance ------------------------------------------------------- */

static const char *source;
static int line;

/* Reports a fault at the current line; returns -1. */
static int fault(const char *format, ...) {
  va_list args;
  va_start(args, format);
  fprintf(stderr, "%s: %s:%d: ", cliProgram, source, line);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  return -1;
}

static int isKeyword(const char *word) {
  return strcmp(word, "component") == 0 || strcmp(word, "allowed") == 0 ||
         strcmp(word, "budget") == 0;
}

/* Checks that word is a name; 0, or -1 after reporting. */
static int checkName(const char *word) {
  if (strlen(word) > MAX_NAME)
    return fault("name '%s' is longer than %d characters", word, MAX_NAME);
  for (const char *p = word; *p; ++p)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
          *p == '_' || *p == '-'))
      return fault("'%s' is not a name (letters, digits, '_' and '-')", word);
  if (isKeyword(word)) return fault("'%s' is a keyword, not a name", word);
  return 0;
}

/* Reads word as a price or budget (what) into *out; 0, or -1 after reporting. */
static int readAmount(const char *word, const char *what, int *out) {
  char *end;
  errno = 0;
  long v = strtol(word, &end, 10);
  if (*end != '\0' || !((*word >= '0' && *word <= '9') || *word == '-' || *word == '+'))
    return fault("%s '%s' is not a whole number", what, word);
  if (v < 0) return fault("negative %s %s", what, word);
  if (errno != 0 || v > MAX_PRICE) return fault("%s %s exceeds " NUMBER(MAX_PRICE), what, word);
  *out = (int)v;
  return 0;
}

static int findComponent(const char *name) {
  for (int c = 0; c < nbComponents; ++c)
    if (strcmp(components[c].name, name) == 0) return c;
  return -1;
}

static int findOption(const Component *c, const char *name) {
  for (int o = 0; o < c->nbOptions; ++o)
    if (strcmp(c->options[o], name) == 0) return o;
  return -1;
}

/* Splits text, up to '#', into at most MAX_WORDS words; their number, or -1 after reporting. */
static int splitWords(char *text, char **words) {
  char *comment = strchr(text, '#');
  if (comment) *comment = '\0';
  int n = 0;
  for (char *w = strtok(text, " \t"); w; w = strtok(NULL, " \t")) {
    if (n == MAX_WORDS) return fault("more than %d words on a line", MAX_WORDS);
    words[n++] = w;
  }
  return n;
}

static int startComponent(char **words, int n) {
  if (n != 2) return fault("'component' takes one name");
  if (nbComponents == MAX_COMPONENTS) return fault("more than %d components", MAX_COMPONENTS);
  if (checkName(words[1]) != 0) return -1;
  if (findComponent(words[1]) >= 0) return fault("component '%s' declared twice", words[1]);
  strcpy(components[nbComponents++].name, words[1]);
  return 0;
}

static int addOption(Component *c, char **words, int n) {
  if (n != 2) return fault("an option of '%s' is a name and a price", c->name);
  if (c->nbOptions == MAX_OPTIONS)
    return fault("component '%s' has more than %d options", c->name, MAX_OPTIONS);
  if (checkName(words[0]) != 0) return -1;
  if (findOption(c, words[0]) >= 0)
    return fault("option '%s' listed twice in '%s'", words[0], c->name);
  if (readAmount(words[1], "price", &c->prices[c->nbOptions]) != 0) return -1;
  strcpy(c->options[c->nbOptions++], words[0]);
  return 0;
}

static int startTable(char **words, int n) {
  if (n < 2) return fault("'allowed' needs the components it is over");
  if (nbTables == MAX_TABLES) return fault("more than %d tables", MAX_TABLES);
  Table *t = &tables[nbTables];
  t->arity = n - 1;
  t->first = nbCells;
  t->nbRows = 0;
  for (int i = 0; i < t->arity; ++i) {
    int c = findComponent(words[i + 1]);
    if (c < 0) return fault("no component '%s' declared before this table", words[i + 1]);
    for (int j = 0; j < i; ++j)
      if (t->components[j] == c)
        return fault("component '%s' named twice in a table", words[i + 1]);
    if (components[c].nbOptions == 0) return fault("component '%s' has no options", words[i + 1]);
    t->components[i] = c;
  }
  ++nbTables;
  return 0;
}

static int addRow(Table *t, char **words, int n) {
  if (n != t->arity)
    return fault("a row of this table names %d options, one per component, not %d", t->arity, n);
  if (nbCells + n > MAX_ENTRIES) return fault("the tables hold more than %d options", MAX_ENTRIES);
  for (int i = 0; i < n; ++i) {
    const Component *c = &components[t->components[i]];
    int o = findOption(c, words[i]);
    if (o < 0) return fault("'%s' is no option of '%s'", words[i], c->name);
    cells[nbCells + i] = o;
  }
  nbCells += n;
  ++t->nbRows;
  return 0;
}

/* Reads the instance; 0, or -1 after reporting the fault. */
static int readInstance(FILE *f) {
  char text[1024], *words[MAX_WORDS];
  enum { NONE, COMPONENT, TABLE } section = NONE;
  line = 0;
  for (int got; (got = cliReadLine(f, text, (int)sizeof text, source, &line)) != 0;) {
    if (got < 0) return -1;
    int n = splitWords(text, words), status = 0;
    if (n <= 0) {
      if (n < 0) return -1;
      continue;
    }
    if (strcmp(words[0], "component") == 0) {
      status = startComponent(words, n);
      section = COMPONENT;
    } else if (strcmp(words[0], "allowed") == 0) {
      status = startTable(words, n);
      section = TABLE;
    } else if (strcmp(words[0], "budget") == 0) {
      if (n != 2) return fault("'budget' takes one amount");
      if (budget >= 0) return fault("a second budget");
      status = readAmount(words[1], "budget", &budget);
      section = NONE;
    } else if (section == COMPONENT) {
      status = addOption(&components[nbComponents - 1], words, n);
    } else if (section == TABLE) {
      status = addRow(&tables[nbTables - 1], words, n);
    } else {
      return fault("'%s' is outside any component or table", words[0]);
    }
    if (status != 0) return -1;
  }
  if (cliReadError(f, source, "an instance file") != 0) return -1;
  if (nbComponents == 0) {
    cliError("%s: no component", source);
    return -1;
  }
  for (int c = 0; c < nbComponents; ++c)
    if (components[c].nbOptions == 0) {
      cliError("%s: component '%s' has no options", source, components[c].name);
      return -1;
    }
  return 0;
}

/* ---- The model ------------------------------------------------------------------ */

static void found(CSint **x, int n, CSint *total) {
  for (int c = 0; c < n; ++c) best[c] = cs_getValue(x[c]);
  printf("price %d\n", cs_getValue(total));
  fflush(stdout);
}

static void counted(CSint **x, int n) {
  (void)x;
  (void)n;
  ++withinBudget;
}

/* Posts the configuration and returns its total price, or NULL when it cannot be posted. */
static CSint *post(void) {
  for (int c = 0; c < nbComponents; ++c) {
    if ((choice[c] = cs_createCSint(0, components[c].nbOptions - 1)) == NULL) return NULL;
    price[c] = cs_ElementDom(choice[c], components[c].prices, components[c].nbOptions);
    if (price[c] == NULL) return NULL;
  }
  for (int t = 0; t < nbTables; ++t) {
    CSint *x[MAX_COMPONENTS];
    for (int i = 0; i < tables[t].arity; ++i) x[i] = choice[tables[t].components[i]];
    if (!cs_Table(x, tables[t].arity, cells + tables[t].first, tables[t].nbRows)) return NULL;
  }
  return cs_Sigma(price, nbComponents);
}

int main(int argc, char **argv) {
  int early = cliArguments(argc, argv, 1, "FILE", description);
  if (early >= 0) return early;
  if (argc < 2) return cliBadUsage("needs an instance FILE");

  FILE *f = cliOpenInput(argv[1], &source);
  if (f == NULL) return CLI_BAD_USAGE;
  int read = readInstance(f);
  if (f != stdin) fclose(f);
  if (read != 0) return CLI_BAD_USAGE;

  cs_init();
  printf("configuration: %d components, %d tables\n", nbComponents, nbTables);
  CSint *total = post();
  int label = cs_saveContext();
  int solved = total && cs_minimize(choice, nbComponents, cs_findFreeVarNbElements, total, found);
  cs_restoreContextUntil(label);
  if (solved) {
    int sum = 0;
    printf("cheapest:");
    for (int c = 0; c < nbComponents; ++c) {
      printf(" %s=%s", components[c].name, components[c].options[best[c]]);
      sum += components[c].prices[best[c]];
    }
    printf("\nlowest price %d\n", sum);
    if (budget >= 0) {
      if (cs_LE(total, budget)) cs_findAll(choice, nbComponents, cs_findFreeVar, counted);
      printf("%d configurations within budget %d\n", withinBudget, budget);
    }
  } else {
    printf("no configuration\n");
  }
  printf("choice points %d, fails %d\n", cs_getNbChoicePoints(), cs_getNbFails());
  cs_end();
  return solved ? 0 : 1;
}
