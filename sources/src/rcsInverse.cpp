// Inverse: two permutations channelled, f[i] = gBase + j exactly when
// g[j] = fBase + i (i, j in 0..n-1).
//
// Domain consistent: the channel keeps the two sides' edges the same (value
// gBase + j of f[i] present exactly when value fBase + i of g[j] is), and a
// domain-consistent all-different (Régin 1994) over f, posted with it, keeps
// every edge on a perfect matching, which is a solution of both sides.
// The channel's advisor lists the variables whose values left since the
// last run; a run mirrors their removals onto the other side, n checks a
// listed variable. A removal already mirrored is not listed. The list is
// scratch, emptied by every run; a failed run leaves it, which only costs a
// rescan.
#include <algorithm>
#include <cstdlib>

#include "rcsGraph.h"

namespace {

struct InverseProp {
  Propagator base;
  int n;
  int base_[2];   // the value of index 0 on each side: gBase for f's values, fBase for g's
  CSint **x;      // owned: f[0..n) then g[0..n)
  int *listed;    // positions 0..2n-1 changed since the last run
  int nbListed;
  int *isListed;  // per position
};

// Position p's variable and its partner side: f[i] is p = i, g[j] is p = n + j.
inline CSint *partner(const InverseProp *d, int p, int k) { return d->x[p < d->n ? d->n + k : k]; }
inline int valueOf(const InverseProp *d, int p, int k) { return d->base_[p < d->n ? 0 : 1] + k; }
inline int indexOf(const InverseProp *d, int p) { return p < d->n ? p : p - d->n; }

inline void list(InverseProp *d, int p) {
  if (d->isListed[p]) return;
  d->isListed[p] = 1;
  d->listed[d->nbListed++] = p;
}

PropagatorStatus inversePropagate(Propagator *p) {
  auto *d = reinterpret_cast<InverseProp *>(p);
  // The advisor hears this run's removals only once it has returned.
  while (d->nbListed > 0) {
    int q = d->listed[--d->nbListed];
    d->isListed[q] = 0;
    CSint *v = d->x[q];
    int self = d->base_[q < d->n ? 1 : 0] + indexOf(d, q);  // q's index as the partner's value
    for (int k = 0; k < d->n; ++k)
      if (!rcsIsIn(v, valueOf(d, q, k)) && !rcsExclude(partner(d, q, k), self)) return RCS_PROP_FAILED;
  }
  return RCS_PROP_FIX;
}

RcsAdvice inverseAdvise(Propagator *p, CSint *, int position, unsigned kind, int oldValue, int) {
  auto *d = reinterpret_cast<InverseProp *>(p);
  if (kind == Neq) {
    long long k = (long long)oldValue - d->base_[position < d->n ? 0 : 1];
    int self = d->base_[position < d->n ? 1 : 0] + indexOf(d, position);
    if (k < 0 || k >= d->n || !rcsIsIn(partner(d, position, (int)k), self)) return RCS_ADVICE_NONE;
  }
  list(d, position);
  return RCS_ADVICE_SCHEDULE;
}

void inverseDestroy(Propagator *p) {
  auto *d = reinterpret_cast<InverseProp *>(p);
  std::free(d->x);
  std::free(d->listed);
}

const PropagatorClass Pinverse = {inversePropagate, inverseAdvise, inverseDestroy};

bool buildInverse(InverseProp *d, CSint *const *f, int fBase, CSint *const *g, int gBase, int n) {
  d->n = n;
  d->base_[0] = gBase;
  d->base_[1] = fBase;
  d->x = static_cast<CSint **>(rcsAllocate(2 * (size_t)n * sizeof(CSint *)));
  d->listed = static_cast<int *>(rcsAllocate(4 * (size_t)n * sizeof(int)));
  if (!d->x || !d->listed) return false;
  std::copy(f, f + n, d->x);
  std::copy(g, g + n, d->x + n);
  d->isListed = d->listed + 2 * n;
  for (int q = 0; q < 2 * n; ++q) {  // the first run checks every variable
    d->listed[q] = q;
    d->isListed[q] = 1;
  }
  d->nbListed = 2 * n;
  return true;
}

// Narrows side[0..n) to base .. base + n - 1.
bool narrowToIndices(CSint *const *side, int n, int base) {
  for (int i = 0; i < n; ++i)
    if (!rcsRaiseMin(side[i], base) || !rcsLowerMax(side[i], (long long)base + n - 1)) return false;
  return true;
}

}  // namespace

bool cs_Inverse(CSint *const *f, int fBase, CSint *const *g, int gBase, int n) {
  if (!rcsValidArray(f, n) || !rcsValidArray(g, n) || n < 0) return rcsArgumentError();
  if (n == 0) return true;
  if ((long long)fBase + n - 1 > INT_MAX || (long long)gBase + n - 1 > INT_MAX) {
    rcsHandleOverflowError();
    return false;
  }
  if (!narrowToIndices(f, n, gBase) || !narrowToIndices(g, n, fBase)) return false;
  if (n == 1) return true;
  // g is a permutation too: the channel alone would let a variable listed
  // twice there take one value at both positions.
  if (!rcsDistinctVariables(g, n)) return false;
  ConstraintPosting posting("cs_Inverse");
  if (!rcsPostAllDifferentDom(posting, f, n)) return false;
  auto *d = rcsNewPropagator<InverseProp>();
  if (d && !buildInverse(d, f, fBase, g, gBase, n)) {
    inverseDestroy(&d->base);
    std::free(d);
    d = nullptr;
  }
  Subscription subs[] = {{d ? d->x : f, n, RCS_ON_DOMAIN, 0}, {d ? d->x + n : g, n, RCS_ON_DOMAIN, n}};
  return posting.post(d ? &d->base : nullptr, &Pinverse, RCS_COST_QUADRATIC, subs, 2) &&
         rcsPropagateScheduled();
}
