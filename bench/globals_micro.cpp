/*
 * Micro-benchmarks of the graph constraints: one propagation at growing
 * sizes. n variables over 0 .. n-1 under one constraint; an iteration fixes
 * one variable inside a saved context, propagates to the fixpoint and
 * restores. The variable and its value change every iteration.
 *
 * What the algorithms promise for one such propagation: cs_AllNeq removes
 * the value from the n - 1 others, O(n); cs_AllDifferentBounds sorts the
 * bounds and sweeps them, O(n log n); cs_AllDifferentDom repairs its
 * matching and finds the strongly connected components of the value graph,
 * O(n + e) with e = n^2 edges here; cs_Circuit adds to that the components
 * of the successor graph, O(n + e) as well.
 *
 * The binary counts the library's allocations through its own malloc; the
 * process exits with status 1 when a timed loop allocates.
 */
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>

#include "micro_support.h"
#include "qorv.h"


namespace {

using Post = bool (*)(CSint *const *x, int n);

bool postCircuit(CSint *const *x, int n) { return cs_Circuit(x, n, 0); }

/* The value variable i takes in a round: spread over 0 .. n-1, never i
   itself (a successor may not be its own node). */
int valueFor(int i, int n) {
  int v = (int)(((long long)i * 7 + 3) % n);
  return v == i ? (v + 1) % n : v;
}

/* One propagation of post's constraint over n variables: fix, propagate,
   restore. */
void onePropagation(benchmark::State &state, Post post) {
  const int n = (int)state.range(0);
  cs_init();
  CSint **x = cs_createCSintArray(n, 0, n - 1);
  bool ok = post(x, n);
  // A first pass over every (variable, value) pair the loop uses makes the
  // bit vectors removals need: the timed loop sees the steady state.
  for (int i = 0; i < n; ++i) {
    cs_saveContext();
    ok = cs_EQ(x[i], valueFor(i, n)) && ok;
    cs_restoreContext();
  }
  unsigned long long start = nbAllocations;
  int i = 0;
  for (auto _ : state) {
    cs_saveContext();
    bool fixed = cs_EQ(x[i], valueFor(i, n));
    benchmark::DoNotOptimize(fixed);
    cs_restoreContext();
    i = (i + 1) % n;
  }
  reportAllocations(state, start, (double)state.iterations(), "allocs_per_iter");
  state.SetComplexityN(n);
  cs_end();
  if (!ok) state.SkipWithError("a fix failed: the model is not what the benchmark means");
}

void BM_AllNeq(benchmark::State &state) { onePropagation(state, cs_AllNeq); }
void BM_AllDifferentBounds(benchmark::State &state) { onePropagation(state, cs_AllDifferentBounds); }
void BM_AllDifferentDom(benchmark::State &state) { onePropagation(state, cs_AllDifferentDom); }
void BM_Circuit(benchmark::State &state) { onePropagation(state, postCircuit); }

void sizes(benchmark::internal::Benchmark *b) {
  for (int n : {25, 50, 100, 200, 400}) b->Arg(n);
}
BENCHMARK(BM_AllNeq)->Apply(sizes)->Complexity(benchmark::oN);
BENCHMARK(BM_AllDifferentBounds)->Apply(sizes)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_AllDifferentDom)->Apply(sizes)->Complexity(benchmark::oNSquared);
BENCHMARK(BM_Circuit)->Apply(sizes)->Complexity(benchmark::oNSquared);

}  // namespace
