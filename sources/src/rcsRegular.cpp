// Regular constraint: the word x0 ... x(n-1) is accepted by a deterministic
// finite automaton.
//
// The automaton is unrolled into n+1 layers of states; layer i's possible
// states form a private variable, the layer state variable, so that state
// removals propagate through the queue like any other change. The value
// side (Ptint) watches the sequence, the state side (Pstate) the layer
// states of layers 1 ... n; both share one RegularData block.
//
// Kept between propagations (domain consistency): every value of xi has an
// edge (q, q') with q in layer i and q' in layer i+1; every state of layers
// 0 ... n-1 has an out-edge and every state of layers 1 ... n an in-edge
// through values and states still present; layer n holds final states only.
// Each list of candidate supports remembers its last support (the residue),
// rescanned only when the event touched that support's component. The lists
// are built once at posting and never trailed: domains only grow back on
// backtracking, so a support once found stays one.
#include "qorv_internal.h"

#include <cstdlib>

namespace {

// One candidate support; its meaning depends on the kind of list: (v, q')
// in an out-list, (v, q) in an in-list, (q, q') in an edge list.
struct SupportPair {
  int first;
  int second;
};

struct SupportList {
  int residue;
  int count;
  SupportPair entries[];
};

struct RegularLayer {
  SupportList **inLists;   // per state; null for layer 0
  SupportList **outLists;  // per state; null for layer n
  CSint state;             // the layer state variable
};

struct RegularData {
  int nbVars;
  int nbStates;
  int nbValues;
  CSint **vars;  // the caller's sequence
  RegularLayer *layers;
  SupportList **edges;  // edge list of value v of xi at i * nbValues + v
};

// ---- Support check -----------------------------------------------------------

// What a support's component must still satisfy after an event for the
// residue to stay the support, without looking at the domains.
enum class Keep { AtLeast, AtMost, Equal, Differs };

template <Keep K> inline bool keeps(int component, int bound) {
  if constexpr (K == Keep::AtLeast) return component >= bound;
  if constexpr (K == Keep::AtMost) return component <= bound;
  if constexpr (K == Keep::Equal) return component == bound;
  return component != bound;
}

// Whether list still holds a support whose first component lies in a and
// second in b; side names the component the event changed (0 first, 1
// second). A new support becomes the residue.
template <Keep K>
inline bool hasSupport(SupportList *list, const CSint *a, const CSint *b, int side, int bound) {
  const SupportPair *e = list->entries;
  int r = list->residue;
  if (keeps<K>(side == 0 ? e[r].first : e[r].second, bound)) return true;
  for (int i = r + 1 == list->count ? 0 : r + 1; i != r; i = i + 1 == list->count ? 0 : i + 1) {
    if (rcsIsIn(a, e[i].first) && rcsIsIn(b, e[i].second)) {
      list->residue = i;
      return true;
    }
  }
  return false;
}

// Checks the list of every state of layer s (side and holders as in
// hasSupport), removing the states left without support.
template <Keep K>
bool checkStates(CSint *s, SupportList **lists, const CSint *a, const CSint *b, int side, int bound) {
  for (int q = s->_min; q <= s->_max; ++q)
    if (rcsIsIn(s, q) && !hasSupport<K>(lists[q], a, b, side, bound) && !rcsRemoveValue(s, q))
      return false;
  return true;
}

// Checks the edge list of every value of x at position i, between layer
// states from and to, removing the values left without support. The values
// are clamped to the alphabet: a domain may have grown back past it when
// the context that posted the constraint was accepted.
template <Keep K>
bool checkValues(const RegularData *d, int i, const CSint *from, const CSint *to, int side,
                 int bound) {
  CSint *x = d->vars[i];
  SupportList **edges = d->edges + (size_t)i * (size_t)d->nbValues;
  int last = d->nbValues - 1;
  for (int v = x->_min < 0 ? 0 : x->_min; v <= x->_max && v <= last; ++v)
    if (edges[v] && rcsIsIn(x, v) && !hasSupport<K>(edges[v], from, to, side, bound) &&
        !rcsRemoveValue(x, v))
      return false;
  return true;
}

// ---- Value side -----------------------------------------------------------------

// xk changed: the states of layers k and k+1 may have lost their support
// through it.
template <Keep K> bool tintChanged(const ConstraintLink *link, int bound) {
  auto *d = rcsData<RegularData>(link);
  int k = link->_index;
  CSint *x = d->vars[k];
  RegularLayer *here = &d->layers[k], *next = here + 1;
  return checkStates<K>(&here->state, here->outLists, x, &next->state, 0, bound) &&
         checkStates<K>(&next->state, next->inLists, x, &here->state, 0, bound);
}

bool PtintNewMinEvent(CSint *x, ConstraintLink *link, int, int) {
  return tintChanged<Keep::AtLeast>(link, x->_min);
}

bool PtintNewMaxEvent(CSint *x, ConstraintLink *link, int, int) {
  return tintChanged<Keep::AtMost>(link, x->_max);
}

bool PtintEqEvent(CSint *x, ConstraintLink *link, int, int) {
  return tintChanged<Keep::Equal>(link, x->_min);
}

bool PtintNeqEvent(CSint *, ConstraintLink *link, int oldValue, int) {
  return tintChanged<Keep::Differs>(link, oldValue);
}

const EventHandlerTable Ptint = {PtintNewMinEvent, PtintNewMaxEvent, PtintEqEvent,
                                 PtintEqEvent,     PtintEqEvent,     PtintNeqEvent};

// ---- State side -------------------------------------------------------------------

// Layer j's states changed: the values of xj and x(j-1) and the states of
// layers j+1 and j-1 may have lost their support through them.
template <Keep K> bool stateChanged(const ConstraintLink *link, int bound) {
  auto *d = *rcsData<RegularData *>(link);
  int j = link->_index;
  RegularLayer *here = &d->layers[j], *previous = here - 1;
  if (j < d->nbVars) {
    RegularLayer *next = here + 1;
    if (!checkValues<K>(d, j, &here->state, &next->state, 0, bound) ||
        !checkStates<K>(&next->state, next->inLists, d->vars[j], &here->state, 1, bound))
      return false;
  }
  return checkValues<K>(d, j - 1, &previous->state, &here->state, 1, bound) &&
         checkStates<K>(&previous->state, previous->outLists, d->vars[j - 1], &here->state, 1,
                        bound);
}

bool PstateNewMinEvent(CSint *s, ConstraintLink *link, int, int) {
  return stateChanged<Keep::AtLeast>(link, s->_min);
}

bool PstateNewMaxEvent(CSint *s, ConstraintLink *link, int, int) {
  return stateChanged<Keep::AtMost>(link, s->_max);
}

bool PstateEqEvent(CSint *s, ConstraintLink *link, int, int) {
  return stateChanged<Keep::Equal>(link, s->_min);
}

bool PstateNeqEvent(CSint *, ConstraintLink *link, int oldValue, int) {
  return stateChanged<Keep::Differs>(link, oldValue);
}

const EventHandlerTable Pstate = {PstateNewMinEvent, PstateNewMaxEvent, PstateEqEvent,
                                  PstateEqEvent,     PstateEqEvent,     PstateNeqEvent};

// ---- Structure ---------------------------------------------------------------------

void freeLists(SupportList **lists, size_t count) {
  if (!lists) return;
  for (size_t q = 0; q < count; ++q) std::free(lists[q]);
  std::free(lists);
}

// Releases the lists, the edge table and the layers with their state
// variables, detaching what still watches them. Parts never built are null.
void cTintDestructor(void *data) {
  auto *d = static_cast<RegularData *>(data);
  RegularLayer *layers = d->layers;
  if (layers) {
    for (int i = 0; i <= d->nbVars; ++i) {
      freeLists(layers[i].outLists, (size_t)d->nbStates);
      freeLists(layers[i].inLists, (size_t)d->nbStates);
    }
  }
  freeLists(d->edges, (size_t)d->nbVars * (size_t)d->nbValues);
  if (layers) {
    for (int i = 0; i <= d->nbVars; ++i) {
      while (layers[i].state._constraints) _rcsRemoveConstraint(&layers[i].state);
      _rcsIntDestroy(&layers[i].state);
    }
    std::free(layers);
  }
}

// ---- Posting -----------------------------------------------------------------------

// The state reached from q on v, or -1 when there is no transition.
inline int successor(const int *transitions, int nbStates, int nbValues, int q, int v) {
  int next = transitions[(size_t)q * (size_t)nbValues + (size_t)v];
  return next >= 0 && next < nbStates ? next : -1;
}

enum class Built { Ok, Empty, NoMemory };

// Removes state q from a layer not yet watched; a layer left empty means no
// word is accepted.
Built dropState(CSint *s, int q) {
  if (s->_nbElements == 1) return Built::Empty;
  return _rcsRemoveValue(s, q) ? Built::Ok : Built::NoMemory;
}

bool isFinal(int q, const int *finals, int nbFinals) {
  for (int f = 0; f < nbFinals; ++f)
    if (finals[f] == q) return true;
  return false;
}

// What posting builds, then hands to the constraint; scratch tables exist
// only while posting.
struct RegularBuilder {
  RegularData d;
  const int *transitions;
  int start;
  const int *finals;
  int nbFinals;
  int *counts;           // count(i, v) at i * nbValues + v
  unsigned char *flags;  // per state
  CSint **stateVars;     // layers 1 ... n, for linking
  int *stateIndices;

