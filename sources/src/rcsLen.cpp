// Basic relations between two variables and between a variable and a
// constant, the unary constraint-info cache, and all-different.
//
// x = y and x != y are kept consistent on bounds and on single values, the
// order relations on bounds. Each two-variable relation holds {x, y}; x >= y
// and x > y are stored as y <= x and y < x, so four tables serve the six.
// The relations with a constant post no record: they narrow once and the
// trail undoes them.
#include "qorv_internal.h"

#include <cstdlib>
#include <cstring>

// ---- EventUnaryCITable --------------------------------------------------------
//
// Gives each (event constraint, relation name, call site) one constraint info,
// so that unary relations posted from event callbacks while profiling is on
// are counted together instead of one info per call.

namespace {

struct EventCIKey {
  ConstraintInfo *_eventInfo;  // holds one reference
  const char *_name;
  const char *_locator;  // the value info's own _locator text
};

HashTable *EventUnaryCITable;

unsigned textHash(const char *s) {
  unsigned h = 12345678u;
  for (; *s; ++s) h = (h * 32u) ^ static_cast<unsigned>(static_cast<int>(static_cast<signed char>(*s)));
  return h;
}

unsigned eciHash(const void *key) {
  auto *k = static_cast<const EventCIKey *>(key);
  return textHash(k->_name) ^ static_cast<unsigned>(reinterpret_cast<uintptr_t>(k->_eventInfo)) ^
         textHash(k->_locator);
}

int eciCmp(const void *a, const void *b) {
  auto *x = static_cast<const EventCIKey *>(a);
  auto *y = static_cast<const EventCIKey *>(b);
  return !(x->_eventInfo == y->_eventInfo && std::strcmp(x->_name, y->_name) == 0 &&
           std::strcmp(x->_locator, y->_locator) == 0);
}

// The info charged with relation name posted from locator inside the running
// event callback; null outside callbacks or on no memory.
ConstraintInfo *getConstraintInfoByEvent(const char *name, const char *locator) {
  ConstraintInfo *e = CurrentCI;
  if (!e || !EventUnaryCITable) return nullptr;
  // A locator may return null; the info then stores empty text, and the key
  // must compare with that text.
  if (!locator) locator = "";
  EventCIKey probe = {e, name, locator};
  ConstraintInfo *info;
  if (rcsHashTableGet(EventUnaryCITable, &probe, &info)) return info;
  info = rcsCreateConstraintInfo(name, locator);
  if (!info) return nullptr;
  auto *key = static_cast<EventCIKey *>(rcsAllocate(sizeof(EventCIKey)));
  if (key) {
    *key = {e, name, info->_locator};
    size_t count = EventUnaryCITable->_count;
    rcsHashTableSet(EventUnaryCITable, key, &info);
    if (EventUnaryCITable->_count != count) {
      ++e->_refCount;
      ++info->_refCount;
      return info;
    }
  }
  std::free(key);
  std::free(info);
  return nullptr;
}

}  // namespace

namespace {
// The emptied table outlives cs_end, so that each cycle does not make it
// again; kept until rcsReleaseKeptStorage or exit.
HashTable *keptTable;
}  // namespace

bool rcsInitEventUnaryCITable(void) {
  if (keptTable) {
    EventUnaryCITable = keptTable;
    keptTable = nullptr;
    return true;
  }
  EventUnaryCITable = rcsCreateHashTable(eciHash, eciCmp, sizeof(ConstraintInfo *));
  return EventUnaryCITable != nullptr;
}

void rcsCleanupEventUnaryCITable(void) {
  HashTable *t = EventUnaryCITable;
  if (!t) return;
  // The first entry each time. Removing invalidates an iterator, so each
  // entry gets a fresh one (on the stack: emptying allocates nothing), which
  // starts at the first entry's bucket: the buckets before it are empty.
  for (size_t first = 0; t->_count > 0;) {
    HashTableIterator it = {t, first, nullptr};
    if (!rcsHashTableIteratorNext(&it)) break;
    first = it._bucket;
    auto *key = static_cast<EventCIKey *>(const_cast<void *>(rcsHashTableIteratorGetKey(&it)));
    ConstraintInfo *info = nullptr;
    rcsHashTableGet(t, key, &info);
    rcsHashTableRemove(t, key);
    rcsReleaseConstraintInfo(info);
    rcsReleaseConstraintInfo(key->_eventInfo);
    std::free(key);
  }
  EventUnaryCITable = nullptr;
  if (keptTable)
    rcsDeleteHashTable(t);
  else
    keptTable = t;
}

