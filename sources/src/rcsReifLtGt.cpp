// Reified ordering: B = (x < y), (x <= y), (x > y), (x >= y) and the forms
// against a constant, with B a new 0/1 variable.
//
// The scheme of reified equality on bounds only: the record on B imposes the
// relation or its negation once B is fixed; the record on the variables
// fixes B once the bounds decide the relation and, with B fixed, narrows the
// other variable from each new bound. x > y and x >= y are posted as y < x
// and y <= x. Value removals never wake these records. Every handler runs in
// constant time.
#include "qorv_internal.h"

namespace {

inline bool isFree(const CSint *b) { return b->_nbElements != 1; }

// a < b on bounds.
bool strict(CSint *a, CSint *b) {
  if (a->_min >= b->_max) return false;
  return rcsSetMax(a, b->_max - 1) && rcsSetMin(b, a->_min + 1);
}

// a <= b on bounds.
bool loose(CSint *a, CSint *b) {
  if (a->_min > b->_max) return false;
  return rcsSetMax(a, b->_max) && rcsSetMin(b, a->_min);
}

// ---- Between two variables --------------------------------------------------------
//
// One rule serves x < y and x <= y: `gap` is 1 for x < y (x + 1 <= y) and 0
// for x <= y (x + 0 <= y). Its negation is y + (1 - gap) <= x.

template <int gap> bool imposeOrder(CSint *x, CSint *y) {
  return gap ? strict(x, y) : loose(x, y);
}
template <int gap> bool imposeNegation(CSint *x, CSint *y) {
  return gap ? loose(y, x) : strict(y, x);
}

template <int gap> bool reifOrderEvent(CSint *b, const ReifPairData *d) {
  return b->_min == 1 ? imposeOrder<gap>(d->x, d->y) : imposeNegation<gap>(d->x, d->y);
}

// Whether the bounds make x + gap <= y impossible / certain.
template <int gap> inline bool refuted(const CSint *x, const CSint *y) {
  return (long long)x->_min + gap > y->_max;
}
template <int gap> inline bool entailed(const CSint *x, const CSint *y) {
  return (long long)x->_max + gap <= y->_min;
}

template <int gap> bool reifVarsNewMin(CSint *v, const ReifTruthPairData *d, int bound) {
  CSint *b = d->truth, *x = d->x, *y = d->y;
  if (isFree(b)) {
    if (v == x) return !refuted<gap>(x, y) || rcsSetValue(b, 0);
    return !entailed<gap>(x, y) || rcsSetValue(b, 1);
  }
  if (b->_min == 1) return v != x || rcsRaiseMin(y, (long long)bound + gap);
  return v == x || rcsRaiseMin(x, (long long)bound + 1 - gap);
}

template <int gap> bool reifVarsNewMax(CSint *v, const ReifTruthPairData *d, int bound) {
  CSint *b = d->truth, *x = d->x, *y = d->y;
  if (isFree(b)) {
    if (v == x) return !entailed<gap>(x, y) || rcsSetValue(b, 1);
    return !refuted<gap>(x, y) || rcsSetValue(b, 0);
  }
  if (b->_min == 1) return v == x || rcsLowerMax(x, (long long)bound - gap);
  return v != x || rcsLowerMax(y, (long long)bound - 1 + gap);
}

template <int gap> bool reifVarsEq(const ReifTruthPairData *d) {
  CSint *b = d->truth, *x = d->x, *y = d->y;
  if (isFree(b)) {
    if (refuted<gap>(x, y)) return rcsSetValue(b, 0);
    return !entailed<gap>(x, y) || rcsSetValue(b, 1);
  }
  return b->_min == 1 ? imposeOrder<gap>(x, y) : imposeNegation<gap>(x, y);
}

bool PreifLtEvent(CSint *b, ConstraintLink *link, int, int) {
  return reifOrderEvent<1>(b, rcsData<ReifPairData>(link));
}
bool PreifLeEvent(CSint *b, ConstraintLink *link, int, int) {
  return reifOrderEvent<0>(b, rcsData<ReifPairData>(link));
}

const EventHandlerTable PreifLt = {Ptrue, Ptrue, PreifLtEvent, PreifLtEvent, PreifLtEvent, Ptrue};
const EventHandlerTable PreifLe = {Ptrue, Ptrue, PreifLeEvent, PreifLeEvent, PreifLeEvent, Ptrue};

bool PreifLtVarsNewMinEvent(CSint *v, ConstraintLink *link, int, int bound) {
  return reifVarsNewMin<1>(v, rcsData<ReifTruthPairData>(link), bound);
}
bool PreifLtVarsNewMaxEvent(CSint *v, ConstraintLink *link, int, int bound) {
  return reifVarsNewMax<1>(v, rcsData<ReifTruthPairData>(link), bound);
}
bool PreifLtVarsEqEvent(CSint *, ConstraintLink *link, int, int) {
  return reifVarsEq<1>(rcsData<ReifTruthPairData>(link));
}

const EventHandlerTable PreifVarsLt = {PreifLtVarsNewMinEvent, PreifLtVarsNewMaxEvent,
                                       PreifLtVarsNewMinEvent, PreifLtVarsNewMaxEvent,
                                       PreifLtVarsEqEvent,     Ptrue};

bool PreifLeVarsNewMinEvent(CSint *v, ConstraintLink *link, int, int bound) {
  return reifVarsNewMin<0>(v, rcsData<ReifTruthPairData>(link), bound);
}
bool PreifLeVarsNewMaxEvent(CSint *v, ConstraintLink *link, int, int bound) {
  return reifVarsNewMax<0>(v, rcsData<ReifTruthPairData>(link), bound);
}
bool PreifLeVarsEqEvent(CSint *, ConstraintLink *link, int, int) {
  return reifVarsEq<0>(rcsData<ReifTruthPairData>(link));
}

const EventHandlerTable PreifVarsLe = {PreifLeVarsNewMinEvent, PreifLeVarsNewMaxEvent,
                                       PreifLeVarsNewMinEvent, PreifLeVarsNewMaxEvent,
                                       PreifLeVarsEqEvent,     Ptrue};

// ---- Against a constant ---------------------------------------------------------------
//
// Each relation is "x <= c - 1" (LT), "x <= c" (LE), "x >= c + 1" (GT) or
// "x >= c" (GE): an upper or a lower limit. B = 1 imposes the limit, B = 0
// the opposite one. Posting happens only while the answer is open, so the
// limits and their opposites fit 32 bits.

struct Limit {
  bool upper;  // x <= at when upper, x >= at otherwise
  int shift;   // at = c + shift
};

constexpr Limit LT = {true, -1}, LE = {true, 0}, GT = {false, 1}, GE = {false, 0};

template <Limit r> inline bool holdsSurely(const CSint *x, int limit) {
  return r.upper ? x->_max <= limit : x->_min >= limit;
}
template <Limit r> inline bool failsSurely(const CSint *x, int limit) {
  return r.upper ? x->_min > limit : x->_max < limit;
}

template <Limit r> bool reifLimitEvent(CSint *b, const ReifValueData *d) {
  int limit = d->value + r.shift;
  if (b->_min == 1) return r.upper ? rcsSetMax(d->x, limit) : rcsSetMin(d->x, limit);
  return r.upper ? rcsSetMin(d->x, limit + 1) : rcsSetMax(d->x, limit - 1);
}

// The handlers on x: while B is free, the bound that moved may decide B (a
// lower bound can only refute an upper limit and entail a lower one, and
// the other way round); an Eq event tests entailment first. With B fixed
// they only check that the answer still holds.
template <Limit r> bool checkAnswer(const CSint *x, const CSint *b, int limit) {
  return b->_min == 1 ? !failsSurely<r>(x, limit) : !holdsSurely<r>(x, limit);
}

template <Limit r> bool reifLimitNewMin(CSint *x, const ReifTruthValueData *d) {
  int limit = d->value + r.shift;
  CSint *b = d->truth;
  if (!isFree(b)) return checkAnswer<r>(x, b, limit);
  if (r.upper) return !failsSurely<r>(x, limit) || rcsSetValue(b, 0);
  return !holdsSurely<r>(x, limit) || rcsSetValue(b, 1);
}

template <Limit r> bool reifLimitNewMax(CSint *x, const ReifTruthValueData *d) {
  int limit = d->value + r.shift;
  CSint *b = d->truth;
  if (!isFree(b)) return checkAnswer<r>(x, b, limit);
  if (r.upper) return !holdsSurely<r>(x, limit) || rcsSetValue(b, 1);
  return !failsSurely<r>(x, limit) || rcsSetValue(b, 0);
}

template <Limit r> bool reifLimitEq(CSint *x, const ReifTruthValueData *d) {
  int limit = d->value + r.shift;
  CSint *b = d->truth;
  if (!isFree(b)) return checkAnswer<r>(x, b, limit);
  if (holdsSurely<r>(x, limit)) return rcsSetValue(b, 1);
  return !failsSurely<r>(x, limit) || rcsSetValue(b, 0);
}

// The three handlers on x and the one on B of one relation, and its tables.
#define RCS_REIF_LIMIT(R)                                                                   \
  bool Preif##R##Event(CSint *b, ConstraintLink *link, int, int) {                          \
    return reifLimitEvent<R>(b, rcsData<ReifValueData>(link));                              \
  }                                                                                         \
  bool Preif##R##VarsNewMinEvent(CSint *x, ConstraintLink *link, int, int) {                \
    return reifLimitNewMin<R>(x, rcsData<ReifTruthValueData>(link));                        \
  }                                                                                         \
  bool Preif##R##VarsNewMaxEvent(CSint *x, ConstraintLink *link, int, int) {                \
    return reifLimitNewMax<R>(x, rcsData<ReifTruthValueData>(link));                        \
  }                                                                                         \
  bool Preif##R##VarsEqEvent(CSint *x, ConstraintLink *link, int, int) {                    \
    return reifLimitEq<R>(x, rcsData<ReifTruthValueData>(link));                            \
  }                                                                                         \
  const EventHandlerTable Preif##R = {Ptrue,           Ptrue, Preif##R##Event,              \
                                      Preif##R##Event, Preif##R##Event, Ptrue};             \
  const EventHandlerTable PreifVars##R = {Preif##R##VarsNewMinEvent, Preif##R##VarsNewMaxEvent, \
                                          Preif##R##VarsNewMinEvent, Preif##R##VarsNewMaxEvent, \
                                          Preif##R##VarsEqEvent,     Ptrue};