  int &count(int i, int v) { return counts[(size_t)i * (size_t)d.nbValues + (size_t)v]; }
  int next(int q, int v) const { return successor(transitions, d.nbStates, d.nbValues, q, v); }
  CSint *state(int i) { return &d.layers[i].state; }

  Built allocate();
  Built forward();
  Built keepFinals();
  Built backward();
  bool buildOutLists();
  bool buildInLists();
  bool buildEdgeLists();
  void freeScratch();
};

Built RegularBuilder::allocate() {
  int n = d.nbVars;
  size_t cells = (size_t)n * (size_t)d.nbValues;
  d.layers = static_cast<RegularLayer *>(rcsAllocateZeroed((size_t)n + 1, sizeof(RegularLayer)));
  if (!d.layers) return Built::NoMemory;
  _rcsIntInit(state(0), start, start);
  for (int i = 1; i <= n; ++i) _rcsIntInit(state(i), 0, d.nbStates - 1);
  d.edges = static_cast<SupportList **>(rcsAllocateZeroed(cells, sizeof(SupportList *)));
  counts = d.edges ? static_cast<int *>(rcsAllocateZeroed(cells, sizeof(int))) : nullptr;
  flags = counts ? static_cast<unsigned char *>(rcsAllocate((size_t)d.nbStates)) : nullptr;
  stateVars = flags ? static_cast<CSint **>(rcsAllocate((size_t)n * sizeof(CSint *))) : nullptr;
  stateIndices = stateVars ? static_cast<int *>(rcsAllocate((size_t)n * sizeof(int))) : nullptr;
  return stateIndices ? Built::Ok : Built::NoMemory;
}

Built RegularBuilder::forward() {
  for (int i = 0; i < d.nbVars; ++i) {
    CSint *s = state(i), *x = d.vars[i];
    for (int q = 0; q < d.nbStates; ++q) flags[q] = 0;
    for (int q = s->_min; q <= s->_max; ++q) {
      if (!rcsIsIn(s, q)) continue;
      for (int v = x->_min; v <= x->_max; ++v) {
        int reached = rcsIsIn(x, v) ? next(q, v) : -1;
        if (reached < 0) continue;
        flags[reached] = 1;
        ++count(i, v);
      }
    }
    CSint *to = state(i + 1);
    for (int q = 0; q < d.nbStates; ++q)
      if (!flags[q] && rcsIsIn(to, q))
        if (Built b = dropState(to, q); b != Built::Ok) return b;
  }
  return Built::Ok;
}

Built RegularBuilder::keepFinals() {
  CSint *last = state(d.nbVars);
  for (int q = 0; q < d.nbStates; ++q)
    if (rcsIsIn(last, q) && !isFinal(q, finals, nbFinals))
      if (Built b = dropState(last, q); b != Built::Ok) return b;
  return Built::Ok;
}

Built RegularBuilder::backward() {
  for (int i = d.nbVars - 1; i >= 0; --i) {
    CSint *s = state(i), *to = state(i + 1), *x = d.vars[i];
    for (int q = s->_min; q <= s->_max; ++q) {
      if (!rcsIsIn(s, q)) continue;
      bool successorLeft = false;
      for (int v = x->_min; v <= x->_max; ++v) {
        int reached = rcsIsIn(x, v) ? next(q, v) : -1;
        if (reached < 0) continue;
        if (rcsIsIn(to, reached))
          successorLeft = true;
        else
          --count(i, v);
      }
      if (!successorLeft)
        if (Built b = dropState(s, q); b != Built::Ok) return b;
    }
  }
  return Built::Ok;
}

SupportList *newList(int capacity) {
  auto *list = static_cast<SupportList *>(
      rcsAllocate(sizeof(SupportList) + (size_t)capacity * sizeof(SupportPair)));
  if (list) list->residue = list->count = 0;
  return list;
}

inline void append(SupportList *list, int first, int second) {
  list->entries[list->count++] = {first, second};
}

SupportList **newListArray(int nbStates) {
  return static_cast<SupportList **>(rcsAllocateZeroed((size_t)nbStates, sizeof(SupportList *)));
}

bool RegularBuilder::buildOutLists() {
  for (int i = 0; i < d.nbVars; ++i) {
    CSint *s = state(i), *to = state(i + 1), *x = d.vars[i];
    SupportList **lists = d.layers[i].outLists = newListArray(d.nbStates);
    if (!lists) return false;
    for (int q = s->_min; q <= s->_max; ++q) {
      if (!rcsIsIn(s, q)) continue;
      SupportList *list = lists[q] = newList(x->_nbElements + 1);
      if (!list) return false;
      for (int v = x->_min; v <= x->_max; ++v) {
        int reached = rcsIsIn(x, v) && count(i, v) > 0 ? next(q, v) : -1;
        if (reached >= 0 && rcsIsIn(to, reached)) append(list, v, reached);
      }
    }
  }
  return true;
}

bool RegularBuilder::buildInLists() {
  for (int j = 1; j <= d.nbVars; ++j) {
    CSint *s = state(j), *from = state(j - 1);
    SupportList **outLists = d.layers[j - 1].outLists;
    SupportList **lists = d.layers[j].inLists = newListArray(d.nbStates);
    if (!lists) return false;
    for (int target = s->_min; target <= s->_max; ++target) {
      if (!rcsIsIn(s, target)) continue;
      int size = 0;
      for (int q = from->_min; q <= from->_max; ++q) {
        if (!rcsIsIn(from, q)) continue;
        const SupportList *out = outLists[q];
        for (int e = 0; e < out->count; ++e) size += out->entries[e].second == target;
      }
      SupportList *list = lists[target] = newList(size);
      if (!list) return false;
      for (int q = from->_min; q <= from->_max; ++q) {
        if (!rcsIsIn(from, q)) continue;
        const SupportList *out = outLists[q];
        for (int e = 0; e < out->count; ++e)
          if (out->entries[e].second == target) append(list, out->entries[e].first, q);
      }
    }
  }
  return true;
}

bool RegularBuilder::buildEdgeLists() {
  for (int i = 0; i < d.nbVars; ++i) {
    CSint *s = state(i), *to = state(i + 1), *x = d.vars[i];
    for (int v = x->_min; v <= x->_max; ++v) {
      int c = rcsIsIn(x, v) ? count(i, v) : 0;
      if (c <= 0) continue;
      SupportList *list = d.edges[(size_t)i * (size_t)d.nbValues + (size_t)v] = newList(c);
      if (!list) return false;
      for (int q = s->_min; q <= s->_max; ++q) {
        int reached = rcsIsIn(s, q) ? next(q, v) : -1;
        if (reached >= 0 && rcsIsIn(to, reached)) append(list, q, reached);
      }
    }
  }
  return true;
}

void RegularBuilder::freeScratch() {
  std::free(counts);
  std::free(flags);
  std::free(stateVars);
  std::free(stateIndices);
  counts = nullptr;
}

// Removes the values no transition between remaining states uses, until a
// sweep removes nothing; removals propagate at once.
bool removeUnused(RegularBuilder &b) {
  for (bool removed = true; removed;) {
    removed = false;
    for (int i = 0; i < b.d.nbVars; ++i) {
      CSint *x = b.d.vars[i];
      for (int v = x->_min; v <= x->_max; ++v) {
        if (!rcsIsIn(x, v) || b.count(i, v) > 0) continue;
        if (!rcsRemoveValue(x, v)) return false;
        removed = true;
      }
    }
  }
  return true;
}

bool hasUsableFinal(const int *finals, int nbFinals, int nbStates) {
  for (int f = 0; f < nbFinals; ++f)
    if (finals[f] >= 0 && finals[f] < nbStates) return true;
  return false;
}

}  // namespace

