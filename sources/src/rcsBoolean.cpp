// Constraints over 0/1 variables: clauses, reified clauses and conjunctions,
// and the number of true variables between two bounds.
//
// Clauses: unit propagation with two watched literals (Moskewicz et al.,
// Chaff, 2001), which is domain consistent on a clause. Each literal is a
// variable and a sign (positives first); the advisor only wakes the clause
// when a watched literal becomes false, so that an event on any other
// literal costs one test. Invariant between runs: the two watches are
// distinct positions (one when there is a single literal), and a false one
// means that no literal but the other watch is open, unless the constraint
// is subsumed. The watches are plain ints, never trailed: a watch false in a
// restored state was false when a run kept it, and so were all the
// unwatched literals then, which the restored state keeps false too. A
// reified clause (b = holds exactly when the clause holds) waits with one or
// no open watch while b is free; its advisor also wakes it when any literal
// becomes true, or b is fixed. A reified conjunction is the reified clause
// of the negated literals with b read negated.
//
// Counting: lo <= the number of true x[i] <= hi (or = a count variable, whose
// bounds then stand for lo and hi and are narrowed to the ones and the ones
// still possible, or of a given parity, the last open one then fixed), with
// the number of ones
// and of zeros kept by the advisor, and the positions still free in a
// sparse set; a run fixes the free ones when a bound is reached, which is
// domain consistent over distinct variables (a repeated one counts once per
// occurrence and is pruned as that many).
#include "qorv_internal.h"

#include <algorithm>
#include <cstdlib>
#include <climits>
#include <functional>

