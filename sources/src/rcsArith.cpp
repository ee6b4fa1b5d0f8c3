// Arithmetic constraints that return their result as a new variable:
//
// - addition sum = x + y (cs_Add, and cs_Sub posted as a = R + b): bounds
//   consistency, plus removed values passed on once one of the other two
//   variables is fixed;
// - multiplication product = x * y (cs_Mul, and exact division cs_Div posted
//   as a = Q * b): bounds only, and a factor is kept off 0 while the product
//   excludes 0;
// - linear sums S = sum of x_j and scalar products S = sum of c_j * x_j: two
//   records over one relation, one on S (Vint) and one on every term (Tint,
//   link index = the term's position), bounds only.
//
// Every bound is computed exactly in 64 bits; a result variable's bounds are
// clamped to the 32-bit range, and a result with no 32-bit value at all is
// an overflow. A result is a constant only when it is exact (every operand
// fixed): a clamped bound stands for values that do not exist, and the
// constraint must stay to reject the operands that lead there. No data block
// changes after posting, so no handler keeps state: all of it lives in the
// domains.
#include "qorv_internal.h"

#include <cstdarg>
#include <cstdlib>

namespace {

// ---- Helpers shared by the three families -------------------------------------

inline int clamp(long long e) { return e < INT_MIN ? INT_MIN : e > INT_MAX ? INT_MAX : (int)e; }

// Raise lo(v) to t / lower hi(v) to t; t may lie outside the 32-bit range.
inline bool raiseMin(CSint *v, long long t) {
  return t <= v->_min || (t <= v->_max && rcsSetMin(v, (int)t));
}
inline bool lowerMax(CSint *v, long long t) {
  return t >= v->_max || (t >= v->_min && rcsSetMax(v, (int)t));
}

// Posts a record whose link on array[j] carries index j.
inline Constraint *postOnTerms(ConstraintInfo *info, void *data, const EventHandlerTable *handlers,
                               CSint *const *array, int n) {
  return rcsPostConstraint(nullptr, info, data, handlers, nullptr, array, n, RCS_POSITIONS);
}

// Posts a record over a copy of content, attached to v0, v1, v2 in order.
template <typename Data>
bool postOnThree(ConstraintInfo *info, const EventHandlerTable *handlers, const Data &content,
                 CSint *v0, CSint *v1, CSint *v2) {
  auto *d = static_cast<Data *>(rcsAllocate(sizeof(Data)));
  if (!d) return false;
  *d = content;
  CSint *vars[3] = {v0, v1, v2};
  return rcsPostConstraint(nullptr, info, d, handlers, nullptr, vars, 3, nullptr) != nullptr;
}

// A result variable over the exact range [lo, hi] clamped to 32 bits; null
// when the range is empty. A range wholly outside the 32-bit range has no
// representable value: that is an overflow.
CSint *newResultVar(long long lo, long long hi) {
  if (lo > hi) return nullptr;
  if (lo > INT_MAX || hi < INT_MIN) {
    rcsHandleOverflowError();
    return nullptr;
  }
  return cs_createCSint(clamp(lo), clamp(hi));
}

// ---- Addition ---------------------------------------------------------------------

struct AddData {
  CSint *sum;
  CSint *x;
  CSint *y;
};

// Removes w from v when w is in its domain. A w beyond the 32-bit range is in
// no domain: clamping it would remove a boundary value that may be a solution.
inline bool removeIfIn(CSint *v, long long w) {
  if (w < INT_MIN || w > INT_MAX || !rcsIsIn(v, (int)w)) return true;
  return rcsRemoveValue(v, (int)w);
}

// The lower bound of term a of sum = a + b rose; b's bounds are read after
// the sum moved, which matters when two of the variables are one.
inline bool addTermMinRose(CSint *sum, CSint *a, CSint *b) {
  if (!raiseMin(sum, (long long)a->_min + b->_min)) return false;
  return lowerMax(b, (long long)sum->_max - a->_min);
}

// The upper bound of term a fell.
inline bool addTermMaxFell(CSint *sum, CSint *a, CSint *b) {
  if (!lowerMax(sum, (long long)a->_max + b->_max)) return false;
  return raiseMin(b, (long long)sum->_min - a->_max);
}

bool PaddNewMinEvent(CSint *v, ConstraintLink *link, int, int) {
  auto *d = rcsData<AddData>(link);
  if (v == d->x) return addTermMinRose(d->sum, d->x, d->y);
  if (v == d->y) return addTermMinRose(d->sum, d->y, d->x);
  if (!raiseMin(d->x, (long long)d->sum->_min - d->y->_max)) return false;
  return raiseMin(d->y, (long long)d->sum->_min - d->x->_max);
}

bool PaddNewMaxEvent(CSint *v, ConstraintLink *link, int, int) {
  auto *d = rcsData<AddData>(link);
  if (v == d->x) return addTermMaxFell(d->sum, d->x, d->y);
  if (v == d->y) return addTermMaxFell(d->sum, d->y, d->x);
  if (!lowerMax(d->x, (long long)d->sum->_max - d->y->_min)) return false;
  return lowerMax(d->y, (long long)d->sum->_max - d->x->_min);
}

bool PaddEqEvent(CSint *v, ConstraintLink *link, int oldValue, int newValue) {
  return PaddNewMinEvent(v, link, oldValue, newValue) && PaddNewMaxEvent(v, link, oldValue, newValue);
}

bool PaddNeqEvent(CSint *v, ConstraintLink *link, int removed, int) {
  auto *d = rcsData<AddData>(link);
  CSint *z = d->sum, *x = d->x, *y = d->y;
  long long w = removed;
  if (v == x || v == y) {
    CSint *other = v == x ? y : x;
    if (rcsIsFixed(z) && !removeIfIn(other, z->_min - w)) return false;
    return !rcsIsFixed(other) || removeIfIn(z, w + other->_min);
  }
  if (rcsIsFixed(x) && !removeIfIn(y, w - x->_min)) return false;
  return !rcsIsFixed(y) || removeIfIn(x, w - y->_min);
}

const EventHandlerTable Padd = {PaddNewMinEvent, PaddNewMaxEvent, PaddNewMinEvent,
                                PaddNewMaxEvent, PaddEqEvent,     PaddNeqEvent};

// Gives the new variable r (not yet watched) the holes of v mapped by
// h -> sign * h + offset. Only images strictly inside r's bounds are
// cleared: a hole mapped beyond the 32-bit range is dropped, and so is one
// landing on a clamped bound, which must stay in the domain.
bool copyHoles(CSint *r, CSint *v, int sign, long long offset) {
  if (!rcsHasHoles(v)) return true;
  r->_domain = rcsCreateDomain(r->_min, r->_max);
  if (!r->_domain) return false;
  for (long long h = (long long)v->_min + 1; h < v->_max; ++h) {
    if (rcsBitIsOn(v->_domain, (int)h)) continue;
    long long w = sign * h + offset;
    if (w <= r->_min || w >= r->_max) continue;
    rcsDomainOff(r->_domain, (int)w);
    --r->_nbElements;
  }
  return true;
}

// ---- Multiplication ---------------------------------------------------------------

struct MulData {
  CSint *product;
  CSint *x;
  CSint *y;
};

// Exact in 64 bits: a bound past the 32-bit range cannot be met.
struct Range {
  long long lo;
  long long hi;
};

inline bool excludesZero(int lo, int hi) { return lo > 0 || hi < 0; }
inline bool excludesZero(const CSint *v) { return excludesZero(v->_min, v->_max); }

// The range of the products of [l1, h1] and [l2, h2].
Range _mul(int l1, int h1, int l2, int h2) {
  long long p[4] = {(long long)l1 * l2, (long long)l1 * h2, (long long)h1 * l2, (long long)h1 * h2};
  Range r = {p[0], p[0]};
  for (int k = 1; k < 4; ++k) {
    if (p[k] < r.lo) r.lo = p[k];
    if (p[k] > r.hi) r.hi = p[k];
  }
  return r;
}

// Ceiling and floor of a / d, d != 0, in 64 bits: -2^31 / -1 is 2^31, which
// no 32-bit quotient reaches.
inline void quotientBounds(int a, int d, long long &ceil, long long &floor) {
  lldiv_t q = std::lldiv(a, d);
  bool sameSign = (a >= 0) == (d > 0);
  ceil = q.quot + (q.rem != 0 && sameSign ? 1 : 0);
  floor = q.quot - (q.rem != 0 && !sameSign ? 1 : 0);
}

// The integers q with q * d = a for some a in [l1, h1], d in [l2, h2]; the
// divisor interval excludes 0. Empty (lo > hi) when there is none.
Range _div(int l1, int h1, int l2, int h2) {
  const int as[2] = {l1, h1}, ds[2] = {l2, h2};
  Range r = {LLONG_MAX, LLONG_MIN};
  for (int a : as) {
    for (int d : ds) {
      long long c, f;
      quotientBounds(a, d, c, f);
      if (c < r.lo) r.lo = c;
      if (f > r.hi) r.hi = f;
    }
  }
  return r;
}

inline bool tighten(CSint *v, Range r) { return raiseMin(v, r.lo) && lowerMax(v, r.hi); }

// While the product excludes 0, so does factor f; a factor fixed at 0 then
// fails.
inline bool keepOffZero(const CSint *product, CSint *f) {
  if (!excludesZero(product)) return true;
  if (f->_min == 0 && f->_max == 0) return false;
  if (f->_min == 0 && f->_max >= 1 && !rcsSetMin(f, 1)) return false;
  return !(f->_max == 0 && f->_min < 0) || rcsSetMax(f, -1);
}

// Divides the product by factor f (when f excludes 0) to bound the other one.
inline bool divideInto(CSint *product, CSint *f, CSint *other) {
  if (!excludesZero(f)) return true;
  return tighten(other, _div(product->_min, product->_max, f->_min, f->_max));
}

bool PmulNewMEvent(CSint *v, ConstraintLink *link, int, int) {
  auto *d = rcsData<MulData>(link);
  CSint *p = d->product, *x = d->x, *y = d->y;
  if (!keepOffZero(p, x) || !keepOffZero(p, y)) return false;
  if (v == x || v == y) {
    if (!tighten(p, _mul(x->_min, x->_max, y->_min, y->_max))) return false;
    return v == x ? divideInto(p, x, y) : divideInto(p, y, x);
  }
  // Y's bounds are read after the first division may have moved them.
  return divideInto(p, x, y) && divideInto(p, y, x);
}

const EventHandlerTable Pmul = {PmulNewMEvent, PmulNewMEvent, PmulNewMEvent,
                                PmulNewMEvent, PmulNewMEvent, Ptrue};

// The new factor Q of a = Q * b: anything when b straddles 0, none when b is
// fixed at 0 and a excludes 0 (no event would ever tell the constraint).
CSint *newQuotient(CSint *a, CSint *b) {
  if (b->_min == 0 && b->_max == 0 && excludesZero(a)) return nullptr;
  Range r = excludesZero(b) ? _div(a->_min, a->_max, b->_min, b->_max) : Range{INT_MIN, INT_MAX};
  return newResultVar(r.lo, r.hi);
}

CSint *mulChain(ConstraintInfo *info, int n, va_list args) {
  CSint *r = va_arg(args, CSint *);
  for (int i = 2; i <= n; ++i) {
    CSint *xi = va_arg(args, CSint *);
    Range b = _mul(r->_min, r->_max, xi->_min, xi->_max);
    CSint *next = newResultVar(b.lo, b.hi);
    if (!next || !postOnThree(info, &Pmul, MulData{next, r, xi}, next, r, xi)) return nullptr;
    r = next;
  }
  return r;
}

CSint *divChain(ConstraintInfo *info, int n, va_list args) {
  CSint *r = va_arg(args, CSint *);
  for (int i = 2; i <= n; ++i) {
    CSint *xi = va_arg(args, CSint *);
    CSint *next = newQuotient(r, xi);
    if (!next || !postOnThree(info, &Pmul, MulData{r, next, xi}, next, r, xi)) return nullptr;
    r = next;
  }
  return r;
}

// Runs chain over the n operands of args (none without a first operand),
// with the chain's held info, which it then releases.
CSint *buildChain(ConstraintInfo *info, int n, va_list args,
                  CSint *(*chain)(ConstraintInfo *, int, va_list)) {
  if (!info) return nullptr;
  CSint *r = n >= 1 ? chain(info, n, args) : nullptr;
  rcsReleaseConstraintInfo(info);
  return r;
}

// ---- Linear sums and scalar products ------------------------------------------------

struct SigmaData {
  CSint *sum;
  CSint *const *array;
  int size;
};

struct ScalProdData {
  CSint *sum;
  const int *coeffs;
  CSint *const *array;
  int size;
};

inline long long sumOfMins(const SigmaData *d) {
  long long s = 0;
  for (int j = 0; j < d->size; ++j) s += d->array[j]->_min;
  return s;
}

inline long long sumOfMaxs(const SigmaData *d) {
  long long s = 0;
  for (int j = 0; j < d->size; ++j) s += d->array[j]->_max;
  return s;
}

bool PsigmaVintNewMinEvent(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<SigmaData>(link);
  if (d->size < 1) return d->sum->_min <= 0;
  long long slack = sumOfMaxs(d) - d->sum->_min;
  if (slack < 0) return false;
  for (int j = 0; j < d->size; ++j) {
    CSint *x = d->array[j];
    if (!raiseMin(x, x->_max - slack)) return false;
  }
  return true;
}

bool PsigmaVintNewMaxEvent(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<SigmaData>(link);
  if (d->size < 1) return d->sum->_max >= 0;
  long long slack = sumOfMins(d) - d->sum->_max;
  if (slack > 0) return false;
  for (int j = 0; j < d->size; ++j) {
    CSint *x = d->array[j];
    if (!lowerMax(x, x->_min - slack)) return false;
  }
  return true;
}

bool PsigmaVintEqEvent(CSint *v, ConstraintLink *link, int oldValue, int newValue) {
  return PsigmaVintNewMinEvent(v, link, oldValue, newValue) &&
         PsigmaVintNewMaxEvent(v, link, oldValue, newValue);
}

bool PsigmaTintNewMinEvent(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<SigmaData>(link);
  long long mins = sumOfMins(d);
  long long slack = mins - d->sum->_max;
  if (slack > 0) return false;
  if (!raiseMin(d->sum, mins)) return false;
  for (int j = 0; j < d->size; ++j) {
    if (j == link->_index) continue;
    CSint *x = d->array[j];
    if (!lowerMax(x, x->_min - slack)) return false;
  }
  return true;
}

bool PsigmaTintNewMaxEvent(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<SigmaData>(link);
  long long maxs = sumOfMaxs(d);
  long long slack = maxs - d->sum->_min;
  if (slack < 0) return false;
  if (!lowerMax(d->sum, maxs)) return false;
  for (int j = 0; j < d->size; ++j) {
    if (j == link->_index) continue;
    CSint *x = d->array[j];
    if (!raiseMin(x, x->_max - slack)) return false;
  }
  return true;
}

bool PsigmaTintEqEvent(CSint *v, ConstraintLink *link, int oldValue, int newValue) {
  return PsigmaTintNewMinEvent(v, link, oldValue, newValue) &&
         PsigmaTintNewMaxEvent(v, link, oldValue, newValue);
}

const EventHandlerTable PsigmaVint = {PsigmaVintNewMinEvent, PsigmaVintNewMaxEvent,
                                      PsigmaVintNewMinEvent, PsigmaVintNewMaxEvent,
                                      PsigmaVintEqEvent,     Ptrue};
const EventHandlerTable PsigmaTint = {PsigmaTintNewMinEvent, PsigmaTintNewMaxEvent,
                                      PsigmaTintNewMinEvent, PsigmaTintNewMaxEvent,
                                      PsigmaTintEqEvent,     Ptrue};

// LO and HI, the sums of the low and of the high contributions.
struct Contributions {
  long long lo;
  long long hi;
};

// Every partial sum lies between those checked for overflow at posting,
// since the bounds only narrow.
inline Contributions contributions(const ScalProdData *d) {
  Contributions s = {0, 0};
  for (int j = 0; j < d->size; ++j) {
    long long c = d->coeffs[j];
    const CSint *x = d->array[j];
    if (c > 0) {
      s.lo += c * x->_min;
      s.hi += c * x->_max;
    } else if (c < 0) {
      s.lo += c * x->_max;
      s.hi += c * x->_min;
    }
  }
  return s;
}

// total - bound, saturated at +-LLONG_MAX: sums of contributions may lie
// within 2^31 of the 64-bit limits, and a wrapped slack would fail a
// consistent constraint; LLONG_MIN is avoided so that slack / -1 exists.
inline long long slackOf(long long total, int bound) {
  long long r;
  if (__builtin_sub_overflow(total, (long long)bound, &r)) return total > 0 ? LLONG_MAX : -LLONG_MAX;
  return r == LLONG_MIN ? -LLONG_MAX : r;
}

// bound - q for a quotient of a slack. Past 2^33 in size, q moves every
// 32-bit bound outside the 32-bit range on the same side, so it is capped
// there and the difference cannot overflow.
inline long long shifted(int bound, long long q) {
  constexpr long long cap = 1LL << 33;
  return (long long)bound - (q > cap ? cap : q < -cap ? -cap : q);
}

// Whether a slack can move a bound of x with coefficient c: x's bound moves by
// slack / |c| (truncated), which tightens only when it is below x's width.
// Decided by one product instead of a 64-bit division; a width of at most
// 2^32 - 1 times |c| of at most 2^31 stays below 2^63.
inline bool bites(long long slack, int c, const CSint *x) {
  long long a = c < 0 ? -(long long)c : c;
  long long magnitude = slack < 0 ? -slack : slack;
  return magnitude < a * ((long long)x->_max - x->_min);
}

bool PscalProdVintNewMinEvent(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<ScalProdData>(link);
  if (d->size < 1) return d->sum->_min <= 0;
  long long dh = slackOf(contributions(d).hi, d->sum->_min);
  if (dh < 0) return false;
  for (int j = 0; j < d->size; ++j) {
    int c = d->coeffs[j];
    CSint *x = d->array[j];
    if (c == 0 || !bites(dh, c, x)) continue;
    if (c > 0 && !raiseMin(x, shifted(x->_max, dh / c))) return false;
    if (c < 0 && !lowerMax(x, shifted(x->_min, dh / c))) return false;
  }
  return true;
}

bool PscalProdVintNewMaxEvent(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<ScalProdData>(link);
  if (d->size < 1) return d->sum->_max >= 0;
  long long dl = slackOf(contributions(d).lo, d->sum->_max);
  if (dl > 0) return false;
  for (int j = 0; j < d->size; ++j) {
    int c = d->coeffs[j];
    CSint *x = d->array[j];
    if (c == 0 || !bites(dl, c, x)) continue;
    if (c > 0 && !lowerMax(x, shifted(x->_min, dl / c))) return false;
    if (c < 0 && !raiseMin(x, shifted(x->_max, dl / c))) return false;
  }
  return true;
}

bool PscalProdVintEqEvent(CSint *v, ConstraintLink *link, int oldValue, int newValue) {
  return PscalProdVintNewMinEvent(v, link, oldValue, newValue) &&
         PscalProdVintNewMaxEvent(v, link, oldValue, newValue);
}

// Any bound of term i moved: tighten S, then every other term from the
// slacks taken at entry.
bool PscalProdTintNewMinEvent(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<ScalProdData>(link);
  CSint *s = d->sum;
  Contributions t = contributions(d);
  long long dl = slackOf(t.lo, s->_max), dh = slackOf(t.hi, s->_min);
  if (dl > 0 || dh < 0) return false;
  if (!raiseMin(s, t.lo) || !lowerMax(s, t.hi)) return false;
  for (int j = 0; j < d->size; ++j) {
    int c = d->coeffs[j];
    if (j == link->_index || c == 0) continue;
    CSint *x = d->array[j];
    if (!bites(dh, c, x) && !bites(dl, c, x)) continue;
    long long qh = dh / c, ql = dl / c;
    long long lo = shifted(x->_max, c > 0 ? qh : ql);
    long long hi = shifted(x->_min, c > 0 ? ql : qh);
    if (!raiseMin(x, lo) || !lowerMax(x, hi)) return false;
  }
  return true;
}

constexpr EventHandler PscalProdTintNewMaxEvent = PscalProdTintNewMinEvent;

bool PscalProdTintEqEvent(CSint *v, ConstraintLink *link, int oldValue, int newValue) {
  return PscalProdTintNewMinEvent(v, link, oldValue, newValue) &&
         PscalProdTintNewMinEvent(v, link, oldValue, newValue);
}

const EventHandlerTable PscalProdVint = {PscalProdVintNewMinEvent, PscalProdVintNewMaxEvent,
                                         PscalProdVintNewMinEvent, PscalProdVintNewMaxEvent,
                                         PscalProdVintEqEvent,     Ptrue};
const EventHandlerTable PscalProdTint = {PscalProdTintNewMinEvent, PscalProdTintNewMaxEvent,
                                         PscalProdTintNewMinEvent, PscalProdTintNewMaxEvent,
                                         PscalProdTintEqEvent,     Ptrue};

// Posts the two records of a sum over identical blocks: Vint on S, Tint on
// the terms.
template <typename Data>
bool postSumRecords(ConstraintInfo *info, const Data &content, const EventHandlerTable *onSum,
                    const EventHandlerTable *onTerms) {
  auto *forSum = static_cast<Data *>(rcsAllocate(sizeof(Data)));
  auto *forTerms = static_cast<Data *>(rcsAllocate(sizeof(Data)));
  if (!forSum || !forTerms) {
    std::free(forSum);
    std::free(forTerms);
    return false;
  }
  *forSum = *forTerms = content;
  CSint *s = content.sum;
  if (!rcsPostConstraint(nullptr, info, forSum, onSum, nullptr, &s, 1, nullptr)) {
    std::free(forTerms);
    return false;
  }
  return postOnTerms(info, forTerms, onTerms, content.array, content.size) != nullptr;
}

// A trail-owned array of n elements, or null (no-memory handler run).
void *newTrailArray(int n, size_t elementSize) {
  void *array = rcsAllocate((size_t)(n > 0 ? n : 0) * elementSize);
  if (array && !_rcsAddCreateVector(array)) {
    std::free(array);
    return nullptr;
  }
  return array;
}

}  // namespace

