// Global cardinality with variable counts: counts[j] is the number of x[i]
// equal to values[j]; closed, every x[i] takes one of the values.
//
// The variables: domain consistent with respect to the counts' bounds, by
// the flow of Régin (1996). The network sends one unit from each x[i] to a
// value it may take, and from value j to the sink between min counts[j] and
// max counts[j] units; one more value node, the others, stands for every
// value outside the list (open form only, 0 to n units). A feasible flow is
// an assignment; an edge x[i] -> value off the flow has a support exactly
// when both ends lie in one strongly connected component of the residual
// graph. The counts: bounds consistent, each bound being the least or the
// greatest flow through its value over the feasible flows, reached by
// rerouting one unit at a time along residual cycles through the value's
// sink edge; that costs a search over the graph per unit, so when the
// counts' ranges times the graph's size pass a limit, the counts are only
// narrowed to [x fixed to the value, x that may take it].
//
// Invariants: between runs, match[i] is a value node x[i] may have taken
// (a hint only, never trailed: a run first drops the edges that left the
// domains and the units past a value's capacity, then completes the flow);
// flow[j] is the number of i with match[i] == j. Graph nodes: x[i] is i,
// value node j is n + j, the sink is n + nodes. Edges are read from the
// domains, never stored.
#include "qorv_internal.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

constexpr long long EXACT_COUNTS_WORK = 1LL << 24;

struct GccProp {
  Propagator base;
  CSint **x;       // the caller's array, kept
  int n, m;
  CSint **counts;  // counts[j] for values[j]; one allocation with the arrays below, owned
  int *values;     // sorted
  int closed;
  int nodes;       // value nodes: m, plus the others when open
  int distinct;    // x and the counts are distinct variables: a run is idempotent
  int *match, *flow, *low, *up, *otherOk;
  int *parent, *queue, *order, *lowlink, *component, *stack, *iter;
};

inline int sinkOf(const GccProp *d) { return d->n + d->nodes; }

// Whether x[i] may take value node j.
inline bool edge(const GccProp *d, int i, int j) {
  return j < d->m ? rcsIsIn(d->x[i], d->values[j]) : d->otherOk[i];
}

// Whether x takes a value outside the sorted list values[0..m).
bool hasOtherValue(const CSint *x, const int *values, int m) {
  long long listed = 0;
  for (int j = 0; j < m; ++j) listed += rcsIsIn(x, values[j]);
  return (long long)x->_nbElements > listed || rcsIsWide(x->_min, x->_max);
}

// The next successor of u in the residual graph from position k on (k is
// advanced past it), or -1.
int successor(const GccProp *d, int u, int &k) {
  int n = d->n, nodes = d->nodes, sink = sinkOf(d);
  if (u < n) {
    for (; k < nodes; ++k)
      if (k != d->match[u] && edge(d, u, k)) return n + k++;
  } else if (u < sink) {
    int j = u - n;
    for (; k < n; ++k)
      if (d->match[k] == j) return k++;
    if (k == n) {
      ++k;
      if (d->flow[j] < d->up[j]) return sink;
    }
  } else {
    for (; k < nodes; ++k)
      if (d->flow[k] > d->low[k]) return n + k++;
  }
  return -1;
}

void assign(GccProp *d, int i, int j) {
  if (d->match[i] >= 0) --d->flow[d->match[i]];
  d->match[i] = j;
  if (j >= 0) ++d->flow[j];
}

// A breadth-first search of the residual graph from the sources already in
// queue[0..count) to target, never over the edge (skipFrom, skipTo); on
// success shifts the flow along the path found.
bool reroute(GccProp *d, int count, int target, int skipFrom, int skipTo) {
  int total = sinkOf(d) + 1;
  for (int u = 0; u < total; ++u) d->parent[u] = -2;
  for (int q = 0; q < count; ++q) d->parent[d->queue[q]] = -1;
  for (int head = 0; head < count; ++head) {
    int u = d->queue[head], k = 0;
    for (int w; (w = successor(d, u, k)) >= 0;) {
      if (d->parent[w] != -2 || (u == skipFrom && w == skipTo)) continue;
      d->parent[w] = u;
      if (w == target) {
        for (int v = w; d->parent[v] >= 0; v = d->parent[v])
          if (d->parent[v] < d->n) assign(d, d->parent[v], v - d->n);
        return true;
      }
      d->queue[count++] = w;
    }
  }
  return false;
}

