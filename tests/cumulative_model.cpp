/*
 * Works out reference answers for scheduling models in two ways and posts the same models to the
 * solver. bruteForce assigns the variables one after another and judges only complete assignments,
 * through respectsResource; supportsOf places whole tasks against a running usage profile and
 * drops a branch at the first overload. The value vectors, SchedModel::range and Posted::all share
 * one variable order, so a change to it must be made in all of them. Nothing is kept between calls
 * except the state of the caller's random generator.
 */
#include "cumulative_model.h"

#include <algorithm>
#include <climits>

// Prints, for example, "cumulative capacity [1,2] {s[0,3] d[2,2] r[1,1]}"; a disjunctive model
// omits capacity and heights, which play no part in it.
std::ostream &operator<<(std::ostream &os, const SchedModel &m) {
  os << (m.strong ? "strong " : "") << (m.disjunctive ? "disjunctive" : "cumulative");
  if (!m.disjunctive) os << " capacity [" << m.capacity.lo << "," << m.capacity.hi << "]";
  for (const SchedTask &t : m.tasks) {
    os << " {s[" << t.start.lo << "," << t.start.hi << "] d[" << t.duration.lo << ","
       << t.duration.hi << "]";
    if (!m.disjunctive) os << " r[" << t.resource.lo << "," << t.resource.hi << "]";
    os << "}";
  }
  return os;
}

bool respectsResource(const SchedModel &m, const std::vector<int> &values) {
  int n = m.nbTasks();
  // A disjunctive assignment holds only 2n values, so index 3n may be read only in the cumulative
  // case.
  long long cap = m.disjunctive ? 1 : values[3 * n];
  // Every time from the first start to the last end is checked; the use is
  // largest at some task's start and 0 between tasks, so only those times
  // are looked at, whatever the horizon's width.
  long long lo = LLONG_MAX, hi = LLONG_MIN;
  for (int i = 0; i < n; ++i) {
    lo = std::min<long long>(lo, values[i]);
    // Widened before adding, so that a start near INT_MAX cannot overflow.
    hi = std::max<long long>(hi, (long long)values[i] + values[n + i]);
  }
  // With no tasks, or no end past the first start, there is no time to check, so even a negative
  // capacity is accepted here; the order of these two tests matters.
  if (lo >= hi) return true;
  if (cap < 0) return false;
  for (int j = 0; j < n; ++j) {
    // An empty task does not occupy its own start, so usage there need not be a peak; the starts
    // of the non-empty tasks suffice.
    if (values[n + j] <= 0) continue;
    long long used = 0;
    for (int i = 0; i < n; ++i)
      if (values[i] <= values[j] && values[j] < (long long)values[i] + values[n + i])
        used += m.disjunctive ? 1 : std::max(values[2 * n + i], 0);  // a negative height uses nothing
    if (used > cap) return false;
  }
  return true;
}

namespace {

// Depth-first over the variables with values as shared scratch; the last variable changes fastest,
// which yields the lexicographic order. Each slot is overwritten before it is read, so nothing
// needs undoing.
void enumerate(const SchedModel &m, std::vector<int> &values, int var,
               std::vector<std::vector<int>> &out) {
  if (var == m.nbVars()) {
    if (respectsResource(m, values)) out.push_back(values);
    return;
  }
  Range r = m.range(var);
  for (int x = r.lo; x <= r.hi; ++x) {
    values[var] = x;
    enumerate(m, values, var + 1, out);
  }
}

// Never empty when lo <= hi: the lower end is drawn first and the upper end is clipped, so drawing
// 5 with width 4 in 0..6 gives 5..6.
Range randomRange(std::mt19937 &rng, int lo, int hi, int maxWidth) {
  int a = std::uniform_int_distribution<int>(lo, hi)(rng);
  int w = std::uniform_int_distribution<int>(0, maxWidth)(rng);
  return {a, std::min(hi, a + w)};
}

long assignments(const SchedModel &m) {
  long count = 1;
  for (int v = 0; v < m.nbVars(); ++v) count *= m.range(v).hi - m.range(v).lo + 1;
  return count;
}

}  // namespace

std::vector<std::vector<int>> bruteForce(const SchedModel &m) {
  std::vector<std::vector<int>> out;
  std::vector<int> values(m.nbVars());
  enumerate(m, values, 0, out);
  return out;
}

// Draws whole models until one is small enough. Every model has at least one assignment, so
// maxAssignments below 1 would loop forever; least must not exceed 3, the smallest upper bound
// used below. The strong flag keeps its default, false.
SchedModel randomModel(std::mt19937 &rng, long maxAssignments, int least, int maxTasks) {
  for (;;) {
    SchedModel m;
    m.disjunctive = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
    int n = std::uniform_int_distribution<int>(2, maxTasks)(rng);
    // Wider domains for fewer tasks; fixed parts keep larger models small.
    int width = n <= 3 ? 3 : n <= 4 ? 2 : 1;
    // Some models spread over a longer horizon with larger amounts.
    bool spread = std::uniform_int_distribution<int>(0, 2)(rng) == 0;
    for (int i = 0; i < n; ++i) {
      SchedTask t;
      t.start = randomRange(rng, 0, spread ? 9 : 6, width + 1);
      t.duration = randomRange(rng, least, spread ? 5 : 4, width);
      t.resource = m.disjunctive ? Range{1, 1} : randomRange(rng, least, spread ? 4 : 3, width);
      m.tasks.push_back(t);
    }
    m.capacity = m.disjunctive ? Range{1, 1} : randomRange(rng, 0, spread ? 7 : 5, width);
    if (assignments(m) <= maxAssignments) return m;
  }
}