namespace {

struct ClauseProp {
  Propagator base;
  CSint **x;    // owned; x[0..nPos) appear positive, x[nPos..n) negative
  int n, nPos;
  int watch[2];
  CSint *b;     // reified: b = holds exactly when the clause holds
  int holds;
  int trueAt;   // a literal the advisor saw become true, or -1 (a stale one is only re-read)
};

// 1 when literal i is true, 0 when false, -1 while its variable is free.
inline int literal(const ClauseProp *d, int i) {
  const CSint *v = d->x[i];
  if (v->_min != v->_max) return -1;
  return (v->_min == 1) == (i < d->nPos);
}

inline bool makeTrue(const ClauseProp *d, int i) { return rcsSetValue(d->x[i], i < d->nPos); }
inline bool makeFalse(const ClauseProp *d, int i) { return rcsSetValue(d->x[i], i >= d->nPos); }

// A literal other than from and other that is not false, searched from
// just after from, or -1.
int replacement(const ClauseProp *d, int from, int other) {
  for (int step = 1; step < d->n; ++step) {
    int j = from + step < d->n ? from + step : from + step - d->n;
    if (j != other && literal(d, j) != 0) return j;
  }
  return -1;
}

PropagatorStatus clausePropagate(Propagator *p) {
  auto *d = reinterpret_cast<ClauseProp *>(p);
  for (int k = 0; k < 2; ++k) {
    int w = d->watch[k], other = d->watch[1 - k];
    if (literal(d, w) != 0) continue;
    int j = replacement(d, w, other);
    if (j < 0) {
      int last = literal(d, other);
      if (last == 0) return RCS_PROP_FAILED;
      return last == 1 || makeTrue(d, other) ? RCS_PROP_SUBSUMED : RCS_PROP_FAILED;
    }
    d->watch[k] = j;
  }
  return literal(d, d->watch[0]) == 1 || literal(d, d->watch[1]) == 1 ? RCS_PROP_SUBSUMED
                                                                       : RCS_PROP_FIX;
}

RcsAdvice clauseAdvise(Propagator *p, CSint *, int position, unsigned, int, int) {
  auto *d = reinterpret_cast<ClauseProp *>(p);
  bool watched = position == d->watch[0] || position == d->watch[1];
  return watched && literal(d, position) == 0 ? RCS_ADVICE_SCHEDULE : RCS_ADVICE_NONE;
}

void clauseDestroy(Propagator *p) { std::free(reinterpret_cast<ClauseProp *>(p)->x); }

const PropagatorClass Pclause = {clausePropagate, clauseAdvise, clauseDestroy};

// The reified clause. Its watches are the first min(n, 2) entries of watch.
PropagatorStatus reifClausePropagate(Propagator *p) {
  auto *d = reinterpret_cast<ClauseProp *>(p);
  bool bFixed = d->b->_min == d->b->_max;
  if (bFixed && d->b->_min != d->holds) {
    for (int i = 0; i < d->n; ++i)
      if (!makeFalse(d, i)) return RCS_PROP_FAILED;
    return RCS_PROP_SUBSUMED;
  }
  if (d->trueAt >= 0 && literal(d, d->trueAt) == 1)
    return rcsSetValue(d->b, d->holds) ? RCS_PROP_SUBSUMED : RCS_PROP_FAILED;
  d->trueAt = -1;
  int watches = d->n < 2 ? d->n : 2, open = 0, lastOpen = -1;
  for (int k = 0; k < watches; ++k) {
    int w = d->watch[k];
    if (literal(d, w) == 0) {
      int j = replacement(d, w, watches == 2 ? d->watch[1 - k] : w);
      if (j < 0) continue;
      d->watch[k] = w = j;
    }
    if (literal(d, w) == 1)
      return rcsSetValue(d->b, d->holds) ? RCS_PROP_SUBSUMED : RCS_PROP_FAILED;
    ++open;
    lastOpen = w;
  }
  if (open == 0) return rcsSetValue(d->b, !d->holds) ? RCS_PROP_SUBSUMED : RCS_PROP_FAILED;
  if (open == 1 && bFixed) return makeTrue(d, lastOpen) ? RCS_PROP_SUBSUMED : RCS_PROP_FAILED;
  return RCS_PROP_FIX;
}

RcsAdvice reifClauseAdvise(Propagator *p, CSint *, int position, unsigned, int, int) {
  auto *d = reinterpret_cast<ClauseProp *>(p);
  if (position == d->n) return RCS_ADVICE_SCHEDULE;
  int state = literal(d, position);
  if (state == 1) {
    d->trueAt = position;
    return RCS_ADVICE_SCHEDULE;
  }
  bool watched = position == d->watch[0] || position == d->watch[1];
  return watched && state == 0 ? RCS_ADVICE_SCHEDULE : RCS_ADVICE_NONE;
}

const PropagatorClass PreifClause = {reifClausePropagate, reifClauseAdvise, clauseDestroy};

struct Literal {
  CSint *v;
  bool positive;
};

// Narrows the variables to 0..1.
bool narrowToBoolean(CSint *const *vars, int n) {
  for (int i = 0; i < n; ++i)
    if (!rcsSetMin(vars[i], 0) || !rcsSetMax(vars[i], 1)) return false;
  return true;
}

// The literals of a clause over pos and neg, normalised: each variable once
// (sorted by address), the fixed ones dropped. Fails on no memory.
struct Clause {
  Literal *literals = nullptr;
  int n = 0;
  bool tautology = false;  // a literal is true, or a variable appears with both signs
  ~Clause() { std::free(literals); }