int cs_Regular(CSint **x, int n, int *transitions, int nbStates, int nbValues, int start,
               int *finals, int nbFinals) {
  if (!rcsValidArray(x, n) || (n > 0 && (!transitions || !finals))) return 0;
  if (n < 1) return 1;
  // A start state outside the automaton has no transitions to read.
  if (nbFinals < 1 || !hasUsableFinal(finals, nbFinals, nbStates) || start < 0 || start >= nbStates)
    return 0;
  for (int i = 0; i < n; ++i)
    if (!rcsRaiseMin(x[i], 0) || !rcsLowerMax(x[i], (long long)nbValues - 1)) return 0;
  ConstraintPosting posting("cs_Regular");
  if (!posting.info()) return 0;

  RegularBuilder b{{n, nbStates, nbValues, x, nullptr, nullptr}, transitions, start, finals,
                   nbFinals, nullptr, nullptr, nullptr, nullptr};
  Built built = b.allocate();
  if (built == Built::Ok) built = b.forward();
  if (built == Built::Ok) built = b.keepFinals();
  if (built == Built::Ok) built = b.backward();
  if (built == Built::Ok && !(b.buildOutLists() && b.buildInLists() && b.buildEdgeLists()))
    built = Built::NoMemory;
  auto *data = built == Built::Ok ? static_cast<RegularData *>(rcsAllocate(sizeof(RegularData)))
                                  : nullptr;
  auto *ref = data ? static_cast<RegularData **>(rcsAllocate(sizeof(RegularData *))) : nullptr;
  if (!ref) {
    std::free(data);
    b.freeScratch();
    cTintDestructor(&b.d);
    return 0;
  }
  *data = b.d;
  *ref = data;
  for (int j = 1; j <= n; ++j) {
    b.stateVars[j - 1] = &data->layers[j].state;
    b.stateIndices[j - 1] = j;
  }

  // From here on the records own the structure: a failed attachment leaves
  // it to the links already made, which go with the context.
  bool posted = posting.post(data, &Ptint, x, n, RCS_POSITIONS, cTintDestructor) != nullptr;
  if (!posted) std::free(ref);
  posted = posted && posting.post(ref, &Pstate, b.stateVars, n, b.stateIndices) != nullptr;
  bool consistent = posted && removeUnused(b);
  b.freeScratch();
  return consistent ? 1 : 0;
}
