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

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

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
  int offset;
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

// The offset variable sum = x + c, c the value of y, which no restore can
// widen: the table Padd's rules take when y stays fixed, slot for slot. A
// rule's second step, the one that narrows y, never moves it once the first
// step holds, and a removal's step that would empty y fails exactly when the
// other step would empty the sum or x: one narrowing does each rule. y never
// changes, so every event is x's or the sum's.
inline long long offsetOf(const AddData *d) { return d->offset; }

bool PaddOffsetNewMinEvent(CSint *v, ConstraintLink *link, int, int) {
  auto *d = rcsData<AddData>(link);
  if (v == d->x) return rcsRaiseMin(d->sum, d->x->_min + offsetOf(d));
  return rcsRaiseMin(d->x, d->sum->_min - offsetOf(d));
}

bool PaddOffsetNewMaxEvent(CSint *v, ConstraintLink *link, int, int) {
  auto *d = rcsData<AddData>(link);
  if (v == d->x) return rcsLowerMax(d->sum, d->x->_max + offsetOf(d));
  return rcsLowerMax(d->x, d->sum->_max - offsetOf(d));
}

constexpr EventHandler PaddOffsetEqEvent = inTurn<PaddOffsetNewMinEvent, PaddOffsetNewMaxEvent>;

// The removal it passes on comes back to it as the removal of the value it
// lost: it does nothing with that, so only the other records hear it.
bool PaddOffsetNeqEvent(CSint *v, ConstraintLink *link, int removed, int) {
  auto *d = rcsData<AddData>(link);
  if (v == d->x) return rcsExcludeForOthers(d->sum, removed + offsetOf(d));
  return rcsExcludeForOthers(d->x, removed - offsetOf(d));
}

const EventHandlerTable PaddOffset = {PaddOffsetNewMinEvent, PaddOffsetNewMaxEvent, PaddOffsetNewMinEvent,
                                      PaddOffsetNewMaxEvent, PaddOffsetEqEvent,     PaddOffsetNeqEvent};

// The mirror c - x, a subtraction from a value c that no restore can widen,
// posted as c = R + x: the table Padd's rules take when the sum stays fixed.
// A term's rule narrows the other term, and the step on the sum fails
// exactly when that narrowing would empty it; a removal's second step finds
// nothing left to remove. The sum never changes: every event is a term's.
inline CSint *otherTerm(const AddData *d, const CSint *v) { return v == d->x ? d->y : d->x; }

bool PaddMirrorNewMinEvent(CSint *v, ConstraintLink *link, int, int) {
  auto *d = rcsData<AddData>(link);
  return rcsLowerMax(otherTerm(d, v), offsetOf(d) - v->_min);
}

bool PaddMirrorNewMaxEvent(CSint *v, ConstraintLink *link, int, int) {
  auto *d = rcsData<AddData>(link);
  return rcsRaiseMin(otherTerm(d, v), offsetOf(d) - v->_max);
}

constexpr EventHandler PaddMirrorEqEvent = inTurn<PaddMirrorNewMinEvent, PaddMirrorNewMaxEvent>;

// As for the offset variable, the removal it passes on comes back as the
// removal of the value it lost.
bool PaddMirrorNeqEvent(CSint *v, ConstraintLink *link, int removed, int) {
  auto *d = rcsData<AddData>(link);
  return rcsExcludeForOthers(otherTerm(d, v), offsetOf(d) - removed);
}

const EventHandlerTable PaddMirror = {PaddMirrorNewMinEvent, PaddMirrorNewMaxEvent, PaddMirrorNewMinEvent,
                                      PaddMirrorNewMaxEvent, PaddMirrorEqEvent,     PaddMirrorNeqEvent};

// Whether v keeps its one value for as long as a constraint posted now: it
// was created fixed, or it was fixed while no context is saved.
inline bool fixedForGood(const CSint *v) {
  return rcsIsFixed(v) && (v->_initMin == v->_initMax || _c._used == 0);
}

// Posts the record of d, attached to v0, v1, v2 in order, through the offset
// table when a term stays fixed (kept as the block's y, its value as the
// offset), or the mirror table when the sum does (its value the offset).
bool postAdd(ConstraintPosting &posting, AddData d, CSint *v0, CSint *v1, CSint *v2) {
  const EventHandlerTable *table = &Padd;
  if (fixedForGood(d.x)) std::swap(d.x, d.y);
  if (fixedForGood(d.y)) {
    table = &PaddOffset;
    d.offset = d.y->_min;
  } else if (fixedForGood(d.sum)) {
    table = &PaddMirror;
    d.offset = d.sum->_min;
  }
  return postOnThree(posting, table, d, v0, v1, v2);
}