  bool build(CSint *const *pos, int nPos, CSint *const *neg, int nNeg) {
    int total = nPos + nNeg;
    literals = static_cast<Literal *>(rcsAllocate(sizeof(Literal) * (size_t)(total > 0 ? total : 1)));
    if (!literals) return false;
    for (int i = 0; i < nPos; ++i) literals[i] = {pos[i], true};
    for (int i = 0; i < nNeg; ++i) literals[nPos + i] = {neg[i], false};
    std::sort(literals, literals + total, [](const Literal &a, const Literal &b) {
      return a.v != b.v ? std::less<CSint *>()(a.v, b.v) : a.positive < b.positive;
    });
    // Sorted, a variable's literals are side by side, the negative first.
    for (int i = 0; i < total; ++i) {
      if (n > 0 && literals[n - 1].v == literals[i].v)
        tautology = tautology || literals[n - 1].positive != literals[i].positive;
      else
        literals[n++] = literals[i];
    }
    int kept = 0;
    for (int i = 0; i < n; ++i) {
      const CSint *v = literals[i].v;
      if (v->_min != v->_max)
        literals[kept++] = literals[i];
      else
        tautology = tautology || (v->_min == 1) == literals[i].positive;
    }
    n = kept;
    return true;
  }
};

// The propagator over the open literals of c, positives first; null with
// the no-memory handler run.
ClauseProp *clauseBlock(const Clause &c) {
  auto *d = rcsNewPropagator<ClauseProp>();
  if (!d) return nullptr;
  d->x = static_cast<CSint **>(rcsAllocate(sizeof(CSint *) * (size_t)c.n));
  if (!d->x) {
    std::free(d);
    return nullptr;
  }
  for (int i = 0; i < c.n; ++i)
    if (c.literals[i].positive) d->x[d->nPos++] = c.literals[i].v;
  d->n = d->nPos;
  for (int i = 0; i < c.n; ++i)
    if (!c.literals[i].positive) d->x[d->n++] = c.literals[i].v;
  d->watch[0] = 0;
  d->watch[1] = c.n > 1 ? 1 : 0;
  d->trueAt = -1;
  return d;
}

bool postClause(ConstraintPosting &posting, CSint *const *pos, int nPos, CSint *const *neg, int nNeg) {
  if (!narrowToBoolean(pos, nPos) || !narrowToBoolean(neg, nNeg)) return false;
  Clause c;
  if (!c.build(pos, nPos, neg, nNeg)) return false;
  if (c.tautology) return true;
  if (c.n == 0) return false;
  if (c.n == 1) return rcsSetValue(c.literals[0].v, c.literals[0].positive);
  ClauseProp *d = clauseBlock(c);
  Subscription subs[] = {{d ? d->x : nullptr, c.n, RCS_ON_FIX, 0}};
  if (!posting.post(d ? &d->base : nullptr, &Pclause, RCS_COST_LINEAR, subs, 1)) return false;
  return rcsPropagateScheduled();
}

bool postReifClause(ConstraintPosting &posting, CSint *const *pos, int nPos, CSint *const *neg,
                    int nNeg, CSint *b, int holds) {
  if (!narrowToBoolean(pos, nPos) || !narrowToBoolean(neg, nNeg) || !narrowToBoolean(&b, 1))
    return false;
  Clause c;
  if (!c.build(pos, nPos, neg, nNeg)) return false;
  if (c.tautology) return rcsSetValue(b, holds);
  if (c.n == 0) return rcsSetValue(b, !holds);
  ClauseProp *d = clauseBlock(c);
  if (d) {
    d->b = b;
    d->holds = holds;
  }
  Subscription subs[] = {{d ? d->x : nullptr, c.n, RCS_ON_FIX, 0}, {&b, 1, RCS_ON_FIX, c.n}};
  if (!posting.post(d ? &d->base : nullptr, &PreifClause, RCS_COST_LINEAR, subs, 2)) return false;
  return rcsPropagateScheduled();
}

// ---- Counting --------------------------------------------------------------------------

struct CountProp {
  Propagator base;
  CSint **x;      // the caller's array, kept
  CSint *count;   // the number of ones (cs_CountTrue), or null: lo and hi bound it
  int n, lo, hi;
  int parity;     // cs_Parity: the parity the ones must have (0 or 1), else -1
  ReversibleInt ones, zeros;
  ReversibleSparseSet free;  // holds the positions not fixed yet (and, after a
                             // posting short of memory, some fixed ones)
};

// Parity: the last open position takes the value that gives the ones their
// parity. The counters may lag behind a position fixed since (its event
// still queued): it is found fixed here, and its advice runs this again.
PropagatorStatus parityPropagate(const CountProp *d) {
  int ones = d->ones.get(), open = d->n - ones - d->zeros.get();
  if (open == 0) return ones % 2 == d->parity ? RCS_PROP_SUBSUMED : RCS_PROP_FAILED;
  if (open > 1) return RCS_PROP_FIX;
  for (int i = 0; i < d->free.size(); ++i) {
    CSint *v = d->x[d->free[i]];
    if (v->_min != v->_max)
      return rcsSetValue(v, (ones + d->parity) % 2) ? RCS_PROP_SUBSUMED : RCS_PROP_FAILED;
  }
  return RCS_PROP_FIX;
}

PropagatorStatus countPropagate(Propagator *p) {
  auto *d = reinterpret_cast<CountProp *>(p);
  if (d->parity >= 0) return parityPropagate(d);
  int ones = d->ones.get(), zeros = d->zeros.get(), lo = d->lo, hi = d->hi;
  CSint *count = d->count;
  if (count) {
    // The count lies between the ones and the ones still possible, and
    // bounds them.
    if (!rcsSetMin(count, ones) || !rcsSetMax(count, d->n - zeros)) return RCS_PROP_FAILED;
    lo = count->_min;
    hi = count->_max;
  }
  if (ones > hi || d->n - zeros < lo) return RCS_PROP_FAILED;
  int fill = ones == hi ? 0 : d->n - zeros == lo ? 1 : -1;
  if (fill < 0) return RCS_PROP_FIX;
  for (int i = 0; i < d->free.size(); ++i) {
    CSint *v = d->x[d->free[i]];
    if (v->_min != v->_max && !rcsSetValue(v, fill)) return RCS_PROP_FAILED;
  }
  // Every position is decided: the count is the bound reached.
  return !count || rcsSetValue(count, fill == 0 ? hi : lo) ? RCS_PROP_SUBSUMED : RCS_PROP_FAILED;
}

// The count (position n) only schedules the run; a decided position is
// counted, and with a count variable the run narrows it.
RcsAdvice countAdvise(Propagator *p, CSint *v, int position, unsigned, int, int) {
  auto *d = reinterpret_cast<CountProp *>(p);
  if (position == d->n) return RCS_ADVICE_SCHEDULE;
  if (!d->free.contains(position)) return RCS_ADVICE_NONE;
  ReversibleInt &counter = v->_min == 1 ? d->ones : d->zeros;
  if (!d->free.remove(position) || !counter.set(counter.get() + 1)) return RCS_ADVICE_FAIL;
  if (d->count) return RCS_ADVICE_SCHEDULE;
  if (d->parity >= 0) return d->n - d->ones.get() - d->zeros.get() <= 1 ? RCS_ADVICE_SCHEDULE : RCS_ADVICE_NONE;
  if (d->ones.get() > d->hi || d->n - d->zeros.get() < d->lo) return RCS_ADVICE_FAIL;
  bool bound = d->ones.get() == d->hi || d->n - d->zeros.get() == d->lo;
  return bound ? RCS_ADVICE_SCHEDULE : RCS_ADVICE_NONE;
}

void countDestroy(Propagator *p) { rcsFreeSparseSet(&reinterpret_cast<CountProp *>(p)->free); }

const PropagatorClass Pcount = {countPropagate, countAdvise, countDestroy};

// lo <= the number of ones of x <= hi, or, with a count variable, that
// number equals it, or, with a parity, it has that parity.
bool postCount(ConstraintPosting &posting, CSint **x, int n, int lo, int hi, CSint *count = nullptr,
               int parity = -1) {
  lo = std::max(lo, 0);
  hi = std::min(hi, n);
  if (lo > hi || !narrowToBoolean(x, n)) return false;
  if (count && !(rcsSetMin(count, 0) && rcsSetMax(count, n))) return false;
  if (n == 0) return true;
  auto *d = rcsNewPropagator<CountProp>();
  if (d && !rcsInitSparseSet(&d->free, n)) {
    std::free(d);
    d = nullptr;
  }
  if (d) {
    d->x = x;
    d->count = count;
    d->n = n;
    d->lo = lo;
    d->hi = hi;
    d->parity = parity;
  }
  Subscription subs[] = {{x, n, RCS_ON_FIX, 0}, {&count, 1, RCS_ON_BOUNDS, n}};
  if (!posting.post(d ? &d->base : nullptr, &Pcount, RCS_COST_LINEAR, subs, count ? 2 : 1)) return false;
  // The variables fixed already are counted as the record's initial state
  // (restoring the posting's context releases it: nothing to trail), then
  // leave the free set once the record exists, so that what that trails is
  // undone before the record goes. A removal failing for lack of memory
  // leaves fixed positions in the set, which the runs skip.
  for (int i = 0; i < n; ++i)
    if (x[i]->_min == x[i]->_max) ++(x[i]->_min == 1 ? d->ones : d->zeros)._value;
  for (int i = n - 1; i >= 0; --i)
    if (x[i]->_min == x[i]->_max && !d->free.remove(i)) return false;
  return rcsPropagateScheduled();
}

}  // namespace

