// Element over a large array of constants, domain consistent: V =
// array[index], index keeping only the positions whose entry V holds and V
// only the entries some position of index holds.
//
// Support counts (after the index-value map of Gecode's domain element,
// Schulte and Tack, 2005-2008): each distinct entry of the array counts the
// positions of index holding it, and lists them. The advisor keeps the
// counts as index loses positions, at a cost per position lost, and marks a
// value whose count fell to zero; it marks as well each value V loses that
// positions still hold. The run then takes the marked values out of V, or
// the positions of a value V lost out of index: every event costs what it
// removes, never the array's length. Posting sorts the entries once
// (O(n log n), by counting when their span is small).
//
// Invariants of the data: byValue[start[j] .. start[j + 1]) are the
// positions whose entry is values[j] (the values distinct, increasing), and
// valueOf maps each position back to j. A position's bit in counted is on
// while index held it when its events last came; count[j] is the number of
// counted positions of value j. Positions outside [low, high] and values
// outside ranks [lowRank, highRank] are no longer counted or watched: the
// bound walks start there. pending lists (without repeats, isPending) the
// values to look at in the next run; a value listed by a run that failed is
// looked at again harmlessly, as each look reads the domains.
#include <algorithm>
#include <cstdlib>

#include "qorv_internal.h"

