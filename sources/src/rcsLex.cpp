// Lexicographic ordering of two arrays, x <=lex y and x <lex y: the
// generalised arc consistent algorithm of Frisch, Hnich, Kiziltan, Miguel
// and Walsh (2002), with its two indices.
//
// alpha is the first position where x and y are not fixed to one value;
// the positions before it are equal for good. beta (scanEnd here) is the
// first position after alpha where min x < max y or min x > max y: the
// positions in between can still only be equal at best, so whether the
// suffix after alpha can be ordered (strictly for <lex once every position
// is equal) is read at beta. The only pruning GAC needs is at alpha: x[alpha]
// <= y[alpha] on bounds, strict when the suffix cannot be ordered; every
// other value has a support with x[alpha] < y[alpha]. Events after beta
// cannot change that, so the advisor ignores them.
//
// Invariants: alpha (trailed) never passes a position whose variables are
// not fixed to one value; scanEnd is at least the beta of every state the
// search can restore, as positions only grow less fixed going back, so an
// event it lets through is never one that matters. GAC holds when the 2n
// variables are distinct; otherwise the pruning stays sound.
#include "qorv_internal.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

struct LexProp {
  Propagator base;
  CSint *const *x;  // the caller's arrays, kept
  CSint *const *y;
  int n;
  int strict;
  int distinct;  // the 2n variables are distinct: a run is idempotent
  ReversibleInt alpha;
  int scanEnd;
};

inline bool fixedEqual(const CSint *a, const CSint *b) {
  return a->_min == a->_max && b->_min == b->_max && a->_min == b->_min;
}

PropagatorStatus lexPropagate(Propagator *p) {
  auto *d = reinterpret_cast<LexProp *>(p);
  int a = d->alpha.get(), n = d->n;
  for (;;) {
    while (a < n && fixedEqual(d->x[a], d->y[a])) ++a;
    if (!d->alpha.set(a)) return RCS_PROP_FAILED;
    if (a == n) return d->strict ? RCS_PROP_FAILED : RCS_PROP_SUBSUMED;
    int e = a + 1;
    while (e < n && d->x[e]->_min == d->y[e]->_max) ++e;
    d->scanEnd = e;
    bool suffixOrdered = e == n ? !d->strict : d->x[e]->_min < d->y[e]->_max;
    int gap = suffixOrdered ? 0 : 1;
    CSint *xa = d->x[a], *ya = d->y[a];
    if (!rcsLowerMax(xa, (long long)ya->_max - gap) || !rcsRaiseMin(ya, (long long)xa->_min + gap))
      return RCS_PROP_FAILED;
    if (fixedEqual(xa, ya)) continue;
    if (xa->_max < ya->_min) return RCS_PROP_SUBSUMED;
    return d->distinct ? RCS_PROP_FIX : RCS_PROP_NOFIX;
  }
}

RcsAdvice lexAdvise(Propagator *p, CSint *, int position, unsigned, int, int) {
  auto *d = reinterpret_cast<LexProp *>(p);
  int i = position < d->n ? position : position - d->n;
  return i <= d->scanEnd ? RCS_ADVICE_SCHEDULE : RCS_ADVICE_NONE;
}

const PropagatorClass Plex = {lexPropagate, lexAdvise, nullptr};

// Whether the 2n variables of x and y are distinct; -1 on no memory.
int distinctVariables(CSint *const *x, CSint *const *y, int n) {
  auto *all = static_cast<CSint **>(rcsAllocate(2 * sizeof(CSint *) * (size_t)n));
  if (!all) return -1;
  std::copy(x, x + n, all);
  std::copy(y, y + n, all + n);
  std::sort(all, all + 2 * n, std::less<CSint *>());
  bool distinct = std::adjacent_find(all, all + 2 * n) == all + 2 * n;
  std::free(all);
  return distinct;
}

bool postLex(ConstraintPosting &posting, CSint *const *x, CSint *const *y, int n, bool strict) {
  if (n == 0) return !strict;
  int distinct = distinctVariables(x, y, n);
  auto *d = distinct >= 0 ? rcsNewPropagator<LexProp>() : nullptr;
  if (d) {
    d->x = x;
    d->y = y;
    d->n = n;
    d->strict = strict;
    d->distinct = distinct;
    d->scanEnd = n;
  }
  Subscription subs[] = {{x, n, RCS_ON_BOUNDS, 0}, {y, n, RCS_ON_BOUNDS, n}};
  if (!posting.post(d ? &d->base : nullptr, &Plex, RCS_COST_LINEAR, subs, 2)) return false;
  return rcsPropagateScheduled();
}

}  // namespace

bool cs_LexLe(CSint *const *x, CSint *const *y, int n) {
  if (n < 0 || !rcsValidArray(x, n) || !rcsValidArray(y, n)) return rcsArgumentError();
  ConstraintPosting posting("cs_LexLe");
  return postLex(posting, x, y, n, false);
}

bool cs_LexLt(CSint *const *x, CSint *const *y, int n) {
  if (n < 0 || !rcsValidArray(x, n) || !rcsValidArray(y, n)) return rcsArgumentError();
  ConstraintPosting posting("cs_LexLt");
  return postLex(posting, x, y, n, true);
}
