// CSint variables: creation, queries, narrowing with trail and events, and
// printing. A domain is the interval [_min, _max] minus the values whose bit
// is off in _domain; bits outside the interval are stale, so that undoing a
// bound move restores the domain exactly.
//
// A variable wider than INT_MAX values (the whole 32-bit range, say) counts
// INT_MAX elements while it is that wide. A variable created wider than a bit
// vector's 32-bit byte count allows gets its vector over its current bounds
// when it first loses an interior value; a restore that widens the bounds
// past that vector drops it again.
#include "qorv_internal.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// ---- Creation ------------------------------------------------------------------

int _rcsIntInit(CSint *v, int min, int max) {
  v->_initMin = v->_min = v->_oldMin = min;
  v->_initMax = v->_max = v->_oldMax = max;
  v->_domain = nullptr;
  v->_nbElements = rcsIntervalSize(min, max);
  v->_nbConstraints = 0;
  v->_name = nullptr;
  v->_constraints = nullptr;
  v->_failureWeight = 0;
  return v->_nbElements;
}

void _rcsIntDestroy(CSint *v) {
  if (v->_domain) rcsDeleteDomain(v->_domain);
  std::free(v->_name);
  v->_domain = nullptr;
  v->_name = nullptr;
}

CSint *cs_createCSint(int min, int max) {
  if (min > max || !rcsIsInitialised()) return nullptr;
  CSint *v = _rcsGetIntHeap();
  if (!v) return nullptr;
  _rcsIntInit(v, min, max);
  return v;
}

CSint *CSINT(int value) { return cs_createCSint(value, value); }

char *rcsCopyText(const char *text) {
  size_t len = std::strlen(text) + 1;
  auto *copy = static_cast<char *>(rcsAllocate(len));
  if (copy) std::memcpy(copy, text, len);
  return copy;
}

void cs_setName(CSint *v, const char *name) {
  if (!rcsValidCall(v, name)) return;
  size_t len = std::strlen(name);
  if (v->_name && std::strlen(v->_name) >= len) {
    std::memcpy(v->_name, name, len + 1);
    return;
  }
  std::free(v->_name);
  v->_name = rcsCopyText(name);
}

CSint *cs_createNamedCSint(int min, int max, const char *name) {
  if (!name) return nullptr;
  CSint *v = cs_createCSint(min, max);
  if (v) cs_setName(v, name);
  return v;
}

CSint **cs_createCSintArray(int n, int min, int max) {
  if (n < 0 || !rcsIsInitialised()) return nullptr;
  auto **array = static_cast<CSint **>(rcsAllocate((size_t)n * sizeof(CSint *) + 1));
  if (!array) return nullptr;
  if (!_rcsAddCreateVector(array)) {
    std::free(array);
    return nullptr;
  }
  for (int i = 0; i < n; ++i)
    if (!(array[i] = cs_createCSint(min, max))) return nullptr;
  return array;
}

CSint *cs_createCSintFromDomain(const int *values, int n) {
  if (n < 1 || !values) return nullptr;
  int lo = INT_MAX, hi = INT_MIN;
  for (int i = 0; i < n; ++i) {
    if (values[i] < lo) lo = values[i];
    if (values[i] > hi) hi = values[i];
  }
  CSint *v = cs_createCSint(lo, hi);
  if (!v) return nullptr;
  Domain *d = rcsCreateDomain(lo, hi);
  if (!d) return nullptr;
  rcsClearDomain(d);
  v->_domain = d;
  v->_nbElements = 0;
  for (int i = 0; i < n; ++i) {
    if (!rcsBitIsOn(d, values[i])) {
      rcsDomainOn(d, values[i]);
      ++v->_nbElements;
    }
  }
  return v;
}

// ---- Queries ----------------------------------------------------------------------

// A query on NULL, or while the library is not initialised, answers 0,
// false or NULL (INT_MAX and INT_MIN for the next and previous values).
int cs_getMin(CSint *v) { return rcsValidCall(v) ? v->_min : 0; }
int cs_getMax(CSint *v) { return rcsValidCall(v) ? v->_max : 0; }
int cs_getNbElements(CSint *v) { return rcsValidCall(v) ? v->_nbElements : 0; }
int cs_getNbConstraints(CSint *v) { return rcsValidCall(v) ? v->_nbConstraints : 0; }
char *cs_getName(CSint *v) { return rcsValidCall(v) ? v->_name : nullptr; }
bool cs_isFree(CSint *v) { return rcsValidCall(v) && v->_nbElements > 1; }
bool cs_isInstantiated(CSint *v) { return rcsValidCall(v) && v->_nbElements == 1; }
bool cs_isIn(CSint *v, int x) { return rcsValidCall(v) && rcsIsIn(v, x); }

