/*
 * Micro-benchmarks of Qorv's core: propagation along a chain of equalities,
 * a save/narrow/restore cycle, fixing one variable of a large all-different,
 * the cost of one choice point of the search on n-queens, and of one of an
 * enumeration under a regular constraint as the sequence grows, and of
 * one event on a table and on an element over large arrays (with the
 * posting of 126 elements over 100,000 entries).
 *
 * The binary defines malloc, calloc and realloc, so that every allocation
 * the library makes is counted. Each benchmark reports the allocations of
 * its timed loop (after the setup and a first warming pass) per iteration
 * or per choice point; the process exits with status 1 when one of them is
 * not 0, since steady search must not allocate.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "instances.h"
#include "micro_support.h"
#include "qorv.h"

namespace {

/* A fresh solver with x0 = x1 = ... = x(n-1) over 0..1000000. */
CSint **eqChain(int n) {
  cs_init();
  CSint **x = cs_createCSintArray(n, 0, 1000000);
  for (int i = 0; i + 1 < n; ++i) cs_Eq(x[i], x[i + 1]);
  return x;
}

/* The timed loop of the chain benchmarks: each iteration raises lo(x0) to
   k (1..1000 in turn) inside a saved context and restores it, then the
   allocations per iteration are reported. */
void timeRaisingFirst(benchmark::State &state, CSint *x0) {
  int k = 1;
  unsigned long long start = nbAllocations;
  for (auto _ : state) {
    cs_saveContext();
    bool ok = cs_GE(x0, k);
    benchmark::DoNotOptimize(ok);
    cs_restoreContext();
    k = k % 1000 + 1;
  }
  reportAllocations(state, start, (double)state.iterations(), "allocs_per_iter");
}

/* ---- Chain of equalities ------------------------------------------------ */

/* x0 = x1 = ... = x(n-1); raising lo(x0) moves every bound of the chain. */
void BM_EqChainPropagation(benchmark::State &state) {
  const int n = (int)state.range(0);
  CSint **x = eqChain(n);
  cs_saveContext();
  cs_GE(x[0], 1);
  cs_restoreContext();
  timeRaisingFirst(state, x[0]);
  state.SetItemsProcessed(state.iterations() * n);
  bool propagated = true;
  cs_saveContext();
  cs_GE(x[0], 7);
  propagated = cs_getMin(x[n - 1]) == 7;
  cs_restoreContext();
  cs_end();
  if (!propagated) state.SkipWithError("the chain did not propagate");
}
BENCHMARK(BM_EqChainPropagation)->Arg(10)->Arg(100)->Arg(1000);

/* ---- Save, narrow, restore ------------------------------------------------ */

/* One context around narrowing m unconstrained variables: the trail's cost. */
void BM_SaveNarrowRestore(benchmark::State &state) {
  const int m = (int)state.range(0);
  cs_init();
  CSint **x = cs_createCSintArray(m, 0, 100);
  cs_saveContext();
  for (int i = 0; i < m; ++i) cs_LE(x[i], 50);
  cs_restoreContext();
  unsigned long long start = nbAllocations;
  for (auto _ : state) {
    cs_saveContext();
    for (int i = 0; i < m; ++i) cs_LE(x[i], 50);
    cs_restoreContext();
  }
  reportAllocations(state, start, (double)state.iterations(), "allocs_per_iter");
  state.SetItemsProcessed(state.iterations() * m);
  cs_end();
}
BENCHMARK(BM_SaveNarrowRestore)->Arg(1)->Arg(64);

/* ---- All-different -------------------------------------------------------- */

/* n variables over [0, n-1], all different: fixing one removes its value from
   the n - 1 others. The variable and the value change every iteration. */
void BM_AllNeqFixOne(benchmark::State &state) {
  const int n = (int)state.range(0);
  cs_init();
  CSint **x = cs_createCSintArray(n, 0, n - 1);
  cs_AllNeq(x, n);
  // One pass over every (variable, value) pair the loop uses makes the bit
  // vectors that removals need, so the timed loop sees the steady state.
  for (int i = 0; i < n; ++i) {
    cs_saveContext();
    cs_EQ(x[i], (i * 7 + 3) % n);
    cs_restoreContext();
  }
  unsigned long long start = nbAllocations;
  int i = 0;
  for (auto _ : state) {
    cs_saveContext();
    bool ok = cs_EQ(x[i], (i * 7 + 3) % n);
    benchmark::DoNotOptimize(ok);
    cs_restoreContext();
    i = (i + 1) % n;
  }
  reportAllocations(state, start, (double)state.iterations(), "allocs_per_iter");
  state.SetItemsProcessed(state.iterations() * (n - 1));
  cs_end();
}
BENCHMARK(BM_AllNeqFixOne)->Arg(100)->Arg(1000);

