// Cumulative resource: at every time the running tasks use at most the
// capacity.
//
// Filtering, on the tasks and on their mirror image in time, to a fixpoint:
// - time-tabling: the profile of compulsory parts ([lst, ect) when
//   lst < ect), built by one sweep over its sorted start and end events
//   (Beldiceanu and Carlsson's sweep, CP 2001), pushes each task past the
//   profile segments it cannot share;
// - energetic overload checking over the envelope tree of Vilím ("Max
//   energy filtering algorithm for discrete cumulative resources", CPAIOR
//   2009), O(n log n);
// - time-table edge-finding (Vilím, "Timetable edge finding filtering
//   algorithm for discrete cumulative resources", CPAIOR 2011; Schutt and
//   Wallace's TTEF, "Faster global propagation for cumulative", CP 2010 and
//   Constraints 2013), O(n^2): for every window [est_a, lct_b) the energy
//   of the compulsory parts and of the free parts of the tasks inside it,
//   and for the task outside it that would put the most free energy into
//   it, the earliest start that leaves the rest room enough.
// Afterwards the final profile bounds each task's resource use and the end
// of its real execution.
//
// Invariants: segment k of the profile is [segStart[k], segStart[k + 1])
// at height segHeight[k], the last one (height 0) reaching to infinity;
// segEnergy[k] is the compulsory energy before segStart[k]. Every segment
// lies inside or outside each compulsory part, since their ends are the
// segments' ends. Rules read the bounds as they were when they started and
// apply the new ones when they end.
//
// The filter works on the part of each task that surely runs (minimal
// duration and resource use). Time-tabling bounds the real end too: a real
// task that started by its latest start and ended past a segment it cannot
// share would run over that segment's first time.
#include "qorv_internal.h"
#include "qorv_schedule.h"

#include <algorithm>