int cs_getValue(CSint *v) {
  if (!rcsValidCall(v)) return 0;
  if (v->_min != v->_max) rcsHandleGetValueError(v);
  return v->_min;
}

int cs_getNextValue(CSint *v, int x) {
  if (!rcsValidCall(v) || x >= v->_max) return INT_MAX;
  if (x < v->_min) return v->_min;
  return rcsDomainNextOn(v->_domain, x);  // _max is present, so one is met
}

int cs_getPreviousValue(CSint *v, int x) {
  if (!rcsValidCall(v) || x <= v->_min) return INT_MIN;
  if (x > v->_max) return v->_max;
  return rcsDomainPrevOn(v->_domain, x);
}

int *cs_getDomain(CSint *v) {
  if (!rcsValidCall(v)) return nullptr;
  auto *values = static_cast<int *>(rcsAllocate((size_t)v->_nbElements * sizeof(int)));
  if (!values) return nullptr;
  values[0] = v->_min;
  for (int n = 1; n < v->_nbElements; ++n) values[n] = cs_getNextValue(v, values[n - 1]);
  return values;
}

void cs_freeDomain(int *domain) { std::free(domain); }

long long cs_getFailureWeight(CSint *v) {
  if (!rcsValidCall(v)) {
    rcsArgumentError();
    return -1;
  }
  return v->_failureWeight;
}

// ---- Raw narrowing ------------------------------------------------------------------

namespace {

// Values of d in [a, b], a cut off a variable's bounds (so inside the
// vector), when the cut fits one word: counted without a call. False for a
// wider cut.
inline bool countCutInWord(const Domain *d, int a, int b, int &count) {
  if (b < a) {
    count = 0;
    return true;
  }
  unsigned f = (unsigned)a - (unsigned)d->_low, l = (unsigned)b - (unsigned)d->_low;
  unsigned first = f >> 3;
  if (l - (first << 3) >= 64) return false;
  unsigned long long word;
  std::memcpy(&word, d->_bits + first, sizeof word);  // the vector is padded by a word
  word >>= f & 7;
  unsigned width = l - f + 1;
  if (width < 64) word &= (1ull << width) - 1;
  // A cut holds few present values, usually one: counted one bit at a time.
  int n = 0;
  for (; word; word &= word - 1) ++n;
  count = n;
  return true;
}

inline int countCut(const Domain *d, int a, int b) {
  int count;
  return countCutInWord(d, a, b, count) ? count : rcsDomainCountOn(const_cast<Domain *>(d), a, b);
}

// The first value of v's vector above x, x lying inside v's bounds below
// _max (so one is met), when it lies in the word read from x's byte. False
// otherwise.
inline bool nextPresentInWord(const CSint *v, int x, int &next) {
  const Domain *d = v->_domain;
  unsigned off = (unsigned)x - (unsigned)d->_low + 1;
  unsigned long long word;
  std::memcpy(&word, d->_bits + (off >> 3), sizeof word);
  word >>= off & 7;
  if (!word) return false;
  next = (int)((unsigned)x + 1 + (unsigned)__builtin_ctzll(word));
  return true;
}

inline int nextPresent(const CSint *v, int x) {
  int next;
  return nextPresentInWord(v, x, next) ? next : rcsDomainNextOn(v->_domain, x);
}

// The last value of v's vector below x, x lying inside v's bounds above
// _min, when it lies in the word that ends at x - 1 (or starts the vector).
// False otherwise.
inline bool prevPresentInWord(const CSint *v, int x, int &prev) {
  const Domain *d = v->_domain;
  unsigned off = (unsigned)x - (unsigned)d->_low - 1;
  unsigned from = off < 56 ? 0 : (off - 56) >> 3;
  unsigned long long word;
  std::memcpy(&word, d->_bits + from, sizeof word);
  word <<= 63 - (off - (from << 3));
  if (!word) return false;
  prev = (int)((unsigned)x - 1 - (unsigned)__builtin_clzll(word));
  return true;
}

inline int prevPresent(const CSint *v, int x) {
  int prev;
  return prevPresentInWord(v, x, prev) ? prev : rcsDomainPrevOn(v->_domain, x);
}

// Clears the bit of x, inside v's vector.
inline void clearBit(CSint *v, int x) {
  unsigned off = (unsigned)x - (unsigned)v->_domain->_low;
  v->_domain->_bits[off >> 3] &= (unsigned char)~(1u << (off & 7));
}

// The count of v after its bounds move to [min, max] inside a bit vector,
// [cutFrom, cutTo] being cut off: an exact count loses what was cut; a count
// that was saturated is taken anew over the new interval, or stays saturated.
inline int countAfterMove(const CSint *v, int min, int max, int cutFrom, int cutTo) {
  if (rcsIsWide(min, max)) return INT_MAX;
  if (rcsIsWide(v->_min, v->_max)) return rcsDomainCountOn(v->_domain, min, max);
  return v->_nbElements - countCut(v->_domain, cutFrom, cutTo);
}

// One value of v's domain went, v's bounds having been [min, max] before.
inline void countRemoval(CSint *v, int min, int max) {
  if (rcsIsWide(v->_min, v->_max))
    v->_nbElements = INT_MAX;
  else if (rcsIsWide(min, max))
    v->_nbElements = rcsDomainCountOn(v->_domain, v->_min, v->_max);
  else
    --v->_nbElements;
}

}  // namespace

