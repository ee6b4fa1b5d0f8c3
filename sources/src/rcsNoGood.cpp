// No-good sets: conjunctions of decisions that must never all hold, stored
// over one array of variables and enforced as one constraint attached to
// every variable of the array.
//
// Each no-good watches two of its elements that were not entailed when the
// watch was placed. When a watched element becomes entailed, the watch moves
// to another element that is not; when none is left, the other watched
// element is settled: imposed false when still undecided, a failure when
// entailed too. A watch stays on an element that becomes refuted, which keeps
// the no-good quiet until that element is undone, so backtracking needs no
// work: no-goods, their list order and their watches are not trailed.
//
// A variable's watches are split in two: those on an equality whose no-good
// has its other watch on another variable sit in the list of their key
// (variable, value), since only fixing the variable to that value can entail
// them; the others sit in the variable's list. An event walks the variable's
// list and, when the variable is fixed, the list of its value, merged by
// stamp into the order a single list would have.
//
// The list keeps the newest and most recently fired no-goods at its head;
// capacity evicts from the tail. The no-goods with the same first element
// also form a list of their own, in the same order: only they can be a
// prefix of a new no-good or have it as one. Between restarts, the newest
// no-goods are shortened by replaying their decisions (rcsAnalyzeNoGood).
#include "qorv_internal.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int NO_LIMIT = 2147483647;

// ---- Elements against the current domains ------------------------------------

// Whether e holds for sure.
bool hasNoGoodDomain(const CSint *x, const NoGoodElement &e) {
  const int v = e.value;
  switch (e.method) {
    case CS_VALUE_SELECTION_EQ: return rcsIsFixed(x) && x->_min == v;
    case CS_VALUE_SELECTION_NEQ: return !rcsIsIn(x, v);
    case CS_VALUE_SELECTION_LE: return x->_max <= v;
    case CS_VALUE_SELECTION_LT: return x->_max < v;
    case CS_VALUE_SELECTION_GE: return x->_min >= v;
    default: return x->_min > v;  // GT
  }
}

// Whether e may still go either way.
bool canApplyNoGood(const CSint *x, const NoGoodElement &e) {
  const int v = e.value;
  switch (e.method) {
    case CS_VALUE_SELECTION_EQ:
    case CS_VALUE_SELECTION_NEQ: return !rcsIsFixed(x) && rcsIsIn(x, v);
    case CS_VALUE_SELECTION_LE:
    case CS_VALUE_SELECTION_GT: return x->_min <= v && v < x->_max;
    default: return x->_min < v && v <= x->_max;  // LT, GE
  }
}

// Imposes the negation of e.
bool applyNoGood(CSint *x, const NoGoodElement &e) {
  const CSvalueSelection s = {rcsNegateMethod(e.method), e.value};
  return cs_selectValue(x, &s);
}

inline CSint *varOf(const CSnoGoodSet *set, const NoGoodElement &e) { return set->vars[e.index]; }

inline bool isEntailed(const CSnoGood *g, int p) {
  return hasNoGoodDomain(varOf(g->set, g->elements[p]), g->elements[p]);
}

// ---- Keys of equalities ---------------------------------------------------------
//
// Open addressing with linear probing, at most half full, so that a probe
// always ends on a free slot.

unsigned keyHash(int index, int value) {
  const unsigned long long k =
      (static_cast<unsigned long long>(static_cast<unsigned>(index)) << 32) | static_cast<unsigned>(value);
  return static_cast<unsigned>((k * 0x9E3779B97F4A7C15ULL) >> 32);
}

NoGoodKey *findKey(const CSnoGoodSet *set, int index, int value) {
  if (set->keySlots == 0) return nullptr;
  const unsigned mask = static_cast<unsigned>(set->keySlots) - 1;
  for (unsigned s = keyHash(index, value) & mask;; s = (s + 1) & mask) {
    NoGoodKey *k = &set->keys[s];
    if (k->refs == 0) return nullptr;
    if (k->index == index && k->value == value) return k;
  }
}

