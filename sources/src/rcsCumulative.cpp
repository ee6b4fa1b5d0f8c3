// Cumulative and disjunctive scheduling.
//
// n tasks share a renewable resource: task i starts at starts[i], runs over
// [start, start + durations[i]) and uses resources[i] units while it runs;
// at every time the running tasks use at most limit units. A disjunctive is
// a cumulative whose tasks use one unit of a capacity-one resource.
//
// Two kinds of reasoning narrow the bounds: time-tabling on compulsory parts
// (wherever a task is placed it runs over [lst, ect) when lst < ect), and
// energy over time windows (adjustPartial), which every handler ends with.
// Each task has a window, an internal variable bounding its execution
// (earliest start, latest end): adjustPartial narrows the windows, then hands
// them to the starts and durations. Windows are trailed like any variable;
// the order that keeps the tasks sorted for the window walks is not, since
// any permutation is valid and a sorted one stays nearly sorted.
//
// Times are read as 64-bit values and energies are 64-bit: posting refuses
// a task whose latest end leaves the 32-bit range, or a horizon whose
// energies could leave 2^62, so no sum below can wrap.
#include "qorv_internal.h"
#include "qorv_schedule.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct CumulativeData {
  CSint **starts;     // the caller's arrays, kept by reference
  CSint **durations;
  CSint **resources;
  CSint *limit;
  int nbTasks;
  CSint *windows;     // n internal variables, outside the pool
  int *order;         // task indices sorted by Phase 1 of adjustPartial; not trailed
};

// The private data of a start or resource record.
struct TaskRecordData {
  CumulativeData *shared;
};

// The private data of the duration record, which also holds the order.
struct DurationRecordData {
  CumulativeData *shared;
  int order[];
};

// The disjunctive's constant capacity and the resource array pointing at it.
struct DisjunctiveData {
  CSint one;
  CSint *ones[];
};

// One task's bounds, read afresh from its variables.
struct Task {
  long long est, lst, dmin, dmax, rmin, rmax;
  long long ect() const { return est + dmin; }
  long long lend() const { return lst + dmin; }
  long long lct() const { return lst + dmax; }
  bool hasCompulsoryPart() const { return lst < ect(); }
};

// A duration or height below 0 is read as 0: a task that runs for a
// negative time is empty, and one that uses a negative amount uses nothing,
// exactly as with 0. The filtering only lowers the maxima of durations and
// heights, to values of at least 0, so the negative values stay with 0.
inline long long atLeastZero(int v) { return v < 0 ? 0 : v; }

inline Task readTask(const CumulativeData *d, int i) {
  const CSint *s = d->starts[i], *du = d->durations[i], *r = d->resources[i];
  return {s->_min,           s->_max,           atLeastZero(du->_min),
          atLeastZero(du->_max), atLeastZero(r->_min), atLeastZero(r->_max)};
}

inline long long capacity(const CumulativeData *d) { return d->limit->_max; }

// ---- Compulsory parts ---------------------------------------------------------

// The profile at time t: the rmin of every task whose compulsory part holds t.
long long profileAt(const CumulativeData *d, long long t) {
  long long sum = 0;
  for (int k = 0; k < d->nbTasks; ++k) {
    Task o = readTask(d, k);
    if (o.rmin != 0 && o.lst <= t && t < o.ect()) sum += o.rmin;
  }
  return sum;
}

// The largest profile value over [x, y), 0 when no compulsory part meets it,
// found without sorting. When every compulsory part that meets [x, y) covers
// it, that is their sum. Otherwise the profile, which only rises where a
// compulsory part starts, peaks at x or at a latest start inside (x, y);
// each candidate is scanned in task order (splitting the interval
// recursively at each boundary instead would take thousands of tasks deep
// into the stack).
long long ttRequired(const CumulativeData *d, long long x, long long y) {
  if (x >= y) return 0;
  long long sum = 0;
  bool covered = true;
  for (int k = 0; k < d->nbTasks; ++k) {
    Task t = readTask(d, k);
    if (t.rmin == 0 || !t.hasCompulsoryPart() || t.lst >= y || t.ect() <= x) continue;
    sum += t.rmin;
    covered = covered && t.lst <= x && t.ect() >= y;
  }
  if (covered) return sum;
  long long best = profileAt(d, x);
  for (int k = 0; k < d->nbTasks; ++k) {
    Task t = readTask(d, k);
    if (t.rmin != 0 && t.hasCompulsoryPart() && x < t.lst && t.lst < y)
      best = std::max(best, profileAt(d, t.lst));
  }
  return best;
}