void rcsReleaseKeptUnaryTable(void) {
  rcsDeleteHashTable(keptTable);
  keptTable = nullptr;
}

// ---- Two-variable relations -----------------------------------------------------

namespace {

struct Relation {
  CSint *x;
  CSint *y;
};

inline CSint *otherOf(const Relation *r, const CSint *v) { return v == r->x ? r->y : r->x; }


// x = y

bool PeqNewMinEvent(CSint *v, ConstraintLink *link, int, int) {
  CSint *o = otherOf(rcsData<Relation>(link), v);
  return rcsRaiseMin(o, v->_min);
}

bool PeqNewMaxEvent(CSint *v, ConstraintLink *link, int, int) {
  CSint *o = otherOf(rcsData<Relation>(link), v);
  return rcsLowerMax(o, v->_max);
}

// When v's value is a hole of o, the raise jumps past it and the lowering
// then fails.
bool PeqEqEvent(CSint *v, ConstraintLink *link, int, int) {
  CSint *o = otherOf(rcsData<Relation>(link), v);
  return rcsRaiseMin(o, v->_min) && rcsLowerMax(o, v->_max);
}

bool PeqNeqEvent(CSint *v, ConstraintLink *link, int value, int) {
  return rcsExclude(otherOf(rcsData<Relation>(link), v), value);
}

const EventHandlerTable Peq = {PeqNewMinEvent, PeqNewMaxEvent, PeqNewMinEvent,
                               PeqNewMaxEvent, PeqEqEvent,     PeqNeqEvent};

}  // namespace

bool PeqInitialize(void *data) {
  auto *r = static_cast<Relation *>(data);
  CSint *a = r->x, *b = r->y;
  if (rcsIsFixed(a)) return rcsIsIn(b, a->_min) && rcsSetValue(b, a->_min);
  if (rcsIsFixed(b)) return rcsIsIn(a, b->_min) && rcsSetValue(a, b->_min);
  if (!(a->_min < b->_min ? rcsRaiseMin(a, b->_min) : rcsRaiseMin(b, a->_min))) return false;
  // Bounds read again: raising a lower bound may have moved the other side.
  if (!(a->_max > b->_max ? rcsLowerMax(a, b->_max) : rcsLowerMax(b, a->_max))) return false;
  // Once both lack a value, this constraint's handlers have nothing to do
  // with its removal.
  const Constraint *self = nullptr;
  for (const ConstraintLink *link = a->_constraints; link && !self; link = link->_next)
    if (link->_constraint->_data == data) self = link->_constraint;
  return rcsAndFor(a, b, self);
}

namespace {

// x != y

bool PneqEqEvent(CSint *v, ConstraintLink *link, int, int) {
  return rcsExclude(otherOf(rcsData<Relation>(link), v), v->_min);
}

const EventHandlerTable Pneq = {Ptrue, Ptrue, PneqEqEvent, PneqEqEvent, PneqEqEvent, Ptrue};

}  // namespace

bool PneqInitialize(void *data) {
  auto *r = static_cast<Relation *>(data);
  CSint *a = r->x, *b = r->y;
  if (!rcsIsFixed(a) && rcsIsFixed(b)) return rcsExclude(a, b->_min);
  if (rcsIsFixed(a)) return rcsExclude(b, a->_min);
  return true;
}

