/*
 * Stands in for malloc, calloc, realloc, free and backtrace_symbols, numbering each allocation
 * made while tracking is on and making one chosen allocation return null. The wrappers first ask
 * countAndFail, then call the real function and record or drop the block in a fixed table. They
 * share plain globals without a lock. startTracking clears an armed failure, so failAllocationAt
 * has to come after it.
 */
#include "alloc_track.h"

#include <cstdint>
#include <cstring>

extern "C" {
void *__real_malloc(size_t n);
void *__real_calloc(size_t count, size_t n);
void *__real_realloc(void *p, size_t n);
void __real_free(void *p);
char **__real_backtrace_symbols(void *const *frames, int n);
}

namespace {

bool tracking;
long counted;
long failAt;  // 0: nothing armed
bool reached, reachedSymbolisation;

// Live blocks: open addressing with linear probing, keyed by address.
constexpr size_t TABLE_SIZE = size_t(1) << 18;
struct Slot {
  void *block;
  long number;
};
Slot table[TABLE_SIZE];
size_t liveCount;

size_t slotOf(const void *p) {
  // The table index is taken from the middle bits of the product, after the multiplication has
  // spread the address over them.
  auto h = reinterpret_cast<uintptr_t>(p);
  h ^= h >> 17;
  h *= 0x9E3779B97F4A7C15ull;
  return (size_t)(h >> 20) & (TABLE_SIZE - 1);
}

void remember(void *p, long number) {
  // Staying below half full guarantees empty slots, which end the probe loops here and in forget.
  if (liveCount + 1 >= TABLE_SIZE / 2) return;  // too many to follow: counted only
  size_t i = slotOf(p);
  while (table[i].block) i = (i + 1) & (TABLE_SIZE - 1);
  table[i] = {p, number};
  ++liveCount;
}

void forget(void *p) {
  size_t i = slotOf(p);
  while (table[i].block && table[i].block != p) i = (i + 1) & (TABLE_SIZE - 1);
  if (!table[i].block) return;  // allocated before tracking started
  // Backward-shift deletion keeps every probe chain unbroken.
  size_t hole = i;
  for (size_t j = (i + 1) & (TABLE_SIZE - 1); table[j].block; j = (j + 1) & (TABLE_SIZE - 1)) {
    size_t home = slotOf(table[j].block);
    // An entry may fill the hole unless its home lies after the hole and up to j, going round the
    // end. With hole 5 and j 7, home 6 stays but home 5 moves.
    bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
    if (movable) {
      table[hole] = table[j];
      hole = j;
    }
  }
  table[hole] = {nullptr, 0};
  --liveCount;
}

// Counts one allocation; true when it is the one to fail.
bool countAndFail(bool symbolisation) {
  if (!tracking) return false;
  ++counted;
  // The counter passes failAt once, so a single allocation fails and later ones succeed.
  if (failAt == 0 || counted != failAt) return false;
  reached = true;
  reachedSymbolisation = symbolisation;
  return true;
}

}  // namespace

extern "C" {

void *__wrap_malloc(size_t n) {
  if (countAndFail(false)) return nullptr;
  void *p = __real_malloc(n);
  if (p && tracking) remember(p, counted);
  return p;
}

void *__wrap_calloc(size_t count, size_t n) {
  if (countAndFail(false)) return nullptr;
  void *p = __real_calloc(count, n);
  if (p && tracking) remember(p, counted);
  return p;
}

void *__wrap_realloc(void *old, size_t n) {
  if (countAndFail(false)) return nullptr;
  void *p = __real_realloc(old, n);
  if (p && tracking) {
    if (old) forget(old);
    remember(p, counted);
  }
  return p;
}

void __wrap_free(void *p) {
  if (p && tracking) forget(p);
  __real_free(p);
}

char **__wrap_backtrace_symbols(void *const *frames, int n) {
  if (countAndFail(true)) return nullptr;
  char **p = __real_backtrace_symbols(frames, n);
  if (p && tracking) remember(p, counted);
  return p;
}

}  // extern "C"

namespace rel {

void startTracking() {
  if (liveCount) std::memset(table, 0, sizeof table);  // a clean run leaves it empty
  liveCount = 0;
  counted = 0;
  failAt = 0;
  reached = reachedSymbolisation = false;
  tracking = true;
}

void stopTracking() {
  tracking = false;
  failAt = 0;
}

void failAllocationAt(long k) {
  // With 10 already counted and k = 3, allocation number 13 fails.
  failAt = k > 0 ? counted + k : 0;
  reached = reachedSymbolisation = false;
}

long allocationsCounted() { return counted; }
bool failurePointReached() { return reached; }
bool failurePointWasSymbolisation() { return reachedSymbolisation; }

long liveBlocks(long *numbers, int max) {
  int n = 0;
  // Numbers come out in table order, not sorted, while the return value is the full count even
  // when max cuts the list short.
  for (size_t i = 0; i < TABLE_SIZE && n < max; ++i)
    if (table[i].block) numbers[n++] = table[i].number;
  return (long)liveCount;
}

}  // namespace rel
