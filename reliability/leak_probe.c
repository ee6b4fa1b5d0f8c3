/* A host program that exercises everything that owns memory and ends with
   cs_end: run under valgrind, it must leave no block allocated. Arrays
   dropped by accepting, arrays released by restoring, trail-owned copies of
   argument lists, names, bit vectors, the default locator's texts, a
   host locator's format copy, the regular, table and large-element
   constraints' structures, profilers
   (deleted and left to cs_end, with counts for constraints gone by
   backtracking), event constraints whose callbacks post unary relations
   while profiling, no-good sets and the restart search's scratch array are
   all covered. */
#include <stdio.h>
#include <stdlib.h>

#include "qorv.h"

static const char *hostLocator(void *extra) { return (const char *)extra; }
static void found(CSint **array, int size) { (void)array, (void)size; }
static int firstFree(CSint **array, int size) {
  for (int i = 0; i < size; ++i)
    if (cs_isFree(array[i])) return i;
  return -1;
}
static int growing(void *ext) { return *(int *)ext *= 2; }
static CSint *removeFrom;
static bool removeKnown(int value, int index, CSint **vars, int size, void *extra) {
  (void)index, (void)vars, (void)size, (void)extra;
  return cs_NEQ(removeFrom, value);
}

static int run(void) {
  cs_init();
  CSint *x = cs_createNamedCSint(0, 9, "x");
  CSint *y = cs_createNamedCSint(0, 9, "y");
  cs_setName(x, "a longer name for x");
  if (!cs_NEQ(x, 4) || !cs_NEQ(y, 5)) return 1;

  /* Trail-owned arrays: kept by accepting, released by restoring. */
  cs_saveContext();
  CSint **kept = cs_createCSintArray(3, 0, 5);
  CSint *sum = cs_VAdd(2, x, y);
  cs_acceptContext();
  cs_saveContext();
  CSint **undone = cs_createCSintArray(3, 0, 5);
  CSint *max = cs_VMax(3, x, y, kept[0]);
  cs_restoreContext();
  if (!kept || !sum || !undone || !max) return 1;

  /* Constraints named by the default locator, then by a host locator. */
  if (!cs_Lt(x, y) || !cs_AllNeq(kept, 3)) return 1;
  cs_setProfilerLocator("host", hostLocator, "probe.c:42");
  if (!cs_Le(kept[1], kept[2]) || !cs_Sigma(kept, 3)) return 1;

  /* Automaton structures, with bit vectors on their layer states: one
     released by restoring, one kept until cs_end. The count of 1s mod 3. */
  static int countMod3[] = {0, 1, 1, 2, 2, 0};
  static int finals[] = {0};
  CSint **bits = cs_createCSintArray(4, 0, 1);
  if (!bits) return 1;
  cs_saveContext();
  if (!cs_Regular(bits, 4, countMod3, 3, 2, 0, finals, 1) || !cs_EQ(bits[1], 1)) return 1;
  cs_restoreContext();
  if (!cs_Regular(bits, 4, countMod3, 3, 2, 0, finals, 1) || !cs_EQ(bits[0], 0)) return 1;

  /* Table and large-element structures: released by restoring, and at
     cs_end. */
  static const int rows[] = {0, 1, 1, 0, 1, 1};
  static const int forbidden[] = {0, 0};
  static const int entries[] = {4, 7, 4, 9, 1};
  CSint *pick = cs_createCSint(0, 4);
  cs_saveContext();
  if (!cs_Table(bits, 2, rows, 3) || !cs_NotInTable(bits + 2, 2, forbidden, 1) ||
      !cs_ElementDom(pick, entries, 5))
    return 1;
  cs_restoreContext();
  if (!cs_Table(bits, 2, rows, 3) || !cs_ElementDom(pick, entries, 5)) return 1;

  int *domain = cs_getDomain(x);
  cs_freeDomain(domain);
  CSint *vars[] = {x, y, kept[0], kept[1], kept[2]};
  if (!cs_findAll(vars, 5, cs_findFreeVar, found)) return 1;
  int label = cs_saveContext();
  if (!cs_search(vars, 5, cs_findFreeVarNbElements)) return 1;
  cs_restoreContextUntil(label);

  /* No-good sets: one released by a restore, one at cs_end, learning
     through restarts (and their scratch array); host records freed. */
  CSvalueSelector *vs[5];
  for (int i = 0; i < 5; ++i) vs[i] = cs_getValueSelector(i);
  CSsearchNotify *notify = cs_createSearchNotify(NULL);
  label = cs_saveContext();
  CSnoGoodSet *local = cs_createNoGoodSet(vars, 5, NULL, 0, NULL, NULL);
  int indices[] = {0, 1};
  CSvalueSelection sels[] = {{CS_VALUE_SELECTION_EQ, 1}, {CS_VALUE_SELECTION_LE, 3}};
  cs_addNoGood(local, indices, sels, 2);
  cs_restoreContextUntil(label);
  CSnoGoodSet *ngs = cs_createNoGoodSet(vars, 5, NULL, 3, NULL, NULL);
  cs_addNoGood(ngs, indices, sels, 2);
  int limit = 1;
  if (!ngs || !notify || !cs_searchValueSelectorRestartNG(vars, vs, 5, firstFree, growing, &limit,
                                                          0, ngs, notify))
    return 1;
  cs_freeSearchNotify(notify);
  CSvalueSelector *host = cs_createValueSelector(NULL, vs[0]->next, NULL);
  cs_freeValueSelector(host);
  /* Profilers: one deleted, the others released by cs_end. */
  Profiler *gone = cs_createProfiler(CS_PROFILER_CONSTRAINT);
  Profiler *kept1 = cs_createProfiler(CS_PROFILER_CONSTRAINT);
  Profiler *kept2 = cs_createProfiler(CS_PROFILER_CONSTRAINT);
  if (!gone || !kept1 || !kept2) return 1;
  cs_enableProfiler(gone);
  cs_enableProfiler(kept1);
  cs_enableProfiler(kept2);
  removeFrom = cs_createCSint(0, 9);
  label = cs_saveContext();
  CSint **known = cs_createCSintArray(2, 0, 9);
  if (!known || !cs_eventKnown(known, 2, removeKnown, NULL) || !cs_Le(known[0], known[1])) return 1;
  cs_setProfilerLocator(NULL, NULL, NULL);
  if (!cs_EQ(known[0], 3) || !cs_EQ(known[1], 5)) return 1;
  cs_restoreContextUntil(label);
  cs_deleteProfiler(gone);
  cs_disableProfiler(kept2);
  if (!cs_profilerWriteFile(kept1, "/dev/null")) return 1;
  cs_end();

  cs_init();
  cs_createCSintArray(2, 0, 1);
  cs_end();
  return 0;
}

int main(void) {
  int failed = run();
  if (failed) fprintf(stderr, "leak_probe: a call failed\n");
  return failed;
}