// ---- Shared constructors ------------------------------------------------------------

CSint *doSub(ConstraintInfo *info, CSint *a, CSint *b) {
  long long lo = (long long)a->_min - b->_max, hi = (long long)a->_max - b->_min;
  CSint *r = newResultVar(lo, hi);
  if (!r || lo == hi) return r;
  if (!rcsIsFixed(r)) {
    bool copied = rcsIsFixed(a) && rcsHasHoles(b)   ? copyHoles(r, b, -1, a->_min)
                  : rcsIsFixed(b) && rcsHasHoles(a) ? copyHoles(r, a, 1, -(long long)b->_min)
                                                    : true;
    if (!copied) return nullptr;
  }
  return postOnThree(info, &Padd, AddData{a, r, b}, r, a, b) ? r : nullptr;
}

CSint *doSigma(ConstraintInfo *info, CSint *const *array, int n) {
  long long lo = 0, hi = 0;
  for (int j = 0; j < n; ++j) {
    lo += array[j]->_min;
    hi += array[j]->_max;
  }
  CSint *s = newResultVar(lo, hi);
  if (!s) return nullptr;
  return postSumRecords(info, SigmaData{s, array, n}, &PsigmaVint, &PsigmaTint) ? s : nullptr;
}

CSint *doScalProd(ConstraintInfo *info, CSint *const *array, const int *coeffs, int n) {
  long long lo = 0, hi = 0;
  for (int j = 0; j < n; ++j) {
    long long p = (long long)coeffs[j] * array[j]->_min;
    long long q = (long long)coeffs[j] * array[j]->_max;
    if (__builtin_add_overflow(lo, p < q ? p : q, &lo) ||
        __builtin_add_overflow(hi, p < q ? q : p, &hi)) {
      rcsHandleOverflowError();
      return nullptr;
    }
  }
  CSint *s = newResultVar(lo, hi);
  if (!s) return nullptr;
  return postSumRecords(info, ScalProdData{s, coeffs, array, n}, &PscalProdVint, &PscalProdTint)
             ? s
             : nullptr;
}

