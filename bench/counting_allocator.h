/*
 * Counts every allocation the process makes (the library's included), for
 * the micro-benchmarks' check that a steady timed loop allocates nothing.
 * Included by exactly one file of each benchmark program: it defines malloc,
 * calloc, realloc and free.
 */
#pragma once

#include <cstddef>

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