namespace {

[[gnu::always_inline]] inline void raiseMinRaw(CSint *v, int x) {
  if (rcsHasHoles(v)) {
    int min = nextPresent(v, x - 1);
    v->_nbElements = countAfterMove(v, min, v->_max, v->_min, x - 1);
    v->_min = min;
  } else {
    v->_min = x;
    v->_nbElements = rcsIntervalSize(x, v->_max);
  }
}

[[gnu::always_inline]] inline void lowerMaxRaw(CSint *v, int x) {
  if (rcsHasHoles(v)) {
    int max = prevPresent(v, x + 1);
    v->_nbElements = countAfterMove(v, v->_min, max, x + 1, v->_max);
    v->_max = max;
  } else {
    v->_max = x;
    v->_nbElements = rcsIntervalSize(v->_min, x);
  }
}

}  // namespace

void _rcsSetMin(CSint *v, int x) {
  RCS_ASSERT(v->_min < x && x <= v->_max, "v->_min < value && value <= v->_max");
  raiseMinRaw(v, x);
}

void _rcsSetMax(CSint *v, int x) {
  RCS_ASSERT(v->_min <= x && x < v->_max, "v->_min <= value && value < v->_max");
  lowerMaxRaw(v, x);
}

namespace {

// Gives v a full bit vector: over its creation interval or, for a variable
// wider than RCS_WIDE_DOMAIN_SPAN, over its current bounds, which keeps its
// vector no larger than needed. False on no memory.
bool ensureBits(CSint *v) {
  if (v->_domain) return true;
  bool wide = (long long)v->_initMax - v->_initMin > RCS_WIDE_DOMAIN_SPAN;
  v->_domain = wide ? rcsCreateDomain(v->_min, v->_max) : rcsCreateDomain(v->_initMin, v->_initMax);
  return v->_domain != nullptr;
}

}  // namespace

bool _rcsRemoveValue(CSint *v, int x) {
  if (x < v->_min || x > v->_max) return true;
  int min = v->_min, max = v->_max;
  if (!v->_domain) {
    if (x == min) {
      ++v->_min;
    } else if (x == max) {
      --v->_max;
    } else {
      if (!ensureBits(v)) return false;
      rcsDomainOff(v->_domain, x);
      countRemoval(v, min, max);
      return true;
    }
    v->_nbElements = rcsIntervalSize(v->_min, v->_max);
    return true;
  }
  if (x == min) {
    v->_min = rcsDomainNextOn(v->_domain, min);
  } else if (x == max) {
    v->_max = rcsDomainPrevOn(v->_domain, max);
  } else if (rcsBitIsOn(v->_domain, x)) {
    rcsDomainOff(v->_domain, x);
  } else {
    return true;
  }
  countRemoval(v, min, max);
  return true;
}

// ---- Narrowing with trail and events --------------------------------------------------

// Each narrowing has a fast path that makes no call, so that it needs no
// stack frame: the new bound and count come out of one word each, the trail
// chunk has a free slot and the event is only appended. Anything else takes
// the step-by-step path, which does the same with the general helpers.