namespace {

// Both lists hold their variables and their sizes are not negative.
bool validLiterals(CSint *const *pos, int nPos, CSint *const *neg, int nNeg) {
  return nPos >= 0 && nNeg >= 0 && rcsValidArray(pos, nPos) && rcsValidArray(neg, nNeg);
}

}  // namespace

bool cs_Clause(CSint *const *pos, int nPos, CSint *const *neg, int nNeg) {
  if (!validLiterals(pos, nPos, neg, nNeg)) return rcsArgumentError();
  ConstraintPosting posting("cs_Clause");
  return postClause(posting, pos, nPos, neg, nNeg);
}

bool cs_ReifClause(CSint *const *pos, int nPos, CSint *const *neg, int nNeg, CSint *b) {
  if (!validLiterals(pos, nPos, neg, nNeg) || !rcsValidCall(b)) return rcsArgumentError();
  ConstraintPosting posting("cs_ReifClause");
  return postReifClause(posting, pos, nPos, neg, nNeg, b, 1);
}

bool cs_ReifConjunction(CSint *const *pos, int nPos, CSint *const *neg, int nNeg, CSint *b) {
  if (!validLiterals(pos, nPos, neg, nNeg) || !rcsValidCall(b)) return rcsArgumentError();
  ConstraintPosting posting("cs_ReifConjunction");
  // b = (all pos are 1 and all neg 0) exactly when 1 - b = (a pos is 0 or a neg 1).
  return postReifClause(posting, neg, nNeg, pos, nPos, b, 0);
}