int equalities(const CSnoGood *g) {
  int n = 0;
  for (int p = 0; p < g->len; ++p) n += g->elements[p].method == CS_VALUE_SELECTION_EQ;
  return n;
}

// Room for extra more keys; false on no memory, reported.
bool reserveKeys(CSnoGoodSet *set, int extra) {
  const long long needed = 2LL * (set->keysUsed + static_cast<long long>(extra));
  if (needed <= set->keySlots) return true;
  long long slots = set->keySlots ? set->keySlots : 16;
  while (slots < needed) slots *= 2;
  if (slots > INT_MAX / 2 + 1) {
    rcsHandleNoMemoryError();
    return false;
  }
  auto *keys = static_cast<NoGoodKey *>(rcsAllocateZeroed(static_cast<size_t>(slots), sizeof(NoGoodKey)));
  if (!keys) return false;
  const unsigned mask = static_cast<unsigned>(slots) - 1;
  for (int s = 0; s < set->keySlots; ++s) {
    const NoGoodKey &k = set->keys[s];
    if (k.refs == 0) continue;
    unsigned t = keyHash(k.index, k.value) & mask;
    while (keys[t].refs != 0) t = (t + 1) & mask;
    keys[t] = k;
  }
  std::free(set->keys);
  set->keys = keys;
  set->keySlots = static_cast<int>(slots);
  return true;
}

// Counts element e of a stored no-good under its key; the room is reserved.
void acquireKey(CSnoGoodSet *set, const NoGoodElement &e) {
  if (e.method != CS_VALUE_SELECTION_EQ) return;
  const unsigned mask = static_cast<unsigned>(set->keySlots) - 1;
  for (unsigned s = keyHash(e.index, e.value) & mask;; s = (s + 1) & mask) {
    NoGoodKey *k = &set->keys[s];
    if (k->refs == 0) {
      *k = {e.index, e.value, 1, nullptr, nullptr};
      ++set->keysUsed;
      return;
    }
    if (k->index == e.index && k->value == e.value) {
      ++k->refs;
      return;
    }
  }
}

// The key of the last element on it goes; the keys after it in its probe
// run move back over the free slot.
void releaseKey(CSnoGoodSet *set, const NoGoodElement &e) {
  if (e.method != CS_VALUE_SELECTION_EQ) return;
  NoGoodKey *k = findKey(set, e.index, e.value);
  if (--k->refs > 0) return;
  --set->keysUsed;
  const unsigned mask = static_cast<unsigned>(set->keySlots) - 1;
  unsigned hole = static_cast<unsigned>(k - set->keys);
  for (unsigned s = (hole + 1) & mask; set->keys[s].refs != 0; s = (s + 1) & mask) {
    const unsigned home = keyHash(set->keys[s].index, set->keys[s].value) & mask;
    if (((s - home) & mask) >= ((s - hole) & mask)) {
      set->keys[hole] = set->keys[s];
      set->keys[s].refs = 0;
      hole = s;
    }
  }
}

// ---- Watch lists ------------------------------------------------------------------

inline int &positionOf(CSnoGood *g, int w) { return w == 0 ? g->_p1 : g->_p2; }

WatchNode **listOf(CSnoGood *g, int w) {
  const NoGoodElement &e = g->elements[positionOf(g, w)];
  return g->watch[w].keyed ? &findKey(g->set, e.index, e.value)->head : &g->set->watch[e.index];
}

// Puts watch w (0 or 1) of g at the head of the list of its element.
void pushWatch(CSnoGood *g, int w) {
  WatchNode *n = &g->watch[w];
  const NoGoodElement &e = g->elements[positionOf(g, w)];
  n->keyed = e.method == CS_VALUE_SELECTION_EQ && g->elements[positionOf(g, 1 - w)].index != e.index;
  n->stamp = ++g->set->clock;
  WatchNode **head = listOf(g, w);
  n->prev = nullptr;
  n->next = *head;
  if (n->next) n->next->prev = n;
  *head = n;
}

