/* A host program linked against the shared library, as users link it: it
   reads the exported data objects, checks the version and where the library
   was loaded from, solves a small model, and checks that the library's own
   calls stay inside it even when the host defines a function of the same
   name. Prints "host ABI: ok" and exits 0, or names the first failed check
   and exits 1. With --version it prints cs_getVersion() only. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "qorv.h"
#include "qorv_version.h"

static int failures;

#define CHECK(cond)                                                    \
  do {                                                                 \
    if (!(cond)) {                                                     \
      fprintf(stderr, "host_abi.c:%d: failed: %s\n", __LINE__, #cond); \
      ++failures;                                                      \
    }                                                                  \
  } while (0)

static int tokenNoMemory, tokenOverflow, tokenGetValue;
static void *seenExt;
static int handlerCalls;
static void recordExt(CSint *vint, void *ext) {
  (void)vint;
  seenExt = ext;
  ++handlerCalls;
}

/* A host function named like one the library calls internally. The host
   exports it (it is linked with -rdynamic); the library must not call it. */
int hostCallsOfLibraryName;
bool rcsSetMin(CSint *v, int x) {
  (void)v, (void)x;
  ++hostCallsOfLibraryName;
  return false;
}

/* Each handler's ext reads back through the exported object, and the
   handler receives that same value. */
static void checkErrorHandlers(void) {
  cs_setErrHandler(CS_ERR_NO_MEMORY, recordExt, &tokenNoMemory);
  cs_setErrHandler(CS_ERR_OVERFLOW, recordExt, &tokenOverflow);
  cs_setErrHandler(CS_ERR_GETVALUE, recordExt, &tokenGetValue);
  CHECK(errExtNoMemory == &tokenNoMemory);
  CHECK(errExtOverflow == &tokenOverflow);
  CHECK(errExtGetValue == &tokenGetValue);

  CSint *free2 = cs_createCSint(1, 2);
  handlerCalls = 0;
  CHECK(cs_getValue(free2) == 1);
  CHECK(handlerCalls == 1 && seenExt == &tokenGetValue);
  CHECK(cs_getErr() == CS_ERR_GETVALUE);

  /* 4 * [2^29, 2^29 + 1] lies wholly above the 32-bit range. */
  CSint *big = cs_createCSint(536870912, 536870913);
  CSint *terms[] = {big};
  int coeffs[] = {4};
  handlerCalls = 0;
  CHECK(cs_ScalProd(terms, coeffs, 1) == NULL);
  CHECK(handlerCalls == 1 && seenExt == &tokenOverflow);
  CHECK(cs_getErr() == CS_ERR_OVERFLOW);

  /* A NULL handler restores the default and still stores ext. */
  cs_setErrHandler(CS_ERR_OVERFLOW, NULL, &tokenGetValue);
  CHECK(errExtOverflow == &tokenGetValue);
  /* Unknown codes change nothing. */
  cs_setErrHandler(7, recordExt, NULL);
  CHECK(errExtNoMemory == &tokenNoMemory && errExtGetValue == &tokenGetValue);
}

/* Strings holds the default locator's texts once a constraint is posted,
   the last naming this program. */
static void checkLocatorStrings(void) {
  CSint *x = cs_createCSint(0, 5);
  CSint *y = cs_createCSint(0, 5);
  CHECK(cs_Le(x, y));
  CHECK(Strings != NULL);
  if (Strings) {
    CHECK(Strings[2] != NULL && strstr(Strings[2], "host_abi") != NULL);
  }
}

