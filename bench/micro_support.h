/*
 * What every micro-benchmark program shares: an allocator that counts every
 * allocation the process makes (the library's included), the report of a
 * timed loop's allocations, and main, which fails when a steady timed loop
 * allocated. Included by exactly one file of each program: it defines
 * malloc, calloc, realloc, free and main.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>

#include "qorv.h"

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void __libc_free(void *p);

static unsigned long long nbAllocations = 0;

void *malloc(size_t size) noexcept {
  ++nbAllocations;
  return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) noexcept {
  ++nbAllocations;
  return __libc_calloc(count, size);
}
void *realloc(void *p, size_t size) noexcept {
  ++nbAllocations;
  return __libc_realloc(p, size);
}
void free(void *p) noexcept { __libc_free(p); }
}

namespace {

bool steadyAllocations = false;  // some timed loop allocated

/* Reports the allocations counted since start, per unit of work. */
void reportAllocations(benchmark::State &state, unsigned long long start, double units,
                       const char *name) {
  unsigned long long n = nbAllocations - start;
  state.counters[name] = units > 0 ? (double)n / units : 0;
  if (n != 0) steadyAllocations = true;
}

}  // namespace

int main(int argc, char **argv) {
  // The library must reach the counting malloc, or every count reads 0.
  unsigned long long before = nbAllocations;
  cs_init();
  cs_end();
  if (nbAllocations == before) {
    std::fprintf(stderr, "error: the library's allocations are not counted\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (steadyAllocations) {
    std::fprintf(stderr, "error: a timed loop allocated memory (see the allocs_* counters)\n");
    return 1;
  }
  return 0;
}