void unlinkWatch(CSnoGood *g, int w) {
  WatchNode *n = &g->watch[w];
  if (n->prev)
    n->prev->next = n->next;
  else
    *listOf(g, w) = n->next;
  if (n->next) n->next->prev = n->prev;
}

// Places both watches on elements _p1 and _p2 (one list for one element).
void placeWatches(CSnoGood *g) {
  pushWatch(g, 0);
  pushWatch(g, 1);
}

void unlinkWatches(CSnoGood *g) {
  unlinkWatch(g, 0);
  unlinkWatch(g, 1);
}

// Moves watch w (0 or 1) of g onto element k. A walk over watch lists holds
// its next nodes in walk[0..1], which must not follow the node into its new
// list.
void moveWatch(CSnoGood *g, int w, int k, WatchNode **walk) {
  WatchNode *n = &g->watch[w];
  for (int l = 0; l < 2; ++l)
    if (walk[l] == n) walk[l] = n->next;
  unlinkWatch(g, w);
  positionOf(g, w) = k;
  pushWatch(g, w);
}

// ---- The list -----------------------------------------------------------------------

// The list of the no-goods that begin with e; null for an equality that no
// stored no-good has.
CSnoGood **firstsOf(CSnoGoodSet *set, const NoGoodElement &e) {
  if (e.method != CS_VALUE_SELECTION_EQ) return &set->firsts;
  NoGoodKey *k = findKey(set, e.index, e.value);
  return k ? &k->firsts : nullptr;
}

// Links g into the list of its first element, after the no-good after, or
// at its head when after is null.
void linkSame(CSnoGood *g, CSnoGood *after) {
  CSnoGood **head = firstsOf(g->set, g->elements[0]);
  g->samePrev = after;
  g->sameNext = after ? after->sameNext : *head;
  if (g->sameNext) g->sameNext->samePrev = g;
  if (after)
    after->sameNext = g;
  else
    *head = g;
}

void unlinkSame(CSnoGood *g) {
  if (g->samePrev)
    g->samePrev->sameNext = g->sameNext;
  else
    *firstsOf(g->set, g->elements[0]) = g->sameNext;
  if (g->sameNext) g->sameNext->samePrev = g->samePrev;
}

void unlinkFromList(CSnoGood *g) {
  CSnoGoodSet *set = g->set;
  if (g->prev)
    g->prev->next = g->next;
  else
    set->head = g->next;
  if (g->next)
    g->next->prev = g->prev;
  else
    set->tail = g->prev;
  unlinkSame(g);
}

void pushHead(CSnoGood *g) {
  CSnoGoodSet *set = g->set;
  g->prev = nullptr;
  g->next = set->head;
  if (set->head)
    set->head->prev = g;
  else
    set->tail = g;
  set->head = g;
  linkSame(g, nullptr);
}

void removeNoGood(CSnoGood *g) {
  unlinkFromList(g);
  unlinkWatches(g);
  for (int p = 0; p < g->len; ++p) releaseKey(g->set, g->elements[p]);
  --g->set->count;
  std::free(g);
}

CSnoGood *newNoGood(CSnoGoodSet *set, int len) {
  auto *g = static_cast<CSnoGood *>(
      rcsAllocate(sizeof(CSnoGood) + sizeof(NoGoodElement) * static_cast<size_t>(len)));
  if (!g) return nullptr;
  g->set = set;
  g->len = len;
  g->watch[0].owner = g;
  g->watch[1].owner = g;
  return g;
}

bool sameElement(const NoGoodElement &a, const NoGoodElement &b) {
  return a.index == b.index && a.method == b.method && a.value == b.value;
}

// Whether the first m elements of a and b agree (compared from the last).
bool samePrefix(const CSnoGood *a, const CSnoGood *b, int m) {
  for (int k = m - 1; k >= 0; --k)
    if (!sameElement(a->elements[k], b->elements[k])) return false;
  return true;
}

