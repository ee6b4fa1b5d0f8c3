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

// Posts a record over a copy of content, attached to v0, v1, v2 in order.
template <typename Data>
bool postOnThree(ConstraintPosting &posting, const EventHandlerTable *handlers, const Data &content,
                 CSint *v0, CSint *v1, CSint *v2) {
  CSint *vars[3] = {v0, v1, v2};
  return posting.postCopy(content, handlers, vars, 3) != nullptr;
}

// Handler First, then, when it succeeded, handler Second: an Eq event acts
// as both bound events.
template <EventHandler First, EventHandler Second>
bool inTurn(CSint *v, ConstraintLink *link, int oldValue, int newValue) {
  return First(v, link, oldValue, newValue) && Second(v, link, oldValue, newValue);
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
  return cs_createCSint(lo < INT_MIN ? INT_MIN : (int)lo, hi > INT_MAX ? INT_MAX : (int)hi);
}

// ---- Addition ---------------------------------------------------------------------

struct AddData {
  CSint *sum;
  CSint *x;
  CSint *y;
};

// A rule of two narrowings, the second re-reading bounds after the first:
// Then(p, q, r) runs after v's bound moved to t. When the first moves
// nothing, Then is the handler's tail call; otherwise both run out of line,
// so that a handler whose bounds most often move nothing needs no frame.
using RuleStep = bool (*)(CSint *, CSint *, CSint *);

template <RuleStep Then> [[gnu::noinline]] bool setMinThen(CSint *v, int t, CSint *p, CSint *q, CSint *r) {
  return rcsSetMin(v, t) && Then(p, q, r);
}
template <RuleStep Then> [[gnu::noinline]] bool setMaxThen(CSint *v, int t, CSint *p, CSint *q, CSint *r) {
  return rcsSetMax(v, t) && Then(p, q, r);
}
template <RuleStep Then> inline bool raiseMinThen(CSint *v, long long t, CSint *p, CSint *q, CSint *r) {
  if (t <= v->_min) return Then(p, q, r);
  return t <= v->_max && setMinThen<Then>(v, (int)t, p, q, r);
}
template <RuleStep Then> inline bool lowerMaxThen(CSint *v, long long t, CSint *p, CSint *q, CSint *r) {
  if (t >= v->_max) return Then(p, q, r);
  return t >= v->_min && setMaxThen<Then>(v, (int)t, p, q, r);
}

// Second steps of sum = a + b: b's bound follows the sum and a.
inline bool lowerOtherMax(CSint *sum, CSint *a, CSint *b) {
  return rcsLowerMax(b, (long long)sum->_max - a->_min);
}
inline bool raiseOtherMin(CSint *sum, CSint *a, CSint *b) {
  return rcsRaiseMin(b, (long long)sum->_min - a->_max);
}

// The lower bound of term a of sum = a + b rose; b's bounds are read after
// the sum moved, which matters when two of the variables are one.
inline bool addTermMinRose(CSint *sum, CSint *a, CSint *b) {
  return raiseMinThen<lowerOtherMax>(sum, (long long)a->_min + b->_min, sum, a, b);
}

// The upper bound of term a fell.
inline bool addTermMaxFell(CSint *sum, CSint *a, CSint *b) {
  return lowerMaxThen<raiseOtherMin>(sum, (long long)a->_max + b->_max, sum, a, b);
}

bool PaddNewMinEvent(CSint *v, ConstraintLink *link, int, int) {
  auto *d = rcsData<AddData>(link);
  if (v == d->x) return addTermMinRose(d->sum, d->x, d->y);
  if (v == d->y) return addTermMinRose(d->sum, d->y, d->x);
  // The sum's lower bound rose: x, then y (reading x's bounds anew).
  return raiseMinThen<raiseOtherMin>(d->x, (long long)d->sum->_min - d->y->_max, d->sum, d->x, d->y);
}

bool PaddNewMaxEvent(CSint *v, ConstraintLink *link, int, int) {
  auto *d = rcsData<AddData>(link);
  if (v == d->x) return addTermMaxFell(d->sum, d->x, d->y);
  if (v == d->y) return addTermMaxFell(d->sum, d->y, d->x);
  return lowerMaxThen<lowerOtherMax>(d->x, (long long)d->sum->_max - d->y->_min, d->sum, d->x, d->y);
}

constexpr EventHandler PaddEqEvent = inTurn<PaddNewMinEvent, PaddNewMaxEvent>;

