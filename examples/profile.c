/*
 * Profiling a model: finds the shortest Golomb ruler (the model of
 * golomb.c) with a constraint profiler enabled, writes the profile file,
 * then reads the file back and prints the call sites whose constraints ran
 * their handlers most often, with how often those runs failed.
 *
 *   profile [-n top] [-o file] [marks]
 *
 * marks: 2 to 10 (default 7); top: how many call sites to print (default
 * 5); file: where the profile goes (default: a temporary file, removed
 * afterwards).
 *
 * The library names each constraint by the return address of the call that
 * posted it, as the platform symbolises it: "program(+0x1a2b) [0x...]".
 * When addr2line (binutils) is installed and the program has debugging
 * information, such a site is printed as a function and a source line.
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "cli.h"
#include "qorv.h"

static const char synopsis[] = "[-n top] [-o file] [marks]";
static const char description[] =
    "  Profiles the search for the shortest Golomb ruler and prints the costliest\n"
    "  constraints with their call sites.\n"
    "  marks    number of marks, 2 to 10 (default 7)\n"
    "  -n top   how many call sites to print, 1 to 1000 (default 5)\n"
    "  -o file  keep the profile in file (default: a temporary file)\n";

/* ---- The model ------------------------------------------------------------------- */

static int bestLength;

static void found(CSint **x, int m, CSint *length) {
  (void)x;
  (void)m;
  bestLength = cs_getValue(length);
}

/* Marks 0 = x[0] < ... < x[m-1], all distances different, the first gap
   shorter than the last; minimises x[m-1]. Returns the optimum, or -1. The
   arrays the constraints keep live until cs_end: dist is the caller's. */
static int solveGolomb(int m, CSint **dist) {
  CSint **x = cs_createCSintArray(m, 0, m * m);
  int i, j, k = 0, nbDists = m * (m - 1) / 2;
  bool ok = x != NULL && cs_EQ(x[0], 0);
  for (i = 0; ok && i + 1 < m; ++i) ok = cs_Lt(x[i], x[i + 1]);
  for (i = 0; ok && i < m; ++i)
    for (j = i + 1; ok && j < m; ++j) {
      int gaps = j - i;
      dist[k] = cs_Sub(x[j], x[i]);
      ok = dist[k] != NULL && cs_GE(dist[k], gaps * (gaps + 1) / 2);
      ++k;
    }
  if (ok && m > 2) ok = cs_Lt(dist[0], dist[nbDists - 1]);
  ok = ok && cs_AllNeq(dist, nbDists);
  bestLength = -1;
  if (ok) cs_minimize(x, m, cs_findFreeVar, x[m - 1], found);
  return bestLength;
}

/* ---- Reading the profile ------------------------------------------------------------ */

/* The constraints posted from one call site by one function. */
typedef struct {
  char *site;
  char name[64];
  unsigned long calls, fails;
  int constraints;
} Site;

static Site *sites;
static int nbSites, siteCapacity;

static Site *siteOf(const char *site, const char *name) {
  int i;
  for (i = 0; i < nbSites; ++i)
    if (strcmp(sites[i].site, site) == 0 && strcmp(sites[i].name, name) == 0) return &sites[i];
  if (nbSites == siteCapacity) {
    int capacity = siteCapacity ? 2 * siteCapacity : 16;
    Site *grown = realloc(sites, (size_t)capacity * sizeof *grown);
    if (!grown) return NULL;
    sites = grown;
    siteCapacity = capacity;
  }
  sites[nbSites].site = malloc(strlen(site) + 1);
  if (!sites[nbSites].site) return NULL;
  strcpy(sites[nbSites].site, site);
  snprintf(sites[nbSites].name, sizeof sites[nbSites].name, "%s", name);
  sites[nbSites].calls = sites[nbSites].fails = 0;
  sites[nbSites].constraints = 0;
  return &sites[nbSites++];
}

/* Cuts line at its last tab; returns what followed it, or NULL. */
static char *lastField(char *line) {
  char *tab = strrchr(line, '\t');
  if (!tab) return NULL;
  *tab = '\0';
  return tab + 1;
}

/* Reads the data lines "site<TAB>function<TAB>calls<TAB>fails" after
   "__DATA__", adding up the constraints of each site and function. Returns
   the number of constraints read, or -1 when the file cannot be read. */