// Stores g, which the set owns from here on; g is freed when the filter or a
// stored prefix makes it redundant. Storing never propagates g. False when
// memory ran out (reported), the set unchanged.
bool rcsAddNoGood(CSnoGoodSet *set, CSnoGood *g) {
  if (!reserveKeys(set, equalities(g))) {
    std::free(g);
    return false;
  }
  if (set->filter && !set->filter(set, g, set->vars, set->nbVars, set->ext)) {
    std::free(g);
    return true;
  }
  CSnoGood **firsts = firstsOf(set, g->elements[0]);
  for (CSnoGood *h = firsts ? *firsts : nullptr, *next; h; h = next) {
    next = h->sameNext;
    const int m = h->len < g->len ? h->len : g->len;
    if (!samePrefix(h, g, m)) continue;
    if (h->len <= g->len) {
      std::free(g);
      return true;
    }
    removeNoGood(h);
  }
  if (set->count >= set->max) removeNoGood(set->tail);
  g->reduced = false;
  g->_p1 = 0;
  g->_p2 = g->len > 1 ? 1 : 0;
  for (int p = 0; p < g->len; ++p) acquireKey(set, g->elements[p]);
  pushHead(g);
  ++set->count;
  placeWatches(g);
  return true;
}

bool validElements(const CSnoGoodSet *set, const NoGoodElement *elements, int len) {
  if (len < 1) return false;
  for (int k = 0; k < len; ++k)
    if (elements[k].index < 0 || elements[k].index >= set->nbVars ||
        static_cast<unsigned>(elements[k].method) > CS_VALUE_SELECTION_GT)
      return false;
  return true;
}

// ---- Propagation ------------------------------------------------------------------

// A position of g other than other whose element is not entailed, searched
// from the middle away from other; -1 when every one is.
int findWatchPoint(const CSnoGood *g, int other) {
  const int len = g->len;
  int p = (len / 2 + other) % len;
  for (int t = 0; t < len; ++t, p = p + 1 == len ? 0 : p + 1)
    if (p != other && !isEntailed(g, p)) return p;
  return -1;
}

// Element p is the last that is not entailed: it must not hold.
bool settle(CSnoGood *g, int p) {
  const NoGoodElement &e = g->elements[p];
  CSint *x = varOf(g->set, e);
  if (canApplyNoGood(x, e)) {
    if (applyNoGood(x, e)) return true;
  } else if (!hasNoGoodDomain(x, e)) {
    return true;  // refuted: g is satisfied
  }
  fireNoGood(g);
  return false;
}

// Every handler: only which variable changed matters, not how. The keyed
// watches on the variable can be entailed only when it is fixed, and then
// only those of its value.
bool checkNoGood(CSint *, ConstraintLink *link, int, int) {
  CSnoGoodSet *set = rcsData<CSnoGoodSet>(link);
  const int i = link->_index;
  const CSint *x = set->vars[i];
  const NoGoodKey *key = rcsIsFixed(x) ? findKey(set, i, x->_min) : nullptr;
  WatchNode *walk[2] = {set->watch[i], key ? key->head : nullptr};
  while (walk[0] || walk[1]) {
    const int l = !walk[1] || (walk[0] && walk[0]->stamp > walk[1]->stamp) ? 0 : 1;
    WatchNode *n = walk[l];
    walk[l] = n->next;
    CSnoGood *g = n->owner;
    if (g->len == 1) {
      // Both watches sit in this list; one look is enough.
      if (n == &g->watch[0] && !settle(g, 0)) return false;
      continue;
    }
    const bool firstOnI = g->elements[g->_p1].index == i;
    if (firstOnI && isEntailed(g, g->_p1)) {
      const int k = findWatchPoint(g, g->_p2);
      if (k < 0) {
        if (!settle(g, g->_p2)) return false;
        continue;
      }
      moveWatch(g, 0, k, walk);
    }
    if (g->elements[g->_p2].index == i && isEntailed(g, g->_p2)) {
      const int k = findWatchPoint(g, g->_p1);
      if (k < 0) {
        if (!settle(g, g->_p1)) return false;
      } else {
        moveWatch(g, 1, k, walk);
      }
    }
  }
  return true;
}

