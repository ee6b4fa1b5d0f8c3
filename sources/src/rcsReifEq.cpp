// Reified equality: B = (x = y), B = (x != y), B = (x = c), B = (x != c),
// with B a new 0/1 variable.
//
// Two records per relation share one info: the record on B imposes the
// relation (or its negation) when B becomes fixed; the record on the
// variables fixes B once their domains decide the relation, and once B is
// fixed re-imposes the chosen side (pairs) or checks it (constants) on every
// later event. A relation decided at posting creates no record and returns
// a constant. Nothing is kept outside the domains, so the trail undoes all.
#include "qorv_internal.h"

namespace {

inline bool isFree(const CSint *b) { return b->_nbElements != 1; }

// Whether some value lies in both domains (the first common value ends the
// scan).
bool shareValue(const CSint *x, const CSint *y) {
  long long lo = x->_min > y->_min ? x->_min : y->_min;
  long long hi = x->_max < y->_max ? x->_max : y->_max;
  for (long long v = lo; v <= hi; ++v)
    if (rcsIsIn(x, (int)v) && rcsIsIn(y, (int)v)) return true;
  return false;
}

// Whether the domains decide x != y: disjoint bounds, or holes and no
// common value.
bool disjoint(const CSint *x, const CSint *y) {
  if (x->_max < y->_min || y->_max < x->_min) return true;
  return (rcsHasHoles(x) || rcsHasHoles(y)) && !shareValue(x, y);
}

inline bool fixedAlike(const CSint *x, const CSint *y) {
  return rcsIsFixed(x) && rcsIsFixed(y) && x->_min == y->_min;
}

// Imposes x = y: bounds first, then, with holes, the values one side lacks.
bool makeEqCondition(CSint *x, CSint *y) {
  if (x->_max < y->_min || y->_max < x->_min) return false;
  if (y->_min > x->_min && !rcsSetMin(x, y->_min)) return false;
  if (!rcsSetMin(y, x->_min)) return false;
  if (x->_max < y->_max && !rcsSetMax(y, x->_max)) return false;
  if (!rcsSetMax(x, y->_max)) return false;
  if (!rcsHasHoles(x) && !rcsHasHoles(y)) return true;
  for (long long v = x->_min, hi = x->_max; v <= hi; ++v) {
    bool inX = rcsIsIn(x, (int)v), inY = rcsIsIn(y, (int)v);
    if (inX != inY && !rcsRemoveValue(inX ? x : y, (int)v)) return false;
  }
  return true;
}

// Imposes x != y once one side is fixed.
bool removalRule(CSint *x, CSint *y) {
  if (rcsIsFixed(x) && !rcsRemoveValue(y, x->_min)) return false;
  return !rcsIsFixed(y) || rcsRemoveValue(x, y->_min);
}

// ---- Between two variables --------------------------------------------------------

// The relation x = y when holds, else x != y.
inline bool impose(bool holds, CSint *x, CSint *y) {
  return holds ? makeEqCondition(x, y) : removalRule(x, y);
}

bool PreifEqEvent(CSint *b, ConstraintLink *link, int, int) {
  auto *d = rcsData<ReifPairData>(link);
  return impose(b->_min == 1, d->x, d->y);
}

bool PreifNeqEvent(CSint *b, ConstraintLink *link, int, int) {
  auto *d = rcsData<ReifPairData>(link);
  return impose(b->_min == 0, d->x, d->y);
}

const EventHandlerTable PreifEq = {Ptrue, Ptrue, PreifEqEvent, PreifEqEvent, PreifEqEvent, Ptrue};
const EventHandlerTable PreifNeq = {Ptrue,         Ptrue,         PreifNeqEvent,
                                    PreifNeqEvent, PreifNeqEvent, Ptrue};

// B = (x = y) when equal, B = (x != y) otherwise.
template <bool equal> bool reifVarsEvent(const ReifTruthPairData *d) {
  CSint *b = d->truth, *x = d->x, *y = d->y;
  if (isFree(b)) {
    if (disjoint(x, y)) return rcsSetValue(b, equal ? 0 : 1);
    if (fixedAlike(x, y)) return rcsSetValue(b, equal ? 1 : 0);
    return true;
  }
  return impose((b->_min == 1) == equal, x, y);
}

bool PreifEqVarsEvent(CSint *, ConstraintLink *link, int, int) {
  return reifVarsEvent<true>(rcsData<ReifTruthPairData>(link));
}

bool PreifNeqVarsEvent(CSint *, ConstraintLink *link, int, int) {
  return reifVarsEvent<false>(rcsData<ReifTruthPairData>(link));
}

const EventHandlerTable PreifVarsEq = {PreifEqVarsEvent, PreifEqVarsEvent, PreifEqVarsEvent,
                                       PreifEqVarsEvent, PreifEqVarsEvent, PreifEqVarsEvent};
const EventHandlerTable PreifVarsNeq = {PreifNeqVarsEvent, PreifNeqVarsEvent, PreifNeqVarsEvent,
                                        PreifNeqVarsEvent, PreifNeqVarsEvent, PreifNeqVarsEvent};

// ---- Against a constant ---------------------------------------------------------------
//
// One rule serves both forms: `yes` is the value of B that means x = c (1 for
// cs_ReifEQ, 0 for cs_ReifNEQ).

template <int yes> bool reifValueEvent(CSint *b, const ReifValueData *d) {
  return b->_min == yes ? rcsSetValue(d->x, d->value) : rcsRemoveValue(d->x, d->value);
}

// x can no longer equal c.
template <int yes> bool valueLost(CSint *b) {
  return isFree(b) ? rcsSetValue(b, 1 - yes) : b->_min != yes;
}

template <int yes> bool reifVarNewMin(CSint *x, const ReifTruthValueData *d) {
  return x->_min <= d->value || valueLost<yes>(d->truth);
}

template <int yes> bool reifVarNewMax(CSint *x, const ReifTruthValueData *d) {
  return x->_max >= d->value || valueLost<yes>(d->truth);
}

template <int yes> bool reifVarEq(CSint *x, const ReifTruthValueData *d) {
  CSint *b = d->truth;
  bool equal = x->_min == d->value;
  if (isFree(b)) return rcsSetValue(b, equal ? yes : 1 - yes);
  return (b->_min == yes) == equal;
}

template <int yes> bool reifVarNeq(int removed, const ReifTruthValueData *d) {
  return removed != d->value || valueLost<yes>(d->truth);
}

bool PreifEQEvent(CSint *b, ConstraintLink *link, int, int) {
  return reifValueEvent<1>(b, rcsData<ReifValueData>(link));
}
bool PreifNEQEvent(CSint *b, ConstraintLink *link, int, int) {
  return reifValueEvent<0>(b, rcsData<ReifValueData>(link));
}

const EventHandlerTable PreifEQ = {Ptrue, Ptrue, PreifEQEvent, PreifEQEvent, PreifEQEvent, Ptrue};
const EventHandlerTable PreifNEQ = {Ptrue,         Ptrue,         PreifNEQEvent,
                                    PreifNEQEvent, PreifNEQEvent, Ptrue};

bool PreifEQVarNewMinEvent(CSint *x, ConstraintLink *link, int, int) {
  return reifVarNewMin<1>(x, rcsData<ReifTruthValueData>(link));
}
bool PreifEQVarNewMaxEvent(CSint *x, ConstraintLink *link, int, int) {
  return reifVarNewMax<1>(x, rcsData<ReifTruthValueData>(link));
}
bool PreifEQVarEqEvent(CSint *x, ConstraintLink *link, int, int) {
  return reifVarEq<1>(x, rcsData<ReifTruthValueData>(link));
}
bool PreifEQVarNeqEvent(CSint *, ConstraintLink *link, int removed, int) {
  return reifVarNeq<1>(removed, rcsData<ReifTruthValueData>(link));
}

const EventHandlerTable PreifVarEQ = {PreifEQVarNewMinEvent, PreifEQVarNewMaxEvent,
                                      PreifEQVarEqEvent,     PreifEQVarEqEvent,
                                      PreifEQVarEqEvent,     PreifEQVarNeqEvent};

bool PreifNEQVarNewMinEvent(CSint *x, ConstraintLink *link, int, int) {
  return reifVarNewMin<0>(x, rcsData<ReifTruthValueData>(link));
}
bool PreifNEQVarNewMaxEvent(CSint *x, ConstraintLink *link, int, int) {
  return reifVarNewMax<0>(x, rcsData<ReifTruthValueData>(link));
}
bool PreifNEQVarEqEvent(CSint *x, ConstraintLink *link, int, int) {
  return reifVarEq<0>(x, rcsData<ReifTruthValueData>(link));
}
bool PreifNEQVarNeqEvent(CSint *, ConstraintLink *link, int removed, int) {
  return reifVarNeq<0>(removed, rcsData<ReifTruthValueData>(link));
}

const EventHandlerTable PreifVarNEQ = {PreifNEQVarNewMinEvent, PreifNEQVarNewMaxEvent,
                                       PreifNEQVarEqEvent,     PreifNEQVarEqEvent,
                                       PreifNEQVarEqEvent,     PreifNEQVarNeqEvent};

}  // namespace

