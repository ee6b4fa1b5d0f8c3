// Unary resource: no two tasks overlap.
//
// Filtering after Vilím's Theta-tree and Theta-Lambda-tree (P. Vilím,
// "O(n log n) filtering algorithms for unary resource constraint", CPAIOR
// 2004; "Global constraints in scheduling", PhD thesis, 2007; Vilím, Barták
// and Čepek, "Extension of O(n log n) filtering algorithms for the unary
// resource constraint to optional activities", Constraints 2005): overload
// checking, detectable precedences, not-last and edge-finding, each
// O(n log n), run on the tasks and on their mirror image in time (which
// gives the latest-completion side and not-first), to a fixpoint; then
// time-tabling on values cuts from each start the times at which its task
// would overlap another task's compulsory part.
//
// Invariants: the tree's leaves are the active tasks in ascending est, a
// leaf is empty, white (in Theta) or gray (in Lambda); every inner node
// holds the combination of its children (in a tree with no gray leaf, as
// the rules without Lambda keep it, only its sum and ect). Each rule reads
// est and lct as they were when it started and applies its new bounds when
// it ends, so a rule's result does not depend on the order it visits tasks.
//
// The filter works on the part of each task that surely runs (its minimal
// duration). Every bound it derives on the latest completion comes from a
// precedence (the task ends before another starts), and a precedence of the
// minimal parts is a precedence of the real tasks, so it bounds the real
// end too (endMax).
#include "qorv_internal.h"
#include "qorv_schedule.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr long long NEG = LLONG_MIN / 4;  // the ect of an empty set; sums stay in range

constexpr ThetaNode EMPTY = {0, NEG, 0, NEG, -1, -1};

ThetaNode whiteLeaf(const TaskBounds &t) {
  return {t.p, t.est + t.p, t.p, t.est + t.p, -1, -1};
}

ThetaNode grayLeaf(const TaskBounds &t, int task) {
  return {0, NEG, t.p, t.est + t.p, task, task};
}

// The larger of two values with their responsible gray tasks; on a tie, the
// one that names a gray task, so that a gray improvement is always traced.
inline void pick(long long &value, int &resp, long long v, int r) {
  if (v > value || (v == value && resp < 0)) {
    value = v;
    resp = r;
  }
}

ThetaNode combine(const ThetaNode &l, const ThetaNode &r) {
  ThetaNode n;
  n.sum = l.sum + r.sum;
  n.ect = std::max(r.ect, l.ect + r.sum);
  n.sumGray = l.sumGray + r.sum;
  n.respSum = l.respSum;
  pick(n.sumGray, n.respSum, l.sum + r.sumGray, r.respSum);
  n.ectGray = r.ectGray;
  n.respEct = r.respEct;
  pick(n.ectGray, n.respEct, l.ect + r.sumGray, r.respSum);
  pick(n.ectGray, n.respEct, l.ectGray + r.sum, l.respEct);
  return n;
}

inline void setLeaf(SchedScratch *s, int task, const ThetaNode &leaf) { rcsThetaSet(s, task, leaf); }

inline void resetTree(SchedScratch *s, const TaskBounds *t, int m) { rcsThetaReset(s, t, m); }

// The rules with no gray task update only the sums and ects.
inline void addWhite(SchedScratch *s, const TaskBounds &u, int task) {
  rcsThetaSetWhite(s, task, u.p, u.est + u.p);
}

// The earliest completion of the white tasks other than task (white).
long long ectWithout(SchedScratch *s, const TaskBounds *t, int task) {
  rcsThetaSetWhite(s, task, 0, NEG);
  long long e = s->tree[1].ect;
  addWhite(s, t[task], task);
  return e;
}

inline long long lst(const TaskBounds &t) { return t.lct - t.p; }
inline long long ect(const TaskBounds &t) { return t.est + t.p; }

void sortActive(const SchedScratch *s, int *o, int m, auto key) {
  std::copy(s->active, s->active + m, o);
  std::sort(o, o + m, [key](int a, int b) { return key(a) < key(b); });
}