// ---- Public constructors ------------------------------------------------------------
//
// Each creates its info in its own frame (the call-site locator looks at the
// caller) and holds it until it returns.

CSint *cs_Add(CSint *x, CSint *y) {
  if (!rcsValidCall(x, y)) return nullptr;
  long long lo = (long long)x->_min + y->_min, hi = (long long)x->_max + y->_max;
  CSint *z = newResultVar(lo, hi);
  if (!z || lo == hi) return z;
  if (rcsIsFixed(x) != rcsIsFixed(y)) {
    bool xFixed = rcsIsFixed(x);
    if (!copyHoles(z, xFixed ? y : x, 1, xFixed ? x->_min : y->_min)) return nullptr;
  }
  ConstraintInfo *info = rcsHoldConstraintInfo(rcsCreateLocatedInfo("cs_Add"));
  if (!info) return nullptr;
  bool posted = postOnThree(info, &Padd, AddData{z, x, y}, z, x, y);
  rcsReleaseConstraintInfo(info);
  return posted ? z : nullptr;
}

CSint *cs_Sub(CSint *a, CSint *b) {
  if (!rcsValidCall(a, b)) return nullptr;
  ConstraintInfo *info = rcsHoldConstraintInfo(rcsCreateLocatedInfo("cs_Sub"));
  if (!info) return nullptr;
  CSint *r = doSub(info, a, b);
  rcsReleaseConstraintInfo(info);
  return r;
}