// TT(x, y): the compulsory energy in [x, y).
long long compulsoryEnergy(const CumulativeData *d, long long x, long long y) {
  long long e = 0;
  for (int k = 0; k < d->nbTasks; ++k) {
    Task t = readTask(d, k);
    long long len = std::min(t.ect(), y) - std::max(t.lst, x);
    if (t.hasCompulsoryPart() && len > 0) e += t.rmin * len;
  }
  return e;
}

// free(x, y): what the capacity supplies in [x, y) beyond the compulsory parts.
inline long long freeEnergy(const CumulativeData *d, long long x, long long y) {
  return capacity(d) * (y - x) - compulsoryEnergy(d, x, y);
}

// A task that must run needs rmin units: the capacity covers the largest such
// rmin, a resource use is capped by the capacity, and a task that cannot fit
// gets duration 0.
bool checkMinimumResource(CSint **durations, CSint **resources, int n, CSint *limit) {
  long long m = INT_MIN;
  for (int i = 0; i < n; ++i) {
    CSint *r = resources[i];
    int cap = limit->_max, rmin = r->_min;
    if (durations[i]->_min > 0) {
      m = std::max<long long>(m, rmin);
      if (r->_max > cap) {
        if (!rcsSetMax(r, cap)) return false;
        rmin = r->_min;
        cap = limit->_max;
      }
    }
    if (rmin > cap && !rcsSetMax(durations[i], 0)) return false;
  }
  return rcsRaiseMin(limit, m);
}

struct Interval {
  long long lo, hi;
};

// Caps every task by the capacity, checks the profile against it and caps
// the resource of each task with a compulsory part by the slack there. Sets
// span to the tasks' horizon [least est, largest lct].
bool limitConsistent(CumulativeData *d, Interval *span) {
  long long lo = INT_MAX, hi = INT_MIN;
  for (int i = 0; i < d->nbTasks; ++i) {
    CSint *r = d->resources[i], *du = d->durations[i];
    int cap = d->limit->_max;
    if (du->_min >= 1 && r->_max > cap && !rcsSetMax(r, cap)) return false;
    if (r->_min > cap && du->_max >= 1 && !rcsSetMax(du, 0)) return false;
    Task t = readTask(d, i);
    lo = std::min(lo, t.est);
    hi = std::max(hi, t.lct());
  }
  long long cap = capacity(d);
  if (ttRequired(d, lo, hi) > cap) return false;
  for (int i = 0; i < d->nbTasks; ++i) {
    Task t = readTask(d, i);
    if (!t.hasCompulsoryPart() || t.rmin == t.rmax || t.rmax <= 0) continue;
    long long slack = cap - ttRequired(d, t.lst, t.ect());
    // The task's own rmin is part of the profile: it is added back.
    if (slack < 0 || !rcsLowerMax(d->resources[i], slack + t.rmin)) return false;
  }
  *span = {lo, hi};
  return true;
}

// The profile over task i's compulsory part raises the capacity's minimum
// and caps the resource of every task whose compulsory part overlaps it.
bool updateCompulsoryPart(CumulativeData *d, int i) {
  Task t = readTask(d, i);
  if (!t.hasCompulsoryPart() || t.rmin <= 0) return true;
  long long p = ttRequired(d, t.lst, t.ect());
  long long slack = capacity(d) - p;
  if (!rcsRaiseMin(d->limit, p) || slack < 0) return false;
  for (int k = 0; k < d->nbTasks; ++k) {
    Task o = readTask(d, k);
    long long x = std::max(o.lst, t.lst), y = std::min(o.ect(), t.ect());
    if (x < y && !rcsLowerMax(d->resources[k], capacity(d) - ttRequired(d, x, y) + o.rmin))
      return false;
  }
  return true;
}

// ---- Energetic window filtering -------------------------------------------------

// Phase 1 key: ascending est, then descending energy outside the
// compulsory part within the shortest run.
inline bool outOfOrder(const CumulativeData *d, int first, int second) {
  Task f = readTask(d, first), s = readTask(d, second);
  if (f.est != s.est) return f.est > s.est;
  return std::min(f.lst - f.est, f.dmin) * f.rmin < std::min(s.lst - s.est, s.dmin) * s.rmin;
}

