// Event constraints: host callbacks run when variables change. Each is an
// ordinary record whose handlers call the host's callback and return its
// result, so a callback can make propagation fail, narrow variables (queued
// like any handler's narrowings) and post constraints. While a callback
// runs, CurrentCI names its constraint, so that relations posted from the
// callback are charged to it by the profiler.
//
// Data block: the host's array (referenced), its size, the callback with its
// extra value, the variable an all-known constraint waits on, and the info.
// Variable i is attached with index i.
#include "qorv_internal.h"

ConstraintInfo *CurrentCI;
CallbackGuard rcsCallbackGuard;

ConstraintInfo *rcsGetEventCI(void) { return CurrentCI; }

namespace {

template <typename Callback> struct Event {
  CSint **vars;
  int size;
  Callback callback;
  void *extra;
  CSint *watched;  // all-known only: free when last looked at
  ConstraintInfo *info;
};

using AllKnown = Event<CSeventAllKnownFunc>;
using Known = Event<CSeventKnownFunc>;
using Change = Event<CSeventFunc>;
using Conflict = Event<CSeventConflictFunc>;

// Makes info current while a callback runs and guards the contexts saved
// before it; puts the previous info and guard back, so that a callback run
// from inside another one restores its caller's. A callback whose pops were
// refused fails, and the contexts it left saved go with its own changes.
class RunningCallback {
 public:
  explicit RunningCallback(ConstraintInfo *info) : savedInfo_(CurrentCI), savedGuard_(rcsCallbackGuard) {
    CurrentCI = info;
    rcsCallbackGuard = {_c._used, savedGuard_._running + 1, 0};
  }
  ~RunningCallback() {
    if (!keptCallersModel()) cs_restoreContextUntil(rcsCallbackGuard._floor + 1);
    CurrentCI = savedInfo_;
    rcsCallbackGuard = savedGuard_;
  }
  RunningCallback(const RunningCallback &) = delete;
  RunningCallback &operator=(const RunningCallback &) = delete;

  // The callback's result, false when it tried to pop its caller's contexts
  // or to end the library.
  bool result(bool returned) const { return returned && keptCallersModel(); }

 private:
  bool keptCallersModel() const { return rcsCallbackGuard._refused == 0; }
  ConstraintInfo *savedInfo_;
  CallbackGuard savedGuard_;
};

CSint *firstFree(CSint **vars, int size) {
  for (int i = 0; i < size; ++i)
    if (!rcsIsFixed(vars[i])) return vars[i];
  return nullptr;
}

// All known. watched is not trailed: whenever it becomes instantiated its own
// event moves it on to a free variable, and backtracking only widens
// domains, so the callback runs exactly when the last free variable becomes
// instantiated.

bool PeventAllKnownEqEvent(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<AllKnown>(link);
  if (!rcsIsFixed(d->watched)) return true;
  if (CSint *next = firstFree(d->vars, d->size)) {
    d->watched = next;
    return true;
  }
  RunningCallback running(d->info);
  return running.result(d->callback(d->vars, d->size, d->extra));
}

const EventHandlerTable PeventAllKnown = {
    Ptrue, Ptrue, PeventAllKnownEqEvent, PeventAllKnownEqEvent, PeventAllKnownEqEvent, Ptrue};

// Each known.

bool PeventKnownEqEvent(CSint *v, ConstraintLink *link, int, int) {
  auto *d = rcsData<Known>(link);
  RunningCallback running(d->info);
  return running.result(d->callback(v->_min, link->_index, d->vars, d->size, d->extra));
}

const EventHandlerTable PeventKnown = {
    Ptrue, Ptrue, PeventKnownEqEvent, PeventKnownEqEvent, PeventKnownEqEvent, Ptrue};

// Bound moves and removed values: the callback gets the handler's oldValue,
// the bound last handed to handlers or the removed value.

bool notifyChange(CSint *v, ConstraintLink *link, int oldValue, int) {
  auto *d = rcsData<Change>(link);
  RunningCallback running(d->info);
  return running.result(d->callback(v, link->_index, oldValue, d->vars, d->size, d->extra));
}

constexpr EventHandler PeventNewMinNewMinEvent = notifyChange;
const EventHandlerTable PeventNewMin = {
    PeventNewMinNewMinEvent, Ptrue, PeventNewMinNewMinEvent, Ptrue, Ptrue, Ptrue};

constexpr EventHandler PeventNewMaxNewMaxEvent = notifyChange;
const EventHandlerTable PeventNewMax = {
    Ptrue, PeventNewMaxNewMaxEvent, Ptrue, PeventNewMaxNewMaxEvent, Ptrue, Ptrue};

constexpr EventHandler PeventNeqNeqEvent = notifyChange;
const EventHandlerTable PeventNeq = {Ptrue, Ptrue, Ptrue, Ptrue, Ptrue, PeventNeqNeqEvent};

// Propagation failed. These run only on the failure path of a flush, with
// the failing event; the callback describes that event as a selection and
// cannot change the outcome.

bool reportConflict(CSint *v, ConstraintLink *link, int method, int value) {
  auto *d = rcsData<Conflict>(link);
  CSvalueSelection selection = {method, value};
  RunningCallback running(d->info);
  d->callback(v, link->_index, &selection, d->vars, d->size, d->extra);
  return true;
}

bool PconflictNewMinEvent(CSint *v, ConstraintLink *link, int, int newValue) {
  return reportConflict(v, link, 4, newValue);
}

bool PconflictNewMaxEvent(CSint *v, ConstraintLink *link, int, int newValue) {
  return reportConflict(v, link, 2, newValue);
}

bool PconflictEqEvent(CSint *v, ConstraintLink *link, int, int) {
  return reportConflict(v, link, 0, v->_min);
}

bool PconflictNeqEvent(CSint *v, ConstraintLink *link, int oldValue, int) {
  return reportConflict(v, link, 1, oldValue);
}

const EventHandlerTable PeventConflict = {PconflictNewMinEvent, PconflictNewMaxEvent,
                                          PconflictEqEvent,     PconflictEqEvent,
                                          PconflictEqEvent,     PconflictNeqEvent};

// Posts an event constraint of table over vars[0..size) whose data block
// names the posting's info; the data block, or null on no memory.
template <typename Callback>
Event<Callback> *postEvent(ConstraintPosting &posting, const EventHandlerTable *table, CSint **vars,
                           int size, Callback callback, void *extra, CSint *watched = nullptr,
                           unsigned flags = 0) {
  ConstraintInfo *info = posting.info();
  if (!info) return nullptr;
  auto *d = static_cast<Event<Callback> *>(rcsAllocate(sizeof(Event<Callback>)));
  if (d) *d = {vars, size, callback, extra, watched, info};
  return posting.post(d, table, vars, size, RCS_POSITIONS, nullptr, flags) ? d : nullptr;
}

}  // namespace

