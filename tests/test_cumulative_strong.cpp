// The strong cumulative filter on plain task bounds: on random models of 2
// to 7 tasks (fixed and variable durations and resources, durations and
// resources 0, a capacity variable) it removes no start, end, resource or
// capacity of a schedule found by brute force and fails only where none
// exists; at its fixpoint no task overlaps, on either side, a profile
// segment it cannot share; and on small named cases the energy and
// time-table edge-finding rules reach the bound they give.
#include <algorithm>
#include <random>
#include <sstream>

#include "cumulative_model.h"
#include "qorv_schedule.h"
#include "support.h"

namespace {

std::vector<TaskBounds> boundsOf(const SchedModel &m) {
  std::vector<TaskBounds> t;
  for (const SchedTask &k : m.tasks)
    t.push_back({k.start.lo, (long long)k.start.hi + k.duration.lo, k.duration.lo, k.resource.lo,
                 (long long)k.start.hi + k.duration.hi, k.resource.hi});
  return t;
}

std::string show(const std::vector<TaskBounds> &t) {
  std::ostringstream os;
  for (const TaskBounds &k : t)
    os << " {est " << k.est << " lct " << k.lct << " p " << k.p << " r " << k.r << " end<=" << k.endMax
       << " r<=" << k.rMax << "}";
  return os.str();
}

bool filter(std::vector<TaskBounds> &t, long long capMax, long long *capMin) {
  SchedScratch *s = rcsCreateSchedScratch((int)t.size());
  bool ok = rcsCumulativeFilter(s, t.data(), (int)t.size(), capMax, capMin);
  rcsFreeSchedScratch(s);
  return ok;
}

TEST_F(Solver, CumulativeFilterKeepsEverySchedule) {
  std::mt19937 rng(2011);
  int pruned = 0, failed = 0;
  for (int round = 0; round < 20000; ++round) {
    SchedModel m = randomModel(rng, 200000, 7);
    if (m.disjunctive) m.capacity = {1, 1};
    m.disjunctive = false;
    Supports sup = supportsOf(m);
    std::vector<TaskBounds> t = boundsOf(m), before = t;
    long long capMin = m.capacity.lo;
    bool ok = filter(t, m.capacity.hi, &capMin);
    std::ostringstream where;
    where << m << " ->" << show(t) << " capacity >= " << capMin;
    if (!ok) {
      ++failed;
      EXPECT_FALSE(sup.found) << "failed on a model with a schedule: " << where.str();
      continue;
    }
    if (!sup.found) continue;
    ASSERT_LE(capMin, sup.minCapacity) << where.str();
    for (int i = 0; i < m.nbTasks(); ++i) {
      const TaskBounds &k = t[i];
      ASSERT_LE(k.est, sup.minStart[i]) << "task " << i << ": " << where.str();
      ASSERT_GE(k.lct - k.p, sup.maxStart[i]) << "task " << i << ": " << where.str();
      ASSERT_GE(k.endMax, sup.maxEnd[i]) << "task " << i << ": " << where.str();
      ASSERT_GE(k.rMax, sup.maxResource[i]) << "task " << i << ": " << where.str();
      pruned += k.est != before[i].est || k.lct != before[i].lct || k.endMax != before[i].endMax ||
                k.rMax != before[i].rMax;
    }
  }
  EXPECT_GT(pruned, 300);
  EXPECT_GT(failed, 100);
}

// The profile of compulsory parts at time x, without task skip.
long long heightAt(const std::vector<TaskBounds> &t, long long x, size_t skip) {
  long long h = 0;
  for (size_t k = 0; k < t.size(); ++k)
    if (k != skip && t[k].p > 0 && t[k].lct - t[k].p <= x && x < t[k].est + t[k].p) h += t[k].r;
  return h;
}

TEST_F(Solver, CumulativeFilterLeavesNoTaskOnASegmentItCannotShare) {
  std::mt19937 rng(5);
  int checked = 0;
  for (int round = 0; round < 20000; ++round) {
    int n = std::uniform_int_distribution<int>(2, 7)(rng);
    long long cap = std::uniform_int_distribution<int>(1, 4)(rng);
    std::vector<TaskBounds> t;
    for (int i = 0; i < n; ++i) {
      long long est = std::uniform_int_distribution<int>(0, 10)(rng);
      long long p = std::uniform_int_distribution<int>(0, 5)(rng);
      long long r = std::uniform_int_distribution<int>(0, (int)cap)(rng);
      long long lct = est + p + std::uniform_int_distribution<int>(0, 6)(rng);
      t.push_back({est, lct, p, r, lct, cap});
    }
    std::vector<TaskBounds> given = t;
    long long capMin = 0;
    if (!filter(t, cap, &capMin)) continue;
    ++checked;
    for (long long x = -1; x < 30; ++x) ASSERT_LE(heightAt(t, x, t.size()), capMin) << show(given);
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i].p == 0 || t[i].r == 0) continue;
      for (long long x = t[i].est; x < t[i].est + t[i].p; ++x)
        ASSERT_LE(heightAt(t, x, i) + t[i].r, cap) << "task " << i << " at its est:" << show(given) << " ->" << show(t);
      for (long long x = t[i].lct - t[i].p; x < t[i].lct; ++x)
        ASSERT_LE(heightAt(t, x, i) + t[i].r, cap) << "task " << i << " at its lct:" << show(given) << " ->" << show(t);
    }
  }
  EXPECT_GT(checked, 5000);
}