// Makes match a feasible flow for the current bounds; false when none exists.
bool completeFlow(GccProp *d) {
  int n = d->n, sink = sinkOf(d);
  for (int i = 0; i < n; ++i)
    if (d->match[i] >= 0 && !edge(d, i, d->match[i])) assign(d, i, -1);
  for (int i = 0; i < n; ++i)
    if (d->match[i] >= 0 && d->flow[d->match[i]] > d->up[d->match[i]]) assign(d, i, -1);
  // Values short of their minimum take a unit from a free variable or from a
  // value above its minimum; the free variables then go where there is room.
  for (int j = 0; j < d->nodes; ++j) {
    while (d->flow[j] < d->low[j]) {
      int count = 0;
      d->queue[count++] = sink;
      for (int i = 0; i < n; ++i)
        if (d->match[i] < 0) d->queue[count++] = i;
      if (!reroute(d, count, n + j, -1, -1)) return false;
    }
  }
  for (int i = 0; i < n; ++i) {
    if (d->match[i] >= 0) continue;
    d->queue[0] = i;
    if (!reroute(d, 1, sink, -1, -1)) return false;
  }
  return true;
}

// The least and greatest flow through each listed value; false when a count
// cannot take them.
bool narrowCounts(GccProp *d, bool &exact) {
  int n = d->n, sink = sinkOf(d);
  for (int j = 0; j < d->m; ++j) {
    int v = n + j;
    while (d->flow[j] < d->up[j]) {
      d->queue[0] = sink;
      if (!reroute(d, 1, v, sink, v)) break;
    }
    int most = d->flow[j];
    while (d->flow[j] > d->low[j]) {
      d->queue[0] = v;
      if (!reroute(d, 1, sink, v, sink)) break;
    }
    CSint *c = d->counts[j];
    if (!rcsSetMin(c, d->flow[j]) || !rcsSetMax(c, most)) return false;
    exact = exact && c->_min == d->flow[j] && c->_max == most;
  }
  return true;
}

// The counts between the x fixed to their value and the x that may take it.
bool narrowCountsByCounting(GccProp *d, bool &exact) {
  for (int j = 0; j < d->m; ++j) {
    int fixed = 0, possible = 0;
    for (int i = 0; i < d->n; ++i) {
      bool in = rcsIsIn(d->x[i], d->values[j]);
      possible += in;
      fixed += in && rcsIsFixed(d->x[i]);
    }
    CSint *c = d->counts[j];
    if (!rcsSetMin(c, fixed) || !rcsSetMax(c, possible)) return false;
    exact = exact && c->_min == fixed && c->_max == possible;
  }
  return true;
}

// Tarjan's strongly connected components of the residual graph, without
// recursion: component[u] names u's component.
void components(GccProp *d) {
  int total = sinkOf(d) + 1, counter = 0, top = 0, named = 0;
  for (int u = 0; u < total; ++u) d->order[u] = -1;
  for (int root = 0; root < total; ++root) {
    if (d->order[root] >= 0) continue;
    int depth = 0;
    d->queue[depth++] = root;  // the search path
    d->order[root] = d->lowlink[root] = counter++;
    d->iter[root] = 0;
    d->stack[top++] = root;
    d->component[root] = -1;
    while (depth > 0) {
      int u = d->queue[depth - 1];
      int w = successor(d, u, d->iter[u]);
      if (w >= 0) {
        if (d->order[w] < 0) {
          d->order[w] = d->lowlink[w] = counter++;
          d->iter[w] = 0;
          d->stack[top++] = w;
          d->component[w] = -1;
          d->queue[depth++] = w;
        } else if (d->component[w] < 0) {
          d->lowlink[u] = std::min(d->lowlink[u], d->order[w]);
        }
        continue;
      }
      --depth;
      if (depth > 0) {
        int parent = d->queue[depth - 1];
        d->lowlink[parent] = std::min(d->lowlink[parent], d->lowlink[u]);
      }
      if (d->lowlink[u] == d->order[u]) {
        int v;
        do {
          v = d->stack[--top];
          d->component[v] = named;
        } while (v != u);
        ++named;
      }
    }
  }
}