CSint *cs_Mul(CSint *x, CSint *y) {
  if (!rcsValidCall(x, y)) return nullptr;
  ConstraintInfo *info = rcsHoldConstraintInfo(rcsCreateLocatedInfo("cs_Mul"));
  if (!info) return nullptr;
  Range b = _mul(x->_min, x->_max, y->_min, y->_max);
  CSint *z = newResultVar(b.lo, b.hi);
  if (z && !postOnThree(info, &Pmul, MulData{z, x, y}, z, x, y)) z = nullptr;
  rcsReleaseConstraintInfo(info);
  return z;
}

CSint *cs_VMul(int n, ...) {
  va_list args;
  va_start(args, n);
  CSint *r = rcsValidList(n, args)
                 ? buildChain(rcsHoldConstraintInfo(rcsCreateLocatedInfo("cs_VMul")), n, args, mulChain)
                 : nullptr;
  va_end(args);
  return r;
}

CSint *cs_Div(CSint *a, CSint *b) {
  if (!rcsValidCall(a, b)) return nullptr;
  ConstraintInfo *info = rcsHoldConstraintInfo(rcsCreateLocatedInfo("cs_Div"));
  if (!info) return nullptr;
  CSint *q = newQuotient(a, b);
  if (q && !postOnThree(info, &Pmul, MulData{a, q, b}, q, a, b)) q = nullptr;
  rcsReleaseConstraintInfo(info);
  return q;
}

