// Minimum and maximum: M = min(x_0, ..., x_{n-1}) or M = max(...).
//
// Bounds reasoning, plus a support check once M is fixed: some term must
// hold M's value. Removed values wake nothing. Two records share one
// relation: PminVint (PmaxVint) on M and PminTint (PmaxTint) on every term,
// each with its own copy of the block.
//
// cs_MinBounds and cs_MaxBounds post the same relation with tables that add
// the rule making it bounds consistent: some term must reach M's far bound,
// and a term that is the only one left to reach it is narrowed to it.
//
// The maximum mirrors the minimum. The "near" bound of a variable is the one
// M follows exactly (lower bounds for the minimum: lo(M) = min lo(x_j)); the
// "far" one only caps M (hi(M) <= hi(x_j)). Side<false> is the minimum,
// Side<true> the maximum.
#include "qorv_internal.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>

namespace {

struct MinMaxData {
  CSint *result;  // M
  CSint *const *array;  // the terms: the caller's array, or a trail-owned copy
  int size;
};

template <bool Max> struct Side {
  static int nearOf(const CSint *v) { return Max ? v->_max : v->_min; }
  // Whether bound a lies strictly beyond b on the near side.
  static bool beyond(int a, int b) { return Max ? a > b : a < b; }
  static bool narrowNear(CSint *v, int x) { return Max ? rcsLowerMax(v, x) : rcsRaiseMin(v, x); }
  static bool narrowFar(CSint *v, int x) { return Max ? rcsRaiseMin(v, x) : rcsLowerMax(v, x); }
  static int pick(int a, int b) { return Max ? std::max(a, b) : std::min(a, b); }
};

// A term's near bound moved from a to b. Only a term that held M's near
// bound can move it; then M's near bound is recomputed over all terms. A term
// whose a lies beyond M's bound did not hold it. An a short of M's bound is
// stale (events in between were skipped once overtaken), so such a term may
// hold it now: testing a = M's bound alone would miss it.
template <bool Max> bool tintNear(const MinMaxData *d, int a, int b) {
  using S = Side<Max>;
  CSint *m = d->result;
  if (S::beyond(S::nearOf(m), a)) return true;
  int bound = b;
  for (int j = 0; j < d->size; ++j) bound = S::pick(bound, S::nearOf(d->array[j]));
  return S::narrowNear(m, bound);
}

// A term's far bound moved to b: it caps M's far bound.
template <bool Max> bool tintFar(const MinMaxData *d, int b) {
  return Side<Max>::narrowFar(d->result, b);
}

// Whether a fixed M's value is held by some term; a free M needs nothing.
bool supported(const MinMaxData *d) {
  CSint *m = d->result;
  if (m->_nbElements != 1) return true;
  for (int j = 0; j < d->size; ++j)
    if (rcsIsIn(d->array[j], m->_min)) return true;
  return false;
}

// M's near bound moved to b: no term may lie beyond it.
template <bool Max> bool vintNear(const MinMaxData *d, int b) {
  using S = Side<Max>;
  for (int j = 0; j < d->size; ++j) {
    if (!S::narrowNear(d->array[j], b)) return false;
  }
  return supported(d);
}

// ---- Minimum: handlers on a term ------------------------------------------------

bool PminTintNewMinEvent(CSint *, ConstraintLink *link, int a, int b) {
  return tintNear<false>(rcsData<MinMaxData>(link), a, b);
}

bool PminTintNewMaxEvent(CSint *, ConstraintLink *link, int, int b) {
  return tintFar<false>(rcsData<MinMaxData>(link), b);
}

// a is the term's lower bound before it was fixed.
bool PminTintEqEvent(CSint *x, ConstraintLink *link, int a, int) {
  auto *d = rcsData<MinMaxData>(link);
  return tintNear<false>(d, a, x->_min) && tintFar<false>(d, x->_min);
}

const EventHandlerTable PminTint = {PminTintNewMinEvent, PminTintNewMaxEvent, PminTintNewMinEvent,
                                    PminTintNewMaxEvent, PminTintEqEvent,     Ptrue};

// ---- Minimum: handlers on M -------------------------------------------------------

bool PminVintNewMinEvent(CSint *, ConstraintLink *link, int, int b) {
  return vintNear<false>(rcsData<MinMaxData>(link), b);
}

bool PminVintNewMaxEvent(CSint *, ConstraintLink *link, int, int) {
  return supported(rcsData<MinMaxData>(link));
}

bool PminVintEqEvent(CSint *m, ConstraintLink *link, int, int) {
  return vintNear<false>(rcsData<MinMaxData>(link), m->_min);
}

const EventHandlerTable PminVint = {PminVintNewMinEvent, PminVintNewMaxEvent, PminVintNewMinEvent,
                                    PminVintNewMaxEvent, PminVintEqEvent,     Ptrue};

// ---- Maximum: handlers on a term ------------------------------------------------

bool PmaxTintNewMinEvent(CSint *, ConstraintLink *link, int, int b) {
  return tintFar<true>(rcsData<MinMaxData>(link), b);
}

bool PmaxTintNewMaxEvent(CSint *, ConstraintLink *link, int a, int b) {
  return tintNear<true>(rcsData<MinMaxData>(link), a, b);
}

// b is the term's upper bound before it was fixed.
bool PmaxTintEqEvent(CSint *x, ConstraintLink *link, int, int b) {
  auto *d = rcsData<MinMaxData>(link);
  return tintFar<true>(d, x->_min) && tintNear<true>(d, b, x->_min);
}

const EventHandlerTable PmaxTint = {PmaxTintNewMinEvent, PmaxTintNewMaxEvent, PmaxTintNewMinEvent,
                                    PmaxTintNewMaxEvent, PmaxTintEqEvent,     Ptrue};

// ---- Maximum: handlers on M -------------------------------------------------------

bool PmaxVintNewMinEvent(CSint *, ConstraintLink *link, int, int) {
  return supported(rcsData<MinMaxData>(link));
}

bool PmaxVintNewMaxEvent(CSint *, ConstraintLink *link, int, int b) {
  return vintNear<true>(rcsData<MinMaxData>(link), b);
}

bool PmaxVintEqEvent(CSint *m, ConstraintLink *link, int, int) {
  return vintNear<true>(rcsData<MinMaxData>(link), m->_min);
}

const EventHandlerTable PmaxVint = {PmaxVintNewMinEvent, PmaxVintNewMaxEvent, PmaxVintNewMinEvent,
                                    PmaxVintNewMaxEvent, PmaxVintEqEvent,     Ptrue};

// ---- Bounds-consistent variants ----------------------------------------------------

// Whether term x can still take M's far bound (hi(M) for the minimum, lo(M)
// for the maximum) or go beyond it.
template <bool Max> bool reaches(const CSint *x, const CSint *m) {
  return Max ? x->_max >= m->_min : x->_min <= m->_max;
}

// Some term reaches M's far bound; the only one that does is narrowed to it.
template <bool Max> bool farSupport(const MinMaxData *d) {
  const CSint *m = d->result;
  CSint *only = nullptr;
  for (int j = 0; j < d->size; ++j) {
    if (!reaches<Max>(d->array[j], m)) continue;
    if (only) return true;
    only = d->array[j];
  }
  return only && Side<Max>::narrowFar(only, Max ? m->_min : m->_max);
}

// M's far bound moved.
template <bool Max> bool boundsVintFar(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<MinMaxData>(link);
  return farSupport<Max>(d) && supported(d);
}

template <bool Max> bool boundsVintEq(CSint *m, ConstraintLink *link, int, int) {
  auto *d = rcsData<MinMaxData>(link);
  return vintNear<Max>(d, m->_min) && farSupport<Max>(d);
}

// A term's near bound moved from a to b (or, for Eq, the term was fixed):
// a term that no longer reaches M's far bound may leave a single one that
// does.
template <bool Max> bool boundsTintNear(CSint *x, ConstraintLink *link, int a, int b) {
  auto *d = rcsData<MinMaxData>(link);
  return tintNear<Max>(d, a, b) && (reaches<Max>(x, d->result) || farSupport<Max>(d));
}

template <EventHandler Eq, bool Max> bool boundsTintEq(CSint *x, ConstraintLink *link, int a, int b) {
  auto *d = rcsData<MinMaxData>(link);
  return Eq(x, link, a, b) && (reaches<Max>(x, d->result) || farSupport<Max>(d));
}

const EventHandlerTable PminBoundsVint = {PminVintNewMinEvent, boundsVintFar<false>, PminVintNewMinEvent,
                                          boundsVintFar<false>, boundsVintEq<false>, Ptrue};
const EventHandlerTable PminBoundsTint = {boundsTintNear<false>, PminTintNewMaxEvent,
                                          boundsTintNear<false>, PminTintNewMaxEvent,
                                          boundsTintEq<PminTintEqEvent, false>, Ptrue};
const EventHandlerTable PmaxBoundsVint = {boundsVintFar<true>, PmaxVintNewMaxEvent, boundsVintFar<true>,
                                          PmaxVintNewMaxEvent, boundsVintEq<true>, Ptrue};
const EventHandlerTable PmaxBoundsTint = {PmaxTintNewMinEvent, boundsTintNear<true>, PmaxTintNewMinEvent,
                                          boundsTintNear<true>, boundsTintEq<PmaxTintEqEvent, true>, Ptrue};

// ---- Posting ------------------------------------------------------------------------

// M over the terms' bounds, with its record and, when there are terms, the
// terms' record: two copies of one block.
template <bool Max>
CSint *post(ConstraintPosting &posting, CSint *const *array, int n, const EventHandlerTable *onResult,
            const EventHandlerTable *onTerms) {
  using S = Side<Max>;
  int lo = Max ? INT_MIN : INT_MAX, hi = lo;
  for (int j = 0; j < n; ++j) {
    lo = S::pick(lo, array[j]->_min);
    hi = S::pick(hi, array[j]->_max);
  }
  CSint *m = cs_createCSint(lo, hi);
  if (!m) return nullptr;
  MinMaxData content = {m, array, n};
  if (!posting.postCopy(content, onResult, &m, 1)) return nullptr;
  return n < 1 || posting.postCopy(content, onTerms, array, n) ? m : nullptr;
}

// Posts build over the n terms of a variable argument list, copied into a
// trail-owned array.
CSint *postListed(ConstraintPosting &posting, int n, va_list ap,
                  CSint *(*build)(ConstraintPosting &, CSint *const *, int)) {
  auto **array = static_cast<CSint **>(rcsAllocate((size_t)std::max(n, 1) * sizeof(CSint *)));
  if (array && !_rcsAddCreateVector(array)) {
    std::free(array);
    return nullptr;
  }
  if (!array) return nullptr;
  for (int j = 0; j < n; ++j) array[j] = va_arg(ap, CSint *);
  return build(posting, array, n);
}

}  // namespace