// Removes from x the values outside the sorted list values[0..m).
bool keepListed(CSint *x, const int *values, int m) {
  const int *first = std::lower_bound(values, values + m, x->_min);
  while (first < values + m && !rcsIsIn(x, *first)) ++first;
  if (first == values + m) return false;
  if (!rcsSetMin(x, *first)) return false;
  for (const int *at = first; x->_min != x->_max;) {
    const int *next = at + 1;
    while (next < values + m && *next <= x->_max && !rcsIsIn(x, *next)) ++next;
    if (next == values + m || *next > x->_max) return rcsSetMax(x, *at);
    for (int w = cs_getNextValue(x, *at); w < *next; w = cs_getNextValue(x, w))
      if (!rcsRemoveValue(x, w)) return false;
    at = next;
  }
  return true;
}

// Removes every value of an edge off the flow that crosses two components.
bool pruneVariables(GccProp *d) {
  int n = d->n;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < d->nodes; ++j) {
      if (j == d->match[i] || d->component[i] == d->component[n + j] || !edge(d, i, j)) continue;
      if (j < d->m ? !rcsRemoveValue(d->x[i], d->values[j]) : !keepListed(d->x[i], d->values, d->m))
        return false;
    }
  }
  return true;
}

PropagatorStatus gccPropagate(Propagator *p) {
  auto *d = reinterpret_cast<GccProp *>(p);
  long long range = 0;
  for (int j = 0; j < d->m; ++j) {
    d->low[j] = std::max(d->counts[j]->_min, 0);
    d->up[j] = std::min(d->counts[j]->_max, d->n);
    range += d->up[j] - d->low[j];
  }
  if (!d->closed) {
    d->low[d->m] = 0;
    d->up[d->m] = d->n;
    for (int i = 0; i < d->n; ++i) d->otherOk[i] = hasOtherValue(d->x[i], d->values, d->m);
  }
  if (!completeFlow(d)) return RCS_PROP_FAILED;
  bool exact = true;
  long long work = range * (long long)d->n * (d->nodes + 1);
  if (!(work <= EXACT_COUNTS_WORK ? narrowCounts(d, exact) : narrowCountsByCounting(d, exact)))
    return RCS_PROP_FAILED;
  components(d);
  if (!pruneVariables(d)) return RCS_PROP_FAILED;
  // A count landing past a hole narrows the bounds the flow was built on.
  return d->distinct && exact ? RCS_PROP_FIX : RCS_PROP_NOFIX;
}

void gccDestroy(Propagator *p) { std::free(reinterpret_cast<GccProp *>(p)->counts); }

const PropagatorClass Pgcc = {gccPropagate, nullptr, gccDestroy};

// Whether the variables of a and b are distinct (-1 on no memory).
int distinctVariables(CSint *const *a, int na, CSint *const *b, int nb) {
  auto *all = static_cast<CSint **>(rcsAllocate(sizeof(CSint *) * (size_t)(na + nb)));
  if (!all) return -1;
  std::copy(a, a + na, all);
  std::copy(b, b + nb, all + na);
  std::sort(all, all + na + nb, std::less<CSint *>());
  bool distinct = std::adjacent_find(all, all + na + nb) == all + na + nb;
  std::free(all);
  return distinct;
}