namespace {

// x <= y - gap: y's lower bound follows x's, x's upper bound follows y's.
// The gap is 0 for x <= y, 1 for x < y, and -c, kept in the block, for
// x - y <= c.

template <int Gap> struct FixedGap {
  using Data = Relation;
  static long long of(const Relation *) { return Gap; }
  static bool isX(const CSint *v, const ConstraintLink *link) { return v == rcsData<Relation>(link)->x; }
};

// Its links tell x (index 0) from y (1) without reading the block: most of
// the events a difference constraint hears are on the side that gives it
// nothing to do.
struct Difference {
  CSint *x;
  CSint *y;
  long long gap;
};
struct OwnGap {
  using Data = Difference;
  static long long of(const Difference *d) { return d->gap; }
  static bool isX(const CSint *, const ConstraintLink *link) { return link->_index == 0; }
};

// lo(y) >= lo(x) + gap and hi(x) <= hi(y) - gap, computed wide: a bound past
// the int range cannot be met.
template <class G> inline bool raiseY(const typename G::Data *r) {
  return rcsRaiseMin(r->y, (long long)r->x->_min + G::of(r));
}
template <class G> inline bool lowerX(const typename G::Data *r) {
  return rcsLowerMax(r->x, (long long)r->y->_max - G::of(r));
}

template <class G> bool orderNewMin(CSint *v, ConstraintLink *link, int, int) {
  return !G::isX(v, link) || raiseY<G>(rcsData<typename G::Data>(link));
}

template <class G> bool orderNewMax(CSint *v, ConstraintLink *link, int, int) {
  return G::isX(v, link) || lowerX<G>(rcsData<typename G::Data>(link));
}

template <class G> bool orderEq(CSint *v, ConstraintLink *link, int, int) {
  auto *r = rcsData<typename G::Data>(link);
  return G::isX(v, link) ? raiseY<G>(r) : lowerX<G>(r);
}

template <class G> bool orderInitialize(void *data) {
  auto *r = static_cast<typename G::Data *>(data);
  return raiseY<G>(r) && lowerX<G>(r);
}

constexpr EventHandler PleNewMinEvent = orderNewMin<FixedGap<0>>;
constexpr EventHandler PleNewMaxEvent = orderNewMax<FixedGap<0>>;
constexpr EventHandler PleEqEvent = orderEq<FixedGap<0>>;
const EventHandlerTable Ple = {PleNewMinEvent, PleNewMaxEvent, PleNewMinEvent,
                               PleNewMaxEvent, PleEqEvent,     Ptrue};

constexpr EventHandler PltNewMinEvent = orderNewMin<FixedGap<1>>;
constexpr EventHandler PltNewMaxEvent = orderNewMax<FixedGap<1>>;
constexpr EventHandler PltEqEvent = orderEq<FixedGap<1>>;
const EventHandlerTable Plt = {PltNewMinEvent, PltNewMaxEvent, PltNewMinEvent,
                               PltNewMaxEvent, PltEqEvent,     Ptrue};

constexpr EventHandler PdiffLENewMinEvent = orderNewMin<OwnGap>;
constexpr EventHandler PdiffLENewMaxEvent = orderNewMax<OwnGap>;
constexpr EventHandler PdiffLEEqEvent = orderEq<OwnGap>;
const EventHandlerTable PdiffLE = {PdiffLENewMinEvent, PdiffLENewMaxEvent, PdiffLENewMinEvent,
                                   PdiffLENewMaxEvent, PdiffLEEqEvent,     Ptrue};

}  // namespace

bool PleInitialize(void *data) { return orderInitialize<FixedGap<0>>(data); }
bool PltInitialize(void *data) { return orderInitialize<FixedGap<1>>(data); }

namespace {

// Posts relation table over {a, b} and runs its initial filtering. Inlined
// so that the locator runs in the public function's frame.
[[gnu::always_inline]] inline bool postRelation(const char *name, CSint *a, CSint *b,
                                                const EventHandlerTable *table,
                                                bool (*initialize)(void *)) {
  ConstraintPosting posting(name);
  CSint *vars[2] = {a, b};
  Relation *r = posting.postCopy(Relation{a, b}, table, vars, 2);
  return r && initialize(r);
}

}  // namespace