/* ---- Search --------------------------------------------------------------- */

struct Queens {
  CSint **q = nullptr;
  std::vector<CSint *> up, down;

  explicit Queens(int n) : up(n), down(n) {
    q = cs_createCSintArray(n, 0, n - 1);
    for (int i = 0; i < n; ++i) {
      up[i] = cs_Add(q[i], CSINT(i));
      down[i] = cs_Sub(q[i], CSINT(i));
    }
    cs_AllNeq(q, n);
    cs_AllNeq(up.data(), n);
    cs_AllNeq(down.data(), n);
  }
};

long long nbSolutions = 0;
void countSolution(CSint **, int) { ++nbSolutions; }

/* The first solution of n-queens with cs_search, then back to the root:
   the time and allocations of one choice point. */
void BM_SearchChoicePoint(benchmark::State &state) {
  const int n = (int)state.range(0);
  cs_init();
  Queens model(n);
  int root = cs_saveContext();
  cs_search(model.q, n, cs_findFreeVar);  // first descent: the pools grow here
  cs_restoreContextUntil(root);
  long long choicePoints = 0;
  unsigned long long start = nbAllocations;
  for (auto _ : state) {
    root = cs_saveContext();
    bool found = cs_search(model.q, n, cs_findFreeVar);
    benchmark::DoNotOptimize(found);
    choicePoints += cs_getNbChoicePoints();
    cs_restoreContextUntil(root);
  }
  reportAllocations(state, start, (double)choicePoints, "allocs_per_cp");
  state.counters["cp_per_iter"] = (double)choicePoints / (double)state.iterations();
  state.counters["time_per_cp"] = benchmark::Counter(
      (double)choicePoints, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(choicePoints);
  cs_end();
}
BENCHMARK(BM_SearchChoicePoint)->Arg(12)->Arg(20);

/* Every solution of 8-queens with cs_findAll: steady enumeration. */
void BM_FindAllChoicePoint(benchmark::State &state) {
  const int n = (int)state.range(0);
  cs_init();
  Queens model(n);
  cs_findAll(model.q, n, cs_findFreeVar, countSolution);
  long long choicePoints = 0;
  unsigned long long start = nbAllocations;
  for (auto _ : state) {
    cs_findAll(model.q, n, cs_findFreeVar, countSolution);
    choicePoints += cs_getNbChoicePoints();
  }
  reportAllocations(state, start, (double)choicePoints, "allocs_per_cp");
  state.counters["cp_per_iter"] = (double)choicePoints / (double)state.iterations();
  state.counters["time_per_cp"] = benchmark::Counter(
      (double)choicePoints, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(choicePoints);
  cs_end();
}
BENCHMARK(BM_FindAllChoicePoint)->Arg(8);

/* ---- Profilers ------------------------------------------------------------ */

/* The handler calls profiler p counted: the sum of the calls column, the
   last but one of each line after "__DATA__". */
long long countedCalls(Profiler *p) {
  char *text = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&text, &len);
  cs_profilerWrite(p, f);
  std::fclose(f);
  long long calls = 0;
  const char *data = std::strstr(text, "__DATA__\n");
  for (const char *line = data ? data + 9 : nullptr; line && *line;) {
    const char *end = std::strchr(line, '\n');
    const char *field = end;
    for (int tabs = 0; tabs < 2 && field > line;)
      if (*--field == '\t') ++tabs;
    calls += std::atoll(field + 1);
    line = end + 1;
  }
  std::free(text);
  return calls;
}

/* The chain of BM_EqChainPropagation over 1000 variables with p profilers
   enabled. Items are handler calls (each equality runs for both of its
   variables), so the time per item is the queue's cost per handler call
   with p reports each; with p = 0 it is the cost of profiling being off. */
void BM_ProfiledHandlerCall(benchmark::State &state) {
  const int n = 1000, profilers = (int)state.range(0);
  CSint **x = eqChain(n);
  // One counting pass: the handler calls of an iteration. It also makes the
  // counter entries of the enabled profilers, so the timed loop allocates
  // nothing.
  Profiler *counter = cs_createProfiler(0);
  cs_enableProfiler(counter);
  for (int i = 0; i < profilers; ++i) cs_enableProfiler(cs_createProfiler(0));
  cs_saveContext();
  cs_GE(x[0], 1);
  cs_restoreContext();
  long long callsPerIteration = countedCalls(counter);
  cs_deleteProfiler(counter);
  timeRaisingFirst(state, x[0]);
  state.counters["calls_per_iter"] = (double)callsPerIteration;
  state.SetItemsProcessed(state.iterations() * callsPerIteration);
  cs_end();
}
BENCHMARK(BM_ProfiledHandlerCall)->ArgName("profilers")->Arg(0)->Arg(1)->Arg(2);

/* ---- Event constraints ------------------------------------------------------ */

long long boundCallbacks = 0;
bool countBound(CSint *, int, int, CSint **, int, void *) { return ++boundCallbacks > 0; }

/* The chain of BM_EqChainPropagation over 1000 variables with one
   cs_eventNewMin over all of them: raising x0 calls the callback once per
   variable. Items are callbacks; the timed loop must allocate nothing. */
void BM_EventCallback(benchmark::State &state) {
  const int n = 1000;
  CSint **x = eqChain(n);
  cs_eventNewMin(x, n, countBound, nullptr);
  cs_saveContext();
  cs_GE(x[0], 1);
  cs_restoreContext();
  boundCallbacks = 0;
  timeRaisingFirst(state, x[0]);
  state.counters["callbacks_per_iter"] = (double)boundCallbacks / (double)state.iterations();
  state.SetItemsProcessed(boundCallbacks);
  cs_end();
}
BENCHMARK(BM_EventCallback);

/* Every word of length n of the sequence automaton (one cs_Regular) with
   cs_findAll: the cost of a choice point as the sequence grows. */
void BM_RegularChoicePoint(benchmark::State &state) {
  const int n = (int)state.range(0);
  bench::Automaton a = bench::sequenceAutomaton();
  cs_init();
  CSint **x = cs_createCSintArray(n, 0, 1);
  cs_Regular(x, n, a.transitions.data(), a.nbStates, a.nbValues, a.start, a.finals.data(),
             (int)a.finals.size());
  cs_findAll(x, n, cs_findFreeVar, countSolution);
  long long choicePoints = 0;
  unsigned long long start = nbAllocations;
  for (auto _ : state) {
    cs_findAll(x, n, cs_findFreeVar, countSolution);
    choicePoints += cs_getNbChoicePoints();
  }
  reportAllocations(state, start, (double)choicePoints, "allocs_per_cp");
  state.counters["cp_per_iter"] = (double)choicePoints / (double)state.iterations();
  state.counters["time_per_cp"] = benchmark::Counter(
      (double)choicePoints, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(choicePoints);
  cs_end();
}
BENCHMARK(BM_RegularChoicePoint)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

/* ---- Cumulative window filtering ------------------------------------------ */

/* n tasks of duration 5 over starts [0, 10n] on a capacity of n / 3, with
   resources 1 to 3: raising one start's minimum by one wakes the start
   handler once, whose window filtering walks every task's window; nothing
   else moves, so one iteration is one call of the filter. */
void BM_CumulativeAdjust(benchmark::State &state) {
  const int n = (int)state.range(0);
  cs_init();
  std::vector<CSint *> starts(n), durations(n), resources(n);
  for (int i = 0; i < n; ++i) {
    starts[i] = cs_createCSint(0, 10 * n);
    durations[i] = CSINT(5);
    resources[i] = CSINT(1 + i % 3);
  }
  bool ok = cs_Cumulative(starts.data(), durations.data(), resources.data(), n, CSINT(n / 3 + 3));
  cs_saveContext();
  cs_GE(starts[0], 1);
  cs_restoreContext();
  unsigned long long start = nbAllocations;
  for (auto _ : state) {
    cs_saveContext();
    bool moved = cs_GE(starts[0], 1);
    benchmark::DoNotOptimize(moved);
    cs_restoreContext();
  }
  reportAllocations(state, start, (double)state.iterations(), "allocs_per_iter");
  state.SetItemsProcessed(state.iterations());
  cs_end();
  if (!ok) state.SkipWithError("posting failed");
}
BENCHMARK(BM_CumulativeAdjust)->Arg(10)->Arg(30)->Arg(100);

/* ---- Table and element over large arrays ------------------------------------ */

/* A table of n random rows over three variables of 0..99: removing one
   value of the first variable updates the table (the removed value's
   supports, a word per non-zero word) and checks the others' supports. */
void BM_TableRemoveValue(benchmark::State &state) {
  const int n = (int)state.range(0);
  cs_init();
  std::vector<int> rows;
  unsigned seed = 1;
  for (int k = 0; k < 3 * n; ++k) rows.push_back((int)((seed = seed * 1103515245u + 12345u) >> 16) % 100);
  CSint *x[3] = {cs_createCSint(0, 99), cs_createCSint(0, 99), cs_createCSint(0, 99)};
  bool ok = cs_Table(x, 3, rows.data(), n);
  int w = cs_getMin(x[0]);
  cs_saveContext();
  cs_NEQ(x[0], w);
  cs_restoreContext();
  unsigned long long start = nbAllocations;
  for (auto _ : state) {
    cs_saveContext();
    bool moved = cs_NEQ(x[0], w);
    benchmark::DoNotOptimize(moved);
    cs_restoreContext();
  }
  reportAllocations(state, start, (double)state.iterations(), "allocs_per_iter");
  state.SetItemsProcessed(state.iterations());
  cs_end();
  if (!ok) state.SkipWithError("posting failed");
}
BENCHMARK(BM_TableRemoveValue)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);

/* The entries of a flattened 2-D table: n values of 0..999. */
std::vector<int> largeTable(int n) {
  std::vector<int> t;
  unsigned seed = 7;
  for (int k = 0; k < n; ++k) t.push_back((int)((seed = seed * 1103515245u + 12345u) >> 16) % 1000);
  return t;
}

/* The shape of group-splitter: 126 elements over the same n entries, each
   index over every position, posted, then one propagation (an index loses
   its lower half). Range 1 selects cs_ElementDom, 0 the classic
   cs_Element. */
void BM_ElementPosting126(benchmark::State &state) {
  const int n = (int)state.range(0);
  std::vector<int> t = largeTable(n);
  for (auto _ : state) {
    cs_init();
    bool ok = true;
    CSint *first = nullptr;
    for (int e = 0; e < 126 && ok; ++e) {
      CSint *index = cs_createCSint(0, n - 1);
      ok = (state.range(1) ? cs_ElementDom(index, t.data(), n) : cs_Element(index, t.data(), n)) != nullptr;
      if (!first) first = index;
    }
    ok = ok && cs_GE(first, n / 2);
    cs_end();
    if (!ok) state.SkipWithError("posting failed");
  }
  state.SetItemsProcessed(state.iterations() * 126);
}
BENCHMARK(BM_ElementPosting126)
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/* One position removed from the index of an element over n entries: a
   support count falls, whatever n. */
void BM_ElementDomRemovePosition(benchmark::State &state) {
  const int n = (int)state.range(0);
  std::vector<int> t = largeTable(n);
  cs_init();
  CSint *index = cs_createCSint(0, n - 1);
  bool ok = cs_ElementDom(index, t.data(), n) != nullptr;
  cs_saveContext();
  cs_NEQ(index, n / 2);
  cs_restoreContext();
  unsigned long long start = nbAllocations;
  for (auto _ : state) {
    cs_saveContext();
    bool moved = cs_NEQ(index, n / 2);
    benchmark::DoNotOptimize(moved);
    cs_restoreContext();
  }
  reportAllocations(state, start, (double)state.iterations(), "allocs_per_iter");
  state.SetItemsProcessed(state.iterations());
  cs_end();
  if (!ok) state.SkipWithError("posting failed");
}
BENCHMARK(BM_ElementDomRemovePosition)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

/* ---- Strong globals --------------------------------------------------------- */

/* Runs narrow once outside the timing (the steady state: bit vectors made,
   the trail grown), then times it inside a saved context and restores. */
template <typename Narrow> void timeInContext(benchmark::State &state, double items, Narrow narrow) {
  cs_saveContext();
  bool ok = narrow();
  cs_restoreContext();
  unsigned long long start = nbAllocations;
  for (auto _ : state) {
    cs_saveContext();
    bool moved = narrow();
    benchmark::DoNotOptimize(moved);
    cs_restoreContext();
  }
  reportAllocations(state, start, (double)state.iterations(), "allocs_per_iter");
  state.SetItemsProcessed(state.iterations() * (long long)items);
  if (!ok) state.SkipWithError("the narrowing failed");
}

/* A clause over n literals: falsifying all but the last, which is forced.
   The watches make each event cost the same whatever n. */
void BM_ClauseFalsifyAll(benchmark::State &state) {
  const int n = (int)state.range(0);
  cs_init();
  CSint **x = cs_createCSintArray(n, 0, 1);
  bool posted = cs_Clause(x, n, nullptr, 0);
  timeInContext(state, n, [&] {
    bool ok = true;
    for (int i = 0; i + 1 < n && ok; ++i) ok = cs_EQ(x[i], 0);
    return ok && cs_getMin(x[n - 1]) == 1;
  });
  cs_end();
  if (!posted) state.SkipWithError("posting failed");
}
BENCHMARK(BM_ClauseFalsifyAll)->Arg(10)->Arg(100)->Arg(1000);

/* At most n / 2 of n: fixing n / 2 to 1 fixes the others to 0. */
void BM_AtMostKFill(benchmark::State &state) {
  const int n = (int)state.range(0);
  cs_init();
  CSint **x = cs_createCSintArray(n, 0, 1);
  bool posted = cs_AtMostK(x, n, n / 2);
  timeInContext(state, n, [&] {
    bool ok = true;
    for (int i = 0; i < n / 2 && ok; ++i) ok = cs_EQ(x[i], 1);
    return ok && cs_getMax(x[n - 1]) == 0;
  });
  cs_end();
  if (!posted) state.SkipWithError("posting failed");
}
BENCHMARK(BM_AtMostKFill)->Arg(10)->Arg(100)->Arg(1000);

/* x <=lex y over n positions of 0..9 with y[i] = x[i] + 1 possible: fixing
   x[0] = y[0] moves alpha by one and prunes the next position. */
void BM_LexFixFirst(benchmark::State &state) {
  const int n = (int)state.range(0);
  cs_init();
  CSint **x = cs_createCSintArray(n, 0, 9), **y = cs_createCSintArray(n, 0, 9);
  bool posted = cs_LexLe(x, y, n) && cs_LE(y[1], 4);
  timeInContext(state, 1, [&] { return cs_EQ(x[0], 5) && cs_EQ(y[0], 5) && cs_getMax(x[1]) == 4; });
  cs_end();
  if (!posted) state.SkipWithError("posting failed");
}
BENCHMARK(BM_LexFixFirst)->Arg(10)->Arg(100)->Arg(1000);

/* n variables over n values, each count 0..1 (a permutation): fixing one
   variable repairs the flow and prunes through the components, O(n^2). */
void BM_GccFixOne(benchmark::State &state) {
  const int n = (int)state.range(0);
  cs_init();
  CSint **x = cs_createCSintArray(n, 0, n - 1), **counts = cs_createCSintArray(n, 0, 1);
  std::vector<int> values(n);
  for (int j = 0; j < n; ++j) values[j] = j;
  bool posted = cs_GlobalCardinalityClosed(x, n, values.data(), counts, n);
  int i = 0;
  auto fixNext = [&] {
    i = (i + 1) % n;
    return cs_EQ(x[i], (i * 7 + 3) % n) && !cs_isIn(x[(i + 1) % n], (i * 7 + 3) % n);
  };
  // Every variable the loop fixes once, so that the bit vectors exist.
  for (int k = 0; k < n; ++k) {
    cs_saveContext();
    fixNext();
    cs_restoreContext();
  }
  timeInContext(state, 1, fixNext);
  cs_end();
  if (!posted) state.SkipWithError("posting failed");
}
BENCHMARK(BM_GccFixOne)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMicrosecond);