namespace {

// Whether v's interval [_min, _max] is exact (no vector, or no hole): false
// with wide set for a wide interval, false alone for one with holes.
inline bool isExactInterval(const CSint *v, bool &wide) {
  long long span = (long long)v->_max - v->_min;
  wide = span >= INT_MAX;
  return !v->_domain || (!wide && v->_nbElements == span + 1);
}

// Present values counted one bit at a time: a cut holds few, usually one.
inline int bitsOn(unsigned long long word) {
  int n = 0;
  for (; word; word &= word - 1) ++n;
  return n;
}

// Where rcsSetMin(v, x) puts v's lower bound and count, for min < x <= max,
// when the word read from _min's byte tells both (bit i of it is _min + i,
// for i up to 56 at least, zeros past its end): it does when it holds a
// present value from x on, and so the whole cut; false otherwise.
inline bool raisedMinInWord(const CSint *v, int x, int &min, int &count) {
  bool wide;
  if (isExactInterval(v, wide)) {
    min = x;
    count = rcsIntervalSize(x, v->_max);
    return true;
  }
  unsigned cut = (unsigned)x - (unsigned)v->_min;  // bits [0, cut) are the values that go
  if (wide || cut > 63) return false;
  const Domain *d = v->_domain;
  unsigned off = (unsigned)v->_min - (unsigned)d->_low;
  unsigned long long word;
  std::memcpy(&word, d->_bits + (off >> 3), sizeof word);  // the vector is padded by a word
  word >>= off & 7;
  unsigned long long kept = word >> cut;
  if (!kept) return false;
  min = (int)((unsigned)x + (unsigned)__builtin_ctzll(kept));
  count = v->_nbElements - bitsOn(word & ((1ull << cut) - 1));
  return true;
}

// The mirror image for rcsSetMax(v, x), min <= x < max, from the word that
// ends at _max's bit (bit 63 - i of it is _max - i).
inline bool loweredMaxInWord(const CSint *v, int x, int &max, int &count) {
  bool wide;
  if (isExactInterval(v, wide)) {
    max = x;
    count = rcsIntervalSize(v->_min, x);
    return true;
  }
  unsigned cut = (unsigned)v->_max - (unsigned)x;  // bits (63 - cut, 63] are the values that go
  if (wide || cut > 63) return false;
  const Domain *d = v->_domain;
  unsigned off = (unsigned)v->_max - (unsigned)d->_low;
  unsigned from = off < 56 ? 0 : (off - 56) >> 3;
  unsigned long long word;
  std::memcpy(&word, d->_bits + from, sizeof word);
  word <<= 63 - (off - (from << 3));
  unsigned long long kept = word << cut;
  if (!kept) return false;
  max = (int)((unsigned)x - (unsigned)__builtin_clzll(kept));
  count = v->_nbElements - bitsOn(word >> (64 - cut));
  return true;
}

// Whether a change of v can be trailed and its event appended without a call.
inline bool recordsInline(const CSint *v) { return rcsTrailHasRoom() && rcsCanAppendEvent(v); }

// Trails bound kind (TrailMin or TrailMax) of v with its old value, moves it
// to bound with count values left, and appends event kind (the Eq variant
// when count is 1); recordsInline(v) holds.
[[gnu::always_inline]] inline void moveBoundInline(CSint *v, bool low, int oldBound, int bound, int count) {
  rcsPushTrailEntry(v, low ? TrailMin : TrailMax, oldBound, v->_nbElements);
  (low ? v->_min : v->_max) = bound;
  v->_nbElements = count;
  rcsAppendEvent(v, low ? (count == 1 ? NewMinEq : NewMin) : (count == 1 ? NewMaxEq : NewMax), bound);
}

[[gnu::noinline]] bool setMinStepByStep(CSint *v, int x) {
  if (!rcsTrailCSint(v, TrailMin, v->_min, v->_nbElements)) return false;
  raiseMinRaw(v, x);
  return rcsPostEvent(v, v->_nbElements == 1 ? NewMinEq : NewMin, v->_min);
}

[[gnu::noinline]] bool setMaxStepByStep(CSint *v, int x) {
  if (!rcsTrailCSint(v, TrailMax, v->_max, v->_nbElements)) return false;
  lowerMaxRaw(v, x);
  return rcsPostEvent(v, v->_nbElements == 1 ? NewMaxEq : NewMax, v->_max);
}

}  // namespace

