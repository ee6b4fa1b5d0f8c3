/*
 * Photo line-up: people stand in one row for a photo, and some pairs want to
 * stand next to each other. Find a line-up satisfying as many wishes as
 * possible. Each wish's truth is a reified constraint, 1 exactly when the
 * two positions differ by one; the search minimises the number of wishes
 * left unsatisfied.
 *
 *   photo            solves the built-in instance
 *   photo FILE       reads an instance (- for standard input)
 *
 * Instance format: blank lines and text after '#' are ignored; the first
 * line names the people (2 to 32 distinct names separated by spaces); every
 * further line holds two different names, a wish that they stand side by
 * side.
 */
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli.h"
#include "qorv.h"

#define MAX_PEOPLE 32
#define MAX_NAME 31
#define MAX_WISHES 512

struct instance {
  int nbPeople, nbWishes;
  char names[MAX_PEOPLE][MAX_NAME + 1];
  int wish[MAX_WISHES][2];
};

static const char builtin[] =
    "Betty Chris Donald Fred Gary Mary Paul Peter Susan\n"
    "Betty Donald\nBetty Gary\nBetty Peter\nChris Gary\nChris Susan\nDonald Fred\n"
    "Donald Gary\nFred Betty\nFred Gary\nGary Mary\nGary Paul\nMary Betty\nMary Susan\n"
    "Paul Donald\nPaul Peter\nPeter Susan\nPaul Chris\n";

/* Splits line into at most max words (nul-terminated in place); the count,
   or -1 when a word is too long. */
static int words(char *line, char **out, int max) {
  int n = 0;
  char *hash = strchr(line, '#');
  if (hash) *hash = '\0';
  for (char *p = line;;) {
    while (isspace((unsigned char)*p)) ++p;
    if (!*p) return n;
    if (n == max) return max + 1;
    out[n++] = p;
    while (*p && !isspace((unsigned char)*p)) ++p;
    if (p - out[n - 1] > MAX_NAME) return -1;
    if (*p) *p++ = '\0';
  }
}

static int personOf(const struct instance *in, const char *name) {
  for (int i = 0; i < in->nbPeople; ++i)
    if (strcmp(in->names[i], name) == 0) return i;
  return -1;
}

/* Reads an instance from f; on bad input prints one line naming the fault
   and returns 0. */
static int readInstance(FILE *f, const char *source, struct instance *in) {
  char line[1024], *w[MAX_PEOPLE + 1];
  int lineNo = 0;
  in->nbPeople = in->nbWishes = 0;
  while (fgets(line, sizeof line, f)) {
    ++lineNo;
    if (!strchr(line, '\n') && !feof(f)) {
      cliError("%s:%d: line too long", source, lineNo);
      return 0;
    }
    int n = words(line, w, in->nbPeople ? 2 : MAX_PEOPLE);
    if (n == 0) continue;
    if (n < 0) {
      cliError("%s:%d: name longer than %d characters", source, lineNo, MAX_NAME);
      return 0;
    }
    if (!in->nbPeople) {
      if (n < 2 || n > MAX_PEOPLE) {
        cliError("%s:%d: expected 2 to %d names of people", source, lineNo, MAX_PEOPLE);
        return 0;
      }
      for (int i = 0; i < n; ++i) {
        if (personOf(in, w[i]) >= 0) {
          cliError("%s:%d: %s is named twice", source, lineNo, w[i]);
          return 0;
        }
        strcpy(in->names[in->nbPeople++], w[i]);
      }
      continue;
    }
    int a = n == 2 ? personOf(in, w[0]) : -1, b = n == 2 ? personOf(in, w[1]) : -1;
    if (n != 2) {
      cliError("%s:%d: a wish is two names", source, lineNo);
      return 0;
    }
    if (a < 0 || b < 0) {
      cliError("%s:%d: unknown person %s", source, lineNo, a < 0 ? w[0] : w[1]);
      return 0;
    }
    if (a == b) {
      cliError("%s:%d: %s cannot stand next to themselves", source, lineNo, w[0]);
      return 0;
    }
    if (in->nbWishes == MAX_WISHES) {
      cliError("%s:%d: more than %d wishes", source, lineNo, MAX_WISHES);
      return 0;
    }
    in->wish[in->nbWishes][0] = a;
    in->wish[in->nbWishes][1] = b;
    ++in->nbWishes;
  }
  if (ferror(f)) {
    /* Opening a directory succeeds; reading it is what fails. */
    if (errno == EISDIR)
      cliError("%s is a directory, not an instance file", source);
    else
      cliError("cannot read %s: %s", source, strerror(errno));
    return 0;
  }
  if (!in->nbPeople) {
    cliError("%s: no people named", source);
    return 0;
  }
  return 1;
}

static const struct instance *shown;
static int lastCost;

static void found(CSint **pos, int n, CSint *cost) {
  const char *row[MAX_PEOPLE];
  for (int i = 0; i < n; ++i) row[cs_getValue(pos[i])] = shown->names[i];
  lastCost = cs_getValue(cost);
  printf("%d of %d wishes:", shown->nbWishes - lastCost, shown->nbWishes);
  for (int i = 0; i < n; ++i) printf(" %s", row[i]);
  printf("\n");
}

static int solve(const struct instance *in) {
  int n = in->nbPeople, m = in->nbWishes;
  cs_init();
  CSint **pos = cs_createCSintArray(n, 0, n - 1);
  CSint **met = m ? malloc((size_t)m * sizeof *met) : NULL;
  int ok = pos && (m == 0 || met) && cs_AllNeq(pos, n);
  for (int k = 0; ok && k < m; ++k) {
    CSint *gap = cs_Abs(cs_Sub(pos[in->wish[k][0]], pos[in->wish[k][1]]));
    met[k] = gap ? cs_ReifEQ(gap, 1) : NULL;
    ok = met[k] != NULL;
  }
  /* A line-up read backwards meets the same wishes: keep one of the two. */
  ok = ok && cs_Lt(pos[0], pos[1]);
  CSint *unmet = ok ? cs_Sub(CSINT(m), cs_Sigma(met, m)) : NULL;
  shown = in;
  lastCost = -1;
  if (unmet) cs_minimize(pos, n, cs_findFreeVar, unmet, found);
  if (unmet && lastCost >= 0) printf("best: %d of %d wishes met\n", m - lastCost, m);
  cs_end();
  free(met);
  if (!unmet) {
    cliError("out of memory");
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) {
  static struct instance in;
  int early = cliArguments(argc, argv, 1, "[FILE]",
                           "Finds a line-up for a photo that meets as many wishes to stand side\n"
                           "by side as possible. FILE holds an instance (- reads standard\n"
                           "input): the first line names the people, each further line a wish\n"
                           "of two names; '#' starts a comment. Without FILE the built-in\n"
                           "instance is solved.\n");
  if (early >= 0) return early;
  FILE *f;
  const char *source = argc == 2 ? argv[1] : "built-in instance";
  if (argc < 2) {
    f = fmemopen((void *)builtin, sizeof builtin - 1, "r");
  } else if (strcmp(argv[1], "-") == 0) {
    f = stdin;
    source = "standard input";
  } else {
    f = fopen(argv[1], "r");
  }
  if (!f) {
    cliError("cannot open '%s': %s", source, strerror(errno));
    return CLI_BAD_USAGE;
  }
  int read = readInstance(f, source, &in);
  if (f != stdin) fclose(f);
  return read ? solve(&in) : CLI_BAD_USAGE;
}