inline bool swapIfOutOfOrder(CumulativeData *d, int p) {
  int *o = d->order;
  if (!outOfOrder(d, o[p], o[p + 1])) return false;
  std::swap(o[p], o[p + 1]);
  return true;
}

// Two-way bubble passes: the order is kept across calls, so it is usually
// nearly sorted already.
void sortTasks(CumulativeData *d) {
  int n = d->nbTasks;
  for (;;) {
    bool swapped = false;
    for (int p = 0; p + 1 < n; ++p) swapped |= swapIfOutOfOrder(d, p);
    if (!swapped) return;
    swapped = false;
    for (int p = n - 2; p >= 0; --p) swapped |= swapIfOutOfOrder(d, p);
    if (!swapped) return;
  }
}

inline bool windowTooShort(const CSint *w, long long dmin) {
  return (long long)w->_max - w->_min < dmin;
}

// Phase 3: a task with a compulsory part must fit the energy left before
// and after it.
bool filterCompulsoryTask(CumulativeData *d, int i) {
  Task t = readTask(d, i);
  CSint *w = &d->windows[i];
  long long ect = t.ect(), lend = t.lend(), lct = t.lct();
  long long e = (t.lst - t.est) * t.rmin;
  long long f1 = capacity(d) * (t.lst - t.est) - compulsoryEnergy(d, t.est, t.lst);
  if (e > f1 && !rcsRaiseMin(w, t.lst - f1 / t.rmin)) return false;
  long long f2 = capacity(d) * (t.lst - t.est) - compulsoryEnergy(d, ect, lend);
  if (e > f2 && !rcsLowerMax(w, ect + f2 / t.rmin)) return false;
  if (t.dmin < t.dmax) {
    long long f3 = ect < lct ? capacity(d) * (lct - ect) - compulsoryEnergy(d, ect, lct) : 0;
    if ((lct - ect) * t.rmin > f3 && !rcsLowerMax(w, ect + f3 / t.rmin)) return false;
    long long f4 = capacity(d) * (t.dmax - t.dmin) - compulsoryEnergy(d, lend, lct);
    if ((t.dmax - t.dmin) * t.rmin > f4 && !rcsLowerMax(w, lend + f4 / t.rmin)) return false;
  }
  return !windowTooShort(w, t.dmin);
}

// Whether task u takes part in the walks over the window [a, b).
inline bool mayMove(const CumulativeData *d, const Task &u, int k) {
  return !rcsIsFixed(d->starts[k]) && u.dmin >= 1 && u.rmin >= 1;
}

inline bool containsTask(long long a, long long b, const Task &u) {
  return a <= u.est && b >= u.lend();
}

// The energy of u in [a, b) outside its compulsory part, per unit of
// resource, when it starts as early as possible...
inline long long earlyOverlap(long long a, long long b, const Task &u) {
  return std::max(std::min({b, u.lst, u.ect()}) - std::max(a, u.est), 0LL);
}

// ...and when it starts as late as possible.
inline long long lateOverlap(long long a, long long b, const Task &u) {
  return b > u.lst ? std::max(std::min(u.lend(), b) - std::max({a, u.lst, u.ect()}), 0LL) : 0;
}

// m_u: the part of u outside its compulsory part that must fall in [a, b).
long long requiredPart(long long a, long long b, const Task &u) {
  if (a >= u.ect()) return 0;
  if (!containsTask(a, b, u)) return b <= u.lst ? 0 : std::min(earlyOverlap(a, b, u), lateOverlap(a, b, u));
  return u.hasCompulsoryPart() ? u.lst - u.est : u.dmin;
}

// The largest lst in [a, min(b, z)] of a task other than u that must run,
// or z when there is none.
long long largestOtherLst(const CumulativeData *d, int u, long long a, long long b, long long z) {
  long long found = z;
  bool any = false;
  for (int k = 0; k < d->nbTasks; ++k) {
    if (k == u) continue;
    Task t = readTask(d, k);
    if (t.dmin > 0 && t.rmin > 0 && a <= t.lst && t.lst <= b && t.lst <= z &&
        (!any || t.lst > found)) {
      found = t.lst;
      any = true;
    }
  }
  return found;
}

