// The library frame: lifecycle, error state and handlers, the four chunked
// pools, the trail of choice-point contexts and the propagation queue.
#include "qorv_internal.h"
#include "qorv_version.h"

#include <cstdlib>

// ---- Global state ------------------------------------------------------------

namespace {
int _ref;
int err;
CSerrorHandler errHandlerNoMemory, errHandlerOverflow, errHandlerGetValue;
}  // namespace

void *errExtNoMemory;
void *errExtOverflow;
void *errExtGetValue;

Pool _v, _e, _c;
PropagationQueue _pq;

// ---- Errors ------------------------------------------------------------------

namespace {

[[noreturn]] void defaultNoMemoryError(CSint *, void *) { std::abort(); }
void defaultOverflowError(CSint *, void *) {}
void defaultGetValueError(CSint *v, void *) {
  std::fputs("\nrcsInt not instantiated ", stderr);
  cs_fprintf(stderr, "%D", v);
  err = CS_ERR_GETVALUE;
}
// Stands in while cs_init creates the pools: a failure there is reported
// through the error code instead of aborting.
void initNoMemoryHandler(CSint *, void *) { err = CS_ERR_NO_MEMORY; }

}  // namespace

void cs_setErrHandler(int code, CSerrorHandler handler, void *ext) {
  switch (code) {
    case CS_ERR_GETVALUE:
      errExtGetValue = ext;
      errHandlerGetValue = handler ? handler : defaultGetValueError;
      break;
    case CS_ERR_OVERFLOW:
      errExtOverflow = ext;
      errHandlerOverflow = handler ? handler : defaultOverflowError;
      break;
    case CS_ERR_NO_MEMORY:
      errExtNoMemory = ext;
      errHandlerNoMemory = handler ? handler : defaultNoMemoryError;
      break;
    default:
      break;
  }
}

void cs_initErr(void) { err = CS_ERR_NONE; }
int cs_getErr(void) { return err; }
void cs_setErr(int code) { err = code; }
const char *cs_getVersion(void) { return QORV_VERSION; }

void rcsHandleNoMemoryError(void) {
  err = CS_ERR_NO_MEMORY;
  errHandlerNoMemory(nullptr, errExtNoMemory);
}

void rcsHandleOverflowError(void) {
  err = CS_ERR_OVERFLOW;
  errHandlerOverflow(nullptr, errExtOverflow);
}

void rcsHandleGetValueError(CSint *v) {
  err = CS_ERR_GETVALUE;
  errHandlerGetValue(v, errExtGetValue);
}

void *rcsAllocate(size_t size) {
  void *p = std::malloc(size);
  if (!p) rcsHandleNoMemoryError();
  return p;
}

void *rcsAllocateZeroed(size_t count, size_t size) {
  void *p = std::calloc(count, size);
  if (!p) rcsHandleNoMemoryError();
  return p;
}

// ---- Pools -------------------------------------------------------------------
//
// Each pool is a doubly linked list of chunks of 1024 records; slots are
// handed out and given back in stack order, and chunks stay until cs_end, so
// a record never moves and a steady save/restore cycle allocates nothing.

