// Variable element: V = array[index] over an array of variables.
//
// cs_VarElement keeps V, the index and the selected variable domain
// consistent with residual supports both ways: support[w - base] is a
// position of the index whose variable holds w, indexSupport[p] a value
// that array[p] shares with V. Residues are plain fields, never trailed: a
// stale one is checked before use, and a change costs work only for the
// values or positions whose recorded support it touched. Once the index is
// fixed to i, V and array[i] keep the same domain.
//
// cs_VarElementRange keeps bounds only: V's bounds follow the smallest lower
// bound and the largest upper bound of the selectable variables (witnessed
// by minPosition and maxPosition), and a position whose variable's interval
// misses V's leaves the index. Holes are never exchanged.
//
// Each posts three records: on the index (Pindex, PrangeIndex), on V
// (Pelement, PrangeElement) and on every variable selectable at posting
// (Ptint, PrangeTint, link index = the position). The caller's array is
// kept by reference. The value table has one entry per value between V's
// bounds at posting, so its size follows that span.
#include "qorv_internal.h"

#include <cstdlib>

namespace {

// ---- Walking domains ----------------------------------------------------------------

// v's first value >= w, or one above its upper bound.
inline long long firstFrom(const CSint *v, long long w) {
  if (w > v->_max) return (long long)v->_max + 1;
  if (w <= v->_min) return v->_min;
  if (!v->_domain || rcsBitIsOn(v->_domain, (int)w)) return w;
  return rcsDomainNextOn(v->_domain, (int)w);  // w < _max, which is set
}

// v's last value <= w, or one below its lower bound.
inline long long lastFrom(const CSint *v, long long w) {
  if (w < v->_min) return (long long)v->_min - 1;
  if (w >= v->_max) return v->_max;
  if (!v->_domain || rcsBitIsOn(v->_domain, (int)w)) return w;
  return rcsDomainPrevOn(v->_domain, (int)w);
}

// Moves w to v's next value; false past the upper bound. Values may have
// left v since w was read.
inline bool advance(const CSint *v, long long &w) {
  w = firstFrom(v, w + 1);
  return w <= v->_max;
}

// Calls keep(p) on each position p of the index, in increasing order, until
// one returns false; false then. Positions may leave the index meanwhile.
template <class Keep> inline bool eachPosition(const CSint *index, Keep keep) {
  long long p = index->_min;
  do {
    if (!keep((int)p)) return false;
  } while (advance(index, p));
  return true;
}

// The smallest value in both x's and v's domains, stored in out; false when
// they share none. The candidate alternates between the two, each time
// moving to the next value of the one that lacks it.
bool commonValue(const CSint *x, const CSint *v, int &out) {
  const CSint *a = x->_min < v->_min ? x : v;
  const CSint *b = a == x ? v : x;
  long long c = b->_min;
  while (c <= a->_max) {
    c = firstFrom(a, c);
    if (c > b->_max) return false;
    if (rcsIsIn(b, (int)c)) {
      out = (int)c;
      return true;
    }
    c = firstFrom(b, c);
    if (c > a->_max) return false;
    if (rcsIsIn(a, (int)c)) {
      out = (int)c;
      return true;
    }
  }
  return false;
}

// ---- Shared by both constraints ------------------------------------------------------

// The index fixed, a bound of V moved: the selected variable x follows it
// (one bound a call, the other has its own event).
inline bool followBound(CSint *x, const CSint *v) {
  if (x->_min < v->_min) return rcsSetMin(x, v->_min);
  return x->_max <= v->_max || rcsSetMax(x, v->_max);
}

// Bounds of x and V made equal, each move seen by the other.
bool exchangeBounds(CSint *x, CSint *v) {
  return rcsRaiseMin(x, v->_min) && rcsLowerMax(x, v->_max) && rcsRaiseMin(v, x->_min) &&
         rcsLowerMax(v, x->_max);
}

// V of either constraint (Side: V's block) fixed to w: the selected variable
// takes w once the index is fixed, else keep(d, p, w) runs on each position
// p of the index.
template <class Side, bool (*keep)(decltype(Side::data), int p, int w)>
bool valueFixed(CSint *v, ConstraintLink *link) {
  auto *d = rcsData<Side>(link)->data;
  CSint *index = d->index;
  int w = v->_min;
  if (rcsIsFixed(index)) return rcsSetValue(d->array[index->_min], w);
  return eachPosition(index, [d, w](int p) { return keep(d, p, w); });
}

// A bound of V of either constraint moved: the selected variable follows it
// once the index is fixed, else keep(d, p, v) runs on each position p.
template <class Side, bool (*keep)(decltype(Side::data), int p, const CSint *v)>
bool valueBound(CSint *v, ConstraintLink *link) {
  auto *d = rcsData<Side>(link)->data;
  CSint *index = d->index;
  if (rcsIsFixed(index)) return followBound(d->array[index->_min], v);
  return eachPosition(index, [d, v](int p) { return keep(d, p, v); });
}

// array[p] of either constraint fixed to u (Side: the array side's block):
// nothing to do while p is not selectable, V takes u once the index is
// fixed, p leaves the index when V lacks u; otherwise the supports follow
// (rest).
template <class Side, bool (*rest)(decltype(Side::data), int p, int u)>
bool tintFixed(CSint *x, ConstraintLink *link) {
  auto *d = rcsData<Side>(link)->data;
  CSint *index = d->index, *v = d->value;
  int p = link->_index, u = x->_min;
  if (!rcsIsIn(index, p)) return true;
  if (rcsIsFixed(index)) return rcsSetValue(v, u);
  if (!rcsIsIn(v, u)) return rcsRemoveValue(index, p);
  return rest(d, p, u);
}

// ---- cs_VarElement: blocks ---------------------------------------------------------

struct ValueSupportTable;

struct VarElementData {
  CSint *value;  // V
  CSint *index;
  CSint *const *array;  // the caller's, kept by reference
  int size;
  ValueSupportTable *valueSide;
  int indexSupport[];  // positions 0 .. the index's upper bound at posting
};

struct ValueSupportTable {
  VarElementData *data;
  int base;       // V's lower bound at posting
  int support[];  // values base .. V's upper bound at posting; -1: none
};

struct ArraySide {
  VarElementData *data;
  ValueSupportTable *valueSide;
};

inline int &supportOf(ValueSupportTable *t, int w) { return t->support[(long long)w - t->base]; }

// Finds new supports for values of V within one handler call, trying the
// position found last before scanning the index.
struct SupportFinder {
  VarElementData *d;
  int last = -1;