// An earliest start at least x for task u, snapped forward to the next
// earliest completion of another task inside [a, b], unless a task of
// uncertain duration may still end at or after x.
long long nextStart(const CumulativeData *d, int u, long long a, long long x, long long b) {
  bool any = false;
  long long best = 0;
  for (int k = 0; k < d->nbTasks; ++k) {
    if (k == u) continue;
    Task t = readTask(d, k);
    if (t.dmin <= 0 || t.rmin <= 0) continue;
    long long ect = t.ect();
    if (x <= t.est + t.dmax && t.dmin != t.dmax && ect <= b && (!any || x < best)) {
      best = x;
      any = true;
    }
    if (std::max(x, a) <= ect && ect <= b && (!any || ect < best)) {
      best = ect;
      any = true;
    }
  }
  return any && best > x ? best : x;
}

// Phase 4, step 4, for one task u of the window [a, b) with free energy f
// and required energy r: the four rules on u's window.
bool filterInWindow(CumulativeData *d, int u, long long a, long long b, long long f, long long r) {
  CSint *w = &d->windows[u];
  Task t = readTask(d, u);
  long long m = requiredPart(a, b, t);
  long long s = f - r + t.rmin * m;
  long long early = 0, late = 0;
  if (a < t.ect() && !containsTask(a, b, t)) {
    early = t.rmin * earlyOverlap(a, b, t);
    late = t.rmin * lateOverlap(a, b, t);
  } else if (a < t.ect()) {
    early = late = t.rmin * m;
    if (m != 0 && s / m < t.rmax) {
      if (!rcsLowerMax(d->resources[u], s / m)) return false;
      t = readTask(d, u);
    }
  } else {
    late = t.rmin * lateOverlap(a, b, t);
  }
  // Rule 1: started as early as possible, u would not fit. The new start is
  // x itself: snapping it to another task's earliest end would cut starts
  // that fit, since that task may end later.
  if (s < early) {
    long long x = b - std::max(std::min(t.ect(), b) - std::max(a, t.lst), 0LL) - s / t.rmin;
    if (x > w->_min && !rcsRaiseMin(w, x)) return false;
    t = readTask(d, u);
  }
  // Rule 2: started as late as possible, u would not fit. The end bound is
  // y itself: lowering it to another task's latest start would cut ends
  // that fit.
  if (s < late) {
    long long y = std::max(std::min(t.ect(), b) - std::max(a, t.lst), 0LL) + a + s / t.rmin;
    if (y < w->_max && !rcsLowerMax(w, y)) return false;
    t = readTask(d, u);
  }
  // Rule 3: the end is bounded by the free energy after lst.
  if (b > t.lst) {
    long long mid = std::max(a, t.lst);
    long long c = std::max(std::min(t.ect(), b) - mid, 0LL);
    long long g = b > mid ? freeEnergy(d, mid, b) / t.rmin : 0;
    long long z = mid + c + g;
    if (z < b && z < w->_max && !rcsLowerMax(w, largestOtherLst(d, u, a, b, z))) return false;
    t = readTask(d, u);
  }
  // Rule 4: the start is bounded by the free energy before ect.
  if (a < t.ect()) {
    long long mid = std::min(t.ect(), b);
    long long g = a < mid ? freeEnergy(d, a, mid) / t.rmin : 0;
    long long x = mid - std::max(mid - std::max(t.lst, a), 0LL) - g;
    if (x > a && x > w->_min && !rcsRaiseMin(w, std::max(x, nextStart(d, u, a, x, b))))
      return false;
    t = readTask(d, u);
  }
  return !windowTooShort(w, t.dmin);
}

// Phase 4 for the window [a, b) of one task: overload, the capacity's lower
// bound lb, and the rules on every task that may fall in it.
bool filterWindow(CumulativeData *d, long long a, long long b, long long *lb) {
  long long f = freeEnergy(d, a, b);
  long long r = 0;
  int n = d->nbTasks;
  for (int q = 0; q < n; ++q) {
    int u = d->order[q];
    Task t = readTask(d, u);
    if (t.est >= b) break;
    if (a >= t.lend() || !mayMove(d, t, u)) continue;
    r += t.rmin * requiredPart(a, b, t);
    if (f - r < 0) return false;
  }
  long long need = compulsoryEnergy(d, a, b) + r;
  *lb = std::max(*lb, (need + (b - a) - 1) / (b - a));
  for (int q = 0; q < n; ++q) {
    int u = d->order[q];
    Task t = readTask(d, u);
    if (t.est >= b) break;
    if (a >= t.lct() || !mayMove(d, t, u)) continue;
    if (!filterInWindow(d, u, a, b, f, r)) return false;
  }
  return true;
}