namespace {

PoolChunk *createChunk(int base, PoolChunk *previous, int capacity, size_t elementSize) {
  auto *chunk = static_cast<PoolChunk *>(rcsAllocate(sizeof(PoolChunk)));
  if (!chunk) return nullptr;
  chunk->_elements = static_cast<unsigned char *>(rcsAllocate((size_t)capacity * elementSize));
  if (!chunk->_elements) {
    std::free(chunk);
    return nullptr;
  }
  chunk->_capacity = capacity;
  chunk->_base = base;
  chunk->_nextChunk = nullptr;
  chunk->_prevChunk = previous;
  if (previous) previous->_nextChunk = chunk;
  return chunk;
}

void unlinkAndFree(PoolChunk *chunk) {
  if (chunk->_prevChunk) chunk->_prevChunk->_nextChunk = chunk->_nextChunk;
  if (chunk->_nextChunk) chunk->_nextChunk->_prevChunk = chunk->_prevChunk;
  std::free(chunk->_elements);
  std::free(chunk);
}

using CreateChunkFn = PoolChunk *(*)(int, PoolChunk *, int);

template <typename T> T *takeSlot(Pool &p, CreateChunkFn create) {
  unsigned char *slot;
  if (p._used < p._current->_base + p._current->_capacity) [[likely]] {
    slot = p._nextFree;
  } else {
    if (p._current->_nextChunk) {
      p._current = p._current->_nextChunk;
    } else {
      PoolChunk *chunk = create(p._used, p._current, RCS_CHUNK_CAPACITY);
      if (!chunk) return nullptr;
      ++p._nbChunks;
      p._current = chunk;
    }
    slot = p._current->_elements;
  }
  ++p._used;
  p._nextFree = slot + sizeof(T);
  return reinterpret_cast<T *>(slot);
}

template <typename T> T *giveBackSlot(Pool &p) {
  unsigned char *slot;
  --p._used;
  if (p._used < p._current->_base) {
    p._current = p._current->_prevChunk;
    slot = p._current->_elements + (size_t)(p._current->_capacity - 1) * sizeof(T);
  } else {
    slot = p._nextFree - sizeof(T);
  }
  p._nextFree = slot;
  return reinterpret_cast<T *>(slot);
}

// Number of live records of pool p held by chunk.
int liveCount(const Pool &p, const PoolChunk *chunk) {
  int n = p._used - chunk->_base;
  return n < 0 ? 0 : (n > chunk->_capacity ? chunk->_capacity : n);
}

// What a chunk's live records hold is released before the chunk goes.
void clearIntChunk(PoolChunk *chunk) {
  auto *vars = reinterpret_cast<CSint *>(chunk->_elements);
  for (int i = 0, n = liveCount(_v, chunk); i < n; ++i) {
    while (vars[i]._constraints) _rcsRemoveConstraint(&vars[i]);
    if (vars[i]._domain) {
      rcsKeepDomain(vars[i]._domain);
      vars[i]._domain = nullptr;
    }
    _rcsIntDestroy(&vars[i]);
  }
}

void clearEventChunk(PoolChunk *chunk) {
  // Only TrailVector entries own anything: the walk ends once the last live
  // one is finalised.
  auto *entries = reinterpret_cast<TrailEntry *>(chunk->_elements);
  for (int i = 0, n = liveCount(_e, chunk); i < n && rcsTrailState._liveVectors > 0; ++i)
    _rcsFinalizeEvent(&entries[i]);
}

// The records of the trail entries that keep their data out of line, in
// the order of their entries; the first chunk is made by the first such
// entry of a session.
Pool _r;

PoolChunk *createRecordChunk(int base, PoolChunk *previous, int capacity) {
  return createChunk(base, previous, capacity, sizeof(TrailRecord));
}

// The first chunk of each pool outlives cs_end, emptied, so that a cycle of
// cs_init and cs_end does not allocate and release the same blocks again.
// Kept until rcsReleaseKeptStorage or exit.
struct KeptChunks {
  PoolChunk *v, *e, *c, *pq, *r;
};
KeptChunks keptChunks;

// The pool's first chunk: the kept one when there is one, else a new one.
bool createFirstChunk(Pool &p, CreateChunkFn create, PoolChunk *&kept) {
  PoolChunk *chunk = kept;
  if (chunk) {
    kept = nullptr;
    chunk->_base = 0;
    chunk->_nextChunk = chunk->_prevChunk = nullptr;
  } else if (!(chunk = create(0, nullptr, RCS_CHUNK_CAPACITY))) {
    return false;
  }
  p._first = p._current = chunk;
  p._used = 0;
  p._nbChunks = 1;
  p._nextFree = chunk->_elements;
  return true;
}

// Releases the chunks after the first in creation order, then the first,
// whose memory is kept when kept is given.
void releasePool(Pool &p, void (*clear)(PoolChunk *), PoolChunk **kept) {
  if (!p._first) return;
  while (PoolChunk *next = p._first->_nextChunk) {
    if (clear) clear(next);
    unlinkAndFree(next);
  }
  if (clear) clear(p._first);
  if (kept && !*kept)
    *kept = p._first;
  else
    unlinkAndFree(p._first);
  p = Pool{};
}

void freeKeptChunk(PoolChunk *&chunk) {
  if (chunk) unlinkAndFree(chunk);
  chunk = nullptr;
}

}  // namespace

PoolChunk *_rcsCreateIntPool(int base, PoolChunk *previous, int capacity) {
  return createChunk(base, previous, capacity, sizeof(CSint));
}
PoolChunk *_rcsCreateEventPool(int base, PoolChunk *previous, int capacity) {
  return createChunk(base, previous, capacity, sizeof(TrailEntry));
}
PoolChunk *_rcsCreateContextPool(int base, PoolChunk *previous, int capacity) {
  return createChunk(base, previous, capacity, sizeof(ContextEntry));
}
PoolChunk *_rcsCreatePropagationPool(int base, PoolChunk *previous, int capacity) {
  return createChunk(base, previous, capacity, sizeof(PropagationCell));
}

void _rcsDeleteIntPool(PoolChunk *chunk) {
  clearIntChunk(chunk);
  unlinkAndFree(chunk);
}

void _rcsDeleteEventPool(PoolChunk *chunk) {
  clearEventChunk(chunk);
  unlinkAndFree(chunk);
}

void _rcsDeleteContextPool(PoolChunk *chunk) { unlinkAndFree(chunk); }
void _rcsDeletePropagationPool(PoolChunk *chunk) { unlinkAndFree(chunk); }

int rcsTrailEnd;

namespace {
void settleTrailEnd() { rcsTrailEnd = _c._used ? _e._current->_base + _e._current->_capacity : 0; }
}  // namespace

CSint *_rcsGetIntHeap(void) { return takeSlot<CSint>(_v, _rcsCreateIntPool); }
TrailEntry *_rcsGetEventHeap(void) {
  TrailEntry *e = takeSlot<TrailEntry>(_e, _rcsCreateEventPool);
  settleTrailEnd();
  return e;
}
ContextEntry *_rcsGetContextHeap(void) { return takeSlot<ContextEntry>(_c, _rcsCreateContextPool); }
PropagationCell *_rcsGetPropagationHeap(void) {
  return takeSlot<PropagationCell>(_pq, _rcsCreatePropagationPool);
}