// A term of z = term + other lost w: with z fixed, other loses z - w; then,
// with other fixed (read after), z loses w + other. The first step runs out
// of line, as in the bound rules.
inline bool termLossReachesSum(CSint *z, CSint *other, long long w) {
  return !rcsIsFixed(other) || rcsExclude(z, w + other->_min);
}
[[gnu::noinline]] bool termLossReachesBoth(CSint *z, CSint *other, long long w) {
  return rcsExclude(other, z->_min - w) && termLossReachesSum(z, other, w);
}

// z = x + y lost w: with x fixed, y loses w - x; then, with y fixed, x loses
// w - y.
inline bool sumLossReachesX(CSint *x, CSint *y, long long w) {
  return !rcsIsFixed(y) || rcsExclude(x, w - y->_min);
}
[[gnu::noinline]] bool sumLossReachesBoth(CSint *x, CSint *y, long long w) {
  return rcsExclude(y, w - x->_min) && sumLossReachesX(x, y, w);
}

bool PaddNeqEvent(CSint *v, ConstraintLink *link, int removed, int) {
  auto *d = rcsData<AddData>(link);
  CSint *z = d->sum, *x = d->x, *y = d->y;
  long long w = removed;
  if (v == x || v == y) {
    CSint *other = v == x ? y : x;
    return rcsIsFixed(z) ? termLossReachesBoth(z, other, w) : termLossReachesSum(z, other, w);
  }
  return rcsIsFixed(x) ? sumLossReachesBoth(x, y, w) : sumLossReachesX(x, y, w);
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

// Narrows v to r, lower bound first.
inline bool narrowTo(CSint *v, Range r) { return rcsRaiseMin(v, r.lo) && rcsLowerMax(v, r.hi); }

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
  return narrowTo(other, _div(product->_min, product->_max, f->_min, f->_max));
}