RCS_REIF_LIMIT(LT)
RCS_REIF_LIMIT(LE)
RCS_REIF_LIMIT(GT)
RCS_REIF_LIMIT(GE)

#undef RCS_REIF_LIMIT

// B for x against c, or a constant when the bounds decide it.
template <Limit r>
CSint *reifLimit(ConstraintPosting &posting, CSint *x, int c, const EventHandlerTable *onTruth,
                 const EventHandlerTable *onVar) {
  if (!rcsValidCall(x)) return nullptr;
  long long limit = (long long)c + r.shift;
  bool holds = r.upper ? x->_max <= limit : x->_min >= limit;
  bool fails = r.upper ? x->_min > limit : x->_max < limit;
  if (fails) return CSINT(0);
  if (holds) return CSINT(1);
  return rcsPostReifValue(posting, x, c, onTruth, onVar);
}

// B = (x < y) for variables the bounds leave open.
CSint *doReifLt(ConstraintPosting &posting, CSint *x, CSint *y) {
  return rcsPostReifPair(posting, x, y, &PreifLt, &PreifVarsLt);
}

CSint *reifLe(ConstraintPosting &posting, CSint *x, CSint *y) {
  if (!rcsValidCall(x, y)) return nullptr;
  if (x == y) return CSINT(1);
  if (x->_min > y->_max) return CSINT(0);
  if (y->_min >= x->_max) return CSINT(1);
  return rcsPostReifPair(posting, x, y, &PreifLe, &PreifVarsLe);
}