int _rcsIntHeapSize(void) { return _v._nbChunks * RCS_CHUNK_CAPACITY; }
int _rcsEventHeapSize(void) { return _e._nbChunks * RCS_CHUNK_CAPACITY; }
int _rcsContextHeapSize(void) { return _c._nbChunks * RCS_CHUNK_CAPACITY; }

// ---- Trail-owned arrays ---------------------------------------------------------
//
// An array pushed with _rcsAddCreateVector is released when its entry is
// undone. Accepting drops the entry but keeps the array (constraints may still
// use it) on the kept list until cs_end. Room on that list is reserved at push
// time, so accepting never allocates and cannot fail.

TrailState rcsTrailState;

namespace {

TrailState &trail = rcsTrailState;

// The list's storage outlives cs_end, so that each cycle does not allocate
// it again; kept until rcsReleaseKeptStorage or exit.
struct KeptList {
  void **arrays;
  int capacity;
};
KeptList keptList;

bool reserveKeptRoom(int needed) {
  if (needed <= trail._keptCapacity) return true;
  if (trail._keptCapacity == 0 && needed <= keptList.capacity) {
    trail._keptArrays = keptList.arrays;
    trail._keptCapacity = keptList.capacity;
    keptList = {};
    return true;
  }
  int capacity = trail._keptCapacity ? trail._keptCapacity * 2 : 64;
  while (capacity < needed) capacity *= 2;
  auto *grown = static_cast<void **>(rcsAllocate((size_t)capacity * sizeof(void *)));
  if (!grown) return false;
  for (int i = 0; i < trail._keptCount; ++i) grown[i] = trail._keptArrays[i];
  std::free(trail._keptArrays);
  trail._keptArrays = grown;
  trail._keptCapacity = capacity;
  return true;
}

// Run by cs_end once the trail pool is gone: releases the kept arrays and
// leaves the record as before the first cs_init.
void resetTrailState() {
  for (int i = 0; i < trail._keptCount; ++i) std::free(trail._keptArrays[i]);
  if (trail._keptCapacity > keptList.capacity) {
    std::free(keptList.arrays);
    keptList = {trail._keptArrays, trail._keptCapacity};
  } else {
    std::free(trail._keptArrays);
  }
  trail = TrailState{};
}

void freeKeptList() {
  std::free(keptList.arrays);
  keptList = {};
}
}  // namespace

// ---- Trail -----------------------------------------------------------------------

TrailEntry *rcsPushEntry(const void *object, unsigned kind) {
  TrailRecord *record = nullptr;
  if (rcsTrailHasRecord(kind)) {
    if (!_r._first && !createFirstChunk(_r, createRecordChunk, keptChunks.r)) return nullptr;
    if (!(record = takeSlot<TrailRecord>(_r, createRecordChunk))) return nullptr;
  }
  TrailEntry *e = _rcsGetEventHeap();
  if (!e) {
    if (record) giveBackSlot<TrailRecord>(_r);
    return nullptr;
  }
  e->_objectKind = rcsTrailHead(object, kind);
  e->_ptr = record;
  return e;
}

// A domain change made while no context is saved can never be undone: it is
// not recorded (the inline push sends such changes here). A kind with a
// record, or beyond the entry's byte, is not a domain change: its entry
// undoes nothing.
bool rcsSaveCSint(CSint *v, int kind, int value, int nbElements) {
  if (_c._used == 0) return true;
  auto k = (unsigned)kind;
  TrailEntry *e = rcsPushEntry(v, k > 0xff || rcsTrailHasRecord(k) ? TrailNothing : k);
  if (!e) return false;
  e->_pair = {value, nbElements};
  return true;
}

bool rcsSaveWords(CSint *v, unsigned k, unsigned n, unsigned long long bits) {
  if (_c._used == 0) return true;
  TrailEntry *e = rcsPushEntry(v, TrailWords);
  if (!e) return false;
  auto *r = static_cast<TrailRecord *>(e->_ptr);
  r->_value._int = (long long)((unsigned long long)n << 32 | k);
  r->_extra._int = (long long)bits;
  return true;
}

// Called right after the link was put at the head of v's list: the entry
// remembers that link, so that undoing it detaches this constraint even when
// a context accepted in between left newer links above it.
bool _rcsSaveTconstraint(CSint *v) {
  TrailEntry *e = rcsPushEntry(v, TrailConstraint);
  if (!e) return false;
  e->_ptr = v->_constraints;
  ++v->_nbConstraints;
  return true;
}

bool _rcsAddCreateVector(void *array) {
  if (!reserveKeptRoom(trail._keptCount + trail._liveVectors + 1)) return false;
  TrailEntry *e = rcsPushEntry(nullptr, TrailVector);
  if (!e) return false;
  e->_ptr = array;
  ++trail._liveVectors;
  return true;
}