// A set of white tasks whose earliest completion passes its latest
// completion cannot be scheduled.
bool overloaded(SchedScratch *s, const TaskBounds *t, int m) {
  resetTree(s, t, m);
  int *o = s->order2;
  sortActive(s, o, m, [t](int a) { return t[a].lct; });
  for (int k = 0; k < m; ++k) {
    addWhite(s, t[o[k]], o[k]);
    if (s->tree[1].ect > t[o[k]].lct) return true;
  }
  return false;
}

// Detectable precedences: j precedes i when j's latest start lies before
// i's earliest completion, and i starts after every such j.
bool detectablePrecedences(SchedScratch *s, TaskBounds *t, int m, bool *changed) {
  resetTree(s, t, m);
  int *byEct = s->order, *byLst = s->order2;
  sortActive(s, byEct, m, [t](int a) { return ect(t[a]); });
  sortActive(s, byLst, m, [t](int a) { return lst(t[a]); });
  int q = 0;
  for (int k = 0; k < m; ++k) {
    int i = byEct[k];
    for (; q < m && lst(t[byLst[q]]) < ect(t[i]); ++q) addWhite(s, t[byLst[q]], byLst[q]);
    bool inside = lst(t[i]) < ect(t[i]);
    long long after = inside ? ectWithout(s, t, i) : s->tree[1].ect;
    s->pushed[i] = std::max(s->pushed[i], after);
    s->bound[i] = std::max(t[i].est, after);
  }
  return rcsApplyEst(s, t, m, changed);
}

// Edge-finding: when the tasks ending by lct_j, with task i added, cannot
// all end by lct_j, i ends after all of them, so it starts after their
// earliest completion.
bool edgeFinding(SchedScratch *s, TaskBounds *t, int m, bool *changed) {
  resetTree(s, t, m);
  int *byLct = s->order2;
  sortActive(s, byLct, m, [t](int a) { return -t[a].lct; });
  for (int k = 0; k < m; ++k) {
    int i = s->active[k];
    s->bound[i] = t[i].est;
    s->tree[s->leaves + s->leafOf[i]] = whiteLeaf(t[i]);
  }
  for (int k = s->leaves - 1; k >= 1; --k) s->tree[k] = combine(s->tree[2 * k], s->tree[2 * k + 1]);
  for (int k = 0; k + 1 < m; ++k) {
    int j = byLct[k];
    setLeaf(s, j, grayLeaf(t[j], j));
    // The white tasks end by lctNext; then only a gray task can push the
    // envelope past it.
    long long lctNext = t[byLct[k + 1]].lct;
    if (s->tree[1].ect > lctNext) return false;
    while (s->tree[1].ectGray > lctNext) {
      int i = s->tree[1].respEct;
      s->bound[i] = std::max(s->bound[i], s->tree[1].ect);
      s->pushed[i] = std::max(s->pushed[i], s->tree[1].ect);
      setLeaf(s, i, EMPTY);
    }
  }
  return rcsApplyEst(s, t, m, changed);
}

// Not-last: when the other tasks that start before i's latest completion
// cannot all end before i's latest start, i is not last among them and ends
// by the latest start of one of them.
bool notLast(SchedScratch *s, TaskBounds *t, int m, bool *changed) {
  resetTree(s, t, m);
  int *byLct = s->order, *byLst = s->order2;
  sortActive(s, byLct, m, [t](int a) { return t[a].lct; });
  sortActive(s, byLst, m, [t](int a) { return lst(t[a]); });
  int q = 0;
  for (int k = 0; k < m; ++k) {
    int i = byLct[k];
    for (; q < m && t[i].lct > lst(t[byLst[q]]); ++q) addWhite(s, t[byLst[q]], byLst[q]);
    s->bound[i] = t[i].lct;
    if (ectWithout(s, t, i) > lst(t[i])) {
      int j = byLst[q - 1] != i ? byLst[q - 1] : byLst[q - 2];
      s->bound[i] = std::min(t[i].lct, lst(t[j]));
      t[i].endMax = std::min(t[i].endMax, lst(t[j]));
    }
  }
  for (int k = 0; k < m; ++k) {
    int i = s->active[k];
    if (s->bound[i] < t[i].lct) {
      t[i].lct = s->bound[i];
      t[i].endMax = std::min(t[i].endMax, t[i].lct);
      *changed = true;
      if (ect(t[i]) > t[i].lct) return false;
    }
  }
  return true;
}