// Phase 6: the windows narrow the starts and the durations.
bool transferWindows(CumulativeData *d) {
  for (int i = 0; i < d->nbTasks; ++i) {
    Task t = readTask(d, i);
    const CSint *w = &d->windows[i];
    if (t.est >= w->_min) {
      if (t.lend() > w->_max) {
        if (!rcsLowerMax(d->starts[i], w->_max - t.dmin)) return false;
      } else if (w->_max < t.est + t.dmax && !rcsLowerMax(d->durations[i], w->_max - t.est)) {
        return false;
      }
    } else if (!rcsSetMin(d->starts[i], w->_min)) {
      return false;
    }
  }
  return true;
}

bool adjustPartial(CumulativeData *d, long long lo, long long hi) {
  int n = d->nbTasks;
  sortTasks(d);
  for (int i = 0; i < n; ++i) {
    Task t = readTask(d, i);
    if (!rcsRaiseMin(&d->windows[i], t.est) || !rcsLowerMax(&d->windows[i], t.lct())) return false;
  }
  long long lb = d->limit->_min;
  for (int i = 0; i < n; ++i) {
    Task t = readTask(d, i);
    if (t.dmin >= 1 && !rcsIsFixed(d->starts[i]) && t.rmin >= 1 && t.hasCompulsoryPart() &&
        !filterCompulsoryTask(d, i))
      return false;
  }
  bool seen = false;
  long long prevA = 0, prevB = 0;
  for (int p = 0; p < n; ++p) {
    Task t = readTask(d, d->order[p]);
    long long a = t.est, b = t.lend();
    if (t.dmin < 1 || hi <= a || lo >= b || t.rmin < 1 || (seen && a == prevA && b == prevB))
      continue;
    if (!filterWindow(d, a, b, &lb)) return false;
    seen = true;
    prevA = a;
    prevB = b;
  }
  return rcsRaiseMin(d->limit, lb) && transferWindows(d);
}

// ---- Handlers ---------------------------------------------------------------------

inline CumulativeData *sharedOf(const ConstraintLink *link) {
  return rcsData<TaskRecordData>(link)->shared;
}

// Every task handler ends with the window filter over the task's span as it
// was on entry.
inline bool adjustAround(CumulativeData *d, const Task &entry) {
  return adjustPartial(d, entry.est, entry.lct());
}

bool PstartTimeNewMinMaxEqEvent(CSint *, ConstraintLink *link, int, int) {
  CumulativeData *d = sharedOf(link);
  int i = link->_index;
  Task t = readTask(d, i);
  if (t.rmax < 1 || t.dmax < 1) return true;
  return updateCompulsoryPart(d, i) && adjustAround(d, t);
}

const EventHandlerTable PstartTime = {PstartTimeNewMinMaxEqEvent, PstartTimeNewMinMaxEqEvent,
                                      PstartTimeNewMinMaxEqEvent, PstartTimeNewMinMaxEqEvent,
                                      PstartTimeNewMinMaxEqEvent, Ptrue};

bool PdurationNewMinEqEvent(CSint *, ConstraintLink *link, int, int) {
  CumulativeData *d = rcsData<DurationRecordData>(link)->shared;
  int i = link->_index;
  Task t = readTask(d, i);
  if (t.dmax < 1 || t.rmax < 1) return true;
  if (t.dmin > 0 && (!rcsLowerMax(d->resources[i], capacity(d)) ||
                     !rcsRaiseMin(d->limit, d->resources[i]->_min)))
    return false;
  return updateCompulsoryPart(d, i) && adjustAround(d, t);
}

const EventHandlerTable Pduration = {PdurationNewMinEqEvent, Ptrue, PdurationNewMinEqEvent,
                                     Ptrue, PdurationNewMinEqEvent, Ptrue};

bool PresourceNewMinEqEvent(CSint *, ConstraintLink *link, int, int) {
  CumulativeData *d = sharedOf(link);
  int i = link->_index;
  Task t = readTask(d, i);
  if (t.rmax < 1 || t.dmax < 1) return true;
  if (t.rmin > 0) {
    if (t.dmin >= 1 && !rcsRaiseMin(d->limit, t.rmin)) return false;
    // A task that cannot fit must not run.
    if (capacity(d) < t.rmin) return rcsSetMax(d->durations[i], 0);
  }
  return updateCompulsoryPart(d, i) && adjustAround(d, t);
}