bool rcsSetMin(CSint *v, int x) {
  if (x > v->_max) return rcsEmptied(v);
  if (x <= v->_min) return true;
  int min, count;
  if (!raisedMinInWord(v, x, min, count) || !recordsInline(v)) [[unlikely]]
    return setMinStepByStep(v, x);
  moveBoundInline(v, true, v->_min, min, count);
  return true;
}

bool rcsSetMax(CSint *v, int x) {
  if (x < v->_min) return rcsEmptied(v);
  if (x >= v->_max) return true;
  int max, count;
  if (!loweredMaxInWord(v, x, max, count) || !recordsInline(v)) [[unlikely]]
    return setMaxStepByStep(v, x);
  moveBoundInline(v, false, v->_max, max, count);
  return true;
}

bool rcsSetValue(CSint *v, int x) {
  if (x < v->_min || x > v->_max) return rcsEmptied(v);
  if (v->_nbElements == 1) return x == v->_min || rcsEmptied(v);
  if (v->_domain && !rcsBitIsOn(v->_domain, x)) return rcsEmptied(v);
  unsigned kind;
  if (x == v->_max) {
    if (!rcsTrailCSint(v, TrailMin, v->_min, v->_nbElements)) return false;
    v->_min = x;
    kind = NewMinEq;
  } else if (x == v->_min) {
    if (!rcsTrailCSint(v, TrailMax, v->_max, v->_nbElements)) return false;
    v->_max = x;
    kind = NewMaxEq;
  } else {
    if (!rcsTrailCSint(v, TrailMin, v->_min, v->_nbElements) ||
        !rcsTrailCSint(v, TrailMax, v->_max, v->_nbElements))
      return false;
    v->_min = v->_max = x;
    kind = Eq;
  }
  v->_nbElements = 1;
  return rcsPostEvent(v, kind, x);
}

namespace {

// Removes the bound value x of v (its _min when low, else its _max): the
// bound moves to the next value present, and exactly one value was cut, so
// the count drops by one unless a wide interval's count must be taken anew.
inline void cutBoundValue(CSint *v, int x, bool low) {
  if (!rcsHasHoles(v)) {
    if (low)
      raiseMinRaw(v, x + 1);
    else
      lowerMaxRaw(v, x - 1);
    return;
  }
  int min = low ? nextPresent(v, x) : v->_min;
  int max = low ? v->_max : prevPresent(v, x);
  if (rcsIsWide(v->_min, v->_max))
    v->_nbElements = countAfterMove(v, min, max, x, x);
  else
    --v->_nbElements;
  v->_min = min;
  v->_max = max;
}

// Where removing the bound value x of v (its _min when low, else its _max)
// puts that bound, and the count left, when one word tells; false otherwise.
inline bool boundCutInWord(const CSint *v, int x, bool low, int &bound, int &count) {
  bool wide;
  if (isExactInterval(v, wide)) {
    bound = low ? x + 1 : x - 1;
    count = low ? rcsIntervalSize(bound, v->_max) : rcsIntervalSize(v->_min, bound);
    return true;
  }
  if (wide || !(low ? nextPresentInWord(v, x, bound) : prevPresentInWord(v, x, bound))) return false;
  count = v->_nbElements - 1;
  return true;
}

// Whether dispatching a removed value of v, which has links, would call
// anything: a link hears removals (hearers RCS_HEARD_BELOW), or one besides
// the remover's own (RCS_HEARD_TWICE_BELOW), or a profiler counts every
// call.
inline bool removalHeard(const CSint *v, unsigned hearers) {
  return (v->_constraints->_events & hearers) || IsProfileEnabled;
}

// Posts the Neq event of x; one that would only be queued, to be dispatched
// to nothing, is dropped.
inline bool postRemoval(CSint *v, int x, unsigned hearers) {
  if (v->_constraints && (_pq._head || _pq._depth > _pq._level) && !removalHeard(v, hearers)) return true;
  return rcsPostEvent(v, Neq, x);
}

// Removes the bound value x of v (its _min when low, else its _max), the new
// bound taken from one word when it tells.
[[gnu::always_inline]] inline bool removeBoundStepByStep(CSint *v, int x, bool low) {
  if (!rcsTrailCSint(v, low ? TrailMin : TrailMax, x, v->_nbElements)) return false;
  int bound, count;
  if (boundCutInWord(v, x, low, bound, count)) {
    (low ? v->_min : v->_max) = bound;
    v->_nbElements = count;
  } else {
    cutBoundValue(v, x, low);
  }
  return low ? rcsPostEvent(v, v->_nbElements == 1 ? NewMinEq : NewMin, v->_min)
             : rcsPostEvent(v, v->_nbElements == 1 ? NewMaxEq : NewMax, v->_max);
}

[[gnu::noinline]] bool removeStepByStep(CSint *v, int x, unsigned hearers = RCS_HEARD_BELOW) {
  if (x == v->_min) return removeBoundStepByStep(v, x, true);
  if (x == v->_max) return removeBoundStepByStep(v, x, false);
  if (!ensureBits(v)) return false;
  if (!rcsTrailCSint(v, TrailValue, x, v->_nbElements)) return false;
  clearBit(v, x);
  countRemoval(v, v->_min, v->_max);
  return postRemoval(v, x, hearers);
}

// Removes the bound value x of v, present, when one word tells the new bound
// and the change is recorded inline; otherwise step by step.
template <bool Low> [[gnu::noinline]] bool removeBoundValue(CSint *v, int x) {
  int bound, count;
  if (!recordsInline(v) || !boundCutInWord(v, x, Low, bound, count)) [[unlikely]]
    return removeStepByStep(v, x);
  moveBoundInline(v, Low, x, bound, count);
  return true;
}

// Removes x, present, from v; a removal strictly between the bounds is
// queued when removalHeard(v, Hearers).
template <unsigned Hearers> [[gnu::always_inline]] inline bool removePresentValue(CSint *v, int x) {
  if (v->_nbElements == 1) return rcsEmptied(v);
  if (x == v->_min) return removeBoundValue<true>(v, x);
  if (x == v->_max) return removeBoundValue<false>(v, x);
  if (!v->_domain || rcsIsWide(v->_min, v->_max) || !recordsInline(v)) [[unlikely]]
    return removeStepByStep(v, x, Hearers);
  rcsPushTrailEntry(v, TrailValue, x, v->_nbElements);
  clearBit(v, x);
  --v->_nbElements;
  if (removalHeard(v, Hearers)) rcsAppendEvent(v, Neq, x);
  return true;
}

}  // namespace