/* n unit squares in a strip of height 1 and length 2n: raising the first
   one's origin runs the pairwise rule and the sweeps, O(n^3 log n) at most. */
void BM_DiffnRaiseOne(benchmark::State &state) {
  const int n = (int)state.range(0);
  cs_init();
  CSint **x = cs_createCSintArray(n, 0, 2 * n), **y = cs_createCSintArray(n, 0, 0);
  CSint **size = cs_createCSintArray(n, 1, 1);
  bool posted = cs_Diffn(x, y, size, size, n);
  timeInContext(state, 1, [&] { return cs_GE(x[0], 1); });
  cs_end();
  if (!posted) state.SkipWithError("posting failed");
}
BENCHMARK(BM_DiffnRaiseOne)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMicrosecond);

/* ---- Scheduling: one propagation after fixing one task -------------------- */

/* n tasks of durations 1 to 10 (on a cumulative, resources 1 to 3 on a
   capacity of 5), placed in order each at the earliest time with room (a
   schedule), each start then free within 20 time units around its place.
   One iteration fixes one task (in turn) at its place inside a saved
   context, which pushes the neighbours that can no longer overlap it, and
   restores. Items are fixes. */
enum class Resource { Unary, Disjunctive, CumulativeStrong, Cumulative };

void BM_ScheduleFixOne(benchmark::State &state, Resource kind) {
  const int n = (int)state.range(0), slack = 20;
  const bool unary = kind == Resource::Unary || kind == Resource::Disjunctive;
  const int capacity = unary ? 1 : 5;
  std::vector<int> duration(n), use(n), place(n), profile;
  int horizon = 0;
  for (int i = 0; i < n; ++i) {
    duration[i] = 1 + (i * 7) % 10;
    use[i] = unary ? 1 : 1 + i % 3;
    int t = 0;
    for (int k = 0; k < duration[i]; ++k) {
      if (t + k >= (int)profile.size()) profile.resize(t + k + 1, 0);
      if (profile[t + k] + use[i] > capacity) t += k + 1, k = -1;
    }
    for (int k = 0; k < duration[i]; ++k) profile[t + k] += use[i];
    place[i] = t;
    horizon = std::max(horizon, t + duration[i] + slack);
  }
  cs_init();
  std::vector<CSint *> starts(n), durations(n), resources(n);
  for (int i = 0; i < n; ++i) {
    starts[i] = cs_createCSint(std::max(0, place[i] - slack), place[i] + slack);
    durations[i] = CSINT(duration[i]);
    resources[i] = CSINT(use[i]);
  }
  CSint *limit = CSINT(capacity);
  bool ok = false;
  switch (kind) {
    case Resource::Unary: ok = cs_Unary(starts.data(), durations.data(), n); break;
    case Resource::Disjunctive: ok = cs_Disjunctive(starts.data(), durations.data(), n); break;
    case Resource::CumulativeStrong:
      ok = cs_CumulativeStrong(starts.data(), durations.data(), resources.data(), n, limit);
      break;
    case Resource::Cumulative:
      ok = cs_Cumulative(starts.data(), durations.data(), resources.data(), n, limit);
      break;
  }
  bool allFixed = ok;
  auto fix = [&](int i) {
    cs_saveContext();
    bool fixed = cs_EQ(starts[i], place[i]);
    allFixed = allFixed && fixed;
    cs_restoreContext();
  };
  for (int i = 0; i < n; ++i) fix(i);  // the trail's and the queue's pools grow here
  unsigned long long start = nbAllocations;
  int i = 0;
  for (auto _ : state) {
    fix(i);
    i = (i + 1) % n;
  }
  reportAllocations(state, start, (double)state.iterations(), "allocs_per_iter");
  state.SetItemsProcessed(state.iterations());
  cs_end();
  if (!allFixed) state.SkipWithError("posting or a fix failed");
}
void scheduleSizes(benchmark::internal::Benchmark *b) {
  for (int n : {25, 50, 100, 200, 400}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK_CAPTURE(BM_ScheduleFixOne, Unary, Resource::Unary)->Apply(scheduleSizes);
BENCHMARK_CAPTURE(BM_ScheduleFixOne, Disjunctive, Resource::Disjunctive)->Apply(scheduleSizes);
BENCHMARK_CAPTURE(BM_ScheduleFixOne, CumulativeStrong, Resource::CumulativeStrong)
    ->Apply(scheduleSizes);
BENCHMARK_CAPTURE(BM_ScheduleFixOne, Cumulative, Resource::Cumulative)->Apply(scheduleSizes);