// ---- Posting ------------------------------------------------------------------------------

CSint *rcsPostReifPair(ConstraintPosting &posting, CSint *x, CSint *y,
                       const EventHandlerTable *onTruth, const EventHandlerTable *onVars) {
  CSint *b = cs_createCSint(0, 1);
  if (!b) return nullptr;
  CSint *vars[2] = {x, y};
  if (!posting.postCopy(ReifPairData{x, y}, onTruth, &b, 1)) return nullptr;
  if (!posting.postCopy(ReifTruthPairData{b, x, y}, onVars, vars, 2)) return nullptr;
  return b;
}

CSint *rcsPostReifValue(ConstraintPosting &posting, CSint *x, int c,
                        const EventHandlerTable *onTruth, const EventHandlerTable *onVar) {
  CSint *b = cs_createCSint(0, 1);
  if (!b) return nullptr;
  if (!posting.postCopy(ReifValueData{x, c}, onTruth, &b, 1)) return nullptr;
  if (!posting.postCopy(ReifTruthValueData{b, c}, onVar, &x, 1)) return nullptr;
  return b;
}

CSint *cs_ReifEq(CSint *x, CSint *y) {
  if (!rcsValidCall(x, y)) return nullptr;
  if (x == y) return CSINT(1);
  if (x->_max < y->_min || y->_max < x->_min) return CSINT(0);
  if (!rcsHasHoles(x) && !rcsHasHoles(y)) {
    if (fixedAlike(x, y)) return CSINT(1);
  } else if (!shareValue(x, y)) {
    return CSINT(0);
  }
  ConstraintPosting posting("cs_ReifEq");
  return rcsPostReifPair(posting, x, y, &PreifEq, &PreifVarsEq);
}