bool rcsRemovePresentValue(CSint *v, int x) { return removePresentValue<RCS_HEARD_BELOW>(v, x); }

bool rcsRemovePresentValueForOthers(CSint *v, int x) {
  return removePresentValue<RCS_HEARD_TWICE_BELOW>(v, x);
}

bool rcsRemoveValue(CSint *v, int x) {
  if (x < v->_min || x > v->_max) return true;
  if (v->_nbElements == 1) return x != v->_min || rcsEmptied(v);
  if (v->_domain && !rcsBitIsOn(v->_domain, x)) return true;
  return rcsRemovePresentValue(v, x);
}

// ---- Removing many values ----------------------------------------------------------
//
// Intersecting two domains, or removing an interval, where no constraint
// hears the values go, changes the vector a word at a time and posts no
// event. The trail gets one TrailCount entry, then one TrailWords entry per
// run of changed words that held the same bits (a run of full words, in a
// vector made for the change), so that a gap of 2^31 values costs a few
// entries.

namespace {

// Removes from v, which has a vector, the values of [from, to] (strictly
// between its bounds) whose bit in keep(x) is off, keep(x) giving the bits
// of x to x + 63. False on no memory, with the runs changed so far kept and
// counted.
template <typename Keep> bool keepInterior(CSint *v, int from, int to, Keep keep) {
  if (from > to) return true;
  Domain *d = v->_domain;
  unsigned f = (unsigned)from - (unsigned)d->_low, l = (unsigned)to - (unsigned)d->_low;
  unsigned first = f >> 6, last = l >> 6;
  auto kept = [&](unsigned k) {
    unsigned long long mask = keep((long long)d->_low + ((long long)k << 6));
    if (k == first) mask |= ~(~0ull << (f & 63));        // below from
    if (k == last) mask |= ~(~0ull >> (63 - (l & 63)));  // above to
    return rcsDomainWord(d, k) & mask;
  };
  bool counted = false;
  for (unsigned k = first; k <= last; ++k) {
    unsigned long long old = rcsDomainWord(d, k);
    if (kept(k) == old) continue;
    unsigned n = 1;
    while (k + n <= last && rcsDomainWord(d, k + n) == old && kept(k + n) != old) ++n;
    if (!counted && !rcsSaveCSint(v, TrailCount, 0, v->_nbElements)) return false;
    counted = true;
    if (!rcsSaveWords(v, k, n, old)) return false;
    long long removed = 0;
    for (unsigned i = k; i < k + n; ++i) {
      unsigned long long now = kept(i);
      removed += rcsPopCount(old & ~now);
      rcsDomainAndWord(d, i, now);
    }
    if (!rcsIsWide(v->_min, v->_max)) v->_nbElements -= (int)removed;
    k += n - 1;
  }
  return true;
}

// Whether o's vector holds every value strictly between lo and hi.
bool holdsInterior(const CSint *o, int lo, int hi) {
  if (!o->_domain || hi - (long long)lo < 2) return true;
  return !rcsIsWide(lo + 1, hi - 1) &&
         rcsDomainCountOn(o->_domain, lo + 1, hi - 1) == rcsIntervalSize(lo + 1, hi - 1);
}

// a and b have the same bounds, both present in both: each loses the
// interior values the other lacks.
bool andQuietly(CSint *a, CSint *b) {
  CSint *pair[2][2] = {{a, b}, {b, a}};
  for (auto &[v, o] : pair) {
    if (holdsInterior(o, v->_min, v->_max)) continue;
    if (!ensureBits(v)) return false;
    const Domain *od = o->_domain;
    if (!keepInterior(v, v->_min + 1, v->_max - 1, [od](long long x) { return rcsDomainBitsFrom(od, x); }))
      return false;
  }
  return true;
}

}  // namespace

