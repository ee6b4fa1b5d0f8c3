// Propagators: constraint records that an event only schedules, run later
// once over everything that changed since their last run, cheapest cost
// class first, when the classic event cells are drained (the flush calls
// rcsRunScheduledPropagator); and the reversible state they keep.
//
// A propagator's record has RCS_PROPAGATOR_RECORD in its _flags, so the
// classic dispatch never calls a handler of it: its links carry the
// subscribed event kinds, and an event passing one goes to
// rcsNotifyPropagator. Invariants: a propagator is in at most one cost-class
// queue, exactly while its _scheduled is 1; a subsumed one (_subsumed, which
// the trail undoes) is never scheduled; _pending has bit c exactly while
// queue c holds a propagator.
#include "qorv_internal.h"

#include <cstdint>
#include <cstdlib>

namespace {

ScheduleQueue &queue = _pq._schedule;

void schedule(Propagator *p) {
  unsigned c = p->_cost;
  p->_scheduled = 1;
  p->_nextScheduled = nullptr;
  if (queue._pending >> c & 1)
    queue._tail[c]->_nextScheduled = p;
  else
    queue._head[c] = p;
  queue._tail[c] = p;
  queue._pending |= 1u << c;
}

void unschedule(Propagator *p) {
  unsigned c = p->_cost;
  Propagator **at = &queue._head[c];
  Propagator *previous = nullptr;
  while (*at != p) {
    previous = *at;
    at = &previous->_nextScheduled;
  }
  *at = p->_nextScheduled;
  if (queue._tail[c] == p) queue._tail[c] = previous;
  if (!queue._head[c]) queue._pending &= ~(1u << c);
  p->_scheduled = 0;
}

// The record's destructor: a released propagator leaves the queues.
void releasePropagator(void *data) {
  auto *p = static_cast<Propagator *>(data);
  if (p->_scheduled) unschedule(p);
  if (queue._quiet == p) queue._quiet = nullptr;
  if (p->_class->destroy) p->_class->destroy(p);
}

// The marker that ends a quiet spell: a cell of a variable no one else
// watches, whose one link belongs to a propagator record with no data.
Constraint markerRecord = {nullptr, nullptr, 1, nullptr, RCS_PROPAGATOR_RECORD, nullptr};
ConstraintLink markerLink = {&markerRecord, nullptr, -1, 1u << NewMaxEq};
CSint markerVar = {0, 0, 0, 0, nullptr, 1, 1, nullptr, &markerLink, 0, 0, 0};

// p ran at its fixpoint and its narrowings are queued: until the marker put
// after them is dispatched, its links do not schedule it. False on no
// memory.
bool quiet(Propagator *p) {
  PropagationCell *cell = _pq._freeList;
  if (cell)
    _pq._freeList = cell->_next;
  else if (!(cell = _rcsGetPropagationHeap()))
    return false;
  rcsQueueCell(cell, &markerVar, NewMaxEq, 0);
  queue._quiet = p;
  return true;
}

}  // namespace

bool rcsTrailInt(int *slot, int value) {
  if (_c._used > 0) {
    TrailEntry *e = rcsPushEntry(slot, TrailInt);
    if (!e) return false;
    e->_pair = {*slot, 0};
  }
  *slot = value;
  return true;
}

bool rcsTrailLong(long long *slot, long long value) {
  if (_c._used > 0) {
    TrailEntry *e = rcsPushEntry(slot, TrailLong);
    if (!e) return false;
    e->_long = *slot;
  }
  *slot = value;
  return true;
}

bool rcsInitSparseSet(ReversibleSparseSet *s, int capacity) {
  s->_dense = s->_where = nullptr;
  s->_capacity = s->_size._value = 0;
  if (capacity <= 0) return true;
  auto *storage = static_cast<int *>(rcsAllocate(2 * (size_t)capacity * sizeof(int)));
  if (!storage) return false;
  s->_dense = storage;
  s->_where = storage + capacity;
  for (int i = 0; i < capacity; ++i) s->_dense[i] = s->_where[i] = i;
  s->_capacity = s->_size._value = capacity;
  return true;
}

void rcsFreeSparseSet(ReversibleSparseSet *s) {
  std::free(s->_dense);
  s->_dense = s->_where = nullptr;
}

// ---- Posting ----------------------------------------------------------------------