void cs_backtrack(void *object, int value, CSbacktrackFunc callback) {
  if (!rcsIsInitialised() || !callback) return;
  TrailEntry *e = rcsPushEntry(nullptr, TrailBacktrack);
  if (!e) return;
  auto *r = static_cast<TrailRecord *>(e->_ptr);
  r->_object = object;
  r->_value._int = value;
  r->_extra._backtrack = callback;
}

void cs_backtrackExt(void *object, void *value, CSbacktrackExtFunc callback) {
  if (!rcsIsInitialised() || !callback) return;
  TrailEntry *e = rcsPushEntry(nullptr, TrailBacktrackExt);
  if (!e) return;
  auto *r = static_cast<TrailRecord *>(e->_ptr);
  r->_object = object;
  r->_value._ptr = value;
  r->_extra._backtrackExt = callback;
}

// ---- Undo ----------------------------------------------------------------------------
//
// An entry restores the element count it saved. That count is exact unless a
// context accepted above the entry, while an enclosing context remained, kept
// changes the entry never saw: entries below the drift height then recompute
// the count from the domain instead.

namespace {

inline int addCount(int n, long long more) {
  long long sum = (long long)n + more;
  return sum > INT_MAX ? INT_MAX : (int)sum;
}

inline long long countPresent(CSint *v, int a, int b) {
  return v->_domain ? rcsDomainCountOn(v->_domain, a, b) : rcsIntervalSize(a, b);
}

// A variable created wider than RCS_WIDE_DOMAIN_SPAN gets its bit vector over
// its bounds of the time; once a restore widens the bounds past it, every
// removal made inside it has been undone and the vector goes. Bounds stay
// inside a vector while it exists, so only the bound just restored (the lower
// one when low) can have left it.
inline bool outgrewBits(CSint *v, bool low) {
  Domain *d = v->_domain;
  if (!d || (low ? v->_min >= d->_low : v->_max <= d->_high)) return false;
  rcsDeleteDomain(d);
  v->_domain = nullptr;
  v->_nbElements = rcsIntervalSize(v->_min, v->_max);
  return true;
}

// The count after undoing e, which gave back the values of [from, to].
void recount(CSint *v, const TrailEntry *e, bool exact, int from, int to) {
  if (exact)
    v->_nbElements = e->_pair._extra;
  else if (rcsIsWide(v->_min, v->_max))
    v->_nbElements = INT_MAX;
  else
    v->_nbElements = addCount(v->_nbElements, countPresent(v, from, to));
}

void undoMin(CSint *v, const TrailEntry *e, bool exact) {
  int passed = v->_min;
  v->_min = v->_oldMin = e->_pair._value;
  if (outgrewBits(v, true)) return;
  recount(v, e, exact, v->_min, passed - 1);
}

void undoMax(CSint *v, const TrailEntry *e, bool exact) {
  int passed = v->_max;
  v->_max = v->_oldMax = e->_pair._value;
  if (outgrewBits(v, false)) return;
  recount(v, e, exact, passed + 1, v->_max);
}

// Words of v's vector take back what they held; the count comes back with
// the TrailCount entry below them, or, when not exact, with the values
// restored between the bounds.
void undoWords(CSint *v, const TrailRecord *r, bool exact) {
  Domain *d = v->_domain;
  auto k = (unsigned)r->_value._int, n = (unsigned)((unsigned long long)r->_value._int >> 32);
  auto bits = (unsigned long long)r->_extra._int;
  if (!exact && !rcsIsWide(v->_min, v->_max)) {
    long long from = (long long)v->_min - d->_low, to = (long long)v->_max - d->_low, back = 0;
    for (unsigned i = k; i < k + n; ++i) {
      long long start = (long long)i << 6;
      if (start > to || start + 63 < from) continue;
      unsigned long long w = bits & ~rcsDomainWord(d, i);
      if (from > start) w &= ~0ull << (from - start);
      if (to < start + 63) w &= ~0ull >> (start + 63 - to);
      back += rcsPopCount(w);
    }
    v->_nbElements = addCount(v->_nbElements, back);
  }
  rcsDomainSetWords(d, k, n, bits);
}

void undoRemoval(CSint *v, const TrailEntry *e, bool exact) {
  int x = e->_pair._value;
  rcsBitOn(v->_domain, x);
  if (exact)
    v->_nbElements = e->_pair._extra;
  else if (x >= v->_min && x <= v->_max)
    v->_nbElements = addCount(v->_nbElements, 1);
}
}  // namespace

TrailEntry *_rcsPopEvent(void) {
  TrailEntry *e = giveBackSlot<TrailEntry>(_e);
  if (rcsTrailHasRecord(rcsTrailKind(e))) giveBackSlot<TrailRecord>(_r);
  settleTrailEnd();
  return e;
}

int _rcsPopContext(void) {
  ContextEntry *c = giveBackSlot<ContextEntry>(_c);
  _pq._level = c->_savedLevel;
  settleTrailEnd();
  return (int)c->_trailHeight;
}