bool rcsHearsRemovals(const CSint *v, const Constraint *poster) {
  if (IsProfileEnabled) return true;
  for (const ConstraintLink *link = v->_constraints; link; link = link->_next) {
    const Constraint *c = link->_constraint;
    if (c == poster) continue;
    // A propagator hears removals through its link's subscription.
    if (c->_flags & RCS_PROPAGATOR_RECORD ? link->_events >> Neq & 1
                                          : !c->_flags && (*c->_handlers)[Neq] != Ptrue)
      return true;
  }
  return false;
}

bool rcsRemoveInterior(CSint *v, int from, int to) {
  return from > to || (ensureBits(v) && keepInterior(v, from, to, [](long long) { return 0ull; }));
}

// Value by value, as each removal may move a bound or wake handlers, but
// stretches where both vectors agree are skipped 64 values at a time.
bool rcsAnd(CSint *a, CSint *b) {
  if (!a->_domain && !b->_domain) return true;
  for (long long x = a->_min; x <= a->_max; ++x) {
    if (unsigned long long differ = rcsDomainBitsFrom(a->_domain, x) ^ rcsDomainBitsFrom(b->_domain, x)) {
      x += __builtin_ctzll(differ);
    } else {
      x += 63;
      continue;
    }
    if (x > a->_max) break;
    bool p = rcsDomainIsOn(a->_domain, (int)x);
    bool q = rcsDomainIsOn(b->_domain, (int)x);
    if (p && !q && !rcsRemoveValue(a, (int)x)) return false;
    if (q && !p && !rcsRemoveValue(b, (int)x)) return false;
  }
  return true;
}

bool rcsAndFor(CSint *a, CSint *b, const Constraint *poster) {
  if (!a->_domain && !b->_domain) return true;
  if (a->_min == b->_min && a->_max == b->_max && !rcsHearsRemovals(a, poster) && !rcsHearsRemovals(b, poster))
    return andQuietly(a, b);
  return rcsAnd(a, b);
}

// ---- Printing --------------------------------------------------------------------------

void rcsFprintDomain(FILE *f, CSint *v) {
  if (v->_nbElements == 1) {
    std::fprintf(f, "%d", v->_min);
    return;
  }
  if (!v->_domain) {
    std::fprintf(f, v->_nbElements == 2 ? "{%d, %d}" : "{%d..%d}", v->_min, v->_max);
    return;
  }
  // Maximal runs of three or more values print as first..last; the ends of
  // runs and holes are found a word at a time.
  std::fputc('{', f);
  Domain *d = v->_domain;
  for (long long first = v->_min;;) {
    long long last = first < v->_max ? (long long)rcsDomainNextOff(d, (int)first) - 1 : first;
    if (last > v->_max) last = v->_max;
    if (last - first >= 2)
      std::fprintf(f, "%d..%d", (int)first, (int)last);
    else if (last > first)
      std::fprintf(f, "%d, %d", (int)first, (int)last);
    else
      std::fprintf(f, "%d", (int)first);
    if (last >= v->_max) break;
    std::fputs(", ", f);
    first = rcsDomainNextOn(d, (int)last);
  }
  std::fputc('}', f);
}