// Gives the new variable r (not yet watched) the holes of v mapped by
// h -> sign * h + offset. Only images strictly inside r's bounds are
// cleared: a hole mapped beyond the 32-bit range is dropped, and so is one
// landing on a clamped bound, which must stay in the domain.
bool copyHoles(CSint *r, CSint *v, int sign, long long offset) {
  if (!rcsHasHoles(v)) return true;
  r->_domain = rcsCreateDomain(r->_min, r->_max);
  if (!r->_domain) return false;
  // The images w of v's interior, strictly inside r's bounds, a word at a
  // time: the bits of w, w + 1, ... are those of h = w - offset upward, or,
  // mirrored, of h = offset - w downward.
  long long from = sign > 0 ? v->_min + offset : offset - v->_max;
  long long to = sign > 0 ? v->_max + offset : offset - v->_min;
  long long lo = std::max(from, (long long)r->_min) + 1, hi = std::min(to, (long long)r->_max) - 1;
  if (lo > hi) return true;
  const Domain *d = v->_domain;
  long long cleared =
      sign > 0 ? rcsDomainClearWhere(r->_domain, (int)lo, (int)hi, [d, offset](long long w) { return ~rcsDomainBitsFrom(d, w - offset); })
               : rcsDomainClearWhere(r->_domain, (int)lo, (int)hi, [d, offset](long long w) {
                   return ~rcsReverseBits(rcsDomainBitsFrom(d, offset - w - 63));
                 });
  r->_nbElements -= (int)cleared;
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
// The quotient and remainder come from one division, inline (a library
// call per bound costs more than the division).
inline void quotientBounds(int a, int d, long long &ceil, long long &floor) {
  long long quot = (long long)a / d, rem = (long long)a % d;
  bool sameSign = (a >= 0) == (d > 0);
  ceil = quot + (rem != 0 && sameSign ? 1 : 0);
  floor = quot - (rem != 0 && !sameSign ? 1 : 0);
}

// The integers q with q * d = a for some a in [l1, h1], d in [l2, h2]; the
// divisor interval excludes 0. Empty (lo > hi) when there is none.
Range _div(int l1, int h1, int l2, int h2) {
  // Both intervals non-negative, the commonest case: the smallest quotient
  // divides the smallest dividend by the largest divisor, the largest the
  // largest by the smallest.
  if (l1 >= 0 && l2 > 0) return {((long long)l1 + h2 - 1) / h2, (long long)h1 / l2};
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
// With all three non-negative, a bound that other's own bound already meets
// (checked by a product, cheaper than the division) is left as it is.
inline bool divideInto(CSint *product, CSint *f, CSint *other) {
  if (!excludesZero(f)) return true;
  int l1 = product->_min, h1 = product->_max, l2 = f->_min, h2 = f->_max;
  if (l1 >= 0 && l2 > 0 && other->_min >= 0) {
    bool lowMet = l1 <= (long long)other->_min * h2, highMet = h1 >= (long long)other->_max * l2;
    if (lowMet && highMet) return true;
    return narrowTo(other, {lowMet ? other->_min : ((long long)l1 + h2 - 1) / h2,
                            highMet ? other->_max : (long long)h1 / l2});
  }
  return narrowTo(other, _div(l1, h1, l2, h2));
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
//
// Every handler sums the contributions of all terms (LO, HI) on entry. A
// scalar product sums them over a list of its own, built at posting, without
// the zero coefficients and with the positive ones first, so that the loops
// test no sign; exact 64-bit sums do not depend on the order. The narrowing
// passes keep the caller's order, which decides the order of the narrowings.
// Within one handler call only its own narrowings move bounds (the events
// they post are only queued), so a call that runs two rules in turn (an Eq
// event) follows the moves of the first in the sums instead of summing
// again: exact as long as no variable is listed twice.

// A term of a scalar product's own lists.
struct Term {
  CSint *x;
  int c;
  unsigned magnitude;  // |c|, which INT_MIN has only unsigned
};

// A linear sum's block is followed, in the same allocation, by a copy of its
// terms (the list its sums run over), ordered by address when it is long.
struct SigmaData {
  CSint *sum;
  CSint *const *array;
  int size;
  bool repeated = false;  // a variable is listed more than once
};

// A scalar product's block is followed by the list its sums run over
// (nbTerms terms, those with c > 0 in [0, nbPositive), each part ordered by
// address when the list is long), then by every term in the caller's order,
// for the passes.
struct ScalProdData {
  CSint *sum;
  const int *coeffs;
  CSint *const *array;
  int size;
  bool repeated = false;  // a variable is listed more than once
  int nbPositive = 0;
  int nbTerms = 0;
};

static_assert(sizeof(SigmaData) % alignof(CSint *) == 0 && sizeof(ScalProdData) % alignof(Term) == 0);

template <typename Item, typename Data> inline Item *listAfter(Data *d) {
  return reinterpret_cast<Item *>(d + 1);
}
inline CSint *const *sumList(const SigmaData *d) { return listAfter<CSint *const>(d); }
inline const Term *sumList(const ScalProdData *d) { return listAfter<const Term>(d); }
inline CSint *const *passList(const SigmaData *d) { return d->array; }
inline const Term *passList(const ScalProdData *d) { return sumList(d) + d->nbTerms; }

// A term of either list: its variable, its coefficient, and its reach
// |c| * (max - min): a slack moves a bound of the term by slack / |c|
// (truncated), which tightens only when its magnitude is below the reach. A
// width of at most 2^32 - 1 times |c| of at most 2^31 stays below 2^63.
inline CSint *variable(CSint *x) { return x; }
inline CSint *variable(const Term &t) { return t.x; }
inline long long coefficient(CSint *) { return 1; }
inline long long coefficient(const Term &t) { return t.c; }
inline long long reach(CSint *x) { return (long long)x->_max - x->_min; }
inline long long reach(const Term &t) { return t.magnitude * ((long long)t.x->_max - t.x->_min); }

inline long long coefficientOf(const SigmaData *, int) { return 1; }
inline long long coefficientOf(const ScalProdData *d, int j) { return d->coeffs[j]; }

// LO and HI, the sums of the low and of the high contributions, and the
// widest reach of one term: a slack at least that large moves no term.
// Bounds only narrow inside a handler, so the widest stays an upper bound
// for the whole call.
struct Sums {
  long long lo;
  long long hi;
  long long widest;
};

// n 32-bit bounds cannot leave 64 bits.
inline Sums sums(const SigmaData *d) {
  Sums s = {0, 0, 0};
#pragma GCC unroll 2
  for (CSint *const *p = sumList(d), *const *end = p + d->size; p < end; ++p) {
    long long l = (*p)->_min, h = (*p)->_max;
    s.lo += l;
    s.hi += h;
    if (h - l > s.widest) s.widest = h - l;
  }
  return s;
}

// Adds the contributions of a run of terms whose coefficients share one
// sign: the low one is c * min for c > 0, c * max for c < 0.
template <bool Positive>
inline void addRun(const Term *p, const Term *end, unsigned long long &lo, unsigned long long &hi,
                   long long &widest) {
#pragma GCC unroll 2
  for (; p < end; ++p) {
    long long atMin = (long long)p->c * p->x->_min, atMax = (long long)p->c * p->x->_max;
    long long l = Positive ? atMin : atMax, h = Positive ? atMax : atMin;
    lo += (unsigned long long)l;
    hi += (unsigned long long)h;
    if (h - l > widest) widest = h - l;
  }
}

// The total lies between the sums checked for overflow at posting (the bounds
// only narrow), but a partial sum in this order may not: the sums wrap in
// unsigned arithmetic and come out exact.
inline Sums sums(const ScalProdData *d) {
  unsigned long long lo = 0, hi = 0;
  long long widest = 0;
  const Term *list = sumList(d);
  addRun<true>(list, list + d->nbPositive, lo, hi, widest);
  addRun<false>(list + d->nbPositive, list + d->nbTerms, lo, hi, widest);
  return {(long long)lo, (long long)hi, widest};
}

// Whether a slack is too large to move any term of sums t.
inline bool movesNoTerm(long long slack, const Sums &t) { return (slack < 0 ? -slack : slack) >= t.widest; }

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

// Keeps the sums t exact after x, with coefficient c, moved from [lo, hi]:
// LO only rises, HI only falls.
inline void follow(Sums &t, long long c, int lo, int hi, const CSint *x) {
  long long up = (long long)x->_min - lo, down = (long long)x->_max - hi;
  t.lo += c * (c > 0 ? up : down);
  t.hi += c * (c > 0 ? down : up);
}

// Runs step on every entry of list[0, n) but skip's, in order, until a step
// fails.
template <typename Entry, typename Step> inline bool eachBut(const Entry *list, int n, int skip, Step step) {
  const Entry *p = list, *end = list + n, *hole = skip < 0 ? end : list + skip;
  for (; p < hole; ++p)
    if (!step(*p)) return false;
  if (hole == end) return true;
  for (p = hole + 1; p < end; ++p)
    if (!step(*p)) return false;
  return true;
}

// Moves every term but skip by its share of a slack: with the high slack DH
// (HI - lo(S) >= 0) a term's far bound from the sum's top comes in (its low
// bound rises for c > 0), with the low slack DL (LO - hi(S) <= 0) the other
// one (its high bound falls for c > 0). Track keeps t exact.
template <bool High, bool Track, typename Data>
[[gnu::always_inline]] inline bool narrowTerms(const Data *d, long long slack, int skip, Sums &t) {
  long long magnitude = slack < 0 ? -slack : slack;
  return eachBut(passList(d), d->size, skip, [&](const auto &e) {
    if (magnitude >= reach(e)) return true;
    CSint *x = variable(e);
    long long c = coefficient(e), q = slack / c;
    int lo = x->_min, hi = x->_max;
    if (!(High == (c > 0) ? rcsRaiseMin(x, shifted(hi, q)) : rcsLowerMax(x, shifted(lo, q)))) return false;
    if (Track) follow(t, c, lo, hi, x);
    return true;
  });
}

// Whether the first of two rules run in turn moved a term: LO only rises and
// HI only falls, by at least 1 for each term moved.
inline bool termsMoved(const Sums &before, const Sums &after) {
  return after.lo != before.lo || after.hi != before.hi;
}

// The sums for the second of two rules: those the first kept exact, unless a
// variable listed twice moved (it moves two contributions at once).
// Checking builds (QORV_CHECKS) compare the result with a summation anew.
template <typename Data> inline void resum(const Data *d, Sums &t, const Sums &before) {
  if (d->repeated && termsMoved(before, t)) t = sums(d);
#ifdef QORV_CHECKS
  Sums fresh = sums(d);
  RCS_ASSERT(fresh.lo == t.lo && fresh.hi == t.hi, "followed sums equal the sums taken anew");
#endif
}

// S's lower bound rose (High) or its upper bound fell: the terms follow.
template <bool High, bool Track, typename Data> [[gnu::always_inline]] inline bool sumRule(const Data *d, Sums &t) {
  CSint *s = d->sum;
  long long slack = High ? slackOf(t.hi, s->_min) : slackOf(t.lo, s->_max);
  if (High ? slack < 0 : slack > 0) return false;
  return movesNoTerm(slack, t) || narrowTerms<High, Track>(d, slack, -1, t);
}

template <bool High, typename Data> bool sumBoundMoved(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<Data>(link);
  CSint *s = d->sum;
  if (d->size < 1) return High ? s->_min <= 0 : s->_max >= 0;
  Sums t = sums(d);
  return sumRule<High, false>(d, t);
}

// S fixed: the rule for its lower bound, then the one for its upper bound.
template <typename Data> bool sumFixed(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<Data>(link);
  CSint *s = d->sum;
  if (d->size < 1) return s->_min <= 0 && s->_max >= 0;
  Sums t = sums(d), before = t;
  if (!sumRule<true, true>(d, t)) return false;
  resum(d, t, before);
  return sumRule<false, false>(d, t);
}

// Records on S.
constexpr EventHandler PsigmaVintNewMinEvent = sumBoundMoved<true, SigmaData>;
constexpr EventHandler PsigmaVintNewMaxEvent = sumBoundMoved<false, SigmaData>;
constexpr EventHandler PsigmaVintEqEvent = sumFixed<SigmaData>;
const EventHandlerTable PsigmaVint = {PsigmaVintNewMinEvent, PsigmaVintNewMaxEvent,
                                      PsigmaVintNewMinEvent, PsigmaVintNewMaxEvent,
                                      PsigmaVintEqEvent,     Ptrue};

constexpr EventHandler PscalProdVintNewMinEvent = sumBoundMoved<true, ScalProdData>;
constexpr EventHandler PscalProdVintNewMaxEvent = sumBoundMoved<false, ScalProdData>;
constexpr EventHandler PscalProdVintEqEvent = sumFixed<ScalProdData>;
const EventHandlerTable PscalProdVint = {PscalProdVintNewMinEvent, PscalProdVintNewMaxEvent,
                                         PscalProdVintNewMinEvent, PscalProdVintNewMaxEvent,
                                         PscalProdVintEqEvent,     Ptrue};

// A term of a linear sum moved its lower bound (High false: S's lower bound
// and the other terms' upper bounds follow) or its upper bound (High).
template <bool High, bool Track>
[[gnu::always_inline]] inline bool sigmaTermRule(const SigmaData *d, Sums &t, int skip) {
  CSint *s = d->sum;
  long long slack = High ? slackOf(t.hi, s->_min) : slackOf(t.lo, s->_max);
  if (High ? slack < 0 : slack > 0) return false;
  if (!(High ? rcsLowerMax(s, t.hi) : rcsRaiseMin(s, t.lo))) return false;
  return movesNoTerm(slack, t) || narrowTerms<High, Track>(d, slack, skip, t);
}

template <bool High> bool sigmaTermMoved(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<SigmaData>(link);
  Sums t = sums(d);
  return sigmaTermRule<High, false>(d, t, link->_index);
}

bool PsigmaTintEqEvent(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<SigmaData>(link);
  Sums t = sums(d), before = t;
  if (!sigmaTermRule<false, true>(d, t, link->_index)) return false;
  resum(d, t, before);
  return sigmaTermRule<true, false>(d, t, link->_index);
}

constexpr EventHandler PsigmaTintNewMinEvent = sigmaTermMoved<false>;
constexpr EventHandler PsigmaTintNewMaxEvent = sigmaTermMoved<true>;

const EventHandlerTable PsigmaTint = {PsigmaTintNewMinEvent, PsigmaTintNewMaxEvent,
                                      PsigmaTintNewMinEvent, PsigmaTintNewMaxEvent,
                                      PsigmaTintEqEvent,     Ptrue};

// Any bound of term skip of a scalar product moved: tighten S, then every
// other term from the slacks taken at entry, both bounds from the bounds the
// term had before. A bound whose slack is too large to bite is left alone:
// its narrowing would not move it.
template <bool Track> [[gnu::always_inline]] inline bool scalProdTermRule(const ScalProdData *d, Sums &t, int skip) {
  CSint *s = d->sum;
  long long dl = slackOf(t.lo, s->_max), dh = slackOf(t.hi, s->_min);
  if (dl > 0 || dh < 0) return false;
  if (!rcsRaiseMin(s, t.lo) || !rcsLowerMax(s, t.hi)) return false;
  long long least = -dl < dh ? -dl : dh;  // the smaller slack in magnitude
  if (least >= t.widest) return true;
  return eachBut(passList(d), d->size, skip, [&](const Term &e) {
    long long r = reach(e);
    if (least >= r) return true;
    CSint *x = e.x;
    long long c = e.c;
    // The slack that raises x's lower bound and the one that lowers its upper.
    long long up = c > 0 ? dh : dl, down = c > 0 ? dl : dh;
    int lo = x->_min, hi = x->_max;
    if ((up < 0 ? -up : up) < r && !rcsRaiseMin(x, shifted(hi, up / c))) return false;
    if ((down < 0 ? -down : down) < r && !rcsLowerMax(x, shifted(lo, down / c))) return false;
    if (Track) follow(t, c, lo, hi, x);
    return true;
  });
}

bool PscalProdTintNewMinEvent(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<ScalProdData>(link);
  Sums t = sums(d);
  return scalProdTermRule<false>(d, t, link->_index);
}

constexpr EventHandler PscalProdTintNewMaxEvent = PscalProdTintNewMinEvent;

// The rule twice. When the first moved nothing, the second meets the same
// bounds and moves nothing either.
bool PscalProdTintEqEvent(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<ScalProdData>(link);
  CSint *s = d->sum;
  Sums t = sums(d), before = t;
  int sumLo = s->_min, sumHi = s->_max;
  if (!scalProdTermRule<true>(d, t, link->_index)) return false;
  resum(d, t, before);
  if (!termsMoved(before, t) && s->_min == sumLo && s->_max == sumHi) return true;
  return scalProdTermRule<false>(d, t, link->_index);
}

const EventHandlerTable PscalProdTint = {PscalProdTintNewMinEvent, PscalProdTintNewMaxEvent,
                                         PscalProdTintNewMinEvent, PscalProdTintNewMaxEvent,
                                         PscalProdTintEqEvent,     Ptrue};

// ---- Posting sums

inline bool byAddress(const CSint *a, const CSint *b) { return a < b; }
inline bool byAddress(const Term &a, const Term &b) { return a.x < b.x; }

// Whether a variable appears in both of two runs ordered by address.
template <typename T> bool shareAVariable(const T *a, const T *aEnd, const T *b, const T *bEnd) {
  while (a < aEnd && b < bEnd) {
    if (byAddress(*a, *b))
      ++a;
    else if (byAddress(*b, *a))
      ++b;
    else
      return true;
  }
  return false;
}

// Orders a run by address; whether a variable appears twice in it.
template <typename T> bool sortRun(T *first, T *last) {
  std::sort(first, last, [](const T &a, const T &b) { return byAddress(a, b); });
  return last - first > 1 && shareAVariable(first, last - 1, first + 1, last);
}

// Up to this many terms, comparing every pair costs less than ordering.
constexpr long SHORT_LIST = 32;

// Whether a variable appears twice in a short list.
template <typename T> bool pairRepeats(const T *first, const T *last) {
  for (const T *a = first; a < last; ++a)
    for (const T *b = a + 1; b < last; ++b)
      if (variable(*a) == variable(*b)) return true;
  return false;
}

// The size of a block with its lists.
inline size_t blockBytes(const SigmaData &d) { return sizeof d + (size_t)d.size * sizeof(CSint *); }
inline size_t blockBytes(const ScalProdData &d) {
  size_t nonzero = 0;
  for (int j = 0; j < d.size; ++j) nonzero += d.coeffs[j] != 0;
  return sizeof d + (nonzero + (size_t)d.size) * sizeof(Term);
}

void fillLists(SigmaData *d) {
  CSint **list = listAfter<CSint *>(d);
  std::copy(d->array, d->array + d->size, list);
  d->repeated = d->size <= SHORT_LIST ? pairRepeats(list, list + d->size) : sortRun(list, list + d->size);
}

void fillLists(ScalProdData *d) {
  Term *list = listAfter<Term>(d), *t = list;
  auto termAt = [d](int j) {
    int c = d->coeffs[j];
    return Term{d->array[j], c, c < 0 ? 0u - (unsigned)c : (unsigned)c};
  };
  for (int j = 0; j < d->size; ++j)
    if (d->coeffs[j] > 0) *t++ = termAt(j);
  Term *negative = t;
  for (int j = 0; j < d->size; ++j)
    if (d->coeffs[j] < 0) *t++ = termAt(j);
  d->nbPositive = (int)(negative - list);
  d->nbTerms = (int)(t - list);
  for (int j = 0; j < d->size; ++j) t[j] = termAt(j);
  if (t - list <= SHORT_LIST) {
    d->repeated = pairRepeats(list, t);
    return;
  }
  bool positiveTwice = sortRun(list, negative), negativeTwice = sortRun(negative, t);
  d->repeated = positiveTwice || negativeTwice || shareAVariable(list, negative, negative, t);
}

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
  size_t bytes = blockBytes(content);
  auto *first = static_cast<Data *>(rcsAllocate(bytes));
  if (first) {
    std::memcpy(static_cast<void *>(first), &content, sizeof content);
    fillLists(first);
  }
  if (!posting.post(first, onSum, &s, 1)) return nullptr;
  // The first block lives on with its record on S.
  void *second = rcsAllocate(bytes);
  if (second) std::memcpy(second, first, bytes);
  return posting.post(second, onTerms, content.array, content.size, RCS_POSITIONS) ? s : nullptr;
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

// ---- Linear inequality ------------------------------------------------------------
//
// sum c_j * x_j <= k with no variable for the sum: one record on every term
// (link index = the term's position). Only a rise of the low contribution
// LO (a lower bound of a term with c > 0, an upper bound of one with c < 0)
// can narrow anything; then each term's high contribution comes down to its
// low one plus the slack k - LO. The narrowings move no low contribution, so
// one pass reaches the constraint's fixpoint (unless a variable is listed
// twice, whose narrowings wake the record again). Posting bounds every
// contribution's magnitude so that the sums stay within 2^62.

struct LinearTerm {
  CSint *x;
  long long c;
};

struct LinearLe {
  long long k;
  int n;
  LinearTerm terms[];
};

inline long long lowContribution(const LinearTerm &t) { return t.c * (t.c > 0 ? t.x->_min : t.x->_max); }

// |c| * width < 2^63: a slack at least that large moves nothing.
inline long long reach(const LinearTerm &t) {
  return (t.c < 0 ? -t.c : t.c) * ((long long)t.x->_max - t.x->_min);
}

// The pass over the terms runs only when the slack is below the widest
// reach, which the sum's own loop finds: most events leave every term alone.
bool linearLePropagate(const LinearLe *d) {
  long long lo = 0, widest = 0;
  for (int j = 0; j < d->n; ++j) {
    lo += lowContribution(d->terms[j]);
    widest = std::max(widest, reach(d->terms[j]));
  }
  long long slack = d->k - lo;
  if (slack < 0) return false;
  if (slack >= widest) return true;
  for (int j = 0; j < d->n; ++j) {
    const LinearTerm &t = d->terms[j];
    CSint *x = t.x;
    long long magnitude = t.c < 0 ? -t.c : t.c;
    if (slack >= reach(t)) continue;
    long long q = slack / magnitude;
    if (!(t.c > 0 ? rcsLowerMax(x, x->_min + q) : rcsRaiseMin(x, x->_max - q))) return false;
  }
  return true;
}

// Low: the event raised a lower bound (else it lowered an upper one).
template <bool Low> bool linearLeBoundMoved(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<LinearLe>(link);
  long long c = d->terms[link->_index].c;
  return (Low ? c <= 0 : c >= 0) || linearLePropagate(d);
}

bool linearLeFixed(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<LinearLe>(link);
  return d->terms[link->_index].c == 0 || linearLePropagate(d);
}

constexpr EventHandler PlinearLeNewMinEvent = linearLeBoundMoved<true>;
constexpr EventHandler PlinearLeNewMaxEvent = linearLeBoundMoved<false>;
constexpr EventHandler PlinearLeEqEvent = linearLeFixed;
const EventHandlerTable PlinearLe = {PlinearLeNewMinEvent, PlinearLeNewMaxEvent,
                                     PlinearLeNewMinEvent, PlinearLeNewMaxEvent,
                                     PlinearLeEqEvent,     Ptrue};

}  // namespace

bool cs_LinLE(CSint *const *vars, const int *coeffs, int n, long long k) {
  if (!rcsValidArray(vars, n) || n < 0 || (n > 0 && !coeffs)) return rcsArgumentError();
  // The contributions' magnitudes, summed exactly: within 2^62, no sum of
  // them leaves 64 bits.
  constexpr long long limit = 1LL << 62;
  __int128 reach = 0, lo = 0, hi = 0;
  for (int j = 0; j < n; ++j) {
    __int128 a = (__int128)coeffs[j] * vars[j]->_min, b = (__int128)coeffs[j] * vars[j]->_max;
    reach += std::max(a < 0 ? -a : a, b < 0 ? -b : b);
    lo += std::min(a, b);
    hi += std::max(a, b);
  }
  if (reach > limit) {
    rcsHandleOverflowError();
    return false;
  }
  if (hi <= k) return true;
  if (lo > k) return false;
  ConstraintPosting posting("cs_LinLE");
  auto *d = static_cast<LinearLe *>(rcsAllocate(sizeof(LinearLe) + (size_t)n * sizeof(LinearTerm)));
  if (d) {
    d->k = k;
    d->n = n;
    for (int j = 0; j < n; ++j) d->terms[j] = {vars[j], coeffs[j]};
  }
  return posting.post(d, &PlinearLe, vars, n, RCS_POSITIONS) && linearLePropagate(d);
}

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
  return postAdd(posting, AddData{a, r, b, 0}, r, a, b) ? r : nullptr;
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
  return postAdd(posting, AddData{z, x, y, 0}, z, x, y) ? z : nullptr;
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