namespace {

struct ElementDomProp {
  Propagator base;
  CSint *index;
  CSint *value;  // V
  int n;
  int m;          // distinct entries
  int *values;    // m
  int *start;     // m + 1
  int *byValue;   // n
  int *valueOf;   // n
  ReversibleInt *count;  // m
  long long *counted;    // a bit per position (as long long: trailed whole)
  ReversibleInt low, high, lowRank, highRank;
  int *pending;
  int nbPending;
  unsigned char *isPending;
};

void mark(ElementDomProp *d, int j) {
  if (d->isPending[j]) return;
  d->isPending[j] = 1;
  d->pending[d->nbPending++] = j;
}

// Position k has left index: its value loses a support. False on no memory.
bool uncount(ElementDomProp *d, int k) {
  long long word = d->counted[k >> 6], bit = 1LL << (k & 63);
  if (!(word & bit)) return true;
  int j = d->valueOf[k], left = d->count[j].get() - 1;
  if (!rcsTrailLong(&d->counted[k >> 6], word & ~bit) || !d->count[j].set(left)) return false;
  if (left == 0) mark(d, j);
  return true;
}

RcsAdvice indexChanged(ElementDomProp *d, unsigned kind, int removed) {
  CSint *x = d->index;
  if (kind == Neq && !uncount(d, removed)) return RCS_ADVICE_FAIL;
  int lo = d->low.get(), hi = d->high.get();
  for (; lo < x->_min; ++lo)
    if (!uncount(d, lo)) return RCS_ADVICE_FAIL;
  for (; hi > x->_max; --hi)
    if (!uncount(d, hi)) return RCS_ADVICE_FAIL;
  return d->low.set(lo) && d->high.set(hi) ? RCS_ADVICE_NONE : RCS_ADVICE_FAIL;
}

int rankOf(const ElementDomProp *d, int w) {
  return (int)(std::lower_bound(d->values, d->values + d->m, w) - d->values);
}

RcsAdvice valueChanged(ElementDomProp *d, unsigned kind, int removed) {
  CSint *v = d->value;
  if (kind == Neq) {
    int j = rankOf(d, removed);
    if (d->count[j].get() > 0) mark(d, j);
  }
  int lo = d->lowRank.get(), hi = d->highRank.get();
  for (; lo <= hi && d->values[lo] < v->_min; ++lo)
    if (d->count[lo].get() > 0) mark(d, lo);
  for (; hi >= lo && d->values[hi] > v->_max; --hi)
    if (d->count[hi].get() > 0) mark(d, hi);
  return d->lowRank.set(lo) && d->highRank.set(hi) ? RCS_ADVICE_NONE : RCS_ADVICE_FAIL;
}

// Runs whenever values are marked: a mark made while the events of the
// constraint's own run were heard is then not left waiting.
RcsAdvice elementDomAdvise(Propagator *p, CSint *, int position, unsigned kind, int oldValue, int) {
  auto *d = reinterpret_cast<ElementDomProp *>(p);
  RcsAdvice a = position == 0 ? indexChanged(d, kind, oldValue) : valueChanged(d, kind, oldValue);
  return a == RCS_ADVICE_NONE && d->nbPending > 0 ? RCS_ADVICE_SCHEDULE : a;
}

// A value no position supports leaves V; the positions of a value V lost
// leave index. Their events only mark values V already lacks: the run is
// at its fixpoint.
PropagatorStatus elementDomPropagate(Propagator *p) {
  auto *d = reinterpret_cast<ElementDomProp *>(p);
  while (d->nbPending > 0) {
    int j = d->pending[--d->nbPending];
    d->isPending[j] = 0;
    if (d->count[j].get() == 0) {
      if (!rcsExclude(d->value, d->values[j])) return RCS_PROP_FAILED;
    } else if (!rcsIsIn(d->value, d->values[j])) {
      for (int e = d->start[j]; e < d->start[j + 1]; ++e)
        if (!rcsExclude(d->index, d->byValue[e])) return RCS_PROP_FAILED;
    }
  }
  return RCS_PROP_FIX;
}

void elementDomDestroy(Propagator *p) {
  auto *d = reinterpret_cast<ElementDomProp *>(p);
  void *owned[] = {d->values, d->start, d->byValue, d->valueOf, d->count, d->counted, d->pending,
                   d->isPending};
  for (void *a : owned) std::free(a);
}

const PropagatorClass PelementDom = {elementDomPropagate, elementDomAdvise, elementDomDestroy};

// ---- Posting -------------------------------------------------------------------------

// The positions 0..n-1 into byValue by increasing entry: by counting over
// a span up to a few times n, else by sorting. False on no memory.
bool sortPositions(int *byValue, const int *array, int n) {
  int lo = *std::min_element(array, array + n), hi = *std::max_element(array, array + n);
  long long span = (long long)hi - lo + 1;
  if (span > 4LL * n + 64) {
    for (int k = 0; k < n; ++k) byValue[k] = k;
    std::sort(byValue, byValue + n, [array](int a, int b) { return array[a] < array[b]; });
    return true;
  }
  int *firstOf = rcsAllocateArray<int>((size_t)span + 1, true);
  if (!firstOf) return false;
  for (int k = 0; k < n; ++k) ++firstOf[(long long)array[k] - lo + 1];
  for (long long w = 1; w <= span; ++w) firstOf[w] += firstOf[w - 1];
  for (int k = 0; k < n; ++k) byValue[firstOf[(long long)array[k] - lo]++] = k;
  std::free(firstOf);
  return true;
}

// The value map and counts of the positions index holds; false on no
// memory.
bool buildElement(ElementDomProp *d, CSint *index, const int *array, int n) {
  d->index = index;
  d->n = n;
  d->byValue = rcsAllocateArray<int>((size_t)n);
  d->valueOf = rcsAllocateArray<int>((size_t)n);
  d->counted = rcsAllocateArray<long long>(((size_t)n + 63) / 64, true);
  if (!d->byValue || !d->valueOf || !d->counted || !sortPositions(d->byValue, array, n)) return false;
  int m = 0;
  for (int e = 0; e < n; ++e) m += e == 0 || array[d->byValue[e]] != array[d->byValue[e - 1]];
  d->m = m;
  d->values = rcsAllocateArray<int>((size_t)m);
  d->start = rcsAllocateArray<int>((size_t)m + 1);
  d->count = rcsAllocateArray<ReversibleInt>((size_t)m, true);
  d->pending = rcsAllocateArray<int>((size_t)m);
  d->isPending = rcsAllocateArray<unsigned char>((size_t)m, true);
  if (!d->values || !d->start || !d->count || !d->pending || !d->isPending) return false;
  for (int e = 0, j = -1; e < n; ++e) {
    int k = d->byValue[e];
    if (e == 0 || array[k] != d->values[j]) {
      d->values[++j] = array[k];
      d->start[j] = e;
    }
    d->valueOf[k] = j;
  }
  d->start[m] = n;
  for (int k = index->_min; k <= index->_max; ++k)
    if (rcsIsIn(index, k)) {
      d->counted[k >> 6] |= 1LL << (k & 63);
      ++d->count[d->valueOf[k]]._value;
    }
  d->low._value = index->_min;
  d->high._value = index->_max;
  return true;
}

// V over the values some position of index holds (listed in d->pending,
// free until the first run); null on no memory.
CSint *createValue(ElementDomProp *d) {
  int held = 0;
  for (int j = 0; j < d->m; ++j)
    if (d->count[j].get() > 0) d->pending[held++] = d->values[j];
  d->lowRank._value = rankOf(d, d->pending[0]);
  d->highRank._value = rankOf(d, d->pending[held - 1]);
  return cs_createCSintFromDomain(d->pending, held);
}

}  // namespace

CSint *cs_ElementDom(CSint *index, const int *array, int n) {
  if (n == 0) return nullptr;
  if (!rcsValidCall(index) || (n > 0 && !array)) return rcsArgumentError(), nullptr;
  // A negative n cannot be met: the upper bound falls below 0.
  if (!rcsRaiseMin(index, 0) || !rcsLowerMax(index, (long long)n - 1)) return nullptr;
  ConstraintPosting posting("cs_ElementDom");
  auto *d = rcsNewPropagator<ElementDomProp>();
  CSint *v = d && buildElement(d, index, array, n) ? createValue(d) : nullptr;
  if (d && !v) {
    elementDomDestroy(&d->base);
    std::free(d);
    d = nullptr;
  }
  if (d) d->value = v;
  Subscription subs[] = {{&index, 1, RCS_ON_DOMAIN, 0}, {&v, 1, RCS_ON_DOMAIN, 1}};
  return posting.post(d ? &d->base : nullptr, &PelementDom, RCS_COST_LINEAR, subs, 2) &&
                 rcsPropagateScheduled()
             ? v
             : nullptr;
}