  // A position of the index whose variable holds w, stored as w's support;
  // -1 when there is none.
  int locate(int w) {
    CSint *index = d->index;
    if (last >= 0 && rcsIsIn(index, last) && rcsIsIn(d->array[last], w))
      return supportOf(d->valueSide, w) = last;
    long long p = index->_min;
    do {
      if (rcsIsIn(d->array[p], w)) {
        last = (int)p;
        return supportOf(d->valueSide, w) = last;
      }
    } while (advance(index, p));
    return -1;
  }

  // As locate, removing w from V when it has no support.
  bool repair(int w) { return locate(w) >= 0 || rcsRemoveValue(d->value, w); }
};

// Position p's shared value, or p leaves the index when there is none.
bool recomputeIndexSupport(VarElementData *d, int p) {
  int c;
  if (!commonValue(d->array[p], d->value, c)) return rcsRemoveValue(d->index, p);
  d->indexSupport[p] = c;
  return true;
}

// ---- cs_VarElement: index side ------------------------------------------------------

// Takes v's values from w up to below limit out of v; w moves to v's first
// value at or above limit.
bool cutBelow(CSint *v, long long &w, long long limit) {
  while (w < limit && w <= v->_max) {
    if (!rcsRemoveValue(v, (int)w)) return false;
    w = firstFrom(v, w + 1);
  }
  return true;
}

// The index fixed to i: V and array[i] take the same domain, bounds first,
// then holes in one ascending merge.
bool PindexEqEvent(CSint *index, ConstraintLink *link, int, int) {
  auto *d = rcsData<VarElementData>(link);
  int i = index->_min;
  CSint *x = d->array[i], *v = d->value;
  if (!exchangeBounds(x, v)) return false;
  long long a = x->_min, b = v->_min;
  while (a <= x->_max && b <= v->_max) {
    if (a == b) {
      supportOf(d->valueSide, (int)a) = i;
      a = firstFrom(x, a + 1);
      b = firstFrom(v, b + 1);
    } else if (a < b) {
      if (!cutBelow(x, a, b)) return false;
    } else if (!cutBelow(v, b, a)) {
      return false;
    }
  }
  // A bound that jumped over a hole can leave one of them with values past
  // the other's last.
  return rcsLowerMax(x, v->_max) && rcsLowerMax(v, x->_max);
}

bool PindexNewMinMaxEvent(CSint *index, ConstraintLink *link, int, int) {
  auto *d = rcsData<VarElementData>(link);
  CSint *v = d->value;
  SupportFinder finder{d};
  long long w = v->_min;
  do {
    int s = supportOf(d->valueSide, (int)w);
    if ((s < index->_min || s > index->_max) && !finder.repair((int)w)) return false;
  } while (advance(v, w));
  return true;
}

bool PindexNeqEvent(CSint *, ConstraintLink *link, int r, int) {
  auto *d = rcsData<VarElementData>(link);
  CSint *v = d->value;
  SupportFinder finder{d};
  long long w = v->_min;
  do {
    if (supportOf(d->valueSide, (int)w) == r && !finder.repair((int)w)) return false;
  } while (advance(v, w));
  return true;
}

const EventHandlerTable Pindex = {PindexNewMinMaxEvent, PindexNewMinMaxEvent, PindexEqEvent,
                                  PindexEqEvent,        PindexEqEvent,        PindexNeqEvent};

// ---- cs_VarElement: value side ------------------------------------------------------

// A bound of V moved: a position whose shared value it passed looks for
// another.
bool keepSharedValueWithin(VarElementData *d, int p, const CSint *v) {
  int s = d->indexSupport[p];
  return (s >= v->_min && s <= v->_max) || recomputeIndexSupport(d, p);
}

bool PelementNewMinMaxEvent(CSint *v, ConstraintLink *link, int, int) {
  return valueBound<ValueSupportTable, keepSharedValueWithin>(v, link);
}

// V fixed to w: w is the shared value of the positions holding it, the
// others leave the index.
bool shareFixedValue(VarElementData *d, int p, int w) {
  if (d->indexSupport[p] == w) return true;
  if (!rcsIsIn(d->array[p], w)) return rcsRemoveValue(d->index, p);
  d->indexSupport[p] = w;
  return true;
}

bool PelementEqEvent(CSint *v, ConstraintLink *link, int, int) {
  return valueFixed<ValueSupportTable, shareFixedValue>(v, link);
}

bool PelementNeqEvent(CSint *, ConstraintLink *link, int w, int) {
  VarElementData *d = rcsData<ValueSupportTable>(link)->data;
  CSint *index = d->index;
  if (rcsIsFixed(index)) return rcsRemoveValue(d->array[index->_min], w);
  return eachPosition(
      index, [d, w](int p) { return d->indexSupport[p] != w || recomputeIndexSupport(d, p); });
}

const EventHandlerTable Pelement = {PelementNewMinMaxEvent, PelementNewMinMaxEvent,
                                    PelementEqEvent,        PelementEqEvent,
                                    PelementEqEvent,        PelementNeqEvent};

// ---- cs_VarElement: array side ------------------------------------------------------

// array[p] fixed to u, selectable, u in V: the other values p supported
// look for another position, and u is p's shared value.
bool moveValueSupports(VarElementData *d, int p, int u) {
  CSint *v = d->value;
  SupportFinder finder{d};
  long long w = v->_min;
  do {
    if (w != u && supportOf(d->valueSide, (int)w) == p && !finder.repair((int)w)) return false;
  } while (advance(v, w));
  d->indexSupport[p] = u;
  return true;
}

bool PtintEqEvent(CSint *x, ConstraintLink *link, int, int) {
  return tintFixed<ArraySide, moveValueSupports>(x, link);
}

bool PtintNeqEvent(CSint *, ConstraintLink *link, int lost, int) {
  VarElementData *d = rcsData<ArraySide>(link)->data;
  CSint *index = d->index, *v = d->value;
  int p = link->_index;
  if (!rcsIsIn(index, p)) return true;
  if (rcsIsFixed(index)) return rcsRemoveValue(v, lost);
  if (d->indexSupport[p] == lost && !recomputeIndexSupport(d, p)) return false;
  if (!rcsIsIn(v, lost) || supportOf(d->valueSide, lost) != p) return true;
  SupportFinder finder{d};
  return finder.repair(lost);
}

// array[p]'s near bound moved to m (Up: its lower bound rose): the values of
// V beyond it that p supported look for another position. Those at V's end
// of the range with none go in one bound move.
template <bool Up> bool tintBound(CSint *x, ConstraintLink *link) {
  VarElementData *d = rcsData<ArraySide>(link)->data;
  CSint *index = d->index, *v = d->value;
  int p = link->_index;
  int m = Up ? x->_min : x->_max;
  if (!rcsIsIn(index, p)) return true;
  if (rcsIsFixed(index)) return Up ? rcsRaiseMin(v, m) : rcsLowerMax(v, m);
  auto beyond = [m](long long w) { return Up ? w < m : w > m; };
  if (beyond(d->indexSupport[p]) && !recomputeIndexSupport(d, p)) return false;
  auto step = [v](long long w) { return Up ? firstFrom(v, w + 1) : lastFrom(v, w - 1); };
  auto within = [v](long long w) { return v->_min <= w && w <= v->_max; };
  SupportFinder finder{d};
  // The walk stops at a value still supported, or once past m (past V's
  // range when nothing is left, which makes the bound move fail).
  long long w = Up ? v->_min : v->_max;
  while (beyond(w) && within(w) && supportOf(d->valueSide, (int)w) == p &&
         finder.locate((int)w) < 0)
    w = step(w);
  if (!(Up ? rcsRaiseMin(v, w) : rcsLowerMax(v, w))) return false;
  for (w = Up ? v->_min : v->_max; beyond(w) && within(w); w = step(w))
    if (supportOf(d->valueSide, (int)w) == p && !finder.repair((int)w)) return false;
  return true;
}

bool PtintNewMinEvent(CSint *x, ConstraintLink *link, int, int) {
  return tintBound<true>(x, link);
}
bool PtintNewMaxEvent(CSint *x, ConstraintLink *link, int, int) {
  return tintBound<false>(x, link);
}

const EventHandlerTable Ptint = {PtintNewMinEvent, PtintNewMaxEvent, PtintEqEvent,
                                 PtintEqEvent,     PtintEqEvent,     PtintNeqEvent};

// A posting that fails part way leaves its earlier records linked until
// their context is undone, while the blocks they point to are gone: they are
// switched to handlers that read nothing.
const EventHandlerTable Pinert = {Ptrue, Ptrue, Ptrue, Ptrue, Ptrue, Ptrue};

inline void disable(Constraint *c, CSint *v) {
  if (c) rcsSwitchHandlers(c, &Pinert, v);
}

// Posts the three records (index side, value side, array side on every
// position of the index); false on no memory. The blocks belong to the
// posting from here on.
bool postThree(ConstraintPosting &posting, CSint *index, CSint *v, CSint *const *array, void *onIndex,
               const EventHandlerTable *indexTable, void *onValue,
               const EventHandlerTable *valueTable, void *onArray,
               const EventHandlerTable *arrayTable) {
  if (!onIndex || !onValue || !onArray) {
    std::free(onIndex);
    std::free(onValue);
    std::free(onArray);
    return false;
  }
  Constraint *first = posting.post(onIndex, indexTable, &index, 1);
  Constraint *second = first ? posting.post(onValue, valueTable, &v, 1) : nullptr;
  if (!first) std::free(onValue);
  int p = index->_min;
  Constraint *third = second ? posting.post(onArray, arrayTable, &array[p], 1, &p) : nullptr;
  if (!second) std::free(onArray);
  bool linked = third != nullptr;
  for (long long q = p; linked && advance(index, q);)
    linked = _rcsAddConstraint(third, array[q], (int)q);
  if (!linked) {
    disable(first, index);
    disable(second, v);
    for (long long q = p; third;) {
      disable(third, array[q]);
      if (!advance(index, q)) break;
    }
  }
  return linked;
}

// The smallest lower bound and the largest upper bound of the selectable
// variables, with the lowest positions attaining them.
struct Span {
  int lo, hi, minPosition, maxPosition;
};

Span spanOf(const CSint *index, CSint *const *array) {
  Span s{INT_MAX, INT_MIN, -1, -1};
  long long p = index->_min;
  do {
    CSint *x = array[p];
    if (x->_min < s.lo) s.lo = x->_min, s.minPosition = (int)p;
    if (x->_max > s.hi) s.hi = x->_max, s.maxPosition = (int)p;
  } while (advance(index, p));
  return s;
}

// Clips the index to the positions of the array; false when it cannot be.
inline bool clipIndex(CSint *index, CSint *const *array, int n) {
  return n != 0 && rcsValidCall(index) && rcsValidArray(array, n) && rcsRaiseMin(index, 0) &&
         rcsLowerMax(index, (long long)n - 1);
}

// V over the union of the selectable variables' domains, within [lo, hi].
CSint *createUnion(const CSint *index, CSint *const *array, Span s) {
  long long p = index->_min;
  do {
    CSint *x = array[p];
    if (x->_min == s.lo && x->_max == s.hi && !rcsHasHoles(x)) return cs_createCSint(s.lo, s.hi);
  } while (advance(index, p));
  Domain *values = rcsCreateDomain(s.lo, s.hi);
  if (!values) return nullptr;
  rcsClearDomain(values);
  long long count = 0;
  p = index->_min;
  do {
    CSint *x = array[p];
    long long w = x->_min;
    do {
      if (!rcsBitIsOn(values, (int)w)) {
        rcsDomainOn(values, (int)w);
        ++count;
      }
    } while (advance(x, w));
  } while (advance(index, p));
  CSint *v = cs_createCSint(s.lo, s.hi);
  if (!v || count == (long long)s.hi - s.lo + 1) {
    rcsDeleteDomain(values);
    return v;
  }
  v->_domain = values;
  v->_nbElements = count > INT_MAX ? INT_MAX : (int)count;
  return v;
}

// The index side's block: each position of the index with its first value
// (all of it lies in V), INT_MIN elsewhere.
VarElementData *createIndexSide(CSint *v, CSint *index, CSint *const *array, int n) {
  size_t positions = (size_t)index->_max + 1;
  auto *d = static_cast<VarElementData *>(
      rcsAllocate(sizeof(VarElementData) + positions * sizeof(int)));
  if (!d) return nullptr;
  d->value = v;
  d->index = index;
  d->array = array;
  d->size = n;
  d->valueSide = nullptr;
  for (size_t q = 0; q < positions; ++q) d->indexSupport[q] = INT_MIN;
  long long p = index->_min;
  do {
    commonValue(array[p], v, d->indexSupport[p]);
  } while (advance(index, p));
  return d;
}

// The value side's block: each value's first position of the index holding
// it, -1 for none. Positions are visited from the last, so the first one
// writes last.
ValueSupportTable *createValueSide(const CSint *v, const CSint *index, CSint *const *array) {
  size_t span = (size_t)((long long)v->_max - v->_min + 1);
  auto *t = static_cast<ValueSupportTable *>(
      rcsAllocate(sizeof(ValueSupportTable) + span * sizeof(int)));
  if (!t) return nullptr;
  t->data = nullptr;
  t->base = v->_min;
  for (size_t k = 0; k < span; ++k) t->support[k] = -1;
  long long p = index->_max;
  do {
    CSint *x = array[p];
    long long w = x->_min;
    do {
      supportOf(t, (int)w) = (int)p;
    } while (advance(x, w));
    p = lastFrom(index, p - 1);
  } while (p >= index->_min);
  return t;
}

// ---- cs_VarElementRange ---------------------------------------------------------------

struct BoundSupport;

struct VarElementRangeData {
  CSint *value;  // V
  CSint *index;
  CSint *const *array;  // the caller's, kept by reference
  int size;
  BoundSupport *bounds;
};

struct BoundSupport {
  VarElementRangeData *data;
  int minPosition;  // a selectable position whose variable has the smallest lower bound
  int maxPosition;  // ... the largest upper bound
};

struct RangeArraySide {
  VarElementRangeData *data;
  BoundSupport *bounds;
};

// Whether the two witnesses are selectable and still reach V's bounds.
inline bool boundsCovered(const VarElementRangeData *d) {
  const BoundSupport *b = d->bounds;
  CSint *index = d->index, *v = d->value;
  return rcsIsIn(index, b->minPosition) && rcsIsIn(index, b->maxPosition) &&
         d->array[b->minPosition]->_min <= v->_min && d->array[b->maxPosition]->_max >= v->_max;
}

// V's bounds from the selectable variables; Low and High pick the sides.
template <bool Low, bool High> bool recomputeBounds(VarElementRangeData *d) {
  Span s = spanOf(d->index, d->array);
  if (Low) d->bounds->minPosition = s.minPosition;
  if (High) d->bounds->maxPosition = s.maxPosition;
  return (!Low || rcsRaiseMin(d->value, s.lo)) && (!High || rcsLowerMax(d->value, s.hi));
}

// V's bounds follow the selectable variables once a witness is lost.
bool refreshBounds(VarElementRangeData *d, int = 0, int = 0) {
  return boundsCovered(d) || recomputeBounds<true, true>(d);
}

// Whether x's interval misses V's.
inline bool missesBounds(const CSint *x, const CSint *v) {
  return x->_max < v->_min || x->_min > v->_max;
}

bool PrangeIndexEqEvent(CSint *index, ConstraintLink *link, int, int) {
  auto *d = rcsData<VarElementRangeData>(link);
  return exchangeBounds(d->array[index->_min], d->value);
}

// The witnesses are tested for membership, which covers the bound moves
// and the removal alike.
bool PrangeIndexChangeEvent(CSint *, ConstraintLink *link, int, int) {
  return refreshBounds(rcsData<VarElementRangeData>(link));
}

constexpr EventHandler PrangeIndexNewMinEvent = PrangeIndexChangeEvent;
constexpr EventHandler PrangeIndexNewMaxEvent = PrangeIndexChangeEvent;
constexpr EventHandler PrangeIndexNeqEvent = PrangeIndexChangeEvent;

const EventHandlerTable PrangeIndex = {PrangeIndexNewMinEvent, PrangeIndexNewMaxEvent,
                                       PrangeIndexEqEvent,     PrangeIndexEqEvent,
                                       PrangeIndexEqEvent,     PrangeIndexNeqEvent};

// A position whose variable's interval misses V's leaves the index.
bool keepMeetingBounds(VarElementRangeData *d, int p, const CSint *v) {
  return !missesBounds(d->array[p], v) || rcsRemoveValue(d->index, p);
}

bool PrangeElementNewMinMaxEvent(CSint *v, ConstraintLink *link, int, int) {
  return valueBound<BoundSupport, keepMeetingBounds>(v, link);
}

// V fixed to w: a position whose variable lacks w leaves the index.
bool keepHolding(VarElementRangeData *d, int p, int w) {
  return rcsIsIn(d->array[p], w) || rcsRemoveValue(d->index, p);
}

bool PrangeElementEqEvent(CSint *v, ConstraintLink *link, int, int) {
  return valueFixed<BoundSupport, keepHolding>(v, link);
}

const EventHandlerTable PrangeElement = {PrangeElementNewMinMaxEvent, PrangeElementNewMinMaxEvent,
                                         PrangeElementEqEvent,        PrangeElementEqEvent,
                                         PrangeElementEqEvent,        Ptrue};

bool PrangeTintEqEvent(CSint *x, ConstraintLink *link, int, int) {
  return tintFixed<RangeArraySide, refreshBounds>(x, link);
}

// x's lower (Up) or upper bound moved: a position whose interval misses V's
// leaves the index, and only that side of V is recomputed.
template <bool Up> bool rangeTintBound(CSint *x, ConstraintLink *link) {
  VarElementRangeData *d = rcsData<RangeArraySide>(link)->data;
  CSint *index = d->index, *v = d->value;
  int p = link->_index;
  if (!rcsIsIn(index, p)) return true;
  if (rcsIsFixed(index)) return Up ? rcsRaiseMin(v, x->_min) : rcsLowerMax(v, x->_max);
  if (missesBounds(x, v) && !rcsRemoveValue(index, p)) return false;
  return boundsCovered(d) || recomputeBounds<Up, !Up>(d);
}

bool PrangeTintNewMinEvent(CSint *x, ConstraintLink *link, int, int) {
  return rangeTintBound<true>(x, link);
}
bool PrangeTintNewMaxEvent(CSint *x, ConstraintLink *link, int, int) {
  return rangeTintBound<false>(x, link);
}

const EventHandlerTable PrangeTint = {PrangeTintNewMinEvent, PrangeTintNewMaxEvent,
                                      PrangeTintEqEvent,     PrangeTintEqEvent,
                                      PrangeTintEqEvent,     Ptrue};

}  // namespace