// Undoes e, the entry just popped (its position is _e._used).
void _rcsRestore(TrailEntry *e) {
  void *object = rcsTrailObject(e);
  auto *v = static_cast<CSint *>(object);
  const auto *r = static_cast<const TrailRecord *>(e->_ptr);
  bool exact = (unsigned)_e._used >= trail._driftHeight;
  switch (rcsTrailKind(e)) {
    case TrailMin:
    case NewMinEq:  // not pushed; undone as a lower bound
      undoMin(v, e, exact);
      break;
    case TrailMax:
    case NewMaxEq:
      undoMax(v, e, exact);
      break;
    case TrailValue:
      undoRemoval(v, e, exact);
      break;
    case TrailCount:
      if (exact) v->_nbElements = e->_pair._extra;
      break;
    case TrailWords:
      undoWords(v, r, exact);
      break;
    case TrailConstraint:
      rcsDetachLink(v, static_cast<ConstraintLink *>(e->_ptr));
      break;
    case TrailInt:
      *static_cast<int *>(object) = e->_pair._value;
      break;
    case TrailLong:
      *static_cast<long long *>(object) = e->_long;
      break;
    case TrailBacktrack:
      r->_extra._backtrack(r->_object, (int)r->_value._int);
      break;
    case TrailBacktrackExt:
      r->_extra._backtrackExt(r->_object, r->_value._ptr);
      break;
    default:
      break;
  }
}

void _rcsFinalizeEvent(TrailEntry *e) {
  if (rcsTrailKind(e) != TrailVector) return;
  std::free(e->_ptr);
  --trail._liveVectors;
}

// ---- Contexts --------------------------------------------------------------------
//
// Restoring, accepting or forgetting with no context saved does nothing, as
// do the Until variants with a label below 1 or above the number saved.

namespace {

// Entries pushed after the trail shrank are exact again; with no context
// left, nothing on the trail can be undone any more.
inline void settleDrift() {
  unsigned &drift = trail._driftHeight;
  if (_c._used == 0 || drift > (unsigned)_e._used) drift = _c._used == 0 ? 0 : _e._used;
}

// Undoes the domain entries (bounds and removed values) and trailed ints on
// top of the current chunk, down to stop, while the domain entries' saved
// counts are exact: the common case, in one pass without popping entry by
// entry. Returns at the first entry of another kind.
void undoDomainEntries(unsigned stop) {
  unsigned used = (unsigned)_e._used;
  auto *e = reinterpret_cast<TrailEntry *>(_e._nextFree);
  for (; used > stop; --used) {
    TrailEntry *p = e - 1;
    unsigned kind = rcsTrailKind(p);
    auto *v = static_cast<CSint *>(rcsTrailObject(p));
    if (kind == TrailMin)  // kind 0: the entry's first word is the variable's address
      undoMin(reinterpret_cast<CSint *>(p->_objectKind), p, true);
    else if (kind == TrailMax)
      undoMax(v, p, true);
    else if (kind == TrailValue)
      undoRemoval(v, p, true);
    else if (kind == TrailInt)
      *static_cast<int *>(rcsTrailObject(p)) = p->_pair._value;
    else
      break;
    e = p;
  }
  _e._used = (int)used;
  _e._nextFree = reinterpret_cast<unsigned char *>(e);
}

void undoTrailTo(unsigned height) {
  while ((unsigned)_e._used > height) {
    unsigned stop = (unsigned)_e._current->_base;
    if (stop < height) stop = height;
    if (stop < trail._driftHeight) stop = trail._driftHeight;
    undoDomainEntries(stop);
    if ((unsigned)_e._used <= height) break;
    // A chunk's first entry, an entry of another kind or one below
    // the drift height: one at a time (an undo callback may push entries).
    TrailEntry *e = _rcsPopEvent();
    _rcsFinalizeEvent(e);
    _rcsRestore(e);
  }
  settleDrift();
}

// The array of a dropped TrailVector entry stays, kept until cs_end.
inline void keepArray(const TrailEntry *e) {
  if (rcsTrailKind(e) != TrailVector) return;
  trail._keptArrays[trail._keptCount++] = e->_ptr;
  --trail._liveVectors;
}

void dropTrailTo(unsigned height) {
  // Every entry left below height may have been passed by a kept change.
  if ((unsigned)_e._used > height && _c._used > 0) trail._driftHeight = height;
  while ((unsigned)_e._used > height) {
    // The current chunk's entries in one pass; its first entry, when above
    // height, through the pool, which steps back to the chunk before.
    unsigned stop = (unsigned)_e._current->_base;
    if (stop < height) stop = height;
    auto *e = reinterpret_cast<TrailEntry *>(_e._nextFree);
    for (unsigned used = (unsigned)_e._used; used > stop; --used) {
      keepArray(--e);
      if (rcsTrailHasRecord(rcsTrailKind(e))) giveBackSlot<TrailRecord>(_r);
    }
    _e._used = (int)stop;
    _e._nextFree = reinterpret_cast<unsigned char *>(e);
    if (stop > height) keepArray(_rcsPopEvent());
  }
  settleDrift();
}

// Pops contexts until label - 1 remain; returns the trail height of context
// label, or -1 when fewer than label contexts are saved.
long long popContextsTo(int label) {
  if (label < 1 || _c._used < label || !rcsMayPopTo(label - 1)) return -1;
  int height = 0;
  while (_c._used >= label) height = _rcsPopContext();
  return height;
}

}  // namespace