namespace {

inline long long lst(const TaskBounds &t) { return t.lct - t.p; }
inline long long ect(const TaskBounds &t) { return t.est + t.p; }
inline long long cpLength(const TaskBounds &t) { return std::max(0LL, ect(t) - lst(t)); }

// Builds the profile of the active tasks' compulsory parts; its height.
long long buildProfile(SchedScratch *s, const TaskBounds *t, int m) {
  ProfileEvent *ev = s->events;
  int ne = 0;
  for (int k = 0; k < m; ++k) {
    const TaskBounds &u = t[s->active[k]];
    if (lst(u) >= ect(u)) continue;
    ev[ne++] = {lst(u), u.r};
    ev[ne++] = {ect(u), -u.r};
  }
  std::sort(ev, ev + ne, [](const ProfileEvent &a, const ProfileEvent &b) { return a.time < b.time; });
  long long height = 0, top = 0, energy = 0;
  int nb = 0;
  for (int e = 0; e < ne;) {
    long long time = ev[e].time;
    if (nb > 0) energy += s->segHeight[nb - 1] * (time - s->segStart[nb - 1]);
    for (; e < ne && ev[e].time == time; ++e) height += ev[e].delta;
    s->segStart[nb] = time;
    s->segHeight[nb] = height;
    s->segEnergy[nb] = energy;
    ++nb;
    top = std::max(top, height);
  }
  s->nbSegments = nb;
  return top;
}

// The segment holding time x, -1 before the first.
inline int segmentAt(const SchedScratch *s, long long x) {
  return (int)(std::upper_bound(s->segStart, s->segStart + s->nbSegments, x) - s->segStart) - 1;
}

// The compulsory energy before time x.
long long energyBefore(const SchedScratch *s, long long x) {
  int k = segmentAt(s, x);
  return k < 0 ? 0 : s->segEnergy[k] + s->segHeight[k] * (x - s->segStart[k]);
}

// Segment k's height without task u's own compulsory part (own: u is in the
// profile).
inline long long heightWithout(const SchedScratch *s, int k, const TaskBounds &u, bool own) {
  bool inside = own && lst(u) <= s->segStart[k] && k + 1 < s->nbSegments &&
                s->segStart[k + 1] <= ect(u);
  return s->segHeight[k] - (inside ? u.r : 0);
}

// Time-tabling: a task starts after every segment it would overlap from its
// est where the others leave it less than r.
bool timetable(SchedScratch *s, TaskBounds *t, int m, long long cap, bool *changed) {
  if (buildProfile(s, t, m) > cap) return false;
  int nb = s->nbSegments;
  for (int q = 0; q < m; ++q) {
    int i = s->active[q];
    const TaskBounds &u = t[i];
    long long start = u.est;
    for (int k = std::max(0, segmentAt(s, start)); k + 1 < nb && s->segStart[k] < start + u.p; ++k)
      if (heightWithout(s, k, u, true) + u.r > cap) start = std::max(start, s->segStart[k + 1]);
    s->bound[i] = start;
  }
  return rcsApplyEst(s, t, m, changed);
}

// Energetic overload: the tasks ending by some lct need more energy after
// their earliest est than the capacity gives until then. The envelope of a
// set is cap * est + energy, maximised over its subsets by the tree.
bool overloaded(SchedScratch *s, const TaskBounds *t, int m, long long cap) {
  rcsThetaReset(s, t, m);
  long long origin = t[s->order[0]].est;
  int *byLct = s->order2;
  std::copy(s->active, s->active + m, byLct);
  std::sort(byLct, byLct + m, [t](int a, int b) { return t[a].lct < t[b].lct; });
  for (int k = 0; k < m; ++k) {
    const TaskBounds &u = t[byLct[k]];
    long long e = u.r * u.p, env = cap * (u.est - origin) + e;
    rcsThetaSetWhite(s, byLct[k], e, env);
    if (s->tree[1].ect > cap * (u.lct - origin)) return true;
  }
  return false;
}

// Time-table edge-finding, raising est (the mirror image lowers lct).
//
// For one b the windows [a, b) are visited from the right. With
// C(x) = cap * x - (compulsory energy before x) - (free energy of the tasks
// with est < x), every window [a', b) further left leaves at least
// avail(a, b) + C(a) - C(a') room; once that reaches the most energy one
// task has, no window further left fails or pushes a task, and the scan for
// this b stops.
bool edgeFinding(SchedScratch *s, TaskBounds *t, int m, long long cap, bool *changed) {
  buildProfile(s, t, m);
  int *byEst = s->order, *byLct = s->order2;
  std::copy(s->active, s->active + m, byEst);
  std::sort(byEst, byEst + m, [t](int a, int b) { return t[a].est > t[b].est; });
  std::copy(s->active, s->active + m, byLct);
  std::sort(byLct, byLct + m, [t](int a, int b) { return t[a].lct < t[b].lct; });
  long long most = 0;
  for (int q = 0; q < m; ++q) {
    int i = s->active[q];
    s->ttAtEst[i] = energyBefore(s, t[i].est);
    s->bound[i] = t[i].est;
    most = std::max(most, t[i].r * t[i].p);
  }
  // reserve[j] = C(est_j) - max C(a') over the ests a' < est_j; 0 for the
  // smallest est, whose window is the last of every scan anyway.
  long long freeBefore = 0, highest = 0;
  for (int q = m - 1; q >= 0;) {
    long long a = t[byEst[q]].est, c = cap * a - s->ttAtEst[byEst[q]] - freeBefore;
    bool lowest = q == m - 1;
    for (; q >= 0 && t[byEst[q]].est == a; --q) {
      const TaskBounds &v = t[byEst[q]];
      s->reserve[byEst[q]] = lowest ? 0 : c - highest;
      freeBefore += v.r * (v.p - cpLength(v));
    }
    highest = lowest ? c : std::max(highest, c);
  }
  for (int kb = 0; kb < m; ++kb) {
    long long b = t[byLct[kb]].lct;
    if (kb + 1 < m && t[byLct[kb + 1]].lct == b) continue;
    long long ttB = energyBefore(s, b), inside = 0, bestExtra = -1;
    int best = -1;
    int q = (int)(std::partition_point(byEst, byEst + m, [t, b](int j) { return t[j].est >= b; }) -
                  byEst);
    for (; q < m; ++q) {
      int j = byEst[q];
      const TaskBounds &v = t[j];
      if (v.lct <= b) {
        inside += v.r * (v.p - cpLength(v));
      } else {
        long long extra = v.r * std::max(0LL, std::min({ect(v), b, lst(v)}) - v.est);
        if (extra > bestExtra) {
          bestExtra = extra;
          best = j;
        }
      }
      if (q + 1 < m && t[byEst[q + 1]].est == v.est) continue;
      long long a = v.est, avail = cap * (b - a) - (ttB - s->ttAtEst[j]) - inside;
      if (avail < 0) return false;
      if (bestExtra > avail) {
        const TaskBounds &u = t[best];
        long long own = u.r * std::max(0LL, std::min(ect(u), b) - std::max(lst(u), a));
        long long room = (avail + own) / u.r;
        if (std::min(u.p, b - u.est) > room) s->bound[best] = std::max(s->bound[best], b - room);
      }
      if (avail + s->reserve[j] >= most) break;
    }
  }
  return rcsApplyEst(s, t, m, changed);
}

// One rule on the tasks and on their mirror image; lowered lct values come
// back from the mirror.
template <typename Rule>
bool bothSides(SchedScratch *s, TaskBounds *t, int n, int m, Rule rule) {
  if (!rule(t)) return false;
  rcsMirrorTasks(s, t, n);
  if (!rule(s->mirror)) return false;
  for (int k = 0; k < m; ++k) {
    int i = s->active[k];
    t[i].lct = -s->mirror[i].est;
  }
  return true;
}

// Bounds from the final profile on every task with p > 0 (or r > 0): its
// resource use where it surely runs, and its real end, which cannot pass
// the first segment after its latest start that it cannot share. Returns
// the profile's height.
long long boundRealTasks(SchedScratch *s, TaskBounds *t, int n, int m, long long cap) {
  long long height = buildProfile(s, t, m);
  int nb = s->nbSegments;
  for (int i = 0; i < n; ++i) {
    TaskBounds &u = t[i];
    bool own = u.p > 0 && u.r > 0;
    if (u.p > 0) {
      long long peak = 0;
      if (lst(u) < ect(u))
        for (int k = std::max(0, segmentAt(s, lst(u))); k + 1 < nb && s->segStart[k] < ect(u); ++k)
          peak = std::max(peak, heightWithout(s, k, u, own));
      u.rMax = std::min(u.rMax, cap - peak);
    }
    if (u.r <= 0 || u.r > cap) continue;
    int k = (int)(std::lower_bound(s->segStart, s->segStart + nb, lst(u)) - s->segStart);
    for (; k + 1 < nb && s->segStart[k] < u.endMax; ++k)
      if (heightWithout(s, k, u, own) + u.r > cap) {
        u.endMax = s->segStart[k];
        break;
      }
  }
  return height;
}

}  // namespace

