// Non-overlapping rectangles (diffn): rectangle i has its origin at
// (x[i], y[i]) and sizes (w[i], h[i]); for every pair, one lies left of,
// right of, below or above the other: x[i] + w[i] <= x[j], x[j] + w[j] <=
// x[i], y[i] + h[i] <= y[j] or y[j] + h[j] <= y[i].
//
// Two rules, both on bounds, after Beldiceanu and Carlsson (2001):
// - pairwise: when only one of the four relations of a pair can still hold,
//   it is imposed on bounds (sizes included); none failing;
// - a sweep over the compulsory parts: every placement of j covers
//   [max x[j], min x[j] + min w[j]) x [max y[j], min y[j] + min h[j]), so
//   the origins of i whose smallest rectangle meets that part for every
//   choice of j form a forbidden region. A line sweeps x from min x[i] to
//   the first position where some y of [min y[i], max y[i]] lies outside the
//   regions the line crosses, jumping each time just past the end of a
//   region it crosses; the new bound is there. The same from max x[i] down,
//   and for y. Each stop reads the regions again (O(n log n)), and a stop
//   leaves at least one region behind, so a bound costs O(n^2 log n).
// Not idempotent: a bound landing on a hole, or moved by one rule, may give
// the other rule more.
//
// The data: the four arrays are the caller's, kept; the scratch arrays of
// regions are the block's own.
#include "qorv_internal.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

struct Region {
  long long lo, hi;      // in the swept dimension
  long long otherLo, otherHi;
};

struct DiffnProp {
  Propagator base;
  CSint **x, **y, **w, **h;
  int n;
  Region *regions;  // n, owned
  Region *active;   // n, owned (the same allocation)
};

// One dimension of the rectangles: positions and sizes, and the other
// dimension's.
struct Axis {
  CSint **pos, **size, **otherPos, **otherSize;
};

// The origins of i's smallest rectangle along one axis that meet j's
// compulsory part for every placement of j: [max p[j] - min s[i] + 1,
// min p[j] + min s[j] - 1].
inline long long forbiddenLo(CSint *const *p, CSint *const *s, int i, int j) {
  return (long long)p[j]->_max - s[i]->_min + 1;
}
inline long long forbiddenHi(CSint *const *p, CSint *const *s, int, int j) {
  return (long long)p[j]->_min + s[j]->_min - 1;
}

// Whether the regions active[0..k) cover [lo, hi] of the other axis (they
// are sorted here).
bool covers(Region *active, int k, long long lo, long long hi) {
  std::sort(active, active + k, [](const Region &a, const Region &b) { return a.otherLo < b.otherLo; });
  long long next = lo;
  for (int r = 0; r < k && next <= hi; ++r) {
    if (active[r].otherLo > next) return false;
    next = std::max(next, active[r].otherHi + 1);
  }
  return next > hi;
}

// The regions of the others' compulsory parts that forbid origins of i
// within its bounds along the other axis; their number.
int regionsFor(DiffnProp *d, const Axis &a, int i) {
  long long otherLo = a.otherPos[i]->_min, otherHi = a.otherPos[i]->_max;
  int k = 0;
  for (int j = 0; j < d->n; ++j) {
    if (j == i) continue;
    Region r = {forbiddenLo(a.pos, a.size, i, j), forbiddenHi(a.pos, a.size, i, j),
                forbiddenLo(a.otherPos, a.otherSize, i, j), forbiddenHi(a.otherPos, a.otherSize, i, j)};
    if (r.lo > r.hi || r.otherLo > r.otherHi || r.otherHi < otherLo || r.otherLo > otherHi) continue;
    d->regions[k++] = r;
  }
  return k;
}

// The regions of regions[0..k) that the line at t crosses, into active.
int crossing(DiffnProp *d, int k, long long t) {
  int c = 0;
  for (int r = 0; r < k; ++r)
    if (d->regions[r].lo <= t && t <= d->regions[r].hi) d->active[c++] = d->regions[r];
  return c;
}