int cs_saveContext(void) {
  if (!rcsIsInitialised()) return 0;
  unsigned level = _pq._level;
  _pq._level = _pq._depth;
  if (_pq._head || _pq._schedule._pending) {
    unsigned failures = _pq._failures;
    _flushPropagationQueue();
    // What an open batch queued has met its fixpoint here.
    if (_pq._batch._open && _pq._failures > failures) _pq._batch._failed = true;
  }
  ContextEntry *c = _rcsGetContextHeap();
  if (!c) {  // no memory: nothing is saved and label 0 is returned
    _pq._level = level;
    return 0;
  }
  c->_trailHeight = (unsigned)_e._used;
  c->_savedLevel = level;
  settleTrailEnd();
  return _c._used;
}

void cs_restoreContext(void) {
  if (_c._used < 1 || !rcsMayPopTo(_c._used - 1)) return;
  undoTrailTo((unsigned)_rcsPopContext());
}

void cs_acceptContext(void) {
  if (_c._used < 1 || !rcsMayPopTo(_c._used - 1)) return;
  dropTrailTo((unsigned)_rcsPopContext());
}

void cs_forgetSaveContext(void) {
  if (_c._used < 1 || !rcsMayPopTo(_c._used - 1)) return;
  _rcsPopContext();
  settleDrift();
}

void cs_restoreContextUntil(int label) {
  long long h = popContextsTo(label);
  if (h >= 0) undoTrailTo((unsigned)h);
}

void cs_acceptContextUntil(int label) {
  long long h = popContextsTo(label);
  if (h >= 0) dropTrailTo((unsigned)h);
}

void cs_forgetSaveContextUntil(int label) {
  popContextsTo(label);
  settleDrift();
}
void cs_restoreAll(void) { cs_restoreContextUntil(1); }
void cs_acceptAll(void) { cs_acceptContextUntil(1); }

int cs_restoreAndSaveContext(void) {
  if (_c._used >= 1 && !rcsMayPopTo(_c._used - 1)) return 0;
  cs_restoreContext();
  return cs_saveContext();
}

// ---- Propagation queue ---------------------------------------------------------------

bool rcsDoPropagation(CSint *v, int kind, int value) {
  if (!v->_constraints) {
    v->_oldMin = v->_min;
    v->_oldMax = v->_max;
    return true;
  }
  PropagationCell *cell = _pq._freeList;
  if (cell) {
    _pq._freeList = cell->_next;
  } else if (!(cell = _rcsGetPropagationHeap())) {
    if (_pq._batch._open) _pq._batch._failed = true;  // the lost event would not propagate
    return false;
  }
  bool queued = _pq._head != nullptr;
  rcsQueueCell(cell, v, (unsigned)kind, value);
  if (queued || _pq._depth > _pq._level) return true;  // the running flush will reach it
  return rcsFlushReportingFailure();
}

bool rcsFlushReportingFailure() {
  unsigned failures = _pq._failures;
  _flushPropagationQueue();
  if (_pq._failures > failures) {
    _pq._failures = failures;
    return false;
  }
  return true;
}

// A batch holds one level of _depth from its start to its end: narrowings
// made meanwhile at the host's level find a flush "running" and only queue.
bool cs_BeginBatch(void) {
  if (!rcsIsInitialised() || _pq._batch._open || _pq._depth > 0) return rcsArgumentError();
  _pq._batch = {true, false, _c._used};
  ++_pq._depth;
  return true;
}

bool cs_EndBatch(void) {
  // A context saved inside the batch set its level at the batch's depth.
  if (!rcsIsInitialised() || !_pq._batch._open || _pq._depth != 1 || _c._used != _pq._batch._floor)
    return rcsArgumentError();
  bool failed = _pq._batch._failed;
  _pq._batch = {};
  --_pq._depth;
  bool consistent = !(_pq._head || _pq._schedule._pending) || rcsFlushReportingFailure();
  return consistent && !failed;
}