CSint *cs_VDiv(int n, ...) {
  va_list args;
  va_start(args, n);
  CSint *r = rcsValidList(n, args)
                 ? buildChain(rcsHoldConstraintInfo(rcsCreateLocatedInfo("cs_VDiv")), n, args, divChain)
                 : nullptr;
  va_end(args);
  return r;
}

CSint *cs_Sigma(CSint *const *array, int n) {
  if (!rcsValidArray(array, n)) return nullptr;
  ConstraintInfo *info = rcsHoldConstraintInfo(rcsCreateLocatedInfo("cs_Sigma"));
  if (!info) return nullptr;
  CSint *s = n >= 2 ? doSigma(info, array, n) : n == 1 ? array[0] : CSINT(0);
  rcsReleaseConstraintInfo(info);
  return s;
}

CSint *cs_VAdd(int n, ...) {
  va_list args;
  va_start(args, n);
  bool valid = rcsValidList(n, args);
  va_end(args);
  if (!valid) return nullptr;
  ConstraintInfo *info = rcsHoldConstraintInfo(rcsCreateLocatedInfo("cs_Vadd"));
  if (!info) return nullptr;
  CSint *s = nullptr;
  auto **array = static_cast<CSint **>(newTrailArray(n, sizeof(CSint *)));
  if (array) {
    va_start(args, n);
    for (int j = 0; j < n; ++j) array[j] = va_arg(args, CSint *);
    va_end(args);
    s = n >= 2 ? doSigma(info, array, n) : n == 1 ? array[0] : CSINT(0);
  }
  rcsReleaseConstraintInfo(info);
  return s;
}