Propagator *ConstraintPosting::post(Propagator *p, const PropagatorClass *cls, unsigned cost,
                                    const Subscription *subs, int nbSubs) {
  RCS_ASSERT(cost < (unsigned)RCS_NB_COSTS, "a propagator's cost is a cost class");
  int links = 0;
  for (int s = 0; s < nbSubs; ++s) links += subs[s].n > 0 ? subs[s].n : 0;
  RCS_ASSERT(links > 0, "a propagator subscribes to at least one variable");
  ConstraintInfo *owner = p ? info() : nullptr;
  Constraint *c = owner ? rcsCreateConstraint(owner, p, nullptr) : nullptr;
  if (!c) {
    if (p) {
      if (cls->destroy) cls->destroy(p);
      std::free(p);
    }
    return nullptr;
  }
  *p = Propagator{cls, c, nullptr, cost, 0, 0, 0, nullptr, 0, 0};
  c->_destructor = releasePropagator;
  c->_flags = RCS_PROPAGATOR_RECORD;
  // Held while its links are made, as a classic record is.
  ++c->_refCount;
  bool attached = true;
  for (int s = 0; s < nbSubs && attached; ++s) {
    for (int i = 0; i < subs[s].n && attached; ++i) {
      CSint *v = subs[s].vars[i];
      attached = _rcsAddConstraint(c, v, subs[s].firstPosition + i);
      if (attached) v->_constraints->_events = subs[s].events;
    }
  }
  // A partly attached propagator (no memory) would miss events: it never runs.
  if (attached)
    schedule(p);
  else
    p->_subsumed = 1;
  rcsDropConstraintHold(c);
  return attached ? p : nullptr;
}

bool rcsPropagateScheduled() {
  if (_pq._depth > _pq._level || (!_pq._head && !queue._pending)) return true;
  return rcsFlushReportingFailure();
}

// ---- Queue side -----------------------------------------------------------------------

bool rcsNotifyPropagator(CSint *v, ConstraintLink *link, unsigned kind, int oldValue,
                         int newValue) {
  auto *p = static_cast<Propagator *>(link->_constraint->_data);
  if (!p) {  // the marker: the quiet propagator's own events are over
    queue._quiet = nullptr;
    return true;
  }
  if (p->_subsumed) return true;
  if (auto advise = p->_class->advise) {
    RcsAdvice advice = advise(p, v, link->_index, kind, oldValue, newValue);
    if (advice != RCS_ADVICE_SCHEDULE) return advice != RCS_ADVICE_FAIL;
  }
  if (p->_scheduled || p == queue._quiet) return true;
  p->_trigger = v;
  p->_triggerKind = kind;
  p->_triggerOld = oldValue;
  p->_triggerNew = newValue;
  schedule(p);
  return true;
}

bool rcsRunScheduledPropagator(ConstraintLink *deferred) {
  unsigned c = (unsigned)__builtin_ctz(queue._pending);
  Propagator *p = queue._head[c];
  if (!(queue._head[c] = p->_nextScheduled)) queue._pending &= ~(1u << c);
  p->_scheduled = 0;
  PropagatorStatus status = p->_class->propagate(p);
  ConstraintInfo *info = p->_record->_info;
  bool done = status != RCS_PROP_FAILED;
  // Going quiet or subsumed takes a cell or a trail entry: no memory fails.
  if (done && status == RCS_PROP_FIX && _pq._head && !p->_scheduled) done = quiet(p);
  if (done && status == RCS_PROP_SUBSUMED) {
    done = rcsTrailInt(&p->_subsumed, 1);
    if (p->_scheduled) unschedule(p);
  }
  if (!done) {
    // An inconsistency counts on the variable whose change scheduled the run.
    if (status == RCS_PROP_FAILED && p->_trigger) ++p->_trigger->_failureWeight;
    rcsFailFlush(p->_trigger, p->_triggerKind, p->_triggerOld, p->_triggerNew, deferred, info);
    return false;
  }
  if (IsProfileEnabled) rcsCallProfiler(true, p->_trigger, (int)p->_triggerKind, info);
  return true;
}

void rcsDiscardScheduled() {
  for (int c = 0; c < RCS_NB_COSTS; ++c) {
    for (Propagator *p = queue._head[c]; p; p = p->_nextScheduled) p->_scheduled = 0;
    queue._head[c] = queue._tail[c] = nullptr;
  }
  queue._pending = 0;
  queue._quiet = nullptr;
}
