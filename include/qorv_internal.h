/*
 * Records shared between Qorv's modules, the small inline queries every
 * handler uses, and the internal functions the modules call each other by.
 * C++ only; hosts use qorv.h.
 */
#ifndef QORV_INTERNAL_H
#define QORV_INTERNAL_H

#include "qorv.h"

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#define RCS_EXPORT extern "C" QORV_API

/* Internal precondition: stops the process with the condition's text and the
   source module, in every build type. */
#if defined(__FILE_NAME__)
#define RCS_MODULE __FILE_NAME__
#else
#define RCS_MODULE __FILE__
#endif
#define RCS_ASSERT(cond, text) \
  ((cond) ? (void)0 : __assert_fail(text, RCS_MODULE, __LINE__, __func__))
// The C library's report function, declared as <assert.h> declares it (which
// it does only without NDEBUG); the GNU attribute, unlike [[noreturn]], may
// repeat on a later declaration.
extern "C" void __assert_fail(const char *assertion, const char *file, unsigned int line,
                              const char *function) noexcept __attribute__((__noreturn__));

struct ConstraintLink;

/* ---- Domain ------------------------------------------------------------- */

/* A set of integers over the fixed interval [_low, _high], one bit a value. */
struct Domain {
  int _low;
  int _high;
  int _nbBytes;
  unsigned char *_bits;
  /* For vectors of more than 64 words: bit k of it is off only when word k
     of _bits (bits 64k to 64k + 63) holds no value, so that neighbour
     searches and counts skip empty stretches 64 words at a time. Clearing a
     bit leaves the mark; setting one sets it. Null for smaller vectors. */
  unsigned long long *_summary;
};

/* Widest interval whose byte count (_high - _low + 8) / 8 fits 32-bit
   arithmetic. Wider vectors, up to the whole 32-bit range, are counted in 64
   bits; variables wider than this get theirs over their current bounds. */
constexpr long long RCS_WIDE_DOMAIN_SPAN = 2147483647LL - 8;

RCS_EXPORT Domain *rcsCreateDomain(int low, int high);
RCS_EXPORT void rcsClearDomain(Domain *d);
RCS_EXPORT void rcsDeleteDomain(Domain *d);
/* Releases d, a vector no variable uses any more, or keeps it for a
   variable of the next session (cs_end). */
void rcsKeepDomain(Domain *d);
/* Releases the vectors kept by rcsKeepDomain. */
void rcsReleaseKeptDomains();
RCS_EXPORT void rcsDomainOn(Domain *d, int x);
RCS_EXPORT void rcsDomainOff(Domain *d, int x);
RCS_EXPORT bool rcsDomainIsOn(Domain *d, int x);
RCS_EXPORT int rcsDomainCountOn(Domain *d, int a, int b);
RCS_EXPORT int rcsDomainNextOn(Domain *d, int x);
RCS_EXPORT int rcsDomainPrevOn(Domain *d, int x);
RCS_EXPORT void rcsDomainNotInInterval(Domain *d, int a, int b);
/* The smallest absent y with x < y <= _high, or _high + 1 when none is;
   x lies in [_low, _high). */
long long rcsDomainNextOff(Domain *d, int x);
/* Bit i of the result is the bit of x + i (off outside the vector's
   interval); all on for a null vector. */
unsigned long long rcsDomainBitsFrom(const Domain *d, long long x);
/* Word k of the vector: the bits of _low + 64k to _low + 64k + 63. */
unsigned long long rcsDomainWord(const Domain *d, unsigned k);
/* Keeps only the bits of word k that are on in w. */
void rcsDomainAndWord(Domain *d, unsigned k, unsigned long long w);
/* Words k to k + n - 1 become w. */
void rcsDomainSetWords(Domain *d, unsigned k, unsigned n, unsigned long long w);

/* Bits set in a word, computed in place (the builtin may call a runtime
   library the library does not link). */
inline unsigned rcsPopCount(unsigned long long x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (unsigned)((x * 0x0101010101010101ull) >> 56);
}

/* Membership without the call, for hot paths: an absent vector holds every
   value; the caller guarantees x lies inside the vector's interval. */
inline bool rcsBitIsOn(const Domain *d, int x) {
  unsigned off = (unsigned)x - (unsigned)d->_low;
  return (d->_bits[off >> 3] >> (off & 7)) & 1;
}