const EventHandlerTable Presource = {PresourceNewMinEqEvent, Ptrue, PresourceNewMinEqEvent,
                                     Ptrue, PresourceNewMinEqEvent, Ptrue};

bool PlimitNewMaxEqEvent(CSint *, ConstraintLink *link, int, int) {
  auto *d = rcsData<CumulativeData>(link);
  Interval span;
  return limitConsistent(d, &span) && adjustPartial(d, span.lo, span.hi);
}

const EventHandlerTable Plimit = {Ptrue, PlimitNewMaxEqEvent, Ptrue,
                                  PlimitNewMaxEqEvent, PlimitNewMaxEqEvent, Ptrue};

// Owns the disjunctive's constant; a record left attached by a failed
// posting also gets this table, which does nothing.
const EventHandlerTable Pdisjunction = {Ptrue, Ptrue, Ptrue, Ptrue, Ptrue, Ptrue};

// ---- Posting ------------------------------------------------------------------------

void destroyWindows(CSint *windows, int n) {
  for (int i = 0; i < n; ++i) _rcsIntDestroy(&windows[i]);
  std::free(windows);
}

void cumulativeDestructor(void *data) {
  auto *d = static_cast<CumulativeData *>(data);
  destroyWindows(d->windows, d->nbTasks);
}

void disjunctiveDestructor(void *data) {
  auto *d = static_cast<DisjunctiveData *>(data);
  while (d->one._constraints) _rcsRemoveConstraint(&d->one);
  _rcsIntDestroy(&d->one);
}

// Records a failed posting leaves attached point at a released block: they
// get the table that does nothing, on every variable they may be linked to
// (the tasks' starts, durations and resources, and the limit).
void disarm(Constraint *const *records, CSint *const *const *taskVars, int n, CSint *limit) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; records[j] && i < n; ++i) rcsSwitchHandlers(records[j], &Pdisjunction, taskVars[j][i]);
  if (records[3]) rcsSwitchHandlers(records[3], &Pdisjunction, limit);
}

// Drops the posting's hold on each record, releasing those no link holds.
void release(Constraint *const *records, int count) {
  for (int j = 0; j < count; ++j)
    if (records[j]) rcsDropConstraintHold(records[j]);
}

// The shared block with its windows over [est, lct] and the order 0..n-1 in
// the duration record's data; null on no memory.
CumulativeData *buildShared(CSint **starts, CSint **durations, CSint **resources, int n,
                            CSint *limit, DurationRecordData *durationData) {
  auto *d = static_cast<CumulativeData *>(rcsAllocate(sizeof(CumulativeData)));
  auto *windows = d ? static_cast<CSint *>(rcsAllocate((size_t)n * sizeof(CSint))) : nullptr;
  if (!windows) {
    std::free(d);
    return nullptr;
  }
  *d = {starts, durations, resources, limit, n, windows, durationData->order};
  durationData->shared = d;
  for (int i = 0; i < n; ++i) {
    d->order[i] = i;
    Task t = readTask(d, i);
    _rcsIntInit(&windows[i], (int)t.est, (int)t.lct());
  }
  return d;
}