// Rule k of the filter's cycle (0 to 2: detectable precedences,
// edge-finding and not-last on the tasks as given; 3 to 5: the same on
// their mirror image, which lowers lct and bounds the real end by the
// largest earliest start a rule derived there, even where it does not pass
// est).
bool oneRule(SchedScratch *s, TaskBounds *t, int m, int k, bool *changed) {
  switch (k) {
    case 0: return detectablePrecedences(s, t, m, changed);
    case 1: return edgeFinding(s, t, m, changed);
    default: return notLast(s, t, m, changed);
  }
}

bool applyRule(SchedScratch *s, TaskBounds *t, int n, int m, int k, bool *changed) {
  if (k < 3) return oneRule(s, t, m, k, changed);
  TaskBounds *mt = s->mirror;
  rcsMirrorTasks(s, t, n);
  for (int q = 0; q < m; ++q) s->pushed[s->active[q]] = NEG;
  if (!oneRule(s, mt, m, k - 3, changed)) return false;
  for (int q = 0; q < m; ++q) {
    int i = s->active[q];
    t[i].est = -mt[i].lct;
    t[i].lct = -mt[i].est;
    t[i].endMax = std::min(t[i].endMax, -s->pushed[i]);
  }
  return true;
}

}  // namespace

bool rcsApplyEst(SchedScratch *s, TaskBounds *t, int m, bool *changed) {
  for (int k = 0; k < m; ++k) {
    int i = s->active[k];
    if (s->bound[i] > t[i].est) {
      t[i].est = s->bound[i];
      *changed = true;
      if (t[i].est + t[i].p > t[i].lct) return false;
    }
  }
  return true;
}

void rcsThetaSet(SchedScratch *s, int task, const ThetaNode &leaf) {
  int k = s->leaves + s->leafOf[task];
  s->tree[k] = leaf;
  for (k /= 2; k >= 1; k /= 2) s->tree[k] = combine(s->tree[2 * k], s->tree[2 * k + 1]);
}

void rcsThetaSetWhite(SchedScratch *s, int task, long long sum, long long ect) {
  int k = s->leaves + s->leafOf[task];
  s->tree[k].sum = sum;
  s->tree[k].ect = ect;
  for (k /= 2; k >= 1; k /= 2) {
    const ThetaNode &l = s->tree[2 * k], &r = s->tree[2 * k + 1];
    s->tree[k].sum = l.sum + r.sum;
    s->tree[k].ect = std::max(r.ect, l.ect + r.sum);
  }
}

void rcsThetaReset(SchedScratch *s, const TaskBounds *t, int m) {
  std::fill(s->tree, s->tree + 2 * s->leaves, EMPTY);
  int *o = s->order;
  std::copy(s->active, s->active + m, o);
  std::sort(o, o + m, [t](int a, int b) { return t[a].est < t[b].est; });
  for (int k = 0; k < m; ++k) s->leafOf[o[k]] = k;
}

SchedScratch *rcsCreateSchedScratch(int n) {
  int leaves = 1;
  while (leaves < n) leaves *= 2;
  size_t ints = 4 * (size_t)n, longs = 4 * (size_t)n + 3 * (2 * (size_t)n + 1);
  size_t size = sizeof(SchedScratch) + 2 * (size_t)leaves * sizeof(ThetaNode) +
                2 * (size_t)n * sizeof(TaskBounds) + 2 * (size_t)n * sizeof(ProfileEvent) +
                longs * sizeof(long long) + ints * sizeof(int);
  auto *s = static_cast<SchedScratch *>(rcsAllocate(size));
  if (!s) return nullptr;
  // Widest alignment first: nodes, tasks, events and longs, then the ints.
  char *p = reinterpret_cast<char *>(s + 1);
  auto take = [&p](size_t count, auto *type) {
    auto *a = reinterpret_cast<decltype(type)>(p);
    p += count * sizeof(*type);
    return a;
  };
  s->n = n;
  s->leaves = leaves;
  s->tree = take(2 * (size_t)leaves, (ThetaNode *)nullptr);
  s->tasks = take(n, (TaskBounds *)nullptr);
  s->mirror = take(n, (TaskBounds *)nullptr);
  s->events = take(2 * (size_t)n, (ProfileEvent *)nullptr);
  s->bound = take(n, (long long *)nullptr);
  s->pushed = take(n, (long long *)nullptr);
  s->ttAtEst = take(n, (long long *)nullptr);
  s->reserve = take(n, (long long *)nullptr);
  s->segStart = take(2 * (size_t)n + 1, (long long *)nullptr);
  s->segHeight = take(2 * (size_t)n + 1, (long long *)nullptr);
  s->segEnergy = take(2 * (size_t)n + 1, (long long *)nullptr);
  s->active = take(n, (int *)nullptr);
  s->order = take(n, (int *)nullptr);
  s->order2 = take(n, (int *)nullptr);
  s->leafOf = take(n, (int *)nullptr);
  s->nbSegments = 0;
  return s;
}