bool cs_eventAllKnown(CSint **vars, int size, CSeventAllKnownFunc callback, void *extra) {
  if (!rcsValidArray(vars, size) || !callback) return false;
  ConstraintPosting posting("cs_eventAllKnown");
  if (CSint *watched = firstFree(vars, size))
    return postEvent(posting, &PeventAllKnown, vars, size, callback, extra, watched) != nullptr;
  // Nothing is left to wait for: the callback runs now, under an info that
  // goes with the posting unless the callback's relations keep it.
  ConstraintInfo *info = posting.info();
  if (!info) return false;
  RunningCallback running(info);
  return running.result(callback(vars, size, extra));
}

bool cs_eventKnown(CSint **vars, int size, CSeventKnownFunc callback, void *extra) {
  if (!rcsValidArray(vars, size) || !callback) return false;
  if (size < 1) return true;
  ConstraintPosting posting("cs_eventKnown");
  Known *d = postEvent(posting, &PeventKnown, vars, size, callback, extra);
  if (!d) return false;
  RunningCallback running(d->info);
  for (int i = 0; i < size; ++i)
    if (rcsIsFixed(vars[i]) && !running.result(callback(vars[i]->_min, i, vars, size, extra)))
      return false;
  return true;
}

void cs_eventNewMin(CSint **vars, int size, CSeventFunc callback, void *extra) {
  if (size < 1 || !rcsValidArray(vars, size) || !callback) return;
  ConstraintPosting posting("cs_eventNewMin");
  postEvent(posting, &PeventNewMin, vars, size, callback, extra);
}

void cs_eventNewMax(CSint **vars, int size, CSeventFunc callback, void *extra) {
  if (size < 1 || !rcsValidArray(vars, size) || !callback) return;
  ConstraintPosting posting("cs_eventNewMax");
  postEvent(posting, &PeventNewMax, vars, size, callback, extra);
}

void cs_eventNeq(CSint **vars, int size, CSeventFunc callback, void *extra) {
  if (size < 1 || !rcsValidArray(vars, size) || !callback) return;
  ConstraintPosting posting("cs_eventNeq");
  postEvent(posting, &PeventNeq, vars, size, callback, extra);
}

void cs_eventConflict(CSint **vars, int size, CSeventConflictFunc callback, void *extra) {
  if (size < 1 || !rcsValidArray(vars, size) || !callback) return;
  ConstraintPosting posting("cs_eventConflict");
  postEvent(posting, &PeventConflict, vars, size, callback, extra, nullptr,
            RCS_CONFLICT_CONSTRAINT);
}