bool cs_Eq(CSint *x, CSint *y) {
  return rcsValidCall(x, y) && (x == y || postRelation("cs_Eq", x, y, &Peq, PeqInitialize));
}
bool cs_Neq(CSint *x, CSint *y) {
  return rcsValidCall(x, y) && x != y && postRelation("cs_Neq", x, y, &Pneq, PneqInitialize);
}
bool cs_Le(CSint *x, CSint *y) {
  return rcsValidCall(x, y) && (x == y || postRelation("cs_Le", x, y, &Ple, PleInitialize));
}
bool cs_Ge(CSint *x, CSint *y) {
  return rcsValidCall(x, y) && (x == y || postRelation("cs_Ge", y, x, &Ple, PleInitialize));
}
bool cs_Lt(CSint *x, CSint *y) {
  return rcsValidCall(x, y) && x != y && postRelation("cs_Lt", x, y, &Plt, PltInitialize);
}
bool cs_Gt(CSint *x, CSint *y) {
  return rcsValidCall(x, y) && x != y && postRelation("cs_Gt", y, x, &Plt, PltInitialize);
}

bool cs_DiffLE(CSint *x, CSint *y, int c) {
  if (!rcsValidCall(x, y)) return rcsArgumentError();
  if (x == y) return c >= 0;
  ConstraintPosting posting("cs_DiffLE");
  CSint *vars[2] = {x, y};
  Difference *d = posting.postCopy(Difference{x, y, -(long long)c}, &PdiffLE, vars, 2, RCS_POSITIONS);
  return d && orderInitialize<OwnGap>(d);
}

// ---- Relations with a constant ------------------------------------------------------
//
// Inside an event callback with profiling on, each call is charged to the
// info that EventUnaryCITable keeps for its relation and call site.

namespace {

// Inlined so that the locator runs in the relation's own frame.
[[gnu::always_inline]] inline ConstraintInfo *unaryInfo(const char *name) {
  if (!IsProfileEnabled || !CurrentCI) return nullptr;
  return getConstraintInfoByEvent(name, rcsLocateCaller());
}

inline bool reported(ConstraintInfo *info, bool result, CSint *v, int kind) {
  if (info) rcsCallProfiler(result, v, kind, info);
  return result;
}

}  // namespace

bool cs_EQ(CSint *v, int c) {
  if (!rcsValidCall(v)) return false;
  ConstraintInfo *info = unaryInfo("cs_EQ");
  if (rcsIsFixed(v) && v->_min == c) return true;
  return reported(info, rcsSetValue(v, c), v, Eq);
}

bool cs_NEQ(CSint *v, int c) {
  if (!rcsValidCall(v)) return false;
  ConstraintInfo *info = unaryInfo("cs_NEQ");
  if (!rcsIsIn(v, c)) return true;
  return reported(info, rcsRemoveValue(v, c), v, Neq);
}

bool cs_LE(CSint *v, int c) {
  if (!rcsValidCall(v)) return false;
  ConstraintInfo *info = unaryInfo("cs_LE");
  if (v->_max <= c) return true;
  return reported(info, rcsSetMax(v, c), v, NewMax);
}

bool cs_GE(CSint *v, int c) {
  if (!rcsValidCall(v)) return false;
  ConstraintInfo *info = unaryInfo("cs_GE");
  if (v->_min >= c) return true;
  return reported(info, rcsSetMin(v, c), v, NewMin);
}

// Nothing lies below INT_MIN or above INT_MAX: c - 1 and c + 1 would wrap.
bool cs_LT(CSint *v, int c) {
  if (!rcsValidCall(v)) return false;
  ConstraintInfo *info = unaryInfo("cs_LT");
  if (v->_max < c) return true;
  return reported(info, c != INT_MIN && rcsSetMax(v, c - 1), v, NewMax);
}

bool cs_GT(CSint *v, int c) {
  if (!rcsValidCall(v)) return false;
  ConstraintInfo *info = unaryInfo("cs_GT");
  if (v->_min > c) return true;
  return reported(info, c != INT_MAX && rcsSetMin(v, c + 1), v, NewMin);
}

// ---- All-different ------------------------------------------------------------------
//
// Forward checking: a fixed variable's value leaves every other variable. A
// pigeonhole test fails when the span from the smallest lower bound to the
// largest upper bound holds fewer than n values. Invariant after each
// successful check: maxVar._max - minVar._min + 1 >= n. The witnesses are not
// trailed, since backtracking only widens domains, and the test runs only
// when a witness moves a bound: no other move can shrink the span.
//
// The removal loop walks only the positions still listed in next, in array
// order. A position leaves the list (trailed) once its fixed value has gone
// from every other variable: no other variable can take that value again
// along the branch, so the position would never be in bounds of a later
// value nor lose one.