CSint *cs_VarElement(CSint *index, CSint *const *array, int n) {
  if (!clipIndex(index, array, n)) return nullptr;
  ConstraintPosting posting("cs_VarElement");
  CSint *v = createUnion(index, array, spanOf(index, array));
  if (!v) return nullptr;
  VarElementData *d = createIndexSide(v, index, array, n);
  ValueSupportTable *t = d ? createValueSide(v, index, array) : nullptr;
  auto *pair = t ? static_cast<ArraySide *>(rcsAllocate(sizeof(ArraySide))) : nullptr;
  if (pair) {
    d->valueSide = t;
    t->data = d;
    *pair = {d, t};
  }
  return postThree(posting, index, v, array, d, &Pindex, t, &Pelement, pair, &Ptint) ? v : nullptr;
}

CSint *cs_VarElementRange(CSint *index, CSint *const *array, int n) {
  if (!clipIndex(index, array, n)) return nullptr;
  ConstraintPosting posting("cs_VarElementRange");
  Span s = spanOf(index, array);
  CSint *v = cs_createCSint(s.lo, s.hi);
  if (!v) return nullptr;
  auto *d = static_cast<VarElementRangeData *>(rcsAllocate(sizeof(VarElementRangeData)));
  auto *b = d ? static_cast<BoundSupport *>(rcsAllocate(sizeof(BoundSupport))) : nullptr;
  auto *pair = b ? static_cast<RangeArraySide *>(rcsAllocate(sizeof(RangeArraySide))) : nullptr;
  if (pair) {
    *d = {v, index, array, n, b};
    *b = {d, s.minPosition, s.maxPosition};
    *pair = {d, b};
  }
  return postThree(posting, index, v, array, d, &PrangeIndex, b, &PrangeElement, pair, &PrangeTint)
             ? v
             : nullptr;
}
