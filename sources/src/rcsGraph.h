/*
 * Strongly connected components for the graph-based propagators
 * (all-different, circuit): Tarjan's algorithm (1972) run with an explicit
 * stack, so that the depth of a graph never reaches the machine stack.
 *
 * The work area is allocated once, at posting, for a fixed number of nodes;
 * a run costs the nodes and edges it reaches. A node belongs to the current
 * search when its stamp is the current epoch, which spares clearing the
 * arrays between searches.
 */
#ifndef RCS_GRAPH_H
#define RCS_GRAPH_H

#include <climits>

#include "qorv_internal.h"

struct SccWork {
  int nbNodes;
  int epoch;
  int counter;     /* the next visit index of this epoch */
  int *stamp;      /* the epoch a node was last visited in */
  int *index;      /* visit index */
  int *low;        /* smallest visit index reachable through the DFS tree and one back edge */
  int *comp;       /* -1 while on the stack, then the visit index of its component's root */
  int *stack;      /* the nodes whose component is still open */
  int *frames;     /* the DFS path */
  long long *cursors; /* per frame: where the node's successor walk stands */
};

/* The cursor a walk over a node's successors starts from. */
constexpr long long RCS_SCC_FIRST = LLONG_MIN;

/* A work area for nbNodes nodes; false on no memory (nothing kept). */
bool rcsInitSccWork(SccWork *w, int nbNodes);
void rcsFreeSccWork(SccWork *w);

/* Starts a new search: no node counts as visited. */
inline void rcsSccNewEpoch(SccWork *w) {
  if (w->epoch == INT_MAX) {
    for (int i = 0; i < w->nbNodes; ++i) w->stamp[i] = 0;
    w->epoch = 0;
  }
  ++w->epoch;
  w->counter = 0;
}

inline bool rcsSccVisited(const SccWork *w, int node) { return w->stamp[node] == w->epoch; }

/* Assigns a component (comp[]) to every node reachable from root that this
   epoch has not visited yet. g.next(node, cursor) returns the successor
   after the one cursor stands on (RCS_SCC_FIRST: the first), moving cursor
   to it, or -1 when none is left. Two nodes share a component exactly when
   each reaches the other. */
template <typename Graph> void rcsStrongComponents(Graph &g, SccWork *w, int root) {
  if (rcsSccVisited(w, root)) return;
  int top = 0, sp = 0;
  auto open = [&](int v) {
    w->stamp[v] = w->epoch;
    w->index[v] = w->low[v] = w->counter++;
    w->comp[v] = -1;
    w->stack[sp++] = v;
    w->frames[top] = v;
    w->cursors[top++] = RCS_SCC_FIRST;
  };
  open(root);
  while (top > 0) {
    int v = w->frames[top - 1];
    int u = g.next(v, w->cursors[top - 1]);
    if (u >= 0) {
      if (!rcsSccVisited(w, u))
        open(u);
      else if (w->comp[u] < 0 && w->index[u] < w->low[v])
        w->low[v] = w->index[u];
      continue;
    }
    --top;
    if (w->low[v] == w->index[v]) {
      int x;
      do {
        x = w->stack[--sp];
        w->comp[x] = w->index[v];
      } while (x != v);
    }
    if (top > 0 && w->low[v] < w->low[w->frames[top - 1]]) w->low[w->frames[top - 1]] = w->low[v];
  }
}

/* Posts under posting the domain-consistent all-different over vars[0..n)
   (n >= 2; the array is copied), for the constraints built on it; false
   when a variable is listed twice, on no memory or, with the overflow
   reported, when the domains hold more than 2^24 values in all. The first run is left to the
   caller (rcsPropagateScheduled). */
bool rcsPostAllDifferentDom(ConstraintPosting &posting, CSint *const *vars, int n);

/* False when vars[0..n) list a variable twice (they cannot take n different
   values), or on no memory. */
bool rcsDistinctVariables(CSint *const *vars, int n);

#endif /* RCS_GRAPH_H */
