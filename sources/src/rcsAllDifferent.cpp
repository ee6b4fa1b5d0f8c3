// All-different, domain consistent and bounds consistent.
//
// Domain consistency follows Régin (1994): the variables and the values form
// a bipartite graph; a maximum matching covers every variable, or the
// constraint fails; an edge outside the matching belongs to some maximum
// matching exactly when, in the residual graph (unmatched edges from
// variable to value, matched edges from value to variable, free values to a
// sink that leads to every variable), its two ends share a strongly
// connected component. The values are those of the domains at posting,
// indexed directly over their span, or through a sorted table when the span
// is much wider than their number (values far apart, near the 32-bit
// edges). The matching is kept between runs and not trailed: domains only
// grow back on backtracking, so its edges stay edges, and a run first drops
// the pairs whose value left and augments from the unmatched variables
// only. With an exempt value (all-different except c), each variable has a
// value node of its own standing for c.
//
// Bounds consistency follows López-Ortiz, Quimper, Tromp and van Beek
// (2003): the intervals sorted by bounds, Hall intervals found with path
// compression over the merged bounds, O(n log n) a run. Invariant after a
// run: every bound has a support in which each other variable takes a value
// of its interval. Narrowing to a bound that is a hole moves the bound
// further, so such a run asks for another.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "rcsGraph.h"

bool rcsInitSccWork(SccWork *w, int nbNodes) {
  *w = SccWork{};
  size_t n = (size_t)nbNodes;
  w->stamp = static_cast<int *>(rcsAllocateZeroed(n, 6 * sizeof(int)));
  w->cursors = w->stamp ? static_cast<long long *>(rcsAllocate(n * sizeof(long long))) : nullptr;
  if (!w->cursors) {
    std::free(w->stamp);
    w->stamp = nullptr;
    return false;
  }
  w->nbNodes = nbNodes;
  w->index = w->stamp + n;
  w->low = w->index + n;
  w->comp = w->low + n;
  w->stack = w->comp + n;
  w->frames = w->stack + n;
  return true;
}

void rcsFreeSccWork(SccWork *w) {
  std::free(w->stamp);
  std::free(w->cursors);
  *w = SccWork{};
}

