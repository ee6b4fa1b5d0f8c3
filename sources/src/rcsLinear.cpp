// Linear equality sum c_j * x_j = k with no variable for the sum, as a
// propagator: the terms' bound events only schedule it, so that a round of
// the cheaper constraints moving many terms costs one run, and a run sums the
// contributions once, narrows every term whose reach exceeds a slack, and
// sums again while its own narrowings moved something. Bounds reasoning only
// (removed values wake nothing). Posting bounds every contribution's
// magnitude so that the sums and slacks stay within 2^63.
#include "qorv_internal.h"

#include <algorithm>

namespace {

struct LinearTerm {
  CSint *x;
  long long c;  // never 0
};

struct LinearEq {
  Propagator base;
  long long k;
  int n;
  LinearTerm terms[];
};

PropagatorStatus linearEqPropagate(Propagator *p) {
  auto *d = reinterpret_cast<LinearEq *>(p);
  for (;;) {
    // The sums of the low and of the high contributions, and the widest
    // reach |c| * (max - min) of a term: slacks at least that large move
    // nothing.
    long long lo = 0, hi = 0, reach = 0;
    for (int j = 0; j < d->n; ++j) {
      const LinearTerm &t = d->terms[j];
      long long a = t.c * t.x->_min, b = t.c * t.x->_max;
      if (a > b) std::swap(a, b);
      lo += a;
      hi += b;
      reach = std::max(reach, b - a);
    }
    long long up = d->k - lo, down = hi - d->k;
    if (up < 0 || down < 0) return RCS_PROP_FAILED;
    if (lo == hi) return RCS_PROP_SUBSUMED;
    if (up >= reach && down >= reach) return RCS_PROP_FIX;
    // Each term's high contribution comes down to its low one plus up, its
    // low one up to its high one minus down, from the bounds it had when
    // summed.
    bool moved = false;
    for (int j = 0; j < d->n; ++j) {
      const LinearTerm &t = d->terms[j];
      CSint *x = t.x;
      long long l = x->_min, h = x->_max, m = t.c < 0 ? -t.c : t.c;
      if (m * (h - l) <= std::min(up, down)) continue;
      long long qUp = up / m, qDown = down / m;
      bool ok = t.c > 0 ? rcsLowerMax(x, l + qUp) && rcsRaiseMin(x, h - qDown)
                        : rcsRaiseMin(x, h - qUp) && rcsLowerMax(x, l + qDown);
      if (!ok) return RCS_PROP_FAILED;
      moved = moved || x->_min != l || x->_max != h;
    }
    if (!moved) return RCS_PROP_FIX;
  }
}

const PropagatorClass PlinearEq = {linearEqPropagate, nullptr, nullptr};

}  // namespace

bool cs_LinEQ(CSint *const *vars, const int *coeffs, int n, long long k) {
  if (!rcsValidArray(vars, n) || n < 0 || (n > 0 && !coeffs)) return rcsArgumentError();
  constexpr long long limit = 1LL << 61;
  __int128 reach = 0;
  int terms = 0;
  for (int j = 0; j < n; ++j) {
    __int128 a = (__int128)coeffs[j] * vars[j]->_min, b = (__int128)coeffs[j] * vars[j]->_max;
    reach += std::max(a < 0 ? -a : a, b < 0 ? -b : b);
    terms += coeffs[j] != 0;
  }
  if (reach > limit) {
    rcsHandleOverflowError();
    return false;
  }
  // Past the sum of the magnitudes no value of the terms reaches k.
  if (k > reach || k < -reach) return false;
  if (terms == 0) return k == 0;
  ConstraintPosting posting("cs_LinEQ");
  auto *d = static_cast<LinearEq *>(rcsAllocateZeroed(1, sizeof(LinearEq) + (size_t)terms * sizeof(LinearTerm)));
  if (d) {
    d->k = k;
    for (int j = 0; j < n; ++j)
      if (coeffs[j] != 0) d->terms[d->n++] = {vars[j], coeffs[j]};
  }
  // Every variable is watched, one with a zero coefficient too (it only
  // schedules a run).
  Subscription subs[] = {{vars, n, RCS_ON_BOUNDS, 0}};
  return posting.post(d ? &d->base : nullptr, &PlinearEq, RCS_COST_LINEAR, subs, 1) && rcsPropagateScheduled();
}