CSint *cs_VSub(int n, ...) {
  va_list args;
  va_start(args, n);
  bool valid = rcsValidList(n, args);
  va_end(args);
  if (!valid) return nullptr;
  ConstraintInfo *info = rcsHoldConstraintInfo(rcsCreateLocatedInfo("cs_VSub"));
  if (!info) return nullptr;
  CSint *r = nullptr;
  int k = n - 1;
  // Without x1 there is nothing to subtract from.
  auto **array = n >= 1 ? static_cast<CSint **>(newTrailArray(k, sizeof(CSint *))) : nullptr;
  if (array) {
    va_start(args, n);
    CSint *first = va_arg(args, CSint *);
    for (int j = 0; j < k; ++j) array[j] = va_arg(args, CSint *);
    va_end(args);
    CSint *t = k >= 2 ? doSigma(info, array, k) : k == 1 ? array[0] : CSINT(0);
    if (t) r = doSub(info, first, t);
  }
  rcsReleaseConstraintInfo(info);
  return r;
}

CSint *cs_ScalProd(CSint *const *array, const int *coeffs, int n) {
  if (!rcsValidArray(array, n) || (n > 0 && !coeffs)) return nullptr;
  if (n < 1) return CSINT(0);
  ConstraintInfo *info = rcsHoldConstraintInfo(rcsCreateLocatedInfo("cs_ScalProd"));
  if (!info) return nullptr;
  CSint *s = doScalProd(info, array, coeffs, n);
  rcsReleaseConstraintInfo(info);
  return s;
}