namespace {

inline void recycle(PropagationCell *cell) {
  cell->_next = _pq._freeList;
  _pq._freeList = cell;
}

// The host's stop check. While one is set the flush runs its checked copy,
// which counts handler and propagator runs down and asks the check when the
// count reaches 0; without one the flush pays nothing.
constexpr unsigned STOP_PERIOD = 256;
struct StopCheck {
  bool (*check)(void *data);
  void *data;
  unsigned countdown;
};
StopCheck stopCheck;

// What the checked dispatch returns for a stop instead of a failed link.
ConstraintLink stopMark;

// Counts one run; true when the check, asked once a period, says stop. The
// check may have been removed by a callback since the flush began.
inline bool stopDue() {
  if (--stopCheck.countdown) [[likely]]
    return false;
  stopCheck.countdown = STOP_PERIOD;
  return stopCheck.check && stopCheck.check(stopCheck.data);
}

// Calls handler slot Kind of every ordinary constraint in links, in order;
// returns the link whose handler failed, or null (&stopMark for a stop,
// Checked only). The first conflict constraint met becomes deferred unless
// one was met before. One copy per event kind, so that each indirect call
// site sees the handlers of one slot.
template <unsigned Kind, bool Checked>
[[gnu::always_inline]] inline ConstraintLink *wakeLinks(CSint *v, ConstraintLink *links, int oldValue,
                                                      int newValue, ConstraintLink *&deferred) {
  for (ConstraintLink *link = links; link; link = link->_next) {
    const EventHandlerTable *table = link->_handlers;
    if (!table) [[unlikely]] {
      Constraint *c = link->_constraint;
      if (c->_flags & RCS_PROPAGATOR_RECORD) {
        if (!rcsWakePropagator(v, link, Kind, oldValue, newValue)) return link;
      } else if (!deferred && (c->_flags & RCS_CONFLICT_CONSTRAINT)) {
        deferred = link;
      }
      continue;
    }
    EventHandler handler = (*table)[Kind];
    // Most constraints ignore removed values: their Ptrue is not called.
    if constexpr (Checked) {
      if ((Kind != Neq || handler != Ptrue) && stopDue()) [[unlikely]]
        return &stopMark;
    }
    if ((Kind != Neq || handler != Ptrue) && !handler(v, link, oldValue, newValue)) return link;
    if (IsProfileEnabled) [[unlikely]]
      rcsCallProfiler(true, v, (int)Kind, link->_constraint->_info);
  }
  return nullptr;
}

}  // namespace

namespace {

// Ends a flush that failed or stopped: both queues are emptied and the
// failure is carried out through _failures.
void endFailedFlush() {
  while (PropagationCell *queued = _pq._head) {
    _pq._head = queued->_next;
    recycle(queued);
  }
  _pq._tail = nullptr;
  if (_pq._schedule._pending || _pq._schedule._quiet) rcsDiscardScheduled();
  ++_pq._failures;
  --_pq._depth;
}

}  // namespace

void rcsFailFlush(CSint *v, unsigned kind, int oldValue, int newValue, ConstraintLink *deferred,
                  ConstraintInfo *info) {
  if (v) {
    for (ConstraintLink *link = deferred; link; link = link->_next) {
      Constraint *c = link->_constraint;
      if (c->_flags & RCS_CONFLICT_CONSTRAINT) (*c->_handlers)[kind](v, link, oldValue, newValue);
    }
  }
  endFailedFlush();
  if (IsProfileEnabled) rcsCallProfiler(false, v, (int)kind, info);
}

namespace {

// A handler failed on cell: the failure weighs on the variable it was woken
// on, the conflict constraints from deferred on run, both queues are emptied
// and the failure is counted. Out of line, so that the dispatch loop keeps
// its registers.
[[gnu::noinline]] void failFlush(PropagationCell *cell, ConstraintLink *failed,
                                 ConstraintLink *deferred, int oldValue, int newValue) {
  recycle(cell);
  ++cell->_var->_failureWeight;
  rcsFailFlush(cell->_var, cell->_kind, oldValue, newValue, deferred, failed->_constraint->_info);
}

// The stop check said stop: the flush fails as on an inconsistency, but
// nothing is charged to a constraint, and a running search is cancelled.
[[gnu::noinline]] void stopFlush() {
  endFailedFlush();
  cs_setErr(CS_ERR_STOPPED);
  cs_cancelSearch();
}


// Dispatches one cell: skips it when stale, otherwise hands its handlers the
// old and new values, updating the bounds last handed to the variable's
// handlers. Returns the link whose handler failed, or null (or &stopMark).
template <bool Checked>
[[gnu::always_inline]] inline ConstraintLink *dispatch(PropagationCell *cell, int &oldValue,
                                                       int &newValue, ConstraintLink *&deferred) {
  CSint *v = cell->_var;
  int x = cell->_value;
  ConstraintLink *links = cell->_links;
  // Tests rather than a jump table: each is a branch of its own, which the
  // processor predicts better than one indirect jump shared by all kinds.
  unsigned kind = cell->_kind;
  if (kind == Neq) {  // stale once a bound has passed the value
    if (x <= v->_min || x >= v->_max) return nullptr;
    oldValue = newValue = x;
    return wakeLinks<Neq, Checked>(v, links, oldValue, newValue, deferred);
  }
  if (kind == NewMin) {
    if (x < v->_min) return nullptr;  // a later event raised the bound further
    oldValue = v->_oldMin;
    newValue = v->_oldMin = x;
    return wakeLinks<NewMin, Checked>(v, links, oldValue, newValue, deferred);
  }
  if (kind == NewMax) {
    if (x > v->_max) return nullptr;
    oldValue = v->_oldMax;
    newValue = v->_oldMax = x;
    return wakeLinks<NewMax, Checked>(v, links, oldValue, newValue, deferred);
  }
  if (kind == NewMinEq) {
    oldValue = v->_oldMin;
    newValue = v->_oldMin = x;
    return wakeLinks<NewMinEq, Checked>(v, links, oldValue, newValue, deferred);
  }
  if (kind == NewMaxEq) {
    oldValue = v->_oldMax;
    newValue = v->_oldMax = x;
    return wakeLinks<NewMaxEq, Checked>(v, links, oldValue, newValue, deferred);
  }
  oldValue = v->_oldMin;
  newValue = v->_oldMax;
  v->_oldMin = v->_oldMax = v->_min;
  return wakeLinks<Eq, Checked>(v, links, oldValue, newValue, deferred);
}

template <bool Checked> [[gnu::always_inline]] inline void flush() {
  ++_pq._depth;
  ConstraintLink *deferred = nullptr;
  for (;;) {
    // _tail is read only while _head is a cell, so it is not cleared here.
    while (PropagationCell *cell = _pq._head) {
      _pq._head = cell->_next;
      int oldValue = 0, newValue = 0;
      if (ConstraintLink *failed = dispatch<Checked>(cell, oldValue, newValue, deferred)) [[unlikely]] {
        if (Checked && failed == &stopMark) {
          recycle(cell);
          stopFlush();
        } else {
          failFlush(cell, failed, deferred, oldValue, newValue);
        }
        return;
      }
      recycle(cell);
    }
    // The cells are drained: the cheapest scheduled propagator runs, and
    // the cells its narrowings queued come next.
    if (!_pq._schedule._pending) [[likely]]
      break;
    if (Checked && stopDue()) {
      stopFlush();
      return;
    }
    if (!rcsRunScheduledPropagator(deferred)) return;
  }
  --_pq._depth;
}

[[gnu::noinline]] void checkedFlush() { flush<true>(); }

}  // namespace

