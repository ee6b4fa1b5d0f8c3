// Element: V = array[index] over an array of integer constants.
//
// One record watches the index and V (both linked with index -1). The index
// keeps only positions whose entry is a value of V, and V only values held at
// some position of the index. Values lead to their positions through pairs,
// the entries (value, position) sorted by value then position: an event on V
// costs one binary search and a scan of exactly the entries it concerns (the
// prefix below a new lower bound, the suffix above a new upper bound, the run
// of a fixed or removed value). The caller's array is read in place and never
// copied; the block never changes after posting.
//
// A position that leaves the index takes its value out of V only when no
// other position of the index holds it. The positions a bound move of the
// index passes over are those whose bit is still set: a position removed
// just before by a value removal that the bound then overtook is not looked
// at again, so V may keep a value no position holds. V then still holds a
// supported value (every position of the index maps into V), and fixing V to
// the unsupported one fails, so no search reports a wrong solution.
#include "qorv_internal.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct ReversePair {
  int value;
  int position;
};

struct ElementData {
  CSint *value;      // V
  CSint *index;
  int size;          // n
  const int *array;  // the caller's, kept by reference
  ReversePair pairs[];  // n entries, by value then position
};

// A true comparison over the whole 32-bit range: a difference would wrap.
int cmpReversePair(const void *a, const void *b) {
  auto *x = static_cast<const ReversePair *>(a);
  auto *y = static_cast<const ReversePair *>(b);
  if (x->value != y->value) return x->value < y->value ? -1 : 1;
  return (x->position > y->position) - (x->position < y->position);
}

// The first entry with value >= w, or size when there is none.
int firstAtLeast(const ElementData *d, int w) {
  int lo = 0, hi = d->size;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (d->pairs[mid].value < w)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Position i has left the index: its value leaves V unless another
// position of the index still holds it.
bool dropPosition(const ElementData *d, int i) {
  int w = d->array[i];
  for (int k = firstAtLeast(d, w); k < d->size && d->pairs[k].value == w; ++k) {
    int p = d->pairs[k].position;
    if (p != i && rcsIsIn(d->index, p)) return true;
  }
  return rcsExclude(d->value, w);
}

// Positions first..last (clipped to the array) whose bit is still set have
// just left the index through a bound move. The old bound may date from
// before the constraint existed, hence the clipping.
bool dropPassedPositions(const ElementData *d, long long first, long long last) {
  first = std::max(first, 0LL);
  last = std::min(last, (long long)d->size - 1);
  for (long long i = first; i <= last; ++i)
    if (rcsDomainIsOn(d->index->_domain, (int)i) && !dropPosition(d, (int)i)) return false;
  return true;
}

bool PelementNewMinEvent(CSint *v, ConstraintLink *link, int a, int b) {
  auto *d = rcsData<ElementData>(link);
  if (v == d->value) {
    for (int k = 0; k < d->size && d->pairs[k].value < b; ++k)
      if (!rcsExclude(d->index, d->pairs[k].position)) return false;
    return true;
  }
  return dropPassedPositions(d, a, (long long)b - 1);
}

bool PelementNewMaxEvent(CSint *v, ConstraintLink *link, int a, int b) {
  auto *d = rcsData<ElementData>(link);
  if (v == d->value) {
    for (int k = d->size - 1; k >= 0 && d->pairs[k].value > b; --k)
      if (!rcsExclude(d->index, d->pairs[k].position)) return false;
    return true;
  }
  return dropPassedPositions(d, (long long)b + 1, a);
}

// V fixed to w: the index keeps the positions holding w, and is fixed when
// only one does.
bool valueFixed(const ElementData *d, int w) {
  CSint *index = d->index;
  int found = -1, count = 0;
  for (int k = firstAtLeast(d, w); k < d->size && d->pairs[k].value == w && count < 2; ++k)
    if (rcsIsIn(index, d->pairs[k].position)) {
      found = d->pairs[k].position;
      ++count;
    }
  if (count == 0) return false;
  if (count == 1) return rcsSetValue(index, found);
  for (int p = index->_min; p <= index->_max; ++p)
    if (rcsDomainIsOn(index->_domain, p) && d->array[p] != w && !rcsRemoveValue(index, p))
      return false;
  return true;
}

bool PelementEqEvent(CSint *v, ConstraintLink *link, int, int) {
  auto *d = rcsData<ElementData>(link);
  if (v == d->value) return valueFixed(d, v->_min);
  int w = d->array[v->_min];
  return rcsIsIn(d->value, w) && rcsSetValue(d->value, w);
}

bool PelementNeqEvent(CSint *v, ConstraintLink *link, int a, int) {
  auto *d = rcsData<ElementData>(link);
  if (v == d->index) return dropPosition(d, a);
  for (int k = firstAtLeast(d, a); k < d->size && d->pairs[k].value == a; ++k)
    if (!rcsExclude(d->index, d->pairs[k].position)) return false;
  return true;
}

const EventHandlerTable Pelement = {PelementNewMinEvent, PelementNewMaxEvent, PelementEqEvent,
                                    PelementEqEvent,     PelementEqEvent,     PelementNeqEvent};

// V's domain: the entries at the positions of the index, or null.
CSint *createValue(const CSint *index, const int *array, int n) {
  auto *values = static_cast<int *>(rcsAllocate((size_t)n * sizeof(int)));
  if (!values) return nullptr;
  int count = 0;
  for (int i = index->_min; i <= index->_max; ++i)
    if (rcsDomainIsOn(index->_domain, i)) values[count++] = array[i];
  CSint *v = cs_createCSintFromDomain(values, count);
  std::free(values);
  return v;
}

}  // namespace

CSint *cs_Element(CSint *index, const int *array, int n) {
  if (n == 0 || !rcsValidCall(index) || (n > 0 && !array)) return nullptr;
  // A negative n cannot be met: the upper bound falls below 0.
  if (!rcsRaiseMin(index, 0) || !rcsLowerMax(index, (long long)n - 1)) return nullptr;
  CSint *v = createValue(index, array, n);
  if (!v) return nullptr;
  ConstraintPosting posting("cs_Element");
  auto *d = static_cast<ElementData *>(
      rcsAllocate(sizeof(ElementData) + (size_t)n * sizeof(ReversePair)));
  if (d) {
    d->value = v;
    d->index = index;
    d->size = n;
    d->array = array;
    for (int i = 0; i < n; ++i) d->pairs[i] = {array[i], i};
    std::qsort(d->pairs, (size_t)n, sizeof(ReversePair), cmpReversePair);
  }
  // Every value of V is held at a position of the index and every position
  // maps into V: nothing to filter.
  CSint *vars[2] = {index, v};
  return posting.post(d, &Pelement, vars, 2) ? v : nullptr;
}