struct CumulativeCase {
  const char *name;
  long long capacity;
  std::vector<TaskBounds> tasks;
  bool consistent;
  std::vector<std::pair<long long, long long>> bounds;  // est and lct after filtering
};

void PrintTo(const CumulativeCase &c, std::ostream *os) { *os << c.name; }

class CumulativeCases : public ::testing::TestWithParam<CumulativeCase> {};

TEST_P(CumulativeCases, FilteredBounds) {
  const CumulativeCase &c = GetParam();
  cs_init();
  std::vector<TaskBounds> t = c.tasks;
  long long capMin = 0;
  bool ok = filter(t, c.capacity, &capMin);
  cs_end();
  ASSERT_EQ(ok, c.consistent);
  if (!ok) return;
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].est, c.bounds[i].first) << "task " << i;
    EXPECT_EQ(t[i].lct, c.bounds[i].second) << "task " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CumulativeCases,
    ::testing::Values(
        // Five tasks of energy 2 in [0, 4) on capacity 2: none has a
        // compulsory part, the energy does not fit.
        CumulativeCase{"energy_overload", 2,
                       {{0, 4, 2, 1, 4, 1}, {0, 4, 2, 1, 4, 1}, {0, 4, 2, 1, 4, 1}, {0, 4, 2, 1, 4, 1},
                        {0, 4, 2, 1, 4, 1}},
                       false, {}},
        // A and B fill [0, 4) without compulsory parts; C starts after.
        CumulativeCase{"timetable_edge_finding", 2,
                       {{0, 4, 2, 2, 4, 2}, {0, 4, 2, 2, 4, 2}, {0, 10, 2, 1, 10, 1}}, true,
                       {{0, 4}, {0, 4}, {4, 10}}},
        // A's compulsory part [1, 3) at full capacity pushes B past it.
        CumulativeCase{"timetable", 2, {{0, 4, 3, 2, 4, 2}, {0, 9, 2, 1, 9, 1}}, true,
                       {{0, 4}, {3, 9}}},
        // Tasks of duration or resource 0 use nothing.
        CumulativeCase{"zero_use", 1, {{0, 3, 3, 1, 3, 1}, {1, 2, 0, 1, 2, 1}, {1, 3, 2, 0, 3, 1}},
                       true, {{0, 3}, {1, 2}, {1, 3}}}),
    CaseName());

}  // namespace