bool cs_setStopCheck(bool (*check)(void *data), void *data) {
  if (!rcsIsInitialised()) return rcsArgumentError();
  stopCheck = {check, data, STOP_PERIOD};
  return true;
}

void _flushPropagationQueue() {
  if (stopCheck.check) [[unlikely]]
    checkedFlush();
  else
    flush<false>();
}

// ---- Lifecycle -------------------------------------------------------------------------

void cs_init(void) {
  cs_setErrHandler(CS_ERR_GETVALUE, nullptr, nullptr);
  cs_setErrHandler(CS_ERR_OVERFLOW, nullptr, nullptr);
  cs_setErrHandler(CS_ERR_NO_MEMORY, initNoMemoryHandler, nullptr);
  err = CS_ERR_NONE;
  if (_ref == 0) {
    _pq._head = _pq._tail = _pq._freeList = nullptr;
    _pq._depth = _pq._level = _pq._failures = 0;
    KeptChunks &kept = keptChunks;
    if (!createFirstChunk(_v, _rcsCreateIntPool, kept.v) ||
        !createFirstChunk(_e, _rcsCreateEventPool, kept.e) ||
        !createFirstChunk(_c, _rcsCreateContextPool, kept.c) ||
        !createFirstChunk(_pq, _rcsCreatePropagationPool, kept.pq) || !rcsInitEventUnaryCITable()) {
      // The chunks made so far are released (the pools are empty, and so is
      // what the unary table was made from); initNoMemoryHandler stays.
      releasePool(_pq, nullptr, nullptr);
      releasePool(_c, nullptr, nullptr);
      releasePool(_e, nullptr, nullptr);
      releasePool(_v, nullptr, nullptr);
      return;
    }
    _ref = 1;
  }
  cs_setErrHandler(CS_ERR_NO_MEMORY, nullptr, nullptr);
}

void cs_end(void) {
  if (_ref < 1) return;
  if (rcsCallbackGuard._running) {  // a callback's caller still uses the model
    ++rcsCallbackGuard._refused;
    return;
  }
  rcsCleanupEventUnaryCITable();
  cs_setProfilerLocator(nullptr, nullptr, nullptr);
  rcsCleanProfiling();
  KeptChunks &kept = keptChunks;
  releasePool(_c, nullptr, &kept.c);
  releasePool(_e, clearEventChunk, &kept.e);
  releasePool(_r, nullptr, &kept.r);
  resetTrailState();
  releasePool(_v, clearIntChunk, &kept.v);
  rcsReleaseConstraintStorage();
  releasePool(_pq, nullptr, &kept.pq);
  _pq = PropagationQueue{};
  stopCheck = {};
  rcsTrailEnd = 0;
  rcsReleaseSearchStorage(true);
  _ref = 0;
}

void rcsReleaseKeptStorage(void) {
  KeptChunks &kept = keptChunks;
  freeKeptChunk(kept.v);
  freeKeptChunk(kept.e);
  freeKeptChunk(kept.c);
  freeKeptChunk(kept.pq);
  freeKeptChunk(kept.r);
  freeKeptList();
  rcsReleaseKeptConstraintStorage();
  rcsReleaseKeptUnaryTable();
  rcsReleaseKeptDomains();
  rcsReleaseSearchStorage(false);
}

// What cs_end keeps goes with the process (or with the library, when it is
// unloaded).
[[gnu::destructor]] static void releaseKeptStorageAtExit() { rcsReleaseKeptStorage(); }