bool PngNewMinEvent(CSint *v, ConstraintLink *link, int o, int n) { return checkNoGood(v, link, o, n); }
bool PngNewMaxEvent(CSint *v, ConstraintLink *link, int o, int n) { return checkNoGood(v, link, o, n); }
bool PngNewMinEqEvent(CSint *v, ConstraintLink *link, int o, int n) { return checkNoGood(v, link, o, n); }
bool PngNewMaxEqEvent(CSint *v, ConstraintLink *link, int o, int n) { return checkNoGood(v, link, o, n); }
bool PngEqEvent(CSint *v, ConstraintLink *link, int o, int n) { return checkNoGood(v, link, o, n); }
bool PngNeqEvent(CSint *v, ConstraintLink *link, int o, int n) { return checkNoGood(v, link, o, n); }

const EventHandlerTable PngFunctions = {PngNewMinEvent,   PngNewMaxEvent, PngNewMinEqEvent,
                                        PngNewMaxEqEvent, PngEqEvent,     PngNeqEvent};

// Runs when the record goes: the host's destructor sees the no-goods still
// stored. The set itself is the record's data block, released after this.
void destroyNoGood(void *data) {
  auto *set = static_cast<CSnoGoodSet *>(data);
  if (set->destructor) set->destructor(set, set->ext);
  for (CSnoGood *g = set->head, *next; g; g = next) {
    next = g->next;
    std::free(g);
  }
  std::free(set->keys);
}

}  // namespace

// ---- Public interface ----------------------------------------------------------------

void fireNoGood(CSnoGood *g) {
  CSnoGoodSet *set = g->set;
  if (set->busy != 0 || set->head == g) return;
  unlinkFromList(g);
  pushHead(g);
}

// The host's destructor is stored only once every attachment is made: a set
// that is never handed out is released without calling it.
CSnoGoodSet *cs_createNoGoodSet(CSint **vars, int nbVars, NoGoodFilterFunc filter,
                                int maxNbNoGoods, NoGoodDestructorFunc destructor, void *ext) {
  if (nbVars < 1 || !rcsValidArray(vars, nbVars) || maxNbNoGoods < 0) return nullptr;
  ConstraintPosting posting("cs_createNoGoodSet");
  auto *set = static_cast<CSnoGoodSet *>(
      rcsAllocateZeroed(1, sizeof(CSnoGoodSet) + sizeof(WatchNode *) * static_cast<size_t>(nbVars)));
  if (set) {
    set->vars = vars;
    set->nbVars = nbVars;
    set->filter = filter;
    set->max = maxNbNoGoods == 0 ? NO_LIMIT : maxNbNoGoods;
    set->ext = ext;
  }
  if (!posting.post(set, &PngFunctions, vars, nbVars, RCS_POSITIONS, destroyNoGood)) return nullptr;
  set->destructor = destructor;
  return set;
}

bool rcsAddNewNoGood(CSnoGoodSet *set, NoGoodElement *elements, int len) {
  if (!validElements(set, elements, len)) return true;
  CSnoGood *g = newNoGood(set, len);
  if (!g) return false;
  std::memcpy(g->elements, elements, sizeof(NoGoodElement) * static_cast<size_t>(len));
  return rcsAddNoGood(set, g);
}

void cs_addNoGood(CSnoGoodSet *set, int *indices, CSvalueSelection *selections, int len) {
  if (!rcsValidCall(set, indices, selections) || len < 1) return;
  for (int k = 0; k < len; ++k)
    if (indices[k] < 0 || indices[k] >= set->nbVars ||
        static_cast<unsigned>(selections[k].method) > CS_VALUE_SELECTION_GT)
      return;
  CSnoGood *g = newNoGood(set, len);
  if (!g) return;
  for (int k = 0; k < len; ++k) g->elements[k] = {selections[k].method, selections[k].value, indices[k]};
  rcsAddNoGood(set, g);
}