// The block and its owned arrays, values sorted with their counts; null on
// no memory.
GccProp *gccBlock(CSint **x, int n, const int *values, CSint **counts, int m, bool closed) {
  int distinct = distinctVariables(x, n, counts, m);
  auto *d = distinct >= 0 ? rcsNewPropagator<GccProp>() : nullptr;
  if (!d) return nullptr;
  int nodes = m + !closed, total = n + nodes + 1;
  size_t ints = (size_t)m + 4 * (size_t)nodes + 2 * (size_t)n + 7 * (size_t)total;
  auto *storage = static_cast<int *>(rcsAllocateZeroed(1, ints * sizeof(int) + (size_t)m * sizeof(CSint *)));
  if (!storage) {
    std::free(d);
    return nullptr;
  }
  d->x = x;
  d->n = n;
  d->m = m;
  d->closed = closed;
  d->nodes = nodes;
  d->distinct = distinct;
  d->counts = reinterpret_cast<CSint **>(storage);
  int *next = reinterpret_cast<int *>(d->counts + m);
  int **blocks[] = {&d->values, &d->flow, &d->low, &d->up, &d->match, &d->otherOk, &d->parent,
                    &d->queue, &d->order, &d->lowlink, &d->component, &d->stack, &d->iter};
  const size_t sizes[] = {(size_t)m, (size_t)nodes, (size_t)nodes, (size_t)nodes, (size_t)n, (size_t)n,
                          (size_t)total, (size_t)total, (size_t)total, (size_t)total, (size_t)total,
                          (size_t)total, (size_t)total};
  for (size_t b = 0; b < sizeof sizes / sizeof sizes[0]; ++b) {
    *blocks[b] = next;
    next += sizes[b];
  }
  // Sorted by value, each count following its value.
  for (int j = 0; j < m; ++j) d->order[j] = j;
  std::sort(d->order, d->order + m, [values](int a, int b) { return values[a] < values[b]; });
  for (int j = 0; j < m; ++j) {
    d->values[j] = values[d->order[j]];
    d->counts[j] = counts[d->order[j]];
  }
  for (int i = 0; i < n; ++i) d->match[i] = -1;
  return d;
}

bool postGcc(ConstraintPosting &posting, CSint **x, int n, const int *values, CSint **counts, int m,
             bool closed) {
  GccProp *d = gccBlock(x, n, values, counts, m, closed);
  if (!d) return false;
  // A repeated value fails before anything is narrowed.
  bool posted = std::adjacent_find(d->values, d->values + m) == d->values + m;
  for (int j = 0; posted && j < m; ++j)
    posted = rcsSetMin(counts[j], 0) && rcsSetMax(counts[j], n);
  for (int i = 0; posted && closed && i < n; ++i) posted = keepListed(x[i], d->values, m);
  if (!posted || n == 0) {
    gccDestroy(&d->base);
    std::free(d);
    return posted;
  }
  Subscription subs[] = {{x, n, RCS_ON_DOMAIN, 0}, {d->counts, m, RCS_ON_BOUNDS, n}};
  if (!posting.post(&d->base, &Pgcc, RCS_COST_QUADRATIC, subs, m > 0 ? 2 : 1)) return false;
  return rcsPropagateScheduled();
}

bool validGcc(CSint **x, int n, const int *values, CSint **counts, int m) {
  return n >= 0 && m >= 0 && rcsValidArray(x, n) && rcsValidArray(counts, m) && (m == 0 || values);
}

}  // namespace

bool cs_GlobalCardinality(CSint **x, int n, const int *values, CSint **counts, int m) {
  if (!validGcc(x, n, values, counts, m)) return rcsArgumentError();
  ConstraintPosting posting("cs_GlobalCardinality");
  return postGcc(posting, x, n, values, counts, m, false);
}

bool cs_GlobalCardinalityClosed(CSint **x, int n, const int *values, CSint **counts, int m) {
  if (!validGcc(x, n, values, counts, m)) return rcsArgumentError();
  ConstraintPosting posting("cs_GlobalCardinalityClosed");
  return postGcc(posting, x, n, values, counts, m, true);
}