bool doCumulative(ConstraintInfo *info, CSint **starts, CSint **durations, CSint **resources,
                  int n, CSint *limit) {
  auto *startData = static_cast<TaskRecordData *>(rcsAllocate(sizeof(TaskRecordData)));
  auto *resourceData =
      startData ? static_cast<TaskRecordData *>(rcsAllocate(sizeof(TaskRecordData))) : nullptr;
  auto *durationData =
      resourceData ? static_cast<DurationRecordData *>(
                         rcsAllocate(sizeof(DurationRecordData) + (size_t)n * sizeof(int)))
                   : nullptr;
  CumulativeData *d =
      durationData ? buildShared(starts, durations, resources, n, limit, durationData) : nullptr;
  if (!d) {
    std::free(startData);
    std::free(resourceData);
    std::free(durationData);
    return false;
  }
  startData->shared = resourceData->shared = d;

  long long lo = LLONG_MAX, hi = LLONG_MIN;
  for (int i = 0; i < n; ++i) {
    Task t = readTask(d, i);
    lo = std::min(lo, t.est);
    hi = std::max(hi, t.lct());
  }
  // Start, duration, resource and capacity records. Each is held while the
  // posting builds, so that a failed attachment cannot release one under it.
  Constraint *records[4] = {};
  bool made = rcsRaiseMin(limit, ttRequired(d, lo, hi));
  void *data[3] = {startData, durationData, resourceData};
  const EventHandlerTable *tables[3] = {&PstartTime, &Pduration, &Presource};
  for (int j = 0; j < 3; ++j) {
    records[j] = made ? rcsCreateConstraint(info, data[j], tables[j]) : nullptr;
    if (records[j]) ++records[j]->_refCount;
    made = records[j] != nullptr;
  }
  for (int i = 0; made && i < n; ++i)
    made = _rcsAddConstraint(records[0], starts[i], i) &&
           _rcsAddConstraint(records[1], durations[i], i) &&
           _rcsAddConstraint(records[2], resources[i], i);
  if (made) records[3] = rcsCreateConstraint(info, d, &Plimit);
  if (records[3]) {
    records[3]->_destructor = cumulativeDestructor;
    ++records[3]->_refCount;
    made = _rcsAddConstraint(records[3], limit, -1);
  } else {
    made = false;
    destroyWindows(d->windows, n);
    std::free(d);
  }
  for (int j = 0; j < 3; ++j)
    if (!records[j]) std::free(data[j]);
  if (!made) {
    CSint *const *taskVars[3] = {starts, durations, resources};
    disarm(records, taskVars, n, limit);
  }
  release(records, 4);
  if (!made) return false;
  Interval span;
  return limitConsistent(d, &span) && adjustPartial(d, span.lo, span.hi);
}

}  // namespace

bool rcsSchedulingFits(CSint **starts, CSint **durations, CSint **resources, int n, CSint *limit) {
  long long lo = LLONG_MAX, hi = LLONG_MIN, units = !limit ? 1 : limit->_max < 0 ? 0 : limit->_max;
  for (int i = 0; i < n; ++i) {
    long long s0 = starts[i]->_min, s1 = starts[i]->_max;
    long long d0 = atLeastZero(durations[i]->_min), d1 = atLeastZero(durations[i]->_max);
    if (s0 + d0 < INT_MIN || s1 + d1 > INT_MAX) return false;
    lo = std::min({lo, s0, s0 + d0});
    hi = std::max({hi, s1, s1 + d1});
    units += !resources ? 1 : atLeastZero(resources[i]->_max);
  }
  // Times are differenced in 64 bits, so the horizon may be wider than an int.
  constexpr long long limitEnergy = 1LL << 62;
  return units <= limitEnergy / (hi - lo + 1);
}

bool cs_Cumulative(CSint **starts, CSint **durations, CSint **resources, int n, CSint *limit) {
  if (!rcsValidArray(starts, n) || !rcsValidArray(durations, n) || !rcsValidArray(resources, n) ||
      !rcsValidCall(limit))
    return false;
  if (n <= 0) return true;
  if (!rcsSchedulingFits(starts, durations, resources, n, limit)) {
    rcsHandleOverflowError();
    return false;
  }
  ConstraintPosting posting("cs_Cumulative");
  ConstraintInfo *info = posting.info();
  return info && checkMinimumResource(durations, resources, n, limit) &&
         doCumulative(info, starts, durations, resources, n, limit);
}

bool cs_Disjunctive(CSint **starts, CSint **durations, int n) {
  if (!rcsValidArray(starts, n) || !rcsValidArray(durations, n)) return false;
  if (n < 1) return true;
  ConstraintPosting posting("cs_Disjunctive");
  auto *block = static_cast<DisjunctiveData *>(
      rcsAllocate(sizeof(DisjunctiveData) + (size_t)n * sizeof(CSint *)));
  if (block) {
    _rcsIntInit(&block->one, 1, 1);
    for (int i = 0; i < n; ++i) block->ones[i] = &block->one;
    if (!rcsSchedulingFits(starts, durations, block->ones, n, &block->one)) {
      std::free(block);
      rcsHandleOverflowError();
      return false;
    }
  }
  if (!posting.post(block, &Pdisjunction, starts, 1, nullptr, disjunctiveDestructor)) return false;
  return checkMinimumResource(durations, block->ones, n, &block->one) &&
         doCumulative(posting.info(), starts, durations, block->ones, n, &block->one);
}