bool cs_AtMostK(CSint **x, int n, int k) {
  if (n < 0 || !rcsValidArray(x, n)) return rcsArgumentError();
  ConstraintPosting posting("cs_AtMostK");
  return postCount(posting, x, n, INT_MIN, k);
}

bool cs_AtLeastK(CSint **x, int n, int k) {
  if (n < 0 || !rcsValidArray(x, n)) return rcsArgumentError();
  ConstraintPosting posting("cs_AtLeastK");
  return postCount(posting, x, n, k, INT_MAX);
}

bool cs_ExactlyK(CSint **x, int n, int k) {
  if (n < 0 || !rcsValidArray(x, n)) return rcsArgumentError();
  ConstraintPosting posting("cs_ExactlyK");
  return postCount(posting, x, n, k, k);
}

bool cs_CountTrue(CSint **x, int n, CSint *count) {
  if (n < 0 || !rcsValidArray(x, n) || !rcsValidCall(count)) return rcsArgumentError();
  ConstraintPosting posting("cs_CountTrue");
  // A count listed among x gets its events through one link: the
  // constraint counts a copy tied to it instead.
  if (std::find(x, x + n, count) != x + n) {
    CSint *copy = cs_createCSint(0, n);
    if (!copy || !cs_Eq(copy, count)) return false;
    count = copy;
  }
  return postCount(posting, x, n, INT_MIN, INT_MAX, count);
}

bool cs_Parity(CSint **x, int n, int odd) {
  if (n < 0 || !rcsValidArray(x, n) || (odd != 0 && odd != 1)) return rcsArgumentError();
  ConstraintPosting posting("cs_Parity");
  if (n == 0) return odd == 0;
  return postCount(posting, x, n, INT_MIN, INT_MAX, nullptr, odd);
}