CSint *cs_ReifNeq(CSint *x, CSint *y) {
  if (!rcsValidCall(x, y)) return nullptr;
  if (x == y || fixedAlike(x, y)) return CSINT(0);
  if (disjoint(x, y)) return CSINT(1);
  ConstraintPosting posting("cs_ReifNeq");
  return rcsPostReifPair(posting, x, y, &PreifNeq, &PreifVarsNeq);
}

CSint *cs_ReifEQ(CSint *x, int c) {
  if (!rcsValidCall(x)) return nullptr;
  if (rcsIsFixed(x)) return CSINT(x->_min == c ? 1 : 0);
  if (!rcsIsIn(x, c)) return CSINT(0);
  ConstraintPosting posting("cs_ReifEQ");
  return rcsPostReifValue(posting, x, c, &PreifEQ, &PreifVarEQ);
}

CSint *cs_ReifNEQ(CSint *x, int c) {
  if (!rcsValidCall(x)) return nullptr;
  if (rcsIsFixed(x)) return CSINT(x->_min == c ? 0 : 1);
  if (!rcsIsIn(x, c)) return CSINT(1);
  ConstraintPosting posting("cs_ReifNEQ");
  return rcsPostReifValue(posting, x, c, &PreifNEQ, &PreifVarNEQ);
}