namespace {

// Settles the variables vars[0..n) lists more than once: without an
// exempt value the call fails, with one they take it. False when that
// fails or on no memory.
bool settleRepeats(CSint *const *vars, int n, bool exempting, int exempt) {
  auto *sorted = static_cast<CSint **>(rcsAllocate((size_t)n * sizeof(CSint *)));
  if (!sorted) return false;
  std::copy(vars, vars + n, sorted);
  std::sort(sorted, sorted + n, [](CSint *a, CSint *b) { return (uintptr_t)a < (uintptr_t)b; });
  bool settled = true;
  for (int i = 1; i < n && settled; ++i)
    if (sorted[i] == sorted[i - 1]) settled = exempting && rcsSetValue(sorted[i], exempt);
  std::free(sorted);
  return settled;
}

// The next value of v after the cursor (RCS_SCC_FIRST: its minimum); false
// when none is left.
inline bool nextValue(const CSint *v, long long &cursor) {
  if (cursor == RCS_SCC_FIRST) {
    cursor = v->_min;
    return true;
  }
  if (cursor >= v->_max) return false;
  cursor = rcsDomainNextOn(v->_domain, (int)cursor);
  return true;
}

// ---- Domain consistency ------------------------------------------------------------

// Nodes: variables 0..n-1, values n..n+nbValues-1, then (with an exempt
// value) each variable's own exempt node, then the sink.
struct AllDifferentDom {
  Propagator base;
  int n;
  CSint **x;       // owned copy of the variables
  bool exempting;  // whether exempt is a value each variable may share
  int exempt;
  int nbValues;
  long long low;   // the smallest value: node n + (v - low) when values is null
  int *values;     // sorted values, node n + their place; null for direct indexing
  int sink;
  int *mate;       // per variable: its value node, or -1
  int *owner;      // per node: the variable matched to a value node, or -1
  int *from;       // per variable, in a search for an augmenting path: who displaced it
  int *queue;
  int *seen;       // per node: the search that reached it
  int searches;
  SccWork scc;
};

inline int valueNode(const AllDifferentDom *d, int variable, int v) {
  if (d->exempting && v == d->exempt) return d->n + d->nbValues + variable;
  if (!d->values) return d->n + (int)(v - d->low);
  return d->n + (int)(std::lower_bound(d->values, d->values + d->nbValues, v) - d->values);
}

// The value a value node of variable stands for.
inline int nodeValue(const AllDifferentDom *d, int node) {
  int k = node - d->n;
  if (k >= d->nbValues) return d->exempt;
  return d->values ? d->values[k] : (int)(d->low + k);
}

// Finds an augmenting path from the unmatched variable start (breadth
// first) and shifts the matching along it; false when there is none.
bool augment(AllDifferentDom *d, int start) {
  if (++d->searches == INT_MAX) {
    std::fill(d->seen, d->seen + d->sink + 1, 0);
    d->searches = 1;
  }
  int head = 0, tail = 0;
  d->queue[tail++] = start;
  while (head < tail) {
    int y = d->queue[head++];
    for (long long w = RCS_SCC_FIRST; nextValue(d->x[y], w);) {
      int node = valueNode(d, y, (int)w);
      if (d->seen[node] == d->searches) continue;
      d->seen[node] = d->searches;
      int z = d->owner[node];
      if (z >= 0) {
        d->from[z] = y;
        d->queue[tail++] = z;
        continue;
      }
      // node is free: y takes it, the one y displaced takes y's old value...
      for (int cur = y;;) {
        int old = d->mate[cur];
        d->mate[cur] = node;
        d->owner[node] = cur;
        if (cur == start) return true;
        node = old;
        cur = d->from[cur];
      }
    }
  }
  return false;
}

// The residual graph seen by the component search.
struct ResidualGraph {
  const AllDifferentDom *d;
  int next(int node, long long &cursor) const {
    int n = d->n;
    if (node < n) {
      while (nextValue(d->x[node], cursor)) {
        int u = valueNode(d, node, (int)cursor);
        if (u != d->mate[node]) return u;
      }
      return -1;
    }
    if (node == d->sink) {
      cursor = cursor == RCS_SCC_FIRST ? 0 : cursor + 1;
      return cursor < n ? (int)cursor : -1;
    }
    if (cursor != RCS_SCC_FIRST) return -1;
    cursor = 0;
    return d->owner[node] >= 0 ? d->owner[node] : d->sink;
  }
};

PropagatorStatus allDifferentDomPropagate(Propagator *p) {
  auto *d = reinterpret_cast<AllDifferentDom *>(p);
  int n = d->n;
  for (int i = 0; i < n; ++i) {
    int m = d->mate[i];
    if (m >= 0 && !rcsIsIn(d->x[i], nodeValue(d, m))) {
      d->owner[m] = -1;
      d->mate[i] = -1;
    }
  }
  for (int i = 0; i < n; ++i)
    if (d->mate[i] < 0 && !augment(d, i)) return RCS_PROP_FAILED;

  ResidualGraph g{d};
  rcsSccNewEpoch(&d->scc);
  for (int i = 0; i < n; ++i) rcsStrongComponents(g, &d->scc, i);
  const int *comp = d->scc.comp;
  for (int i = 0; i < n; ++i) {
    CSint *v = d->x[i];
    if (rcsIsFixed(v)) continue;
    for (long long w = RCS_SCC_FIRST; nextValue(v, w);) {
      int node = valueNode(d, i, (int)w);
      if (node != d->mate[i] && comp[node] != comp[i] && !rcsRemovePresentValue(v, (int)w))
        return RCS_PROP_FAILED;
    }
  }
  return RCS_PROP_FIX;
}

void allDifferentDomDestroy(Propagator *p) {
  auto *d = reinterpret_cast<AllDifferentDom *>(p);
  std::free(d->x);
  std::free(d->values);
  std::free(d->mate);
  rcsFreeSccWork(&d->scc);
}

const PropagatorClass PallDifferentDom = {allDifferentDomPropagate, nullptr, allDifferentDomDestroy};

// Values beyond this many in the domains (counted with repeats) are not
// given nodes: posting fails with an overflow instead.
constexpr long long RCS_MAX_MATCHING_EDGES = 1 << 24;

// The values of the domains, sorted, in d->values and d->nbValues, or only
// their span and smallest value when direct indexing wastes little; false
// on no memory.
bool collectValues(AllDifferentDom *d, long long edges) {
  auto *all = static_cast<int *>(rcsAllocate((size_t)std::max(edges, 1LL) * sizeof(int)));
  if (!all) return false;
  int count = 0;
  for (int i = 0; i < d->n; ++i)
    for (long long w = RCS_SCC_FIRST; nextValue(d->x[i], w);)
      if (!d->exempting || w != d->exempt) all[count++] = (int)w;
  std::sort(all, all + count);
  count = (int)(std::unique(all, all + count) - all);
  long long span = count ? (long long)all[count - 1] - all[0] + 1 : 0;
  d->low = count ? all[0] : 0;
  if (span <= 2LL * count + 64) {
    std::free(all);
    d->nbValues = (int)span;
  } else {
    d->values = all;
    d->nbValues = count;
  }
  return true;
}

// Fills the block for vars[0..n) (n >= 1); false on no memory, with what
// the block holds released by its destroy.
bool buildAllDifferentDom(AllDifferentDom *d, CSint *const *vars, int n, long long edges) {
  d->n = n;
  d->x = static_cast<CSint **>(rcsAllocate((size_t)n * sizeof(CSint *)));
  if (!d->x) return false;
  std::copy(vars, vars + n, d->x);
  if (!collectValues(d, edges)) return false;
  int nodes = n + d->nbValues + (d->exempting ? n : 0) + 1;
  d->sink = nodes - 1;
  // mate, from and queue per variable, owner and seen per node.
  d->mate = static_cast<int *>(rcsAllocate(((size_t)3 * n + 2 * (size_t)nodes) * sizeof(int)));
  if (!d->mate) return false;
  d->from = d->mate + n;
  d->queue = d->from + n;
  d->owner = d->queue + n;
  d->seen = d->owner + nodes;
  std::fill(d->mate, d->mate + n, -1);
  std::fill(d->owner, d->owner + nodes, -1);
  std::fill(d->seen, d->seen + nodes, 0);
  return rcsInitSccWork(&d->scc, nodes);
}

// The number of edges of the value graph, saturated past the limit.
long long edgeCount(CSint *const *vars, int n) {
  long long edges = 0;
  for (int i = 0; i < n && edges <= RCS_MAX_MATCHING_EDGES; ++i)
    edges += rcsIsWide(vars[i]->_min, vars[i]->_max) ? (long long)INT_MAX + 1 : vars[i]->_nbElements;
  return edges;
}

// Posts the domain-consistent all-different over vars[0..n) (n >= 1, no
// variable twice) under posting, exempting the value exempt when
// exempting; false on no memory or, with the overflow reported, when the
// domains hold too many values.
bool postAllDifferentDom(ConstraintPosting &posting, CSint *const *vars, int n, bool exempting,
                         int exempt) {
  long long edges = edgeCount(vars, n);
  if (edges > RCS_MAX_MATCHING_EDGES) {
    rcsHandleOverflowError();
    return false;
  }
  auto *d = rcsNewPropagator<AllDifferentDom>();
  if (d) {
    d->exempting = exempting;
    d->exempt = exempt;
    if (!buildAllDifferentDom(d, vars, n, edges)) {
      allDifferentDomDestroy(&d->base);
      std::free(d);
      d = nullptr;
    }
  }
  Subscription subs[] = {{d ? d->x : vars, n, RCS_ON_DOMAIN, 0}};
  return posting.post(d ? &d->base : nullptr, &PallDifferentDom, RCS_COST_QUADRATIC, subs, 1);
}

// ---- Bounds consistency ------------------------------------------------------------

struct AllDifferentBnd {
  Propagator base;
  int n;
  CSint **x;        // owned copy of the variables
  int *byMin;       // variables sorted by lower bound (kept between runs: nearly sorted)
  int *byMax;       // by upper bound
  int *minRank;     // per variable: its lower bound's place in bounds
  int *maxRank;     // its upper bound + 1's place
  int *t;           // per bound: the path-compressed critical capacity tree
  int *h;           // the path-compressed Hall interval tree
  long long *bounds;  // the distinct lower bounds and upper bounds + 1, with sentinels
  long long *cap;     // per bound: the capacity left up to the next one
  long long *newMin;  // per variable: the bounds the run narrows to
  long long *newMax;
};

inline int pathMax(const int *a, int i) {
  while (a[i] > i) i = a[i];
  return i;
}
inline int pathMin(const int *a, int i) {
  while (a[i] < i) i = a[i];
  return i;
}
inline void pathSet(int *a, int start, int end, int to) {
  for (int k = start, l; k != end; k = l) {
    l = a[k];
    a[k] = to;
  }
}

// Sorts the intervals and merges their bounds into d->bounds; the number
// of distinct bounds.
int sortBounds(AllDifferentBnd *d) {
  int n = d->n;
  CSint **x = d->x;
  std::sort(d->byMin, d->byMin + n, [x](int a, int b) { return x[a]->_min < x[b]->_min; });
  std::sort(d->byMax, d->byMax + n, [x](int a, int b) { return x[a]->_max < x[b]->_max; });
  long long lo = x[d->byMin[0]]->_min, hi = x[d->byMax[0]]->_max + 1LL;
  long long last = lo - 2;
  int nb = 0;
  d->bounds[0] = last;
  for (int i = 0, j = 0;;) {
    if (i < n && lo <= hi) {
      if (lo != last) d->bounds[++nb] = last = lo;
      d->minRank[d->byMin[i]] = nb;
      if (++i < n) lo = x[d->byMin[i]]->_min;
    } else {
      if (hi != last) d->bounds[++nb] = last = hi;
      d->maxRank[d->byMax[j]] = nb;
      if (++j == n) break;
      hi = x[d->byMax[j]]->_max + 1LL;
    }
  }
  d->bounds[nb + 1] = d->bounds[nb] + 2;
  return nb;
}

// Raises newMin past the Hall intervals below; false when some interval
// holds more variables than values.
bool filterLower(AllDifferentBnd *d, int nb) {
  int *t = d->t, *h = d->h;
  long long *cap = d->cap, *bounds = d->bounds;
  for (int i = 1; i <= nb + 1; ++i) {
    t[i] = h[i] = i - 1;
    cap[i] = bounds[i] - bounds[i - 1];
  }
  for (int i = 0; i < d->n; ++i) {
    int v = d->byMax[i], x = d->minRank[v], y = d->maxRank[v];
    int z = pathMax(t, x + 1), j = t[z];
    if (--cap[z] == 0) {
      t[z] = z + 1;
      z = pathMax(t, t[z]);
      t[z] = j;
    }
    pathSet(t, x + 1, z, z);
    if (cap[z] < bounds[z] - bounds[y]) return false;
    if (h[x] > x) {
      int w = pathMax(h, h[x]);
      d->newMin[v] = bounds[w];
      pathSet(h, x, w, w);
    }
    if (cap[z] == bounds[z] - bounds[y]) {
      pathSet(h, h[y], j - 1, y);
      h[y] = j - 1;
    }
  }
  return true;
}

// The mirror image of filterLower, lowering newMax.
bool filterUpper(AllDifferentBnd *d, int nb) {
  int *t = d->t, *h = d->h;
  long long *cap = d->cap, *bounds = d->bounds;
  for (int i = 0; i <= nb; ++i) {
    t[i] = h[i] = i + 1;
    cap[i] = bounds[i + 1] - bounds[i];
  }
  for (int i = d->n - 1; i >= 0; --i) {
    int v = d->byMin[i], x = d->maxRank[v], y = d->minRank[v];
    int z = pathMin(t, x - 1), j = t[z];
    if (--cap[z] == 0) {
      t[z] = z - 1;
      z = pathMin(t, t[z]);
      t[z] = j;
    }
    pathSet(t, x - 1, z, z);
    if (cap[z] < bounds[y] - bounds[z]) return false;
    if (h[x] < x) {
      int w = pathMin(h, h[x]);
      d->newMax[v] = bounds[w] - 1;
      pathSet(h, x, w, w);
    }
    if (cap[z] == bounds[y] - bounds[z]) {
      pathSet(h, h[y], j + 1, y);
      h[y] = j + 1;
    }
  }
  return true;
}

PropagatorStatus allDifferentBndPropagate(Propagator *p) {
  auto *d = reinterpret_cast<AllDifferentBnd *>(p);
  int n = d->n;
  for (int i = 0; i < n; ++i) {
    d->newMin[i] = d->x[i]->_min;
    d->newMax[i] = d->x[i]->_max;
  }
  int nb = sortBounds(d);
  if (!filterLower(d, nb) || !filterUpper(d, nb)) return RCS_PROP_FAILED;
  bool beyond = false;
  for (int i = 0; i < n; ++i) {
    CSint *v = d->x[i];
    if (!rcsRaiseMin(v, d->newMin[i]) || !rcsLowerMax(v, d->newMax[i])) return RCS_PROP_FAILED;
    beyond = beyond || v->_min > d->newMin[i] || v->_max < d->newMax[i];
  }
  return beyond ? RCS_PROP_NOFIX : RCS_PROP_FIX;
}

void allDifferentBndDestroy(Propagator *p) {
  auto *d = reinterpret_cast<AllDifferentBnd *>(p);
  std::free(d->x);
  std::free(d->byMin);
  std::free(d->bounds);
}

const PropagatorClass PallDifferentBnd = {allDifferentBndPropagate, nullptr, allDifferentBndDestroy};

bool buildAllDifferentBnd(AllDifferentBnd *d, CSint *const *vars, int n) {
  d->n = n;
  d->x = static_cast<CSint **>(rcsAllocate((size_t)n * sizeof(CSint *)));
  if (!d->x) return false;
  std::copy(vars, vars + n, d->x);
  size_t nbBounds = 2 * (size_t)n + 2;
  d->byMin = static_cast<int *>(rcsAllocate((4 * (size_t)n + 2 * nbBounds) * sizeof(int)));
  d->bounds = static_cast<long long *>(rcsAllocate((2 * nbBounds + 2 * (size_t)n) * sizeof(long long)));
  if (!d->byMin || !d->bounds) return false;
  d->byMax = d->byMin + n;
  d->minRank = d->byMax + n;
  d->maxRank = d->minRank + n;
  d->t = d->maxRank + n;
  d->h = d->t + nbBounds;
  d->cap = d->bounds + nbBounds;
  d->newMin = d->cap + nbBounds;
  d->newMax = d->newMin + n;
  for (int i = 0; i < n; ++i) d->byMin[i] = d->byMax[i] = i;
  return true;
}

}  // namespace