void rcsPrintDomain(CSint *v) { rcsFprintDomain(stdout, v); }

namespace {

// The next conversion at or after s: a percent sign not part of "%%".
const char *nextConversion(const char *s) {
  for (; *s; ++s) {
    if (*s != '%') continue;
    if (s[1] != '%') return s;
    ++s;
  }
  return s;
}

// Prints literal text up to the next conversion, "%%" as "%".
const char *printLiteral(FILE *f, const char *s) {
  const char *end = nextConversion(s);
  for (; s < end; ++s) {
    std::fputc(*s, f);
    if (*s == '%') ++s;
  }
  return end;
}

// A variable argument that is NULL prints as "(null)".
void printDomain(FILE *f, CSint *v) {
  if (v)
    rcsFprintDomain(f, v);
  else
    std::fputs("(null)", f);
}

void printNamed(FILE *f, CSint *v) {
  if (v && v->_name) std::fprintf(f, "%s: ", v->_name);
  printDomain(f, v);
}

// Prints one ordinary piece (a conversion and the literal text after it),
// fetching its one argument by the conversion's type.
void printPiece(FILE *f, const char *piece, va_list *args) {
  const char *p = piece + 1;
  while (*p && std::strchr("-+ #0'", *p)) ++p;
  while ((*p >= '0' && *p <= '9') || *p == '.') ++p;
  int longs = 0;
  bool size = false;
  for (; *p && std::strchr("hlLqjzt", *p); ++p) {
    if (*p == 'l' || *p == 'q' || *p == 'j' || *p == 'L') longs += (*p == 'l') ? 1 : 2;
    if (*p == 'z' || *p == 't') size = true;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  if (*p && std::strchr("sp", *p)) {
    std::fprintf(f, piece, va_arg(*args, void *));
  } else if (*p && std::strchr("eEfFgGaA", *p)) {
    std::fprintf(f, piece, va_arg(*args, double));
  } else if (longs >= 2) {
    std::fprintf(f, piece, va_arg(*args, long long));
  } else if (longs == 1 || size) {
    std::fprintf(f, piece, va_arg(*args, long));
  } else {
    std::fprintf(f, piece, va_arg(*args, int));
  }
#pragma GCC diagnostic pop
}

void vprintFormat(FILE *f, const char *format, va_list *args) {
  const char *s = printLiteral(f, format);
  while (*s) {
    switch (s[1]) {
      case 'D':
        printDomain(f, va_arg(*args, CSint *));
        s = printLiteral(f, s + 2);
        break;
      case 'T':
        printNamed(f, va_arg(*args, CSint *));
        s = printLiteral(f, s + 2);
        break;
      case 'A': {
        CSint **vars = va_arg(*args, CSint **);
        int n = va_arg(*args, int);
        if (!vars && n > 0) std::fputs("(null)", f);
        for (int i = 0; vars && i < n; ++i) {
          if (i > 0) std::fputs(", ", f);
          printNamed(f, vars[i]);
        }
        s = printLiteral(f, s + 2);
        break;
      }
      case '\0':  // a lone percent sign ends the format
        std::fputc('%', f);
        return;
      default: {
        const char *end = nextConversion(s + 1);
        size_t len = (size_t)(end - s);
        auto *piece = static_cast<char *>(rcsAllocate(len + 1));
        if (piece) {
          std::memcpy(piece, s, len);
          piece[len] = '\0';
          printPiece(f, piece, args);
          std::free(piece);
        } else {
          va_arg(*args, long);  // the piece is skipped with its argument
        }
        s = end;
      }
    }
  }
}

}  // namespace

void cs_fprintf(FILE *f, const char *format, ...) {
  if (!rcsValidCall(f, format)) return;
  va_list args;
  va_start(args, format);
  vprintFormat(f, format, &args);
  va_end(args);
}

void cs_printf(const char *format, ...) {
  if (!rcsValidCall(format)) return;
  va_list args;
  va_start(args, format);
  vprintFormat(stdout, format, &args);
  va_end(args);
}
