// Membership: x restricted to, or excluded from, a set of constants given
// as an array or an interval. No record is posted: each function narrows x
// once through the relations with a constant, and the trail undoes it. A
// failure leaves the narrowings made before it in place.
//
// Loops over values run in 64 bits, so that a bound at either end of the
// 32-bit range does not wrap.
#include "qorv_internal.h"

#include <cstdlib>

namespace {

bool occursIn(const int *array, int n, long long w) {
  for (int i = 0; i < n; ++i)
    if (array[i] == w) return true;
  return false;
}

// Removes w from x unless the array holds it.
inline bool keepIfListed(CSint *x, const int *array, int n, long long w) {
  return occursIn(array, n, w) || cs_NEQ(x, (int)w);
}

// The next value of x above w, or x's upper bound + 1: holes are skipped a
// word at a time.
inline long long nextIn(const CSint *x, long long w) {
  if (w < x->_min) return x->_min;
  if (w >= x->_max) return (long long)x->_max + 1;
  return x->_domain ? rcsDomainNextOn(x->_domain, (int)w) : w + 1;
}

// The next value of x below w, or x's lower bound - 1.
inline long long previousIn(const CSint *x, long long w) {
  if (w > x->_max) return x->_max;
  if (w <= x->_min) return (long long)x->_min - 1;
  return x->_domain ? rcsDomainPrevOn(x->_domain, (int)w) : w - 1;
}

// Whether nothing would hear x's values go: x has no constraint and no
// profiler counts. Its values may then go a bound move or a word at a time.
inline bool unheard(const CSint *x) { return !x->_constraints && !IsProfileEnabled; }

int compareInts(const void *a, const void *b) {
  int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  return (x > y) - (x < y);
}

// cs_InArray on a variable nothing hears, x within [lo, hi] of the array:
// the bounds move to the smallest and largest listed values of x and the
// gaps between listed values go a word at a time. -1 when no listed value
// is in x (the walk value by value decides what is left then).
int keepListedQuietly(CSint *x, const int *array, int n) {
  auto *sorted = static_cast<int *>(rcsAllocate((size_t)n * sizeof(int)));
  if (!sorted) return 0;
  for (int i = 0; i < n; ++i) sorted[i] = array[i];
  std::qsort(sorted, (size_t)n, sizeof(int), compareInts);
  int first = 0, last = n - 1;
  while (first < n && !rcsIsIn(x, sorted[first])) ++first;
  while (last > first && !rcsIsIn(x, sorted[last])) --last;
  int result = first == n ? -1 : 1;
  if (result > 0 && !(rcsSetMin(x, sorted[first]) && rcsSetMax(x, sorted[last]))) result = 0;
  for (int i = first; result > 0 && i < last; ++i)
    if (sorted[i + 1] - (long long)sorted[i] > 1 && !rcsRemoveInterior(x, sorted[i] + 1, sorted[i + 1] - 1))
      result = 0;
  std::free(sorted);
  return result;
}

}  // namespace

// The domain is walked from both ends at once, each removal re-reading the
// bounds it may have moved.
int cs_InArray(CSint *x, const int *array, int n) {
  if (n < 1 || !rcsValidCall(x, array)) return 0;
  int lo = array[0], hi = array[0];
  for (int i = 1; i < n; ++i) {
    if (array[i] < lo) lo = array[i];
    if (array[i] > hi) hi = array[i];
  }
  if (!cs_GE(x, lo) || !cs_LE(x, hi)) return 0;
  if (unheard(x)) {
    int result = keepListedQuietly(x, array, n);
    if (result >= 0) return result;
  }
  long long low = (long long)x->_min - 1, high = (long long)x->_max + 1;
  while (true) {
    low = nextIn(x, low);
    if (low > x->_max || low >= high) break;
    if (!keepIfListed(x, array, n, low)) return 0;
    high = previousIn(x, high);
    if (high < x->_min || high <= low) break;
    if (!keepIfListed(x, array, n, high)) return 0;
  }
  return 1;
}

int cs_NotInArray(CSint *x, const int *array, int n) {
  if (!rcsValidCall(x) || (n > 0 && !array)) return 0;
  for (int i = 0; i < n; ++i)
    if (!cs_NEQ(x, array[i])) return 0;
  return 1;
}

int cs_InInterval(CSint *x, int lo, int hi) {
  return rcsValidCall(x) && cs_GE(x, lo) && cs_LE(x, hi);
}

// Values outside x's domain are skipped; the values strictly between the
// bounds go a word at a time where nothing hears them, and on a variable
// nothing hears at all the values at a bound go by one bound move (the
// last value stays when every one was to go, as removing them one by one
// leaves it).
int cs_NotInInterval(CSint *x, int lo, int hi) {
  if (!rcsValidCall(x)) return 0;
  for (long long w = nextIn(x, (long long)lo - 1); w <= hi && w <= x->_max; w = nextIn(x, w)) {
    long long to = hi < x->_max ? hi : x->_max;
    if (w > x->_min && w < x->_max && !rcsHearsRemovals(x)) {
      if (to == x->_max) --to;
      if (!rcsRemoveInterior(x, (int)w, (int)to)) return 0;
      w = to;
    } else if (w == x->_min && to > w && unheard(x)) {
      if (to == x->_max) {  // all go but the last value, whose removal fails
        if (x->_min < x->_max) rcsSetMin(x, x->_max);
        return 0;
      }
      if (!rcsSetMin(x, (int)to + 1)) return 0;
      w = to;
    } else if (!cs_NEQ(x, (int)w)) {
      return 0;
    }
  }
  return 1;
}