// The sweeps of i's position along a: up from its lower bound, down from
// its upper bound.
bool sweep(DiffnProp *d, const Axis &a, int i) {
  int k = regionsFor(d, a, i);
  if (k == 0) return true;
  CSint *p = a.pos[i];
  long long otherLo = a.otherPos[i]->_min, otherHi = a.otherPos[i]->_max;
  long long t = p->_min;
  for (int c; t <= p->_max && covers(d->active, c = crossing(d, k, t), otherLo, otherHi);) {
    long long next = LLONG_MAX;
    for (int r = 0; r < c; ++r) next = std::min(next, d->active[r].hi + 1);
    t = next;
  }
  if (!rcsRaiseMin(p, t)) return false;
  t = p->_max;
  for (int c; t >= p->_min && covers(d->active, c = crossing(d, k, t), otherLo, otherHi);) {
    long long next = LLONG_MIN;
    for (int r = 0; r < c; ++r) next = std::max(next, d->active[r].lo - 1);
    t = next;
  }
  return rcsLowerMax(p, t);
}

// Whether a + sa <= b can still hold on bounds.
inline bool canPrecede(const CSint *a, const CSint *sa, const CSint *b) {
  return (long long)a->_min + sa->_min <= b->_max;
}

// Imposes a + sa <= b on bounds.
bool precede(CSint *a, CSint *sa, CSint *b) {
  return rcsLowerMax(a, (long long)b->_max - sa->_min) && rcsLowerMax(sa, (long long)b->_max - a->_min) &&
         rcsRaiseMin(b, (long long)a->_min + sa->_min);
}

bool pairwise(DiffnProp *d, int i, int j) {
  CSint *const *x = d->x, *const *y = d->y, *const *w = d->w, *const *h = d->h;
  bool can[4] = {canPrecede(x[i], w[i], x[j]), canPrecede(x[j], w[j], x[i]),
                 canPrecede(y[i], h[i], y[j]), canPrecede(y[j], h[j], y[i])};
  int open = can[0] + can[1] + can[2] + can[3];
  if (open == 0) return false;
  if (open > 1) return true;
  if (can[0]) return precede(x[i], w[i], x[j]);
  if (can[1]) return precede(x[j], w[j], x[i]);
  if (can[2]) return precede(y[i], h[i], y[j]);
  return precede(y[j], h[j], y[i]);
}

PropagatorStatus diffnPropagate(Propagator *p) {
  auto *d = reinterpret_cast<DiffnProp *>(p);
  for (int i = 0; i < d->n; ++i)
    for (int j = i + 1; j < d->n; ++j)
      if (!pairwise(d, i, j)) return RCS_PROP_FAILED;
  const Axis axes[2] = {{d->x, d->w, d->y, d->h}, {d->y, d->h, d->x, d->w}};
  for (const Axis &a : axes)
    for (int i = 0; i < d->n; ++i)
      if (!sweep(d, a, i)) return RCS_PROP_FAILED;
  return RCS_PROP_NOFIX;
}

void diffnDestroy(Propagator *p) { std::free(reinterpret_cast<DiffnProp *>(p)->regions); }

const PropagatorClass Pdiffn = {diffnPropagate, nullptr, diffnDestroy};

}  // namespace

bool cs_Diffn(CSint **x, CSint **y, CSint **w, CSint **h, int n) {
  if (n < 0 || !rcsValidArray(x, n) || !rcsValidArray(y, n) || !rcsValidArray(w, n) ||
      !rcsValidArray(h, n))
    return rcsArgumentError();
  if (n < 2) return true;
  ConstraintPosting posting("cs_Diffn");
  auto *d = rcsNewPropagator<DiffnProp>();
  if (d) {
    d->regions = static_cast<Region *>(rcsAllocate(2 * sizeof(Region) * (size_t)n));
    if (!d->regions) {
      std::free(d);
      d = nullptr;
    }
  }
  if (d) {
    d->x = x;
    d->y = y;
    d->w = w;
    d->h = h;
    d->n = n;
    d->active = d->regions + n;
  }
  Subscription subs[] = {{x, n, RCS_ON_BOUNDS, 0},
                         {y, n, RCS_ON_BOUNDS, n},
                         {w, n, RCS_ON_BOUNDS, 2 * n},
                         {h, n, RCS_ON_BOUNDS, 3 * n}};
  if (!posting.post(d ? &d->base : nullptr, &Pdiffn, RCS_COST_QUADRATIC, subs, 4)) return false;
  return rcsPropagateScheduled();
}