/* x + y = 15 over [0, 10]: the first solution is x = 5, y = 10. */
static void checkSmallModel(void) {
  CSint *x = cs_createNamedCSint(0, 10, "x");
  CSint *y = cs_createNamedCSint(0, 10, "y");
  CSint *vars[] = {x, y};
  CSint *sum = cs_Add(x, y);
  CHECK(sum != NULL);
  CHECK(cs_Eq(sum, CSINT(15)));
  CHECK(cs_GE(x, 3)); /* the library's own rcsSetMin, not the host's */
  CHECK(cs_search(vars, 2, cs_findFreeVar));
  CHECK(cs_getValue(x) == 5 && cs_getValue(y) == 10);
  CHECK(strcmp(cs_getName(x), "x") == 0);
  cs_restoreAll();
  CHECK(cs_getMin(x) == 5 && cs_getMax(x) == 10);
  CHECK(hostCallsOfLibraryName == 0);
}

static int stopChecks;
static bool stopAtOnce(void *data) {
  ++*(int *)data;
  return true;
}

/* The search hooks: a failure weight grows where propagation fails, and a
   stop check ends a long propagation with CS_ERR_STOPPED. */
static void checkSearchHooks(void) {
  CSint *a = cs_createCSint(0, 1), *b = cs_createCSint(0, 1), *c = cs_createCSint(0, 1);
  CHECK(cs_Eq(a, b) && cs_Eq(b, c) && cs_Neq(a, c));
  cs_saveContext();
  CHECK(!cs_EQ(a, 0));
  CHECK(cs_getFailureWeight(b) + cs_getFailureWeight(c) > 0);
  cs_restoreAll();
  CHECK(cs_getFailureWeight(NULL) == -1 && cs_getErr() == CS_ERR_ARGUMENT);

  /* x < y < z over [0, 10^6], closed into a cycle: a long propagation. */
  CSint *x = cs_createCSint(0, 1000000), *y = cs_createCSint(0, 1000000);
  CSint *z = cs_createCSint(0, 1000000);
  CHECK(cs_Lt(x, y) && cs_Lt(y, z));
  CHECK(cs_setStopCheck(stopAtOnce, &stopChecks));
  cs_saveContext();
  cs_initErr();
  CHECK(!cs_Lt(z, x));
  CHECK(cs_getErr() == CS_ERR_STOPPED && stopChecks == 1);
  cs_restoreAll();
  CHECK(cs_setStopCheck(NULL, NULL));
  CHECK(cs_GE(x, 10) && cs_getMin(z) == 12);
}

static void checkVersionAndLibrary(void) {
  char soname[32];
  Dl_info info;
  CHECK(strcmp(cs_getVersion(), QORV_VERSION) == 0);
  snprintf(soname, sizeof soname, "libqorv.so.%d", QORV_VERSION_MAJOR);
  /* The version text lives in the library that was loaded. */
  CHECK(dladdr(cs_getVersion(), &info) != 0);
  CHECK(info.dli_fname != NULL && strstr(info.dli_fname, soname) != NULL);
}

/* Before cs_init and after cs_end the calls that need the library fail,
   and NULL arguments fail, instead of crashing the host. */
static void checkCallsOutsideASession(void) {
  CHECK(cs_saveContext() == 0);
  cs_restoreContext();
  CHECK(cs_createCSint(0, 1) == NULL);
  CHECK(!cs_search(NULL, 2, cs_findFreeVar));
  CHECK(cs_getNbElements(NULL) == 0);
  CHECK(cs_createProfiler(CS_PROFILER_CONSTRAINT) == NULL);
  CHECK(!cs_setStopCheck(NULL, NULL));
}

int main(int argc, char **argv) {
  if (argc > 1 && strcmp(argv[1], "--version") == 0) {
    puts(cs_getVersion());
    return 0;
  }
  checkVersionAndLibrary();
  CHECK(Strings == NULL);
  checkCallsOutsideASession();
  cs_init();
  checkErrorHandlers();
  checkLocatorStrings();
  checkSmallModel();
  checkSearchHooks();
  cs_end();
  CHECK(Strings == NULL);
  checkCallsOutsideASession();
  if (failures) return 1;
  puts("host ABI: ok");
  return 0;
}