CSint *cs_VScalProd(int n, ...) {
  va_list args;
  va_start(args, n);
  bool valid = rcsValidList(n, args);
  va_end(args);
  if (!valid) return nullptr;
  if (n < 1) return CSINT(0);
  auto **array = static_cast<CSint **>(rcsAllocate((size_t)n * sizeof(CSint *)));
  auto *coeffs = static_cast<int *>(rcsAllocate((size_t)n * sizeof(int)));
  if (!array || !coeffs) {
    std::free(array);
    std::free(coeffs);
    return nullptr;
  }
  // Once registered, an array belongs to the trail and is released with its
  // entry, never here.
  if (!_rcsAddCreateVector(array)) {
    std::free(array);
    std::free(coeffs);
    return nullptr;
  }
  if (!_rcsAddCreateVector(coeffs)) {
    std::free(coeffs);
    return nullptr;
  }
  va_start(args, n);
  for (int j = 0; j < n; ++j) array[j] = va_arg(args, CSint *);
  for (int j = 0; j < n; ++j) coeffs[j] = va_arg(args, int);
  va_end(args);
  ConstraintInfo *info = rcsHoldConstraintInfo(rcsCreateLocatedInfo("cs_VScalProd"));
  if (!info) return nullptr;
  CSint *s = doScalProd(info, array, coeffs, n);
  rcsReleaseConstraintInfo(info);
  return s;
}