/* The word with its bits in reverse order (bit i becomes bit 63 - i). */
inline unsigned long long rcsReverseBits(unsigned long long w) {
  w = ((w >> 1) & 0x5555555555555555ull) | ((w & 0x5555555555555555ull) << 1);
  w = ((w >> 2) & 0x3333333333333333ull) | ((w & 0x3333333333333333ull) << 2);
  w = ((w >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((w & 0x0F0F0F0F0F0F0F0Full) << 4);
  return __builtin_bswap64(w);
}

/* Clears, a word at a time, the values of [lo, hi] (inside d's interval)
   whose bit in off(x) is on, off(x) giving the bits of x to x + 63; returns
   how many present values went. */
template <typename Off> long long rcsDomainClearWhere(Domain *d, int lo, int hi, Off off) {
  if (lo > hi) return 0;
  unsigned f = (unsigned)lo - (unsigned)d->_low, l = (unsigned)hi - (unsigned)d->_low;
  long long cleared = 0;
  for (unsigned k = f >> 6; k <= l >> 6; ++k) {
    unsigned long long mask = off((long long)d->_low + ((long long)k << 6));
    if (k == f >> 6) mask &= ~0ull << (f & 63);
    if (k == l >> 6) mask &= ~0ull >> (63 - (l & 63));
    if (unsigned long long going = rcsDomainWord(d, k) & mask) {
      cleared += rcsPopCount(going);
      rcsDomainAndWord(d, k, ~mask);
    }
  }
  return cleared;
}

/* Makes x present, x inside the vector's interval. */
inline void rcsBitOn(Domain *d, int x) {
  unsigned off = (unsigned)x - (unsigned)d->_low;
  d->_bits[off >> 3] |= (unsigned char)(1u << (off & 7));
  if (d->_summary) [[unlikely]]
    d->_summary[off >> 12] |= 1ull << ((off >> 6) & 63);
}

/* ---- CSint -------------------------------------------------------------- */

struct CSint {
  int _initMin;
  int _initMax;
  int _min;
  int _max;
  Domain *_domain;
  int _nbElements;
  int _nbConstraints;
  char *_name;
  ConstraintLink *_constraints;
  int _oldMin;
  int _oldMax;
  /* Failures found on the variable (cs_getFailureWeight); never undone. */
  long long _failureWeight;
};

/* A narrowing of v found its domain would be left empty: counts the failure
   on v and gives false. Inline, so that the narrowings stay leaf functions. */
inline bool rcsEmptied(CSint *v) {
  ++v->_failureWeight;
  return false;
}

/* Number of values in [min, max], saturated at INT_MAX: an interval wider
   than that (the whole 32-bit range, say) is counted as INT_MAX values and is
   handled on its bounds only. */
inline int rcsIntervalSize(int min, int max) {
  long long n = (long long)max - (long long)min + 1;
  return n > INT_MAX ? INT_MAX : (int)n;
}

/* Whether [min, max] holds more than INT_MAX values: the element count of
   such an interval stays at INT_MAX ("at least"). */
inline bool rcsIsWide(int min, int max) { return (long long)max - min >= INT_MAX; }

inline bool rcsIsFixed(const CSint *v) { return v->_min == v->_max; }

/* Whether x lies in v's domain. */
inline bool rcsIsIn(const CSint *v, int x) {
  // x within the bounds in one unsigned compare, then its bit.
  return (unsigned)x - (unsigned)v->_min <= (unsigned)v->_max - (unsigned)v->_min &&
         (v->_domain == nullptr || rcsBitIsOn(v->_domain, x));
}

/* Whether the interval [_min, _max] may have holes (a wide interval's
   saturated count cannot tell). */
inline bool rcsHasHoles(const CSint *v) {
  return v->_domain != nullptr &&
         (v->_nbElements != rcsIntervalSize(v->_min, v->_max) || rcsIsWide(v->_min, v->_max));
}

RCS_EXPORT int _rcsIntInit(CSint *v, int min, int max);
RCS_EXPORT void _rcsIntDestroy(CSint *v);
RCS_EXPORT void rcsFprintDomain(FILE *f, CSint *v);
RCS_EXPORT void rcsPrintDomain(CSint *v);

/* ---- Events and narrowing ---------------------------------------------- */

enum EventKind : unsigned { NewMin = 0, NewMax = 1, NewMinEq = 2, NewMaxEq = 3, Eq = 4, Neq = 5 };
constexpr int RCS_NB_EVENTS = 6;

RCS_EXPORT bool rcsSetMin(CSint *v, int x);
RCS_EXPORT bool rcsSetMax(CSint *v, int x);
RCS_EXPORT bool rcsSetValue(CSint *v, int x);
RCS_EXPORT bool rcsRemoveValue(CSint *v, int x);
RCS_EXPORT bool rcsAnd(CSint *a, CSint *b);
struct Constraint;
/* rcsAnd run by the initial filtering of poster, whose own handlers do
   nothing with a value once both domains lack it. */
bool rcsAndFor(CSint *a, CSint *b, const Constraint *poster);
/* Whether removing a value strictly between v's bounds would call a handler
   or a propagator's advisor (other than poster's) or the profiler. */
bool rcsHearsRemovals(const CSint *v, const Constraint *poster = nullptr);
/* Removes the values of [from, to], strictly between v's bounds, a word at
   a time and with no event: for where rcsHearsRemovals(v) is false. False
   on no memory, with what went so far trailed and counted. */
bool rcsRemoveInterior(CSint *v, int from, int to);
RCS_EXPORT void _rcsSetMin(CSint *v, int x);
RCS_EXPORT void _rcsSetMax(CSint *v, int x);
RCS_EXPORT bool _rcsRemoveValue(CSint *v, int x);
/* rcsRemoveValue for a value known to lie in v's domain. */
bool rcsRemovePresentValue(CSint *v, int x);
/* rcsRemovePresentValue by a record that hears v's removals through its one
   link on v and whose handler would do nothing with this one: it is queued
   only when another link of v hears removals. */
bool rcsRemovePresentValueForOthers(CSint *v, int x);

/* Narrowing to a bound computed in 64 bits, with the no-change test inline:
   true when nothing moves, false when the bound passes the other one (a
   bound beyond the 32-bit range cannot be met). */
inline bool rcsRaiseMin(CSint *v, long long t) {
  return t <= v->_min || (t <= v->_max ? rcsSetMin(v, (int)t) : rcsEmptied(v));
}
inline bool rcsLowerMax(CSint *v, long long t) {
  return t >= v->_max || (t >= v->_min ? rcsSetMax(v, (int)t) : rcsEmptied(v));
}
/* Removes x from v's domain when it is there (x may lie outside 32 bits). */
inline bool rcsExclude(CSint *v, long long x) {
  return x < v->_min || x > v->_max || (v->_domain && !rcsBitIsOn(v->_domain, (int)x)) ||
         rcsRemovePresentValue(v, (int)x);
}
/* rcsExclude through rcsRemovePresentValueForOthers. */
inline bool rcsExcludeForOthers(CSint *v, long long x) {
  return x < v->_min || x > v->_max || (v->_domain && !rcsBitIsOn(v->_domain, (int)x)) ||
         rcsRemovePresentValueForOthers(v, (int)x);
}

/* ---- Constraints -------------------------------------------------------- */

/* Allocation that reports failure through the no-memory handler and
   returns null. */
void *rcsAllocate(size_t size);
void *rcsAllocateZeroed(size_t count, size_t size);
/* An array of n T (room for one when n is 0, so that no size is a
   failure), zeroed when asked; null with the no-memory handler run. */
template <typename T> inline T *rcsAllocateArray(size_t n, bool zeroed = false) {
  size_t count = n ? n : 1;
  return static_cast<T *>(zeroed ? rcsAllocateZeroed(count, sizeof(T)) : rcsAllocate(count * sizeof(T)));
}


struct Constraint;

RCS_EXPORT CSlocatorFunc rcsGetProfilerLocatorFunction(void);
RCS_EXPORT void *rcsGetProfilerLocatorFunctionExtra(void);

/* A handler of one event kind; false means failure. */
typedef bool (*EventHandler)(CSint *v, ConstraintLink *link, int oldValue, int newValue);
/* Six slots in event-kind order: NewMin, NewMax, NewMinEq, NewMaxEq, Eq, Neq. */
typedef EventHandler EventHandlerTable[RCS_NB_EVENTS];

struct ConstraintInfo {
  unsigned _refCount;
  const char *_name;
  char _locator[]; /* the call-site text, stored with the record */
};

struct Constraint {
  void *_data;
  const EventHandlerTable *_handlers;
  unsigned _refCount;
  void (*_destructor)(void *data);
  unsigned _flags;
  ConstraintInfo *_info;
};

/* Bit of Constraint::_flags: handlers run only when propagation fails. */
constexpr unsigned RCS_CONFLICT_CONSTRAINT = 1;
/* Bit of Constraint::_flags: the record is a propagator's (its data block
   starts with a Propagator; its links carry subscriptions, not handlers). */
constexpr unsigned RCS_PROPAGATOR_RECORD = 2;

struct ConstraintLink {
  Constraint *_constraint;
  ConstraintLink *_next;
  int _index;
  /* A propagator's subscription: bit k for event kind k; and
     RCS_HEARD_BELOW, RCS_HEARD_TWICE_BELOW. */
  unsigned _events;
  /* The record's table, read by dispatch without reaching the record; null
     for a record with _flags, which dispatch never calls. */
  const EventHandlerTable *_handlers;
  /* The record's data block, read by its handlers without reaching the
     record. */
  void *_data;
};

/* Bits of ConstraintLink::_events, set when the link is made: a removed
   value may reach the link or one after it in its list (a record with
   _flags, or whose Neq slot is not Ptrue), or may reach two links or more
   there. Either may stay set once that is no longer so (a link after it
   detached, a table made inert), never the reverse. */
constexpr unsigned RCS_HEARD_BELOW = 1u << 31;
constexpr unsigned RCS_HEARD_TWICE_BELOW = 1u << 30;

/* The data block of the constraint a handler was called through. */
template <typename T> inline T *rcsData(const ConstraintLink *link) {
  return static_cast<T *>(link->_data);
}

bool Ptrue(CSint *v, ConstraintLink *link, int oldValue, int newValue);

RCS_EXPORT ConstraintInfo *rcsCreateConstraintInfo(const char *name, const char *locator);
RCS_EXPORT Constraint *rcsCreateConstraint(ConstraintInfo *info, void *data,
                                           const EventHandlerTable *handlers);
RCS_EXPORT bool _rcsAddConstraint(Constraint *c, CSint *v, int index);
/* Gives c the table handlers, on the record and on its links in v's list:
   called for each variable c may be attached to. */
void rcsSwitchHandlers(Constraint *c, const EventHandlerTable *handlers, CSint *v);
RCS_EXPORT void _rcsRemoveConstraint(CSint *v);
/* Detaches link from v's list (normally its head). */
void rcsDetachLink(CSint *v, ConstraintLink *link);
/* Releases the storage of constraint records and links, once none is used,
   but for what the next session reuses. */
void rcsReleaseConstraintStorage();
/* Releases the record storage kept for the next session. */
void rcsReleaseKeptConstraintStorage();
/* Drops one holder of info, releasing it when that was the last one. */
void rcsReleaseConstraintInfo(ConstraintInfo *info);
/* Drops one holder of c (a link, or a constructor holding it while its links
   are made), releasing c when none is left. */
void rcsDropConstraintHold(Constraint *c);

/* The return address of the public function that is asking the locator for
   its call site, or null: lets the default locator name the host's call site
   without unwinding the stack. */
extern void *rcsLocatorCallSite;
/* Releases the call-site texts the default locator keeps across
   cs_init/cs_end cycles (they are otherwise released at exit), so that a
   harness can start each cycle from nothing. */
RCS_EXPORT void rcsForgetCallSites(void);
/* Releases the storage that cs_end keeps for the next session (the pools'
   first chunks, the unary constraint-info table, one slab of constraint
   records and of links, the list of kept trail arrays, the small bit vectors
   of the variables it destroyed; it is otherwise
   released at exit), so that a harness can have the next session allocate
   everything afresh. Nothing in use is touched: any time is safe. */
RCS_EXPORT void rcsReleaseKeptStorage(void);
/* Releases the blocks the search drivers keep their levels in: those after
   the first of each stack (cs_end) or all (rcsReleaseKeptStorage); nothing
   while a search runs. */
void rcsReleaseSearchStorage(bool keepFirst);

/* The installed locator's text for callSite, the return address of the
   public function asking. */
inline const char *rcsLocate(void *callSite) {
  rcsLocatorCallSite = callSite;
  const char *text = rcsGetProfilerLocatorFunction()(rcsGetProfilerLocatorFunctionExtra());
  rcsLocatorCallSite = nullptr;
  return text;
}

/* The installed locator's text for the caller of the public function this is
   inlined into. */
[[gnu::always_inline]] inline const char *rcsLocateCaller() { return rcsLocate(__builtin_return_address(0)); }

/* A fresh info named name, with the locator's text for the caller of the
   public function this is inlined into. */
[[gnu::always_inline]] inline ConstraintInfo *rcsCreateLocatedInfo(const char *name) {
  return rcsCreateConstraintInfo(name, rcsLocateCaller());
}

struct Propagator;
struct PropagatorClass;
struct Subscription;

/* Passed as the indices of ConstraintPosting::post: variable i gets index i. */
inline const int rcsIndexByPosition = 0;
inline const int *const RCS_POSITIONS = &rcsIndexByPosition;

/* The constructor pattern, written once. A public constructor opens one
   posting in its own frame (so that the locator names the host's call
   site), then posts one or more records, each over its own data block. The
   info is created with the first record: a constructor that posts nothing
   (a fixed result, too few variables) never asks the locator. The posting
   holds the info while it lives and drops that hold when it ends, which
   releases an info no record refers to; a record, once made, goes with its
   links (restore or cs_end). A data block belongs to the posting from the
   post call on, whatever its result. */
class ConstraintPosting {
 public:
  [[gnu::always_inline]] explicit ConstraintPosting(const char *name)
      : name_(name), callSite_(__builtin_return_address(0)) {}
  ~ConstraintPosting() {
    if (info_) rcsReleaseConstraintInfo(info_);
  }
  /* A posting under an info the caller holds (a shared constructor called
     with its caller's info); null info makes every post fail. */
  explicit ConstraintPosting(ConstraintInfo *info)
      : name_(info ? info->_name : nullptr), callSite_(nullptr), info_(info) {
    if (info) ++info->_refCount;
  }
  ConstraintPosting(const ConstraintPosting &) = delete;
  ConstraintPosting &operator=(const ConstraintPosting &) = delete;

  const char *name() const { return name_; }

  /* The info named after the public function, with the locator's text for
     its caller; made on first use, null on no memory. */
  ConstraintInfo *info();

  /* A record over data (null: an allocation that already failed) with its
     handler table, destructor and _flags, attached to vars[0..n) with
     indices (-1 each when null, i each for RCS_POSITIONS). Null on no
     memory. */
  Constraint *post(void *data, const EventHandlerTable *handlers, CSint *const *vars, int n,
                   const int *indices = nullptr, void (*destructor)(void *) = nullptr,
                   unsigned flags = 0);

  /* A propagator's record over p (see Propagators below), subscribed to
     the variables of subs[0..nbSubs), and scheduled for its first run; p,
     or null on no memory. */
  Propagator *post(Propagator *p, const PropagatorClass *cls, unsigned cost,
                   const Subscription *subs, int nbSubs);

  /* post over a fresh copy of content; the record's data block, or null. */
  template <typename Data>
  Data *postCopy(const Data &content, const EventHandlerTable *handlers, CSint *const *vars, int n,
                 const int *indices = nullptr, void (*destructor)(void *) = nullptr) {
    auto *data = static_cast<Data *>(rcsAllocate(sizeof(Data)));
    if (data) *data = content;
    return post(data, handlers, vars, n, indices, destructor) ? data : nullptr;
  }

 private:
  const char *name_;
  void *callSite_;
  ConstraintInfo *info_ = nullptr;
};

/* ---- Trail and contexts ------------------------------------------------- */

enum TrailKind : unsigned {
  TrailMin = 0,
  TrailMax = 1,
  TrailValue = 5,
  TrailConstraint = 6,
  TrailBacktrack = 7,
  TrailNothing = 8,
  TrailVector = 9,
  TrailBacktrackExt = 10,
  TrailCount = 11, /* _pair._extra: the variable's _nbElements before a change of many values */
  TrailWords = 12, /* record: _value word index | (count << 32); _extra what each of these words held */
  TrailInt = 13,   /* _pair._value: the old value of the int at the entry's address */
  TrailLong = 14   /* _long: the old value of the long long at the entry's address */
};

union TrailSlot {
  long long _int; /* a 32-bit int, widened */
  void *_ptr;
  CSbacktrackFunc _backtrack;
  CSbacktrackExtFunc _backtrackExt;
};

struct TrailPair {
  int _value;
  int _extra; /* the variable's _nbElements before the change */
};

/* 16 bytes: the address the entry is about (_object) with its kind in the
   top byte (user-space addresses on x86-64 leave it clear), then its data
   (_value and _extra for bounds, removed values and counts). The kinds
   whose data does not fit (undo callbacks, runs of words) keep it in a
   TrailRecord, from a stack of its own that follows the trail; _ptr points
   to it, and it is given back with the entry. */
struct TrailEntry {
  uintptr_t _objectKind;
  union {
    TrailPair _pair; /* bounds, removed values and counts */
    void *_ptr;      /* TrailConstraint: the link; TrailVector: the array; records */
    long long _long;
  };
};
static_assert(sizeof(TrailEntry) == 16 && sizeof(void *) == 8, "a trail entry is two words");

struct TrailRecord {
  void *_object;
  TrailSlot _value;
  TrailSlot _extra;
};

constexpr unsigned RCS_TRAIL_KIND_SHIFT = 56;

[[gnu::always_inline]] inline uintptr_t rcsTrailHead(const void *object, unsigned kind) {
  return reinterpret_cast<uintptr_t>(object) | (uintptr_t)kind << RCS_TRAIL_KIND_SHIFT;
}
[[gnu::always_inline]] inline unsigned rcsTrailKind(const TrailEntry *e) {
  return (unsigned)(e->_objectKind >> RCS_TRAIL_KIND_SHIFT);
}
[[gnu::always_inline]] inline void *rcsTrailObject(const TrailEntry *e) {
  return reinterpret_cast<void *>(e->_objectKind & (((uintptr_t)1 << RCS_TRAIL_KIND_SHIFT) - 1));
}
/* Whether an entry of kind keeps its data in a TrailRecord. */
constexpr bool rcsTrailHasRecord(unsigned kind) {
  return kind == TrailBacktrack || kind == TrailBacktrackExt || kind == TrailWords;
}

struct ContextEntry {
  unsigned _trailHeight;
  unsigned _savedLevel;
};

/* The trail's state beside its pool, zero while the library is not
   initialised; cs_end releases the kept arrays and zeroes it. */
struct TrailState {
  void **_keptArrays; /* arrays of accepted TrailVector entries, kept until cs_end */
  int _keptCount;
  int _keptCapacity;
  int _liveVectors;       /* TrailVector entries on the trail */
  unsigned _driftHeight;  /* undoing an entry below it recounts the domain */
  bool operator==(const TrailState &) const = default;
};
extern TrailState rcsTrailState;

RCS_EXPORT bool rcsSaveCSint(CSint *v, int kind, int value, int nbElements);
/* Pushes a TrailWords entry: words k to k + n - 1 of v's vector all held
   bits. Like rcsSaveCSint, records nothing while no context is saved. */
bool rcsSaveWords(CSint *v, unsigned k, unsigned n, unsigned long long bits);
/* A new entry of kind about object, its data to be filled in (a record
   kind also gets its TrailRecord, at _ptr); null on no memory. Pushed
   whether or not a context is saved. */
TrailEntry *rcsPushEntry(const void *object, unsigned kind);
RCS_EXPORT bool _rcsSaveTconstraint(CSint *v);
RCS_EXPORT bool _rcsAddCreateVector(void *array);
RCS_EXPORT TrailEntry *_rcsPopEvent(void);
RCS_EXPORT int _rcsPopContext(void);
RCS_EXPORT void _rcsRestore(TrailEntry *e);
RCS_EXPORT void _rcsFinalizeEvent(TrailEntry *e);

/* ---- Pools -------------------------------------------------------------- */

constexpr int RCS_CHUNK_CAPACITY = 1024;

struct PoolChunk {
  unsigned char *_elements;
  int _capacity;
  int _base;
  PoolChunk *_nextChunk;
  PoolChunk *_prevChunk;
};

struct Pool {
  PoolChunk *_first;
  PoolChunk *_current;
  int _used;
  int _nbChunks;
  unsigned char *_nextFree;
};

RCS_EXPORT CSint *_rcsGetIntHeap(void);
RCS_EXPORT TrailEntry *_rcsGetEventHeap(void);
RCS_EXPORT ContextEntry *_rcsGetContextHeap(void);
struct PropagationCell;
RCS_EXPORT PropagationCell *_rcsGetPropagationHeap(void);
RCS_EXPORT PoolChunk *_rcsCreateIntPool(int base, PoolChunk *previous, int capacity);
RCS_EXPORT PoolChunk *_rcsCreateEventPool(int base, PoolChunk *previous, int capacity);
RCS_EXPORT PoolChunk *_rcsCreateContextPool(int base, PoolChunk *previous, int capacity);
RCS_EXPORT PoolChunk *_rcsCreatePropagationPool(int base, PoolChunk *previous, int capacity);
RCS_EXPORT void _rcsDeleteIntPool(PoolChunk *chunk);
RCS_EXPORT void _rcsDeleteEventPool(PoolChunk *chunk);
RCS_EXPORT void _rcsDeleteContextPool(PoolChunk *chunk);
RCS_EXPORT void _rcsDeletePropagationPool(PoolChunk *chunk);
RCS_EXPORT int _rcsIntHeapSize(void);
RCS_EXPORT int _rcsEventHeapSize(void);
RCS_EXPORT int _rcsContextHeapSize(void);

/* ---- Propagators ---------------------------------------------------------- */
/* A propagator is a constraint record of its own kind, beside the classic
   ones with their handler tables. An event on a variable it subscribes to
   only schedules it (once) in the queue of its cost class, after calling its
   advisor, if it has one, with the position of the variable; its propagate
   runs later, once, over everything that changed since its last run. The
   flush drains the classic event cells first, exactly as without
   propagators, then runs the scheduled propagator of the cheapest class,
   then returns to the cells, until both are empty. A failure empties both.

   Declaring one (a sum, say):

     struct SumProp {
       Propagator base;           // first: the record's data block is a SumProp
       CSint **x; int n; CSint *s;
       ReversibleInt fixedCount;  // undone by restoring contexts
     };
     PropagatorStatus sumPropagate(Propagator *p) {
       auto *d = reinterpret_cast<SumProp *>(p);
       ... narrow with rcsSetMin/rcsSetMax/rcsRemoveValue...,
       return RCS_PROP_FAILED at the first false ...
       return RCS_PROP_FIX;       // at its fixpoint: its own narrowings do not
     }                            // schedule it again
     RcsAdvice sumAdvise(Propagator *p, CSint *v, int position, unsigned kind,
                         int oldValue, int newValue) {
       ... keep incremental state; RCS_ADVICE_NONE when nothing is left to do ...
       return RCS_ADVICE_SCHEDULE;
     }
     const PropagatorClass Psum = {sumPropagate, sumAdvise, nullptr};

   and posting it, in a public constructor:

     ConstraintPosting posting("cs_MySum");
     auto *d = rcsNewPropagator<SumProp>();     // null on no memory: post fails
     if (d) { d->x = x; ... }
     Subscription subs[] = {{x, n, RCS_ON_BOUNDS, 0}, {&s, 1, RCS_ON_BOUNDS, n}};
     if (!posting.post(&d->base, &Psum, RCS_COST_LINEAR, subs, 2)) return false;
     return rcsPropagateScheduled();           // the first run, unless a flush runs

   The data block is released with the record (when the posting's context is
   restored, or at cs_end), after PropagatorClass::destroy, with free. */

/* Cost classes, cheapest first: the scheduled propagator of the cheapest
   non-empty class runs next, first scheduled first within a class. */
enum PropagatorCost : unsigned {
  RCS_COST_UNARY = 0,
  RCS_COST_BINARY = 1,
  RCS_COST_LINEAR = 2,
  RCS_COST_NLOGN = 3,
  RCS_COST_QUADRATIC = 4
};
constexpr int RCS_NB_COSTS = 5;

/* Subscriptions: sets of event kinds (bit k for kind k). */
constexpr unsigned RCS_ON_MIN = 1u << NewMin | 1u << NewMinEq | 1u << Eq;  /* lower bound rose */
constexpr unsigned RCS_ON_MAX = 1u << NewMax | 1u << NewMaxEq | 1u << Eq;  /* upper bound fell */
constexpr unsigned RCS_ON_BOUNDS = RCS_ON_MIN | RCS_ON_MAX;
constexpr unsigned RCS_ON_FIX = 1u << NewMinEq | 1u << NewMaxEq | 1u << Eq; /* became fixed */
constexpr unsigned RCS_ON_DOMAIN = RCS_ON_BOUNDS | 1u << Neq;               /* any change */

/* What a run of propagate reports. */
enum PropagatorStatus : int {
  RCS_PROP_FAILED = 0,   /* a narrowing failed, or the constraint cannot hold */
  RCS_PROP_NOFIX = 1,    /* done, but its own narrowings may call for another run */
  RCS_PROP_FIX = 2,      /* at its fixpoint: its own narrowings do not schedule it */
  RCS_PROP_SUBSUMED = 3  /* holds whatever happens below: never scheduled again on
                            this branch (restoring the context of the run undoes it) */
};

/* What an advisor reports. */
enum RcsAdvice : int {
  RCS_ADVICE_FAIL = 0,     /* the change makes the constraint fail */
  RCS_ADVICE_NONE = 1,     /* nothing to do: the propagator is not scheduled */
  RCS_ADVICE_SCHEDULE = 2  /* schedule the propagator */
};

struct PropagatorClass {
  /* The run: narrows through rcsSetMin and its kin; plain code, no allocation. */
  PropagatorStatus (*propagate)(Propagator *p);
  /* Called, when not null, for every subscribed event of the variable at
     position (the Subscription's first position + its index there), before
     scheduling, also for the propagator's own narrowings; oldValue and
     newValue are those a classic handler gets for the event kind. Reads
     and updates the propagator's state; must not narrow. */
  RcsAdvice (*advise)(Propagator *p, CSint *v, int position, unsigned kind, int oldValue,
                      int newValue);
  /* Called, when not null, just before the data block is released: frees
     what the block owns (a sparse set's storage, say). */
  void (*destroy)(Propagator *p);
};

/* The header of a propagator's data block; ConstraintPosting::post fills it. */
struct Propagator {
  const PropagatorClass *_class;
  Constraint *_record;
  Propagator *_nextScheduled; /* in its cost-class queue */
  unsigned _cost;
  unsigned _scheduled;        /* 1 while in a queue */
  int _subsumed;              /* reversible (trailed); 1 once reported subsumed */
  /* The event that last scheduled it (none for the first run): what the
     conflict-event callbacks hear of when a run fails. */
  unsigned _triggerKind;
  CSint *_trigger;
  int _triggerOld;
  int _triggerNew;
};

/* vars[0..n), each announced to the advisor with position
   firstPosition + its index, subscribed to the kinds of events. */
struct Subscription {
  CSint *const *vars;
  int n;
  unsigned events;
  int firstPosition;
};

/* A zeroed data block for a propagator type T (which starts with its
   Propagator), or null with the no-memory handler run. */
template <typename T> inline T *rcsNewPropagator() {
  return static_cast<T *>(rcsAllocateZeroed(1, sizeof(T)));
}

/* Runs what is scheduled when no flush is running (a constructor's first
   run); false when that propagation fails. Inside a flush, true: the
   running flush reaches it. */
bool rcsPropagateScheduled();

/* Sets *slot to value, trailing its old value so that restoring a context
   saved before puts it back; false on no memory (the slot unchanged). Not
   trailed while no context is saved: nothing could undo it. */
bool rcsTrailInt(int *slot, int value);
bool rcsTrailLong(long long *slot, long long value);

/* Integers undone by restoring contexts, for a propagator's state. */
struct ReversibleInt {
  int _value;
  int get() const { return _value; }
  /* false on no memory: the propagator fails. */
  bool set(int x) { return x == _value || rcsTrailInt(&_value, x); }
};
struct ReversibleLong {
  long long _value;
  long long get() const { return _value; }
  bool set(long long x) { return x == _value || rcsTrailLong(&_value, x); }
};

/* A set of integers 0..capacity-1 that only shrinks along a branch and is
   restored by restoring contexts: the members are _dense[0.._size), _where
   gives each value's place in _dense. Removing swaps the value past the
   end, so that only the size is trailed. */
struct ReversibleSparseSet {
  int *_dense;
  int *_where;
  int _capacity;
  ReversibleInt _size;
  int size() const { return _size.get(); }
  bool contains(int x) const { return _where[x] < _size.get(); }
  int operator[](int i) const { return _dense[i]; } /* i < size() */
  /* Removes x (nothing when absent); false on no memory. */
  bool remove(int x) {
    int at = _where[x], last = _size.get() - 1;
    if (at > last) return true;
    if (!_size.set(last)) return false;
    int y = _dense[last];
    _dense[last] = x;
    _where[x] = last;
    _dense[at] = y;
    _where[y] = at;
    return true;
  }
  /* Keeps only the first n members (n <= size()); false on no memory. */
  bool truncate(int n) { return _size.set(n); }
};
/* Makes s hold 0..capacity-1 (capacity >= 0); false on no memory. */
bool rcsInitSparseSet(ReversibleSparseSet *s, int capacity);
/* Releases s's storage (a propagator's destroy calls it). */
void rcsFreeSparseSet(ReversibleSparseSet *s);

/* The scheduled propagators: one FIFO a cost class, and the classes that
   hold one (bit c for class c). */
struct ScheduleQueue {
  unsigned _pending;
  Propagator *_head[RCS_NB_COSTS];
  Propagator *_tail[RCS_NB_COSTS];
  /* Ran last and reported its fixpoint: the events it queued, up to a
     marker cell queued after them, do not schedule it. */
  Propagator *_quiet;
};

/* An event on a propagator's link (queue side): schedules it, through its
   advisor, when the link subscribes to kind; false when the advisor fails. */
bool rcsNotifyPropagator(CSint *v, ConstraintLink *link, unsigned kind, int oldValue,
                         int newValue);
[[gnu::always_inline]] inline bool rcsWakePropagator(CSint *v, ConstraintLink *link, unsigned kind,
                                                     int oldValue, int newValue) {
  return !(link->_events >> kind & 1) || rcsNotifyPropagator(v, link, kind, oldValue, newValue);
}
/* Runs the scheduled propagator of the cheapest class (the flush calls it
   when its cells are drained); on failure does the failure steps and
   returns false. */
bool rcsRunScheduledPropagator(ConstraintLink *deferred);
/* Empties the schedule queues (a failed flush). */
void rcsDiscardScheduled();

/* ---- Propagation queue --------------------------------------------------- */

struct PropagationCell {
  CSint *_var;
  unsigned _kind;
  int _value;
  ConstraintLink *_links;
  PropagationCell *_next;
};

/* An open batch (cs_BeginBatch): it holds one level of _depth, so that
   narrowings only queue their events until cs_EndBatch flushes them. */
struct PostingBatch {
  bool _open;
  bool _failed; /* a flush inside it failed, or an event was lost for want of a cell */
  int _floor;   /* contexts saved before it: not popped while it is open */
};

/* The cell pool and the queue of posted, not yet dispatched events. */
struct PropagationQueue : Pool {
  PropagationCell *_head;
  PropagationCell *_tail;
  PropagationCell *_freeList;
  unsigned _depth;
  unsigned _level;
  unsigned _failures;
  ScheduleQueue _schedule;
  PostingBatch _batch;
};

extern Pool _v, _e, _c;
extern PropagationQueue _pq;

/* ---- Checks of public calls ------------------------------------------------ */
/* A public constructor, relation or driver makes one of these checks before
   it changes anything, and returns its failure value when it does not hold;
   propagation never checks. */

/* Whether the library is initialised (cs_init ran, cs_end not since): the
   variable pool exists. */
inline bool rcsIsInitialised() { return _v._first != nullptr; }

/* The library is initialised and no argument (a variable or an array) is
   null. */
template <typename... T> inline bool rcsValidCall(const T *...args) {
  return rcsIsInitialised() && ((args != nullptr) && ...);
}

/* The library is initialised and array[0..n) holds n variables (no array is
   needed for n <= 0). */
inline bool rcsValidArray(CSint *const *array, int n) {
  if (!rcsIsInitialised() || (n > 0 && !array)) return false;
  for (int i = 0; i < n; ++i)
    if (!array[i]) return false;
  return true;
}

/* A bad call to one of the additions to the classic interface: sets their
   error code and gives the call's false. */
inline bool rcsArgumentError() {
  cs_setErr(CS_ERR_ARGUMENT);
  return false;
}

/* The library is initialised and the next n arguments of args are variables;
   args itself is not advanced. */
inline bool rcsValidList(int n, va_list args) {
  if (!rcsIsInitialised()) return false;
  va_list scan;
  va_copy(scan, args);
  bool valid = true;
  for (int i = 0; i < n && valid; ++i) valid = va_arg(scan, CSint *) != nullptr;
  va_end(scan);
  return valid;
}

RCS_EXPORT bool rcsDoPropagation(CSint *v, int kind, int value);
void _flushPropagationQueue();
// Flushes the queue and tells whether the flush failed, leaving the failure
// count as it was before it.
bool rcsFlushReportingFailure();
/* The failure steps of a flush for the failing event (v, kind, oldValue,
   newValue; v null when there is none): the conflict constraints from
   deferred on, both queues emptied, the failure counted and reported to the
   profiler under info. */
void rcsFailFlush(CSint *v, unsigned kind, int oldValue, int newValue, ConstraintLink *deferred,
                  ConstraintInfo *info);

/* The trail height below which a domain change may be pushed inline: the
   end of the current trail chunk while a context is saved, 0 while none is
   (nothing could undo a change then, and the out-of-line save records
   nothing). Kept by the trail and context operations. */
extern int rcsTrailEnd;

/* Whether a domain change is pushed inline: a context is saved and the
   current chunk of the trail has a free slot. */
[[gnu::always_inline]] inline bool rcsTrailHasRoom() { return _e._used < rcsTrailEnd; }

/* Pushes an entry with a pair (a domain entry, a TrailInt) into the free
   slot of the current trail chunk. */
[[gnu::always_inline]] inline void rcsPushTrailEntry(const void *object, unsigned kind, int value, int extra) {
  auto *e = reinterpret_cast<TrailEntry *>(_e._nextFree);
  ++_e._used;
  _e._nextFree += sizeof(TrailEntry);
  e->_objectKind = rcsTrailHead(object, kind);
  e->_pair = {value, extra};
}

/* rcsTrailInt with the common case inline. */
[[gnu::always_inline]] inline bool rcsSetTrailedInt(int *slot, int value) {
  if (rcsTrailHasRoom()) [[likely]] {
    rcsPushTrailEntry(slot, TrailInt, *slot, 0);
    *slot = value;
    return true;
  }
  return rcsTrailInt(slot, value);
}

/* rcsSaveCSint with the common case inline; trails nothing while no context
   is saved. */
[[gnu::always_inline]] inline bool rcsTrailCSint(CSint *v, unsigned kind, int value, int nbElements) {
  if (rcsTrailHasRoom()) [[likely]] {
    rcsPushTrailEntry(v, kind, value, nbElements);
    return true;
  }
  return rcsSaveCSint(v, (int)kind, value, nbElements);
}

/* Whether an event of v is only appended to the queue, in a recycled cell:
   a flush is running (or cells are queued) and v has constraints. */
[[gnu::always_inline]] inline bool rcsCanAppendEvent(const CSint *v) {
  return _pq._freeList && v->_constraints && (_pq._head || _pq._depth > _pq._level);
}

/* Fills cell with an event of v and puts it at the queue's end. */
[[gnu::always_inline]] inline void rcsQueueCell(PropagationCell *cell, CSint *v, unsigned kind, int value) {
  *cell = {v, kind, value, v->_constraints, nullptr};
  if (_pq._head)
    _pq._tail->_next = cell;
  else
    _pq._head = cell;
  _pq._tail = cell;
}

/* Appends an event when rcsCanAppendEvent(v) holds. */
[[gnu::always_inline]] inline void rcsAppendEvent(CSint *v, unsigned kind, int value) {
  PropagationCell *cell = _pq._freeList;
  _pq._freeList = cell->_next;
  rcsQueueCell(cell, v, kind, value);
}

/* rcsDoPropagation with the common case of a handler's narrowing inline. */
[[gnu::always_inline]] inline bool rcsPostEvent(CSint *v, unsigned kind, int value) {
  if (rcsCanAppendEvent(v)) [[likely]] {
    rcsAppendEvent(v, kind, value);
    return true;
  }
  return rcsDoPropagation(v, (int)kind, value);
}

/* ---- Errors and memory --------------------------------------------------- */

RCS_EXPORT void rcsHandleNoMemoryError(void);
RCS_EXPORT void rcsHandleOverflowError(void);
RCS_EXPORT void rcsHandleGetValueError(CSint *v);

/* A new copy of text, or null (no-memory handler run). */
char *rcsCopyText(const char *text);

/* ---- Profiling hooks ------------------------------------------------------ */

extern unsigned char IsProfileEnabled;
RCS_EXPORT bool rcsIsProfilerEnabled(void);
RCS_EXPORT void rcsSwitchProfiling(int on);
RCS_EXPORT void rcsCallProfiler(bool success, CSint *v, int kind, ConstraintInfo *info);
RCS_EXPORT void rcsCleanProfiling(void);

/* The info of the event constraint whose callback is running, or null. */
extern ConstraintInfo *CurrentCI;
RCS_EXPORT ConstraintInfo *rcsGetEventCI(void);

/* An event callback runs inside its caller's propagation or posting, which
   goes on with the model once the callback returns: while it runs, the
   contexts saved before it started are its caller's. Popping one of them
   (restoring, accepting or forgetting it) or cs_end is then refused: nothing
   is done, the refusal is counted, and the callback's handler fails. */
struct CallbackGuard {
  int _floor;         /* contexts saved before the innermost callback started */
  unsigned _running;  /* callbacks running, nested */
  unsigned _refused;  /* refusals since the innermost callback started */
};
extern CallbackGuard rcsCallbackGuard;

/* Whether popping contexts until remaining are left keeps the running
   callbacks' callers whole; counts a refusal when not. */
inline bool rcsMayPopTo(int remaining) {
  if (remaining < _pq._batch._floor) return false;  // saved before the open batch
  if (remaining >= rcsCallbackGuard._floor) return true;
  ++rcsCallbackGuard._refused;
  return false;
}

/* ---- Unary constraint-info table ------------------------------------------ */

/* Creates the table; false on no memory. */
RCS_EXPORT bool rcsInitEventUnaryCITable(void);
/* Empties the table, releasing its entries; the empty table is kept for the
   next rcsInitEventUnaryCITable. */
RCS_EXPORT void rcsCleanupEventUnaryCITable(void);
/* Releases the table kept by rcsCleanupEventUnaryCITable. */
void rcsReleaseKeptUnaryTable(void);

/* ---- Hash table ------------------------------------------------------------ */

struct HashNode;

struct HashTable {
  unsigned (*_hash)(const void *key);
  int (*_compare)(const void *a, const void *b);
  size_t _valueSize;
  size_t _count;
  size_t _nbBuckets;
  HashNode **_buckets;
};

struct HashTableIterator {
  HashTable *_table;
  size_t _bucket;
  HashNode *_node;
};

RCS_EXPORT HashTable *rcsCreateHashTable(unsigned (*hash)(const void *),
                                         int (*compare)(const void *, const void *),
                                         size_t valueSize);
RCS_EXPORT void rcsDeleteHashTable(HashTable *t);
RCS_EXPORT void rcsHashTableSet(HashTable *t, const void *key, const void *value);
RCS_EXPORT int rcsHashTableGet(HashTable *t, const void *key, void *value);
RCS_EXPORT void *rcsHashTableGetRef(HashTable *t, const void *key);
RCS_EXPORT void rcsHashTableRemove(HashTable *t, const void *key);
RCS_EXPORT HashTableIterator *rcsHashTableGetIterator(HashTable *t);
RCS_EXPORT bool rcsHashTableIteratorNext(HashTableIterator *it);
RCS_EXPORT const void *rcsHashTableIteratorGetKey(HashTableIterator *it);
RCS_EXPORT void rcsDeleteHashTableIterator(HashTableIterator *it);

/* ---- Search ----------------------------------------------------------------- */

/* One level of the scored matrix search from row (negative: solved); true when a solution
   was found. */
RCS_EXPORT bool _searchMatrixFail(CSint ***matrix, int nbRows, int nbCols, int row,
                                  FindFreeRowFunc findFreeRow,
                                  FindFreeVarInRowFunc findFreeVarInRow,
                                  MatrixCriteriaFunc criteria, int maxFails);

/* ---- Arithmetic ------------------------------------------------------------- */

/* Constructors shared by the arithmetic functions: the new result variable,
   or null. Their records go through the caller's posting. */
CSint *doSub(ConstraintPosting &posting, CSint *a, CSint *b);
CSint *doSigma(ConstraintPosting &posting, CSint *const *array, int n);
CSint *doScalProd(ConstraintPosting &posting, CSint *const *array, const int *coeffs, int n);

/* ---- Relations ---------------------------------------------------------------- */

/* Initial filtering of the two-variable relations over their data block
   {x, y} (two CSint pointers; x >= y and x > y are stored swapped): false
   when the relation cannot hold. */
RCS_EXPORT bool PeqInitialize(void *data);
RCS_EXPORT bool PneqInitialize(void *data);
RCS_EXPORT bool PleInitialize(void *data);
RCS_EXPORT bool PltInitialize(void *data);

/* ---- Minimum and maximum ---------------------------------------------------- */

/* M = min (max) of array[0..n), posted through the caller's posting; null on
   no memory. */
CSint *doMin(ConstraintPosting &posting, CSint *const *array, int n);
CSint *doMax(ConstraintPosting &posting, CSint *const *array, int n);

/* ---- Profilers ------------------------------------------------------------------ */

struct Profiler {
  void *_data; /* owned: the constraint profiler's counter table */
  void (*_callback)(void *data, int success, CSint *v, int kind, ConstraintInfo *info);
  void (*_destroy)(void *data);
  void (*_write)(void *data, FILE *stream, Profiler *p);
  unsigned _enabled;
  long long _startTime; /* seconds since the epoch of the first enabling, or 0 */
  long long _endTime;   /* of the last disabling, or 0 */
  Profiler *_prevActive, *_nextActive; /* the enabled ones, most recently enabled first */
  Profiler *_prevAll, *_nextAll;       /* all of them, newest first */
};

/* ---- No-goods --------------------------------------------------------------------- */

/* One decision of a no-good: vars[index] related to value by method (a
   CS_VALUE_SELECTION_* code). */
struct NoGoodElement {
  int method;
  int value;
  int index;
};

/* The relation code that holds exactly when method (0 to 5) does not:
   EQ-NEQ, LE-GT, LT-GE. */
inline int rcsNegateMethod(int method) {
  static constexpr int negated[] = {1, 0, 5, 4, 3, 2};
  return negated[method];
}

/* Links a no-good into a watch list of the variable of one of its two
   watched elements. A list is ordered by stamp, newest first. */
struct WatchNode {
  CSnoGood *owner;
  WatchNode *prev;
  WatchNode *next;
  unsigned long long stamp; /* when it was put in its list */
  bool keyed;               /* in the list of its element's key, not its variable's */
};

/* The watches on elements vars[index] = value of no-goods whose other watch
   is on another variable: only an event fixing the variable to value can
   entail them. refs counts the stored elements with this key, so that a
   watch can move onto any of them without allocating. */
struct NoGoodKey {
  int index;
  int value;
  int refs; /* 0: a free slot */
  WatchNode *head;
  CSnoGood *firsts; /* the no-goods that begin with this equality, in list order */
};

/* A stored no-good, one allocation with its elements. Neither the list
   order nor the watches are trailed. */
struct CSnoGood {
  CSnoGoodSet *set;
  CSnoGood *prev; /* nearer the head */
  CSnoGood *next;
  CSnoGood *samePrev; /* the no-goods with the same first element, in list order */
  CSnoGood *sameNext;
  bool reduced;
  int _p1; /* positions of the watched elements; _p2 = 0 for one element */
  int _p2;
  WatchNode watch[2]; /* on the variables of elements[_p1] and elements[_p2] */
  int len;
  NoGoodElement elements[];
};

/* The data block of a no-good set's constraint record. */
struct CSnoGoodSet {
  CSint **vars; /* the caller's array, referenced */
  int nbVars;
  NoGoodFilterFunc filter;
  CSnoGood *head; /* newest and most recently fired */
  CSnoGood *tail; /* evicted first */
  int count;
  int max;
  int busy; /* nesting of whole-set walks: no reordering while non-zero */
  NoGoodDestructorFunc destructor;
  void *ext;
  unsigned long long clock; /* the last stamp given to a watch node */
  NoGoodKey *keys;          /* open addressing over (index, value), or null */
  int keySlots;             /* a power of two, or 0 */
  int keysUsed;
  CSnoGood *firsts; /* the no-goods that begin with no equality, in list order */
  WatchNode *watch[]; /* nbVars list heads: the watches that are not keyed */
};

/* Stores a copy of elements[0..len); false only on no memory (a no-good
   refused by the filter or by subsumption, or malformed, still gives true). */
RCS_EXPORT bool rcsAddNewNoGood(CSnoGoodSet *set, NoGoodElement *elements, int len);
/* Moves ng to the head of its set unless the set is being walked. */
RCS_EXPORT void fireNoGood(CSnoGood *ng);
/* Tries to shorten the newest unreduced no-goods of set by replay. */
RCS_EXPORT void rcsReduceNoGood(CSnoGoodSet *set);
/* Shortens ng in place by replaying its elements over vars; the variables
   are left as they were found. */
RCS_EXPORT void rcsAnalyzeNoGood(CSint **vars, CSnoGood *ng);

/* ---- Reified relations ------------------------------------------------------- */

/* The blocks of a reified relation: the record on the truth variable holds
   the relation's operands, the record on the operands holds the truth
   variable. */
struct ReifPairData {
  CSint *x;
  CSint *y;
};
struct ReifValueData {
  CSint *x;
  int value;
};
struct ReifTruthPairData {
  CSint *truth;
  CSint *x;
  CSint *y;
};
struct ReifTruthValueData {
  CSint *truth;
  int value;
};

/* Posts a reified relation between x and y: a new truth variable B, a record
   with onTruth on B and one with onVars on x, then y. B, or null on no
   memory. */
CSint *rcsPostReifPair(ConstraintPosting &posting, CSint *x, CSint *y,
                       const EventHandlerTable *onTruth, const EventHandlerTable *onVars);
/* The same between x and the constant c, with the second record on x. */
CSint *rcsPostReifValue(ConstraintPosting &posting, CSint *x, int c,
                        const EventHandlerTable *onTruth, const EventHandlerTable *onVar);

/* B = (x <= y) and B = (x < c) under an info the caller holds (a fixed B
   when decided at posting); null on no memory. */
RCS_EXPORT CSint *doReifLe(ConstraintInfo *info, CSint *x, CSint *y);
RCS_EXPORT CSint *doReifLT(ConstraintInfo *info, CSint *x, int c);

#endif /* QORV_INTERNAL_H */