CSint *reifLt(ConstraintPosting &posting, CSint *x, CSint *y) {
  if (!rcsValidCall(x, y)) return nullptr;
  if (x == y || x->_min >= y->_max) return CSINT(0);
  if (y->_min > x->_max) return CSINT(1);
  return doReifLt(posting, x, y);
}

}  // namespace

CSint *doReifLe(ConstraintInfo *info, CSint *x, CSint *y) {
  ConstraintPosting posting(info);
  return info ? reifLe(posting, x, y) : nullptr;
}

CSint *doReifLT(ConstraintInfo *info, CSint *x, int c) {
  ConstraintPosting posting(info);
  return info ? reifLimit<LT>(posting, x, c, &PreifLT, &PreifVarsLT) : nullptr;
}

CSint *cs_ReifLt(CSint *x, CSint *y) {
  ConstraintPosting posting("cs_ReifLt");
  return reifLt(posting, x, y);
}

CSint *cs_ReifGt(CSint *x, CSint *y) {
  ConstraintPosting posting("cs_ReifGt");
  return reifLt(posting, y, x);
}

CSint *cs_ReifLe(CSint *x, CSint *y) {
  ConstraintPosting posting("cs_ReifLe");
  return reifLe(posting, x, y);
}

CSint *cs_ReifGe(CSint *x, CSint *y) {
  ConstraintPosting posting("cs_ReifGe");
  return reifLe(posting, y, x);
}

CSint *cs_ReifLT(CSint *x, int c) {
  ConstraintPosting posting("cs_ReifLT");
  return reifLimit<LT>(posting, x, c, &PreifLT, &PreifVarsLT);
}

CSint *cs_ReifLE(CSint *x, int c) {
  ConstraintPosting posting("cs_ReifLE");
  return reifLimit<LE>(posting, x, c, &PreifLE, &PreifVarsLE);
}

CSint *cs_ReifGT(CSint *x, int c) {
  ConstraintPosting posting("cs_ReifGT");
  return reifLimit<GT>(posting, x, c, &PreifGT, &PreifVarsGT);
}

CSint *cs_ReifGE(CSint *x, int c) {
  ConstraintPosting posting("cs_ReifGE");
  return reifLimit<GE>(posting, x, c, &PreifGE, &PreifVarsGE);
}