void rcsFreeSchedScratch(SchedScratch *s) { std::free(s); }

void rcsMirrorTasks(SchedScratch *s, const TaskBounds *t, int n) {
  for (int i = 0; i < n; ++i) {
    s->mirror[i] = t[i];
    s->mirror[i].est = -t[i].lct;
    s->mirror[i].lct = -t[i].est;
  }
}

void rcsReadTasks(const SchedPropagator *d) {
  TaskBounds *t = d->scratch->tasks;
  for (int i = 0; i < d->n; ++i) {
    const CSint *s = d->starts[i], *du = d->durations[i];
    const CSint *r = d->resources ? d->resources[i] : nullptr;
    long long s0 = s->_min, s1 = s->_max, p = du->_min;
    t[i] = {s0, s1 + p, p, r ? r->_min : 1, s1 + du->_max, r ? r->_max : 1};
  }
}

bool rcsWriteTasks(const SchedPropagator *d, bool *again) {
  const TaskBounds *t = d->scratch->tasks;
  for (int i = 0; i < d->n; ++i) {
    CSint *s = d->starts[i], *du = d->durations[i];
    if (!rcsRaiseMin(s, t[i].est) || !rcsLowerMax(s, t[i].lct - t[i].p) ||
        !rcsLowerMax(du, t[i].endMax - s->_min))
      return false;
    *again = *again || s->_min != t[i].est || s->_max + t[i].p != t[i].lct;
    if (d->resources && !rcsLowerMax(d->resources[i], t[i].rMax)) return false;
  }
  return true;
}

void rcsDestroySchedPropagator(Propagator *p) {
  rcsFreeSchedScratch(reinterpret_cast<SchedPropagator *>(p)->scratch);
}

namespace {

// 1 when a variable stands in two places among the starts, durations,
// resources and the limit, 0 when none does, -1 on no memory.
int sharesAVariable(CSint **starts, CSint **durations, CSint **resources, int n, CSint *limit) {
  size_t count = 0, size = (size_t)n * (resources ? 3 : 2) + (limit ? 1 : 0);
  CSint **all = rcsAllocateArray<CSint *>(size);
  if (!all) return -1;
  for (int i = 0; i < n; ++i) {
    all[count++] = starts[i];
    all[count++] = durations[i];
    if (resources) all[count++] = resources[i];
  }
  if (limit) all[count++] = limit;
  std::sort(all, all + count);
  bool shared = std::adjacent_find(all, all + count) != all + count;
  std::free(all);
  return shared ? 1 : 0;
}

}  // namespace

bool rcsPostScheduling(ConstraintPosting &posting, const PropagatorClass *cls, unsigned cost,
                       CSint **starts, CSint **durations, CSint **resources, int n,
                       CSint *limit) {
  for (int i = 0; i < n; ++i)
    if (durations[i]->_max < 0) return false;
  if (!rcsSchedulingFits(starts, durations, resources, n, limit)) {
    rcsHandleOverflowError();
    return false;
  }
  for (int i = 0; i < n; ++i)
    if (!rcsRaiseMin(durations[i], 0) || (resources && !rcsRaiseMin(resources[i], 0))) return false;
  if (limit && !rcsRaiseMin(limit, 0)) return false;
  auto *d = rcsNewPropagator<SchedPropagator>();
  SchedScratch *scratch = d ? rcsCreateSchedScratch(n) : nullptr;
  int shared = scratch ? sharesAVariable(starts, durations, resources, n, limit) : -1;
  if (shared >= 0) {
    d->starts = starts, d->durations = durations, d->resources = resources;
    d->limit = limit, d->n = n, d->scratch = scratch, d->shared = shared == 1;
  } else {
    rcsFreeSchedScratch(scratch);
    std::free(d);
    d = nullptr;
  }
  Subscription subs[] = {{starts, n, RCS_ON_BOUNDS, 0},
                         {durations, n, RCS_ON_MIN, n},
                         {resources, n, RCS_ON_MIN, 2 * n},
                         {&limit, 1, RCS_ON_MAX, 3 * n}};
  if (!posting.post(d ? &d->base : nullptr, cls, cost, subs, resources ? 4 : 2)) return false;
  return rcsPropagateScheduled();
}