namespace {

// Backtracking over tasks for one fixed capacity. used[x - origin] is the amount taken at time x
// by tasks 0 to i - 1 whenever place(i) is entered, and place leaves it as found.
struct SupportSearch {
  const SchedModel &m;
  Supports &out;
  std::vector<int> used, start, duration, resource;
  int origin, capacity = 0;

  void place(int i) {
    int n = m.nbTasks();
    if (i == n) {
      out.found = true;
      out.minCapacity = std::min(out.minCapacity, capacity);
      for (int k = 0; k < n; ++k) {
        out.minStart[k] = std::min(out.minStart[k], start[k]);
        out.maxStart[k] = std::max(out.maxStart[k], start[k]);
        out.maxEnd[k] = std::max(out.maxEnd[k], start[k] + duration[k]);
        out.maxResource[k] = std::max(out.maxResource[k], resource[k]);
      }
      return;
    }
    const SchedTask &t = m.tasks[i];
    for (int s = t.start.lo; s <= t.start.hi; ++s)
      for (int d = t.duration.lo; d <= t.duration.hi; ++d)
        for (int r = t.resource.lo; r <= t.resource.hi; ++r) {
          int u = m.disjunctive ? 1 : r, x = s;
          // Stops at the first time that would overflow. With capacity 3, use 1 and 2 at times 4
          // and 5, and a task at 4 of length 2 and height 2, time 4 is charged to 3 and x stops at
          // 5.
          for (; x < s + d && used[x - origin] + u <= capacity; ++x) used[x - origin] += u;
          if (x == s + d) {
            start[i] = s, duration[i] = d, resource[i] = r;
            place(i + 1);
          }
          // Undoes just the charged times, from x - 1 down to s, whether the task fitted or not;
          // in the example above only time 4 is given back.
          for (--x; x >= s; --x) used[x - origin] -= u;
        }
  }
};

}  // namespace

Supports supportsOf(const SchedModel &m) {
  int n = m.nbTasks(), lo = INT_MAX, hi = INT_MIN;
  for (const SchedTask &t : m.tasks) {
    lo = std::min(lo, t.start.lo);
    hi = std::max(hi, t.start.hi + t.duration.hi);
  }
  Supports out;
  // These extremes remain if no solution exists, so found must be checked before the bounds are
  // used.
  out.minStart.assign(n, INT_MAX);
  out.maxStart.assign(n, INT_MIN);
  out.maxEnd.assign(n, INT_MIN);
  out.maxResource.assign(n, INT_MIN);
  // The profile spans the least start to the greatest possible end: starts from 2 and ends up to 8
  // need 7 slots, with time 7 in slot 5.
  SupportSearch search{m, out, std::vector<int>(std::max(0, hi - lo) + 1), std::vector<int>(n),
                       std::vector<int>(n), std::vector<int>(n), lo};
  Range c = m.disjunctive ? Range{1, 1} : m.capacity;
  // One full search per capacity value; they can share the profile because place restores it to
  // zero.
  for (search.capacity = c.lo; search.capacity <= c.hi; ++search.capacity) search.place(0);
  return out;
}

// Expects a fresh p, since variables are appended to its vectors.
void postModel(const SchedModel &m, Posted &p) {
  int n = m.nbTasks();
  for (const SchedTask &t : m.tasks) {
    p.starts.push_back(cs_createCSint(t.start.lo, t.start.hi));
    p.durations.push_back(cs_createCSint(t.duration.lo, t.duration.hi));
    p.resources.push_back(cs_createCSint(t.resource.lo, t.resource.hi));
  }
  p.limit = cs_createCSint(m.capacity.lo, m.capacity.hi);
  p.all = p.starts;
  p.all.insert(p.all.end(), p.durations.begin(), p.durations.end());
  // Resources and limit are created for a disjunctive model too, but stay out of all, which must
  // match nbVars.
  if (!m.disjunctive) {
    p.all.insert(p.all.end(), p.resources.begin(), p.resources.end());
    p.all.push_back(p.limit);
  }
  if (m.strong)
    p.ok = m.disjunctive ? cs_Unary(p.starts.data(), p.durations.data(), n)
                         : cs_CumulativeStrong(p.starts.data(), p.durations.data(),
                                               p.resources.data(), n, p.limit);
  else
    p.ok = m.disjunctive ? cs_Disjunctive(p.starts.data(), p.durations.data(), n)
                         : cs_Cumulative(p.starts.data(), p.durations.data(), p.resources.data(),
                                         n, p.limit);
}