namespace {

struct AllNeq {
  CSint *const *vars;  // the host's array, referenced
  int size;
  CSint *minVar;
  CSint *maxVar;
  int *next;  // per position, the next listed one; next[size] the first; size ends the list
};

inline bool spans(const CSint *lo, const CSint *hi, int n) {
  return (long long)hi->_max - lo->_min + 1 >= n;
}

// Scans for witnesses that span n values; false when there are none. Out of
// line, so that the handlers' common case needs no frame.
[[gnu::noinline]] bool findWitnesses(AllNeq *d) {
  CSint *lo = d->minVar, *hi = d->maxVar;
  for (int i = 0; i < d->size; ++i) {
    CSint *u = d->vars[i];
    if (u->_min < lo->_min) lo = u;
    if (u->_max > hi->_max) hi = u;
    if (spans(lo, hi, d->size)) {
      d->minVar = lo;
      d->maxVar = hi;
      return true;
    }
  }
  return false;
}

// Looks for new witnesses when the current ones span fewer than n values.
inline bool witnessCheck(AllNeq *d) {
  return spans(d->minVar, d->maxVar, d->size) || findWitnesses(d);
}

// Removes w from u where present.
inline bool removeIfIn(CSint *u, int w) { return !rcsIsIn(u, w) || rcsRemovePresentValue(u, w); }

bool PallNeqNewMinMaxEvent(CSint *v, ConstraintLink *link, int, int) {
  auto *d = rcsData<AllNeq>(link);
  return (v != d->minVar && v != d->maxVar) || witnessCheck(d);
}

// Skips the changed entry by position, as posting does, so that a variable
// listed twice cannot equal itself. The entry leaves the list only after
// every removal succeeded (a position already out of it is not met).
bool PallNeqEqEvent(CSint *v, ConstraintLink *link, int, int) {
  auto *d = rcsData<AllNeq>(link);
  if ((v == d->minVar || v == d->maxVar) && !witnessCheck(d)) return false;
  CSint *const *vars = d->vars;
  int *next = d->next;
  int end = d->size, k = link->_index, w = v->_min;
  int before = end, i = next[end];
  for (; i < k; before = i, i = next[i])
    if (!removeIfIn(vars[i], w)) return false;
  bool listed = i == k;
  for (i = listed ? next[k] : i; i != end; i = next[i])
    if (!removeIfIn(vars[i], w)) return false;
  return !listed || rcsSetTrailedInt(&next[before], next[k]);
}

const EventHandlerTable PallNeq = {PallNeqNewMinMaxEvent, PallNeqNewMinMaxEvent, PallNeqEqEvent,
                                   PallNeqEqEvent,        PallNeqEqEvent,        Ptrue};

bool PallNeqInitialize(AllNeq *d) {
  for (int i = 0; i < d->size; ++i) {
    CSint *v = d->vars[i];
    if (rcsIsFixed(v)) {
      int w = v->_min;
      for (int j = 0; j < d->size; ++j)
        if (j != i && !rcsRemoveValue(d->vars[j], w)) return false;
    }
    if (v->_min < d->minVar->_min) d->minVar = v;
    if (v->_max > d->maxVar->_max) d->maxVar = v;
  }
  return spans(d->minVar, d->maxVar, d->size);
}

}  // namespace

bool cs_AllNeq(CSint *const *vars, int n) {
  if (!rcsValidArray(vars, n)) return false;
  if (n < 1) return true;
  ConstraintPosting posting("cs_AllNeq");
  // The list follows the block, in the same allocation.
  auto *d = static_cast<AllNeq *>(rcsAllocate(sizeof(AllNeq) + ((size_t)n + 1) * sizeof(int)));
  if (d) {
    int *next = reinterpret_cast<int *>(d + 1);
    for (int i = 0; i < n; ++i) next[i] = i + 1;
    next[n] = 0;
    *d = AllNeq{vars, n, vars[0], vars[n - 1], next};
  }
  return posting.post(d, &PallNeq, vars, n, RCS_POSITIONS) && PallNeqInitialize(d);
}