bool rcsUnaryFilter(SchedScratch *s, TaskBounds *t, int n) {
  int m = 0;
  for (int i = 0; i < n; ++i)
    if (t[i].p > 0) s->active[m++] = i;
  if (m == 0) return true;
  // The rules run in turn, each on the bounds the others left, until a
  // whole cycle of them changes nothing; the overload check opens each
  // cycle that follows a change.
  for (int k = 0, quiet = 0; quiet < 6; k = (k + 1) % 6) {
    if (k == 0 && overloaded(s, t, m)) return false;
    bool changed = false;
    if (!applyRule(s, t, n, m, k, &changed)) return false;
    quiet = changed ? 0 : quiet + 1;
  }
  return true;
}

namespace {

// Time-tabling on values: a task cannot start where it would overlap the
// compulsory part [lst_j, ect_j) of another task j, so its start loses
// (lst_j - p, ect_j). At the rules' fixpoint these cuts lie between the
// start's bounds (holes no rule reads); *again when one moved a bound all
// the same. The tasks are those the filter left, equal to the variables'
// bounds.
bool cutCompulsoryParts(const SchedPropagator *d, bool *again) {
  SchedScratch *s = d->scratch;
  const TaskBounds *t = s->tasks;
  int *parts = s->order, nb = 0;
  for (int i = 0; i < d->n; ++i)
    if (t[i].p > 0 && lst(t[i]) < ect(t[i])) parts[nb++] = i;
  if (nb == 0) return true;
  // Compulsory parts do not overlap: in order of lst they are in order of ect.
  std::sort(parts, parts + nb, [t](int a, int b) { return lst(t[a]) < lst(t[b]); });
  for (int i = 0; i < d->n; ++i) {
    const TaskBounds &u = t[i];
    CSint *v = d->starts[i];
    int min = v->_min, max = v->_max;
    if (u.p <= 0 || min == max) continue;
    int k = (int)(std::partition_point(parts, parts + nb, [t, min](int j) { return ect(t[j]) <= min; }) -
                  parts);
    for (; k < nb && lst(t[parts[k]]) - u.p < max; ++k) {
      const TaskBounds &w = t[parts[k]];
      if (parts[k] == i) continue;
      for (long long x = std::max<long long>(min, lst(w) - u.p + 1); x < ect(w) && x <= max; ++x)
        if (!rcsExclude(v, x)) return false;
    }
    *again = *again || v->_min != min || v->_max != max;
  }
  return true;
}

PropagatorStatus unaryPropagate(Propagator *p) {
  auto *d = reinterpret_cast<SchedPropagator *>(p);
  for (bool again = true; again;) {
    again = false;
    rcsReadTasks(d);
    if (!rcsUnaryFilter(d->scratch, d->scratch->tasks, d->n) || !rcsWriteTasks(d, &again) ||
        (!again && !cutCompulsoryParts(d, &again)))
      return RCS_PROP_FAILED;
  }
  return rcsSchedulingStatus(d);
}

const PropagatorClass Punary = {unaryPropagate, nullptr, rcsDestroySchedPropagator};

}  // namespace

bool cs_Unary(CSint **starts, CSint **durations, int n) {
  if (n < 0 || !rcsValidArray(starts, n) || !rcsValidArray(durations, n)) {
    cs_setErr(CS_ERR_ARGUMENT);
    return false;
  }
  if (n == 0) return true;
  ConstraintPosting posting("cs_Unary");
  return rcsPostScheduling(posting, &Punary, RCS_COST_NLOGN, starts, durations, nullptr, n, nullptr);
}
