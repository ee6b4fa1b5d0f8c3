// Absolute value: A = |x|.
//
// A starts with exactly the absolute values of x's domain; a value removed
// from one side leaves the other once nothing supports it there, and A's
// bounds cut both signs of x. Two records: PabsVint on x (block: A) and
// PabsAbs on A (block: x), sharing one info.
//
// Invariant: x never holds INT_MIN once the constraint is posted (it has no
// 32-bit absolute value and is removed at posting), so |v| fits an int for
// every v of x.
#include "qorv_internal.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct AbsData {
  CSint *other;  // A in the record on x, x in the record on A
};

inline int negated(int v) { return v == INT_MIN ? INT_MAX : -v; }

struct Range {
  int lo, hi;
};

// The absolute values of [l, h], as an interval; -INT_MIN counts as INT_MAX.
inline Range absRange(int l, int h) {
  if (l >= 0) return {l, h};
  if (h <= 0) return {negated(h), negated(l)};
  return {0, std::max(negated(l), h)};
}

// ---- Handlers on x ------------------------------------------------------------

bool PabsVintNewMEvent(CSint *x, ConstraintLink *link, int, int) {
  CSint *a = rcsData<AbsData>(link)->other;
  Range r = absRange(x->_min, x->_max);
  return rcsRaiseMin(a, r.lo) && rcsLowerMax(a, r.hi);
}

bool PabsVintEqEvent(CSint *x, ConstraintLink *link, int, int) {
  CSint *a = rcsData<AbsData>(link)->other;
  int w = std::abs(x->_min);
  return rcsIsIn(a, w) && rcsSetValue(a, w);
}

bool PabsVintNeqEvent(CSint *x, ConstraintLink *link, int v, int) {
  return rcsIsIn(x, -v) || rcsExclude(rcsData<AbsData>(link)->other, std::abs(v));
}

const EventHandlerTable PabsVint = {PabsVintNewMEvent, PabsVintNewMEvent, PabsVintNewMEvent,
                                    PabsVintNewMEvent, PabsVintEqEvent,   PabsVintNeqEvent};

// ---- Handlers on A --------------------------------------------------------------

bool PabsAbsNewMaxEvent(CSint *, ConstraintLink *link, int, int b) {
  CSint *x = rcsData<AbsData>(link)->other;
  int l = x->_min, h = x->_max;
  if (l >= 0) return rcsLowerMax(x, b);
  if (h <= 0) return rcsRaiseMin(x, -(long long)b);
  return rcsLowerMax(x, b) && rcsRaiseMin(x, -(long long)b);
}

bool PabsAbsNewMinEvent(CSint *, ConstraintLink *link, int a, int b) {
  CSint *x = rcsData<AbsData>(link)->other;
  int l = x->_min, h = x->_max;
  if (l >= 0) return rcsRaiseMin(x, b);
  if (h <= 0) return rcsLowerMax(x, -(long long)b);
  if (-l < b) return rcsSetMin(x, b);   // no negative value is left
  if (h < b) return rcsSetMax(x, -b);   // no positive value is left
  // Both signs survive: only the band [a, b) of absolute values just lost
  // its support.
  for (int u = a; u < b; ++u)
    if (!rcsExclude(x, u) || !rcsExclude(x, -(long long)u)) return false;
  return true;
}

bool PabsAbsEqEvent(CSint *a, ConstraintLink *link, int, int) {
  CSint *x = rcsData<AbsData>(link)->other;
  int w = a->_min;
  bool pos = rcsIsIn(x, w), neg = rcsIsIn(x, -w);
  if (pos && neg) {
    if (!rcsRaiseMin(x, -(long long)w) || !rcsLowerMax(x, w)) return false;
    for (int u = -w + 1; u < w; ++u)
      if (!rcsExclude(x, u)) return false;
    return true;
  }
  if (pos) return rcsSetValue(x, w);
  if (neg) return rcsSetValue(x, -w);
  return false;
}

