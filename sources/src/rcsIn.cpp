// Membership: x restricted to, or excluded from, a set of constants given
// as an array or an interval. No record is posted: each function narrows x
// once through the relations with a constant, and the trail undoes it. A
// failure leaves the narrowings made before it in place.
//
// Loops over values run in 64 bits, so that a bound at either end of the
// 32-bit range does not wrap.
#include "qorv_internal.h"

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

// The next value of x above w, or x's upper bound + 1.
inline long long nextIn(const CSint *x, long long w) {
  while (++w <= x->_max && !rcsIsIn(x, (int)w)) {
  }
  return w;
}

// The next value of x below w, or x's lower bound - 1.
inline long long previousIn(const CSint *x, long long w) {
  while (--w >= x->_min && !rcsIsIn(x, (int)w)) {
  }
  return w;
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

// Values outside x's bounds are not in its domain: the walk starts and ends
// within them.
int cs_NotInInterval(CSint *x, int lo, int hi) {
  if (!rcsValidCall(x)) return 0;
  for (long long w = lo > x->_min ? lo : x->_min; w <= hi && w <= x->_max; ++w)
    if (!cs_NEQ(x, (int)w)) return 0;
  return 1;
}