bool rcsCumulativeFilter(SchedScratch *s, TaskBounds *t, int n, long long capMax,
                         long long *capMin) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    if (t[i].p <= 0 || t[i].r <= 0) continue;
    if (t[i].r > capMax) return false;
    *capMin = std::max(*capMin, t[i].r);
    s->active[m++] = i;
  }
  if (m > 0) {
    for (bool changed = true; changed;) {
      changed = false;
      if (!bothSides(s, t, n, m, [&](TaskBounds *x) { return timetable(s, x, m, capMax, &changed); }) ||
          overloaded(s, t, m, capMax) ||
          !bothSides(s, t, n, m, [&](TaskBounds *x) { return edgeFinding(s, x, m, capMax, &changed); }))
        return false;
    }
  }
  *capMin = std::max(*capMin, boundRealTasks(s, t, n, m, capMax));
  return *capMin <= capMax;
}

namespace {

PropagatorStatus cumulativePropagate(Propagator *p) {
  auto *d = reinterpret_cast<SchedPropagator *>(p);
  TaskBounds *t = d->scratch->tasks;
  for (bool again = true; again;) {
    again = false;
    rcsReadTasks(d);
    long long capMax = d->limit->_max, capMin = d->limit->_min;
    if (!rcsCumulativeFilter(d->scratch, t, d->n, capMax, &capMin) || !rcsWriteTasks(d, &again) ||
        !rcsRaiseMin(d->limit, capMin))
      return RCS_PROP_FAILED;
    // A task that needs more than the capacity cannot run (the filter
    // failed if it must).
    for (int i = 0; i < d->n; ++i)
      if (t[i].r > capMax && !rcsLowerMax(d->durations[i], 0)) return RCS_PROP_FAILED;
  }
  return rcsSchedulingStatus(d);
}

const PropagatorClass PcumulativeStrong = {cumulativePropagate, nullptr, rcsDestroySchedPropagator};

}  // namespace

bool cs_CumulativeStrong(CSint **starts, CSint **durations, CSint **resources, int n,
                         CSint *limit) {
  if (n < 0 || !rcsValidArray(starts, n) || !rcsValidArray(durations, n) ||
      !rcsValidArray(resources, n) || !limit) {
    cs_setErr(CS_ERR_ARGUMENT);
    return false;
  }
  if (n == 0) return true;
  ConstraintPosting posting("cs_CumulativeStrong");
  return rcsPostScheduling(posting, &PcumulativeStrong, RCS_COST_QUADRATIC, starts, durations,
                           resources, n, limit);
}