bool PabsAbsNeqEvent(CSint *, ConstraintLink *link, int w, int) {
  CSint *x = rcsData<AbsData>(link)->other;
  return rcsExclude(x, w) && rcsExclude(x, -w);
}

const EventHandlerTable PabsAbs = {PabsAbsNewMinEvent, PabsAbsNewMaxEvent, PabsAbsNewMinEvent,
                                   PabsAbsNewMaxEvent, PabsAbsEqEvent,     PabsAbsNeqEvent};

// ---- Posting ------------------------------------------------------------------------

// The smallest absolute value of a straddling x with holes: the first u
// below limit that x holds with either sign, or limit itself. x's nearest
// values above and below 0 are found a word at a time.
int smallestAbs(const CSint *x, int limit) {
  Domain *d = x->_domain;
  if (rcsDomainIsOn(d, 0)) return 0;
  long long u = std::min((long long)rcsDomainNextOn(d, 0), -(long long)rcsDomainPrevOn(d, 0));
  return u < limit ? (int)u : limit;
}

// Bits i of a word starting at value start for which start + i lies in
// [p, q].
inline unsigned long long spanMask(long long start, long long p, long long q) {
  long long a = std::max(p - start, 0LL), b = std::min(q - start, 63LL);
  return a > b ? 0 : (~0ull << a) & (~0ull >> (63 - b));
}

// Gives A a bit vector holding exactly |v| for the values v of [l, h] set in
// x's vector. Nothing is trailed: A is new.
bool copyAbsDomain(CSint *a, const CSint *x, int l, int h) {
  Domain *d = rcsCreateDomain(a->_min, a->_max);
  if (!d) return false;
  a->_domain = d;
  long long count = 0;
  // A word at a time: the bits of w, w + 1, ... are those of x upward from
  // w, or, mirrored, downward from -w.
  const Domain *xd = x->_domain;
  long long words = ((long long)a->_max - a->_min) / 64 + 1;
  for (long long k = 0; k < words; ++k) {
    long long start = a->_min + 64 * k;
    unsigned long long w = (rcsDomainBitsFrom(xd, start) & spanMask(start, l, h)) |
                           (rcsReverseBits(rcsDomainBitsFrom(xd, -start - 63)) & spanMask(start, -(long long)h, -(long long)l));
    w &= spanMask(start, a->_min, a->_max);
    rcsDomainSetWords(d, (unsigned)k, 1, w);
    count += rcsPopCount(w);
  }
  a->_nbElements = count > INT_MAX ? INT_MAX : (int)count;
  // With x starting at INT_MIN the upper bound INT_MAX stands for a value
  // that x may not hold (-INT_MAX removed): bring it down to a value A has.
  if (!rcsBitIsOn(d, a->_max)) a->_max = a->_oldMax = rcsDomainPrevOn(d, a->_max);
  return true;
}

}  // namespace

CSint *cs_Abs(CSint *x) {
  if (!rcsValidCall(x)) return nullptr;
  int l = x->_min, h = x->_max;
  if (h == INT_MIN) {  // no value of x has a 32-bit absolute value
    rcsHandleOverflowError();
    return nullptr;
  }
  Range r = absRange(l, h);
  if (l < 0 && h > 0 && rcsHasHoles(x)) r.lo = smallestAbs(x, l == INT_MIN ? h : std::min(h, -l));
  CSint *a = cs_createCSint(r.lo, r.hi);
  if (!a) return nullptr;

  // Only INT_MIN can lie outside [-hi(A), hi(A)].
  int top = a->_max;
  if (!rcsRaiseMin(x, -(long long)top) || !rcsLowerMax(x, top)) return nullptr;
  if (x->_domain && !copyAbsDomain(a, x, l, h)) return nullptr;

  ConstraintPosting posting("cs_Abs");
  return posting.postCopy(AbsData{a}, &PabsVint, &x, 1) && posting.postCopy(AbsData{x}, &PabsAbs, &a, 1)
             ? a
             : nullptr;
}