bool PmulNewMEvent(CSint *v, ConstraintLink *link, int, int) {
  auto *d = rcsData<MulData>(link);
  CSint *p = d->product, *x = d->x, *y = d->y;
  if (!keepOffZero(p, x) || !keepOffZero(p, y)) return false;
  if (v == x || v == y) {
    if (!narrowTo(p, _mul(x->_min, x->_max, y->_min, y->_max))) return false;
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


// x1 * x2 * ... * xn over the n >= 1 operands of args.
CSint *mulChain(ConstraintPosting &posting, int n, va_list args) {
  CSint *r = va_arg(args, CSint *);
  for (int i = 2; i <= n; ++i) {
    CSint *xi = va_arg(args, CSint *);
    Range b = _mul(r->_min, r->_max, xi->_min, xi->_max);
    CSint *next = newResultVar(b.lo, b.hi);
    if (!next || !postOnThree(posting, &Pmul, MulData{next, r, xi}, next, r, xi)) return nullptr;
    r = next;
  }
  return r;
}

// x1 / x2 / ... / xn over the n >= 1 operands of args.
CSint *divChain(ConstraintPosting &posting, int n, va_list args) {
  CSint *r = va_arg(args, CSint *);
  for (int i = 2; i <= n; ++i) {
    CSint *xi = va_arg(args, CSint *);
    CSint *next = newQuotient(r, xi);
    if (!next || !postOnThree(posting, &Pmul, MulData{r, next, xi}, next, r, xi)) return nullptr;
    r = next;
  }
  return r;
}

// ---- Linear sums and scalar products ------------------------------------------------
//
// One rule serves both: a linear sum is a scalar product whose coefficients
// are all 1, and the compiler folds them away. Only the records on the terms
// differ: a linear sum reacts to a term's lower and upper bound apart, a
// scalar product to either with the whole rule.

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

inline long long coefficientOf(const SigmaData *, int) { return 1; }
inline long long coefficientOf(const ScalProdData *d, int j) { return d->coeffs[j]; }

// LO and HI, the sums of the low and of the high contributions, and the
// widest contribution |c| * (max - min) of one term: a slack at least that
// large moves no term (see bites), and since bounds only narrow inside a
// handler it stays so for the whole pass over the terms.
struct Contributions {
  long long lo;
  long long hi;
  long long widest;
};

// Every partial sum lies between those checked for overflow at posting,
// since the bounds only narrow.
template <typename Data> inline Contributions contributions(const Data *d) {
  Contributions s = {0, 0, 0};
  for (int j = 0; j < d->size; ++j) {
    long long c = coefficientOf(d, j);
    const CSint *x = d->array[j];
    long long width = (long long)x->_max - x->_min;
    if (c > 0) {
      s.lo += c * x->_min;
      s.hi += c * x->_max;
      if (c * width > s.widest) s.widest = c * width;
    } else if (c < 0) {
      s.lo += c * x->_max;
      s.hi += c * x->_min;
      if (-c * width > s.widest) s.widest = -c * width;
    }
  }
  return s;
}

// Whether a slack is too large to move any term of contributions t.
inline bool movesNoTerm(long long slack, const Contributions &t) {
  return (slack < 0 ? -slack : slack) >= t.widest;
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
inline bool bites(long long slack, long long c, const CSint *x) {
  long long a = c < 0 ? -c : c;
  long long magnitude = slack < 0 ? -slack : slack;
  return magnitude < a * ((long long)x->_max - x->_min);
}

// Moves every term but skip by its share of a slack: with the high slack DH
// (HI - lo(S) >= 0) a term's far bound from the sum's top comes in (its low
// bound rises for c > 0), with the low slack DL (LO - hi(S) <= 0) the other
// one (its high bound falls for c > 0).
template <bool High, typename Data> bool narrowTerms(const Data *d, long long slack, int skip) {
  for (int j = 0; j < d->size; ++j) {
    long long c = coefficientOf(d, j);
    CSint *x = d->array[j];
    if (j == skip || c == 0 || !bites(slack, c, x)) continue;
    long long q = slack / c;
    bool ok = High == (c > 0) ? rcsRaiseMin(x, shifted(x->_max, q)) : rcsLowerMax(x, shifted(x->_min, q));
    if (!ok) return false;
  }
  return true;
}

// S's lower bound rose (High) or its upper bound fell: the terms follow.
template <bool High, typename Data> bool sumBoundMoved(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<Data>(link);
  CSint *s = d->sum;
  if (d->size < 1) return High ? s->_min <= 0 : s->_max >= 0;
  Contributions t = contributions(d);
  long long slack = High ? slackOf(t.hi, s->_min) : slackOf(t.lo, s->_max);
  if (High ? slack < 0 : slack > 0) return false;
  return movesNoTerm(slack, t) || narrowTerms<High>(d, slack, -1);
}

// Records on S.
constexpr EventHandler PsigmaVintNewMinEvent = sumBoundMoved<true, SigmaData>;
constexpr EventHandler PsigmaVintNewMaxEvent = sumBoundMoved<false, SigmaData>;
constexpr EventHandler PsigmaVintEqEvent = inTurn<PsigmaVintNewMinEvent, PsigmaVintNewMaxEvent>;
const EventHandlerTable PsigmaVint = {PsigmaVintNewMinEvent, PsigmaVintNewMaxEvent,
                                      PsigmaVintNewMinEvent, PsigmaVintNewMaxEvent,
                                      PsigmaVintEqEvent,     Ptrue};

constexpr EventHandler PscalProdVintNewMinEvent = sumBoundMoved<true, ScalProdData>;
constexpr EventHandler PscalProdVintNewMaxEvent = sumBoundMoved<false, ScalProdData>;
constexpr EventHandler PscalProdVintEqEvent = inTurn<PscalProdVintNewMinEvent, PscalProdVintNewMaxEvent>;
const EventHandlerTable PscalProdVint = {PscalProdVintNewMinEvent, PscalProdVintNewMaxEvent,
                                         PscalProdVintNewMinEvent, PscalProdVintNewMaxEvent,
                                         PscalProdVintEqEvent,     Ptrue};

// A term of a linear sum moved its lower bound (High false: S's lower bound
// and the other terms' upper bounds follow) or its upper bound (High).
template <bool High> bool sigmaTermMoved(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<SigmaData>(link);
  CSint *s = d->sum;
  Contributions t = contributions(d);
  long long slack = High ? slackOf(t.hi, s->_min) : slackOf(t.lo, s->_max);
  if (High ? slack < 0 : slack > 0) return false;
  if (!(High ? rcsLowerMax(s, t.hi) : rcsRaiseMin(s, t.lo))) return false;
  return movesNoTerm(slack, t) || narrowTerms<High>(d, slack, link->_index);
}

constexpr EventHandler PsigmaTintNewMinEvent = sigmaTermMoved<false>;
constexpr EventHandler PsigmaTintNewMaxEvent = sigmaTermMoved<true>;
constexpr EventHandler PsigmaTintEqEvent = inTurn<PsigmaTintNewMinEvent, PsigmaTintNewMaxEvent>;

const EventHandlerTable PsigmaTint = {PsigmaTintNewMinEvent, PsigmaTintNewMaxEvent,
                                      PsigmaTintNewMinEvent, PsigmaTintNewMaxEvent,
                                      PsigmaTintEqEvent,     Ptrue};

// Any bound of term i of a scalar product moved: tighten S, then every other
// term from the slacks taken at entry, both bounds from the bounds the term
// had before.
bool PscalProdTintNewMinEvent(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<ScalProdData>(link);
  CSint *s = d->sum;
  Contributions t = contributions(d);
  long long dl = slackOf(t.lo, s->_max), dh = slackOf(t.hi, s->_min);
  if (dl > 0 || dh < 0) return false;
  if (!rcsRaiseMin(s, t.lo) || !rcsLowerMax(s, t.hi)) return false;
  if (movesNoTerm(dh, t) && movesNoTerm(dl, t)) return true;
  for (int j = 0; j < d->size; ++j) {
    long long c = d->coeffs[j];
    if (j == link->_index || c == 0) continue;
    CSint *x = d->array[j];
    if (!bites(dh, c, x) && !bites(dl, c, x)) continue;
    long long qh = dh / c, ql = dl / c;
    long long lo = shifted(x->_max, c > 0 ? qh : ql);
    long long hi = shifted(x->_min, c > 0 ? ql : qh);
    if (!rcsRaiseMin(x, lo) || !rcsLowerMax(x, hi)) return false;
  }
  return true;
}

constexpr EventHandler PscalProdTintNewMaxEvent = PscalProdTintNewMinEvent;

constexpr EventHandler PscalProdTintEqEvent = inTurn<PscalProdTintNewMinEvent, PscalProdTintNewMinEvent>;

const EventHandlerTable PscalProdTint = {PscalProdTintNewMinEvent, PscalProdTintNewMaxEvent,
                                         PscalProdTintNewMinEvent, PscalProdTintNewMaxEvent,
                                         PscalProdTintEqEvent,     Ptrue};

// The sum S over [LO, HI] and its two records over identical blocks: Vint on
// S, Tint on the terms (link index = position). The sums are tested against
// 64 bits, which a scalar product's contributions can leave.
template <typename Data>
CSint *postSum(ConstraintPosting &posting, Data content, const EventHandlerTable *onSum,
               const EventHandlerTable *onTerms) {
  long long lo = 0, hi = 0;
  for (int j = 0; j < content.size; ++j) {
    long long c = coefficientOf(&content, j);
    long long p = c * content.array[j]->_min, q = c * content.array[j]->_max;
    if (__builtin_add_overflow(lo, p < q ? p : q, &lo) ||
        __builtin_add_overflow(hi, p < q ? q : p, &hi)) {
      rcsHandleOverflowError();
      return nullptr;
    }
  }
  CSint *s = newResultVar(lo, hi);
  if (!s) return nullptr;
  content.sum = s;
  bool posted = posting.postCopy(content, onSum, &s, 1) &&
                posting.postCopy(content, onTerms, content.array, content.size, RCS_POSITIONS);
  return posted ? s : nullptr;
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

CSint *doSub(ConstraintPosting &posting, CSint *a, CSint *b) {
  long long lo = (long long)a->_min - b->_max, hi = (long long)a->_max - b->_min;
  CSint *r = newResultVar(lo, hi);
  if (!r || lo == hi) return r;
  if (!rcsIsFixed(r)) {
    bool copied = rcsIsFixed(a) && rcsHasHoles(b)   ? copyHoles(r, b, -1, a->_min)
                  : rcsIsFixed(b) && rcsHasHoles(a) ? copyHoles(r, a, 1, -(long long)b->_min)
                                                    : true;
    if (!copied) return nullptr;
  }
  return postOnThree(posting, &Padd, AddData{a, r, b}, r, a, b) ? r : nullptr;
}

CSint *doSigma(ConstraintPosting &posting, CSint *const *array, int n) {
  return postSum(posting, SigmaData{nullptr, array, n}, &PsigmaVint, &PsigmaTint);
}

CSint *doScalProd(ConstraintPosting &posting, CSint *const *array, const int *coeffs, int n) {
  return postSum(posting, ScalProdData{nullptr, coeffs, array, n}, &PscalProdVint, &PscalProdTint);
}

// ---- Public constructors ------------------------------------------------------------
//
// Each opens its posting in its own frame: the call-site locator names the
// caller of the public function.

CSint *cs_Add(CSint *x, CSint *y) {
  if (!rcsValidCall(x, y)) return nullptr;
  long long lo = (long long)x->_min + y->_min, hi = (long long)x->_max + y->_max;
  CSint *z = newResultVar(lo, hi);
  if (!z || lo == hi) return z;
  if (rcsIsFixed(x) != rcsIsFixed(y)) {
    bool xFixed = rcsIsFixed(x);
    if (!copyHoles(z, xFixed ? y : x, 1, xFixed ? x->_min : y->_min)) return nullptr;
  }
  ConstraintPosting posting("cs_Add");
  return postOnThree(posting, &Padd, AddData{z, x, y}, z, x, y) ? z : nullptr;
}

CSint *cs_Sub(CSint *a, CSint *b) {
  if (!rcsValidCall(a, b)) return nullptr;
  ConstraintPosting posting("cs_Sub");
  return doSub(posting, a, b);
}

CSint *cs_Mul(CSint *x, CSint *y) {
  if (!rcsValidCall(x, y)) return nullptr;
  ConstraintPosting posting("cs_Mul");
  Range b = _mul(x->_min, x->_max, y->_min, y->_max);
  CSint *z = newResultVar(b.lo, b.hi);
  return z && postOnThree(posting, &Pmul, MulData{z, x, y}, z, x, y) ? z : nullptr;
}

CSint *cs_VMul(int n, ...) {
  ConstraintPosting posting("cs_VMul");
  va_list args;
  va_start(args, n);
  CSint *r = n >= 1 && rcsValidList(n, args) ? mulChain(posting, n, args) : nullptr;
  va_end(args);
  return r;
}

CSint *cs_Div(CSint *a, CSint *b) {
  if (!rcsValidCall(a, b)) return nullptr;
  ConstraintPosting posting("cs_Div");
  CSint *q = newQuotient(a, b);
  return q && postOnThree(posting, &Pmul, MulData{a, q, b}, q, a, b) ? q : nullptr;
}

CSint *cs_VDiv(int n, ...) {
  ConstraintPosting posting("cs_VDiv");
  va_list args;
  va_start(args, n);
  CSint *r = n >= 1 && rcsValidList(n, args) ? divChain(posting, n, args) : nullptr;
  va_end(args);
  return r;
}

CSint *cs_Sigma(CSint *const *array, int n) {
  if (!rcsValidArray(array, n)) return nullptr;
  if (n < 2) return n == 1 ? array[0] : CSINT(0);
  ConstraintPosting posting("cs_Sigma");
  return doSigma(posting, array, n);
}

CSint *cs_VAdd(int n, ...) {
  ConstraintPosting posting("cs_Vadd");
  va_list args;
  va_start(args, n);
  bool valid = rcsValidList(n, args);
  va_end(args);
  auto **array = valid ? static_cast<CSint **>(newTrailArray(n, sizeof(CSint *))) : nullptr;
  if (!array) return nullptr;
  va_start(args, n);
  for (int j = 0; j < n; ++j) array[j] = va_arg(args, CSint *);
  va_end(args);
  return n >= 2 ? doSigma(posting, array, n) : n == 1 ? array[0] : CSINT(0);
}

CSint *cs_VSub(int n, ...) {
  ConstraintPosting posting("cs_VSub");
  va_list args;
  va_start(args, n);
  bool valid = rcsValidList(n, args);
  va_end(args);
  // Without x1 there is nothing to subtract from.
  int k = n - 1;
  auto **array = valid && n >= 1 ? static_cast<CSint **>(newTrailArray(k, sizeof(CSint *))) : nullptr;
  if (!array) return nullptr;
  va_start(args, n);
  CSint *first = va_arg(args, CSint *);
  for (int j = 0; j < k; ++j) array[j] = va_arg(args, CSint *);
  va_end(args);
  CSint *t = k >= 2 ? doSigma(posting, array, k) : k == 1 ? array[0] : CSINT(0);
  return t ? doSub(posting, first, t) : nullptr;
}

CSint *cs_ScalProd(CSint *const *array, const int *coeffs, int n) {
  if (!rcsValidArray(array, n) || (n > 0 && !coeffs)) return nullptr;
  if (n < 1) return CSINT(0);
  ConstraintPosting posting("cs_ScalProd");
  return doScalProd(posting, array, coeffs, n);
}

CSint *cs_VScalProd(int n, ...) {
  ConstraintPosting posting("cs_VScalProd");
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
  return doScalProd(posting, array, coeffs, n);
}