void cs_setMaxNbNoGoods(CSnoGoodSet *set, int max) {
  if (!rcsValidCall(set) || max < 0) return;
  if (max == 0) {
    set->max = NO_LIMIT;
    return;
  }
  while (set->count > max) removeNoGood(set->tail);
  set->max = max;
}

int cs_getNbNoGoods(CSnoGoodSet *set) { return rcsValidCall(set) ? set->count : 0; }

int cs_getNbNoGoodElements(CSnoGood *g) { return rcsValidCall(g) ? g->len : 0; }

void cs_getNoGoodElementAt(int *index, CSvalueSelection *selection, CSnoGood *g, int pos) {
  if (!rcsValidCall(index, selection, g)) return;
  if (pos < 0 || pos >= g->len) {
    *index = -1;
    return;
  }
  const NoGoodElement &e = g->elements[pos];
  *index = e.index;
  *selection = {e.method, e.value};
}

void cs_filterNoGood(CSnoGoodSet *set, NoGoodFilterFunc filter) {
  if (!rcsValidCall(set) || !filter) return;
  ++set->busy;
  for (CSnoGood *g = set->tail, *prev; g; g = prev) {
    prev = g->prev;
    if (!filter(set, g, set->vars, set->nbVars, set->ext)) removeNoGood(g);
  }
  --set->busy;
}

// ---- Reduction ---------------------------------------------------------------------------

namespace {

// Keeps elements 0 .. f - j - 1 and then element f: the j elements before f
// were not needed for its failure, and those after it never mattered.
void shorten(CSnoGood *g, int f, int j) {
  unlinkWatches(g);
  const int len = f + 1 - j;
  // Down to e_f alone, g changes its first element but not its place.
  const bool newFirst = len == 1;
  if (newFirst) unlinkSame(g);
  for (int p = f - j; p < g->len; ++p)
    if (p != f) releaseKey(g->set, g->elements[p]);
  g->elements[len - 1] = g->elements[f];
  if (newFirst) {
    CSnoGood *before = g->prev;
    while (before && firstsOf(g->set, before->elements[0]) != firstsOf(g->set, g->elements[0]))
      before = before->prev;
    linkSame(g, before);
  }
  g->len = len;
  g->_p1 = 0;
  g->_p2 = len > 1 ? 1 : 0;
  placeWatches(g);
}

bool post(CSint **vars, const NoGoodElement &e) {
  const CSvalueSelection s = {e.method, e.value};
  return cs_selectValue(vars[e.index], &s);
}

}  // namespace

// Replays g's decisions to the first that fails (f), then drops, going back
// from f, the decisions whose removal still lets f fail. Each decision has a
// context of its own, so a decision is taken back by one restore. A context
// that cannot be saved (no memory) leaves g as it is.
void rcsAnalyzeNoGood(CSint **vars, CSnoGood *g) {
  const int base = cs_saveContext();
  if (base == 0) return;
  int f = -1;
  for (int k = 0; k < g->len; ++k) {
    if (cs_saveContext() == 0) break;
    if (!post(vars, g->elements[k])) {
      f = k;
      break;
    }
  }
  if (f <= 0) {
    cs_restoreContextUntil(base);
    return;
  }
  cs_restoreContext();
  for (int j = 0;;) {
    cs_restoreContext();
    if (cs_saveContext() == 0) {
      cs_restoreContextUntil(base);
      return;
    }
    if (post(vars, g->elements[f])) {
      cs_restoreContextUntil(base);
      if (j > 0) shorten(g, f, j);
      return;
    }
    cs_restoreContext();
    if (++j == f) {
      cs_restoreContextUntil(base);
      shorten(g, f, j);
      return;
    }
  }
}

void rcsReduceNoGood(CSnoGoodSet *set) {
  ++set->busy;
  for (CSnoGood *g = set->head; g; g = g->next) {
    if (g->reduced) continue;
    const int n = g->len;
    rcsAnalyzeNoGood(set->vars, g);
    g->reduced = true;
    if (g->len == n) break;
  }
  --set->busy;
}