CSint *doMin(ConstraintPosting &posting, CSint *const *array, int n) {
  return post<false>(posting, array, n, &PminVint, &PminTint);
}

CSint *doMax(ConstraintPosting &posting, CSint *const *array, int n) {
  return post<true>(posting, array, n, &PmaxVint, &PmaxTint);
}

CSint *cs_Min(CSint *const *array, int n) {
  if (!rcsValidArray(array, n)) return nullptr;
  ConstraintPosting posting("cs_Min");
  return doMin(posting, array, n);
}

CSint *cs_Max(CSint *const *array, int n) {
  if (!rcsValidArray(array, n)) return nullptr;
  ConstraintPosting posting("cs_Max");
  return doMax(posting, array, n);
}

// M starts at the terms' bounds, where the term holding its near bound also
// reaches its far one: there is nothing to narrow at posting.
CSint *cs_MinBounds(CSint *const *array, int n) {
  if (!rcsValidArray(array, n) || n < 1) return rcsArgumentError(), nullptr;
  ConstraintPosting posting("cs_MinBounds");
  return post<false>(posting, array, n, &PminBoundsVint, &PminBoundsTint);
}

CSint *cs_MaxBounds(CSint *const *array, int n) {
  if (!rcsValidArray(array, n) || n < 1) return rcsArgumentError(), nullptr;
  ConstraintPosting posting("cs_MaxBounds");
  return post<true>(posting, array, n, &PmaxBoundsVint, &PmaxBoundsTint);
}

CSint *cs_VMin(int n, ...) {
  ConstraintPosting posting("cs_VMin");
  va_list ap;
  va_start(ap, n);
  CSint *m = rcsValidList(n, ap) ? postListed(posting, n, ap, doMin) : nullptr;
  va_end(ap);
  return m;
}

CSint *cs_VMax(int n, ...) {
  ConstraintPosting posting("cs_VMax");
  va_list ap;
  va_start(ap, n);
  CSint *m = rcsValidList(n, ap) ? postListed(posting, n, ap, doMax) : nullptr;
  va_end(ap);
  return m;
}