bool rcsPostAllDifferentDom(ConstraintPosting &posting, CSint *const *vars, int n) {
  return settleRepeats(vars, n, false, 0) && postAllDifferentDom(posting, vars, n, false, 0);
}

bool rcsDistinctVariables(CSint *const *vars, int n) { return settleRepeats(vars, n, false, 0); }

// The constructors check their arguments and settle repeated variables;
// fewer than two variables post nothing.

bool cs_AllDifferentDom(CSint *const *vars, int n) {
  if (!rcsValidArray(vars, n) || n < 0) return rcsArgumentError();
  if (n < 2) return true;
  if (!settleRepeats(vars, n, false, 0)) return false;
  ConstraintPosting posting("cs_AllDifferentDom");
  return postAllDifferentDom(posting, vars, n, false, 0) && rcsPropagateScheduled();
}

bool cs_AllDifferentExceptDom(CSint *const *vars, int n, int except) {
  if (!rcsValidArray(vars, n) || n < 0) return rcsArgumentError();
  if (n < 2) return true;
  if (!settleRepeats(vars, n, true, except)) return false;
  ConstraintPosting posting("cs_AllDifferentExceptDom");
  return postAllDifferentDom(posting, vars, n, true, except) && rcsPropagateScheduled();
}

bool cs_AllDifferentBounds(CSint *const *vars, int n) {
  if (!rcsValidArray(vars, n) || n < 0) return rcsArgumentError();
  if (n < 2) return true;
  if (!settleRepeats(vars, n, false, 0)) return false;
  ConstraintPosting posting("cs_AllDifferentBounds");
  auto *d = rcsNewPropagator<AllDifferentBnd>();
  if (d && !buildAllDifferentBnd(d, vars, n)) {
    allDifferentBndDestroy(&d->base);
    std::free(d);
    d = nullptr;
  }
  Subscription subs[] = {{d ? d->x : vars, n, RCS_ON_BOUNDS, 0}};
  return posting.post(d ? &d->base : nullptr, &PallDifferentBnd, RCS_COST_NLOGN, subs, 1) &&
         rcsPropagateScheduled();
}
