// Circuit and subcircuit over successor variables: node i is followed by
// node x[i] - offset. A circuit passes through every node once; in a
// subcircuit the nodes with x[i] = offset + i stay out and the others form
// one circuit (possibly none at all).
//
// Each node is entered once: a domain-consistent all-different (Régin 1994)
// over the successors, posted with the constraint. Beside it, one
// propagator applies, after every change:
// - no sub-tour (Caseau and Laburthe 1997): a chain of fixed successors from
//   s to e may not close (e -> s) while a node that must be in the circuit
//   lies outside it; a closed cycle leaves every other node out;
// - strongly connected components (Tarjan 1972) of the graph of possible
//   successors, self-loops aside: an edge between two components cannot be
//   on the circuit, a node alone in its component stays out, and all nodes
//   that must be in share one component, outside of which every node stays
//   out. For a circuit every node must be in.
// Its scratch arrays are rebuilt by every run; nothing is trailed.
#include <algorithm>
#include <cstdlib>

#include "rcsGraph.h"

namespace {

struct SubcircuitProp {
  Propagator base;
  int n;
  int offset;
  CSint **x;         // owned copy of the successors
  int *hasPred;      // per node, in a run: whether a fixed successor enters it
  int *visited;      // per node, in a run: whether a chain or cycle walk passed it
  int *compSize;     // per component (its root's visit index): its number of nodes
  SccWork scc;
};

inline bool fixedOut(const SubcircuitProp *d, int i) {
  return rcsIsFixed(d->x[i]) && d->x[i]->_min - d->offset != i;
}
inline int successor(const SubcircuitProp *d, int i) { return d->x[i]->_min - d->offset; }
// Whether node i must be in the circuit: it cannot be its own successor.
inline bool surelyIn(const SubcircuitProp *d, int i) { return !rcsIsIn(d->x[i], d->offset + i); }
inline bool keepOut(SubcircuitProp *d, int i) { return rcsSetValue(d->x[i], d->offset + i); }

// The chains and cycles of fixed successors; false when one cannot be
// completed into a single circuit through every node that must be in.
bool noSubtour(SubcircuitProp *d, int mustBeIn) {
  int n = d->n;
  std::fill(d->hasPred, d->hasPred + n, 0);
  std::fill(d->visited, d->visited + n, 0);
  for (int i = 0; i < n; ++i)
    if (fixedOut(d, i)) {
      int j = successor(d, i);
      if (d->hasPred[j]) return false;  // entered twice
      d->hasPred[j] = 1;
    }
  for (int s = 0; s < n; ++s) {
    if (d->hasPred[s] || !fixedOut(d, s)) continue;
    int e = s, in = 0;
    for (; fixedOut(d, e); e = successor(d, e)) {
      d->visited[e] = 1;
      in += surelyIn(d, e);
    }
    // e is entered, so it is in the circuit, and its successor is open.
    d->visited[e] = 1;
    in += surelyIn(d, e);
    if (rcsIsFixed(d->x[e])) return false;
    if (mustBeIn > in && !rcsExclude(d->x[e], (long long)d->offset + s)) return false;
  }
  for (int s = 0; s < n; ++s) {
    if (d->visited[s] || !fixedOut(d, s)) continue;
    // Every node of the walk is entered and not reached by a chain: the
    // walk comes back to s.
    int in = 0;
    for (int e = s; !d->visited[e]; e = successor(d, e)) {
      d->visited[e] = 1;
      in += surelyIn(d, e);
    }
    if (mustBeIn > in) return false;
    for (int j = 0; j < n; ++j)
      if (!d->visited[j] && !keepOut(d, j)) return false;
    return true;
  }
  return true;
}

// The graph of possible successors, self-loops left out.
struct SuccessorGraph {
  const SubcircuitProp *d;
  int next(int node, long long &cursor) const {
    const CSint *v = d->x[node];
    long long self = (long long)d->offset + node;
    for (;;) {
      if (cursor == RCS_SCC_FIRST)
        cursor = v->_min;
      else if (cursor >= v->_max)
        return -1;
      else
        cursor = rcsDomainNextOn(v->_domain, (int)cursor);
      if (cursor != self) return (int)(cursor - d->offset);
    }
  }
};

bool componentRules(SubcircuitProp *d) {
  int n = d->n;
  SuccessorGraph g{d};
  rcsSccNewEpoch(&d->scc);
  for (int i = 0; i < n; ++i) rcsStrongComponents(g, &d->scc, i);
  const int *comp = d->scc.comp;
  std::fill(d->compSize, d->compSize + n, 0);
  int inside = -1;  // the component of the nodes that must be in
  for (int i = 0; i < n; ++i) {
    ++d->compSize[comp[i]];
    if (surelyIn(d, i)) {
      if (inside >= 0 && comp[i] != inside) return false;
      inside = comp[i];
    }
  }
  for (int i = 0; i < n; ++i) {
    if ((inside >= 0 && comp[i] != inside) || d->compSize[comp[i]] == 1) {
      if (!keepOut(d, i)) return false;
      continue;
    }
    CSint *v = d->x[i];
    for (long long w = v->_min;; w = rcsDomainNextOn(v->_domain, (int)w)) {
      int j = (int)(w - d->offset);
      if (j != i && comp[j] != comp[i] && !rcsRemovePresentValue(v, (int)w)) return false;
      if (w >= v->_max) break;
    }
  }
  return true;
}

PropagatorStatus subcircuitPropagate(Propagator *p) {
  auto *d = reinterpret_cast<SubcircuitProp *>(p);
  int mustBeIn = 0;
  for (int i = 0; i < d->n; ++i) mustBeIn += surelyIn(d, i);
  if (!noSubtour(d, mustBeIn) || !componentRules(d)) return RCS_PROP_FAILED;
  return RCS_PROP_NOFIX;
}

void subcircuitDestroy(Propagator *p) {
  auto *d = reinterpret_cast<SubcircuitProp *>(p);
  std::free(d->x);
  std::free(d->hasPred);
  rcsFreeSccWork(&d->scc);
}

const PropagatorClass Psubcircuit = {subcircuitPropagate, nullptr, subcircuitDestroy};

bool buildSubcircuit(SubcircuitProp *d, CSint *const *x, int n, int offset) {
  d->n = n;
  d->offset = offset;
  d->x = static_cast<CSint **>(rcsAllocate((size_t)n * sizeof(CSint *)));
  d->hasPred = static_cast<int *>(rcsAllocate(3 * (size_t)n * sizeof(int)));
  if (!d->x || !d->hasPred) return false;
  std::copy(x, x + n, d->x);
  d->visited = d->hasPred + n;
  d->compSize = d->visited + n;
  return rcsInitSccWork(&d->scc, n);
}

// Both constructors: the successors narrowed to the nodes (and, for a
// circuit, off themselves), then the all-different and the propagator.
// Inlined, so that the locator names the host's call site.
[[gnu::always_inline]] inline bool postSubcircuit(const char *name, CSint *const *x, int n, int offset, bool circuit) {
  if (!rcsValidArray(x, n) || n < 0) return rcsArgumentError();
  if (n == 0) return true;
  if ((long long)offset + n - 1 > INT_MAX) {
    rcsHandleOverflowError();
    return false;
  }
  for (int i = 0; i < n; ++i)
    if (!rcsRaiseMin(x[i], offset) || !rcsLowerMax(x[i], (long long)offset + n - 1) ||
        (circuit && !rcsExclude(x[i], (long long)offset + i)))
      return false;
  if (n == 1) return true;
  ConstraintPosting posting(name);
  if (!rcsPostAllDifferentDom(posting, x, n)) return false;
  auto *d = rcsNewPropagator<SubcircuitProp>();
  if (d && !buildSubcircuit(d, x, n, offset)) {
    subcircuitDestroy(&d->base);
    std::free(d);
    d = nullptr;
  }
  Subscription subs[] = {{d ? d->x : x, n, RCS_ON_DOMAIN, 0}};
  return posting.post(d ? &d->base : nullptr, &Psubcircuit, RCS_COST_LINEAR, subs, 1) &&
         rcsPropagateScheduled();
}

}  // namespace

bool cs_Circuit(CSint *const *x, int n, int offset) {
  return postSubcircuit("cs_Circuit", x, n, offset, true);
}

bool cs_Subcircuit(CSint *const *x, int n, int offset) {
  return postSubcircuit("cs_Subcircuit", x, n, offset, false);
}