static int readProfile(const char *path) {
  static char line[8192];
  FILE *f = fopen(path, "r");
  int inData = 0, read = 0;
  if (!f) return -1;
  while (fgets(line, sizeof line, f)) {
    char *fails, *calls, *name;
    Site *s;
    line[strcspn(line, "\n")] = '\0';
    if (!inData) {
      inData = strcmp(line, "__DATA__") == 0;
      continue;
    }
    if (!(fails = lastField(line)) || !(calls = lastField(line)) || !(name = lastField(line)))
      continue; /* "error": the library had no memory to list the constraints */
    if (!(s = siteOf(line, name))) break;
    s->calls += strtoul(calls, NULL, 10);
    s->fails += strtoul(fails, NULL, 10);
    ++s->constraints;
    ++read;
  }
  fclose(f);
  return read;
}

static int byCost(const void *a, const void *b) {
  const Site *x = a, *y = b;
  if (x->calls != y->calls) return x->calls < y->calls ? 1 : -1;
  if (x->fails != y->fails) return x->fails < y->fails ? 1 : -1;
  return strcmp(x->site, y->site);
}

/* "function at file:line" for a site "module(+0xoffset) [address]", from
   addr2line; the site itself when that cannot be had. */
static void printSite(const char *site) {
  char module[4096], command[4200], function[512], place[512];
  unsigned long offset;
  const char *open = strstr(site, "(+0x");
  FILE *p;
  if (open && (size_t)(open - site) < sizeof module &&
      sscanf(open, "(+0x%lx)", &offset) == 1 && strchr(site, '\'') == NULL) {
    memcpy(module, site, (size_t)(open - site));
    module[open - site] = '\0';
    /* The return address follows the call: name the call itself. */
    snprintf(command, sizeof command, "addr2line -f -s -e '%s' 0x%lx 2>/dev/null", module,
             offset - 1);
    if ((p = popen(command, "r")) != NULL) {
      int got = fgets(function, sizeof function, p) && fgets(place, sizeof place, p);
      pclose(p);
      if (got && place[0] != '?') {
        function[strcspn(function, "\n")] = '\0';
        place[strcspn(place, " \n")] = '\0';
        printf("%s in %s", place, function);
        return;
      }
    }
  }
  printf("%s", site);
}

int main(int argc, char **argv) {
  int marks = 7, top = 5, i, length, nbConstraints;
  const char *out = NULL, *positional = NULL;
  char temporary[] = "/tmp/qorv-profile-XXXXXX";
  const char *path;
  CSint **dist;
  Profiler *profiler;

  cliSetProgram(argc, argv);
  for (i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-n") == 0) {
      const char *value = cliOptionValue(argc, argv, &i);
      if (!value || !cliNumber("-n", value, 1, 1000, &top)) return CLI_BAD_USAGE;
    } else if (strcmp(argv[i], "-o") == 0) {
      if (!(out = cliOptionValue(argc, argv, &i))) return CLI_BAD_USAGE;
      if (out[0] == '\0') return cliBadUsage("-o needs a file name");
    } else {
      int early = cliOtherArgument(argv[i], &positional, synopsis, description);
      if (early >= 0) return early;
    }
  }
  if (positional && !cliNumber("marks", positional, 2, 10, &marks)) return CLI_BAD_USAGE;

  if (out) {
    path = out;
  } else {
    int fd = mkstemp(temporary);
    if (fd < 0) {
      cliError("cannot create a temporary file: %s", strerror(errno));
      return 1;
    }
    close(fd);
    path = temporary;
  }

  cs_init();
  dist = malloc((size_t)(marks * (marks - 1) / 2) * sizeof *dist);
  profiler = cs_createProfiler(CS_PROFILER_CONSTRAINT);
  if (!dist || !profiler) {
    cliError("out of memory");
    return 1;
  }
  cs_enableProfiler(profiler);
  length = solveGolomb(marks, dist);
  cs_disableProfiler(profiler);
  if (!cs_profilerWriteFile(profiler, path)) {
    cliError("cannot write %s", path);
    return 1;
  }
  cs_end();
  free(dist);

  nbConstraints = readProfile(path);
  if (!out) remove(path);
  if (nbConstraints < 0) {
    cliError("cannot read %s back", path);
    return 1;
  }
  printf("Golomb ruler with %d marks: ", marks);
  if (length < 0) printf("none\n");
  else printf("shortest length %d\n", length);
  printf("%d constraints from %d call sites%s%s\n", nbConstraints, nbSites, out ? ", profile in " : "",
         out ? out : "");
  qsort(sites, (size_t)nbSites, sizeof *sites, byCost);
  printf("%12s %12s %6s  %-12s %s\n", "calls", "fails", "count", "function", "call site");
  for (i = 0; i < nbSites && i < top; ++i) {
    printf("%12lu %12lu %6d  %-12s ", sites[i].calls, sites[i].fails, sites[i].constraints,
           sites[i].name);
    printSite(sites[i].site);
    printf("\n");
  }
  for (i = 0; i < nbSites; ++i) free(sites[i].site);
  free(sites);
  return 0;
}
