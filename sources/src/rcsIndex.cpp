// Index: I is a position with array[I] = val, over an array of variables.
//
// I starts with exactly the positions whose variable can take val. Two
// records share the relation, each with its own copy of the block: PindexVint
// on I fixes array[i] to val once I is fixed to i; PindexTint on every
// array[k] (link index k) takes k out of I as soon as val leaves array[k]'s
// domain. Every handler runs in constant time. The caller's array is kept by
// reference.
//
// Whether val left x is told by the bounds an event moved past it, not by
// val's bit: a removal of val that a bound then overtook is dispatched as the
// bound move alone, with val's bit already clear, and testing the bit would
// leave k in I for good. Taking k out again when it is already gone changes
// nothing.
//
// I fixed at posting (one position can take val) fixes nothing: the
// variable at that position keeps its other values, and any of them taken
// later empties I.
#include "qorv_internal.h"

namespace {

struct IndexData {
  CSint *const *array;  // the caller's, kept by reference
  int size;
  int value;      // val
  CSint *index;   // I
};

bool PindexVintEqEvent(CSint *i, ConstraintLink *link, int, int) {
  auto *d = rcsData<IndexData>(link);
  CSint *x = d->array[i->_min];
  return rcsIsIn(x, d->value) && rcsSetValue(x, d->value);
}

const EventHandlerTable PindexVint = {Ptrue, Ptrue, PindexVintEqEvent, PindexVintEqEvent,
                                      PindexVintEqEvent, Ptrue};

// Position k can no longer hold val.
inline bool drop(const IndexData *d, const ConstraintLink *link) {
  return rcsRemoveValue(d->index, link->_index);
}

bool PindexTintNewMinEvent(CSint *, ConstraintLink *link, int a, int b) {
  auto *d = rcsData<IndexData>(link);
  return !(a <= d->value && d->value < b) || drop(d, link);
}

bool PindexTintNewMaxEvent(CSint *, ConstraintLink *link, int a, int b) {
  auto *d = rcsData<IndexData>(link);
  return !(b < d->value && d->value <= a) || drop(d, link);
}

// a and b are x's bounds before it was fixed.
bool PindexTintEqEvent(CSint *x, ConstraintLink *link, int a, int b) {
  auto *d = rcsData<IndexData>(link);
  return !(x->_min != d->value && a <= d->value && d->value <= b) || drop(d, link);
}

bool PindexTintNeqEvent(CSint *, ConstraintLink *link, int a, int) {
  auto *d = rcsData<IndexData>(link);
  return a != d->value || drop(d, link);
}

const EventHandlerTable PindexTint = {PindexTintNewMinEvent, PindexTintNewMaxEvent,
                                      PindexTintNewMinEvent, PindexTintNewMaxEvent,
                                      PindexTintEqEvent,     PindexTintNeqEvent};

// I over [0, n-1] with exactly the positions that can take val, or null when
// none can (or on no memory).
CSint *createIndex(CSint *const *array, int n, int val) {
  Domain *positions = rcsCreateDomain(0, n - 1);
  if (!positions) return nullptr;
  rcsClearDomain(positions);
  int lo = -1, hi = -1, count = 0;
  for (int i = 0; i < n; ++i)
    if (rcsIsIn(array[i], val)) {
      rcsDomainOn(positions, i);
      if (lo < 0) lo = i;
      hi = i;
      ++count;
    }
  CSint *index = count > 0 ? cs_createCSint(0, n - 1) : nullptr;
  if (!index) {
    rcsDeleteDomain(positions);
    return nullptr;
  }
  // The initial domain, untrailed; the creation and dispatched bounds stay
  // 0 and n - 1. The variable owns the vector from here on.
  index->_domain = positions;
  index->_min = lo;
  index->_max = hi;
  index->_nbElements = count;
  return index;
}

}  // namespace

CSint *cs_Index(CSint *const *array, int n, int val) {
  if (n < 1 || !rcsValidArray(array, n)) return nullptr;
  CSint *index = createIndex(array, n, val);
  if (!index) return nullptr;
  ConstraintPosting posting("cs_Index");
  IndexData content{array, n, val, index};
  if (!posting.postCopy(content, &PindexVint, &index, 1)) return nullptr;
  if (!posting.postCopy(content, &PindexTint, array, n, RCS_POSITIONS)) return nullptr;
  return index;
}
