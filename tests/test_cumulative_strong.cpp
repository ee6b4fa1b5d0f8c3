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

// Narrows t in place. capMin carries the known lower bound of the capacity in and the raised one
// out; the scratch memory is sized for these tasks and lives for this one call.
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
    SchedModel m = randomModel(rng, 200000, 0, 7);
    // The filter knows tasks under a capacity only, so a disjunctive model becomes a cumulative of
    // capacity 1. This must precede supportsOf, so that brute force and filter judge the same
    // model.
    if (m.disjunctive) m.capacity = {1, 1};
    m.disjunctive = false;
    Supports sup = supportsOf(m);
    // The untouched copy serves to count the rounds' prunings further down.
    std::vector<TaskBounds> t = boundsOf(m), before = t;
    long long capMin = m.capacity.lo;
    bool ok = filter(t, m.capacity.hi, &capMin);
    std::ostringstream where;
    where << m << " ->" << show(t) << " capacity >= " << capMin;
    // Failing is right only when brute force found no schedule.
    if (!ok) {
      ++failed;
      EXPECT_FALSE(sup.found) << "failed on a model with a schedule: " << where.str();
      continue;
    }
    // The filter may miss that a model has no schedule; there are then no supports to compare
    // with.
    if (!sup.found) continue;
    // The filter may stay looser than the true extremes but never pass them: here the capacity
    // minimum must not exceed the smallest capacity of a schedule.
    ASSERT_LE(capMin, sup.minCapacity) << where.str();
    for (int i = 0; i < m.nbTasks(); ++i) {
      const TaskBounds &k = t[i];
      ASSERT_LE(k.est, sup.minStart[i]) << "task " << i << ": " << where.str();
      // lct belongs to the shortest duration, so lct - p is the latest start left: lct 6 and p 2
      // allow a start of 4, and a schedule starting at 5 would show a lost value.
      ASSERT_GE(k.lct - k.p, sup.maxStart[i]) << "task " << i << ": " << where.str();
      ASSERT_GE(k.endMax, sup.maxEnd[i]) << "task " << i << ": " << where.str();
      ASSERT_GE(k.rMax, sup.maxResource[i]) << "task " << i << ": " << where.str();
      pruned += k.est != before[i].est || k.lct != before[i].lct || k.endMax != before[i].endMax ||
                k.rMax != before[i].rMax;
    }
  }
  // A filter that did nothing would pass the checks above, so the test also demands a fair number
  // of prunings and failures.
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
      // endMax equals lct, so the duration is fixed, while rMax is the whole capacity, so the
      // resource may still grow above r.
      t.push_back({est, lct, p, r, lct, cap});
    }
    std::vector<TaskBounds> given = t;
    long long capMin = 0;
    if (!filter(t, cap, &capMin)) continue;
    ++checked;
    // Ends are at most 10 + 5 + 6 = 21, so these times cover the whole profile, whose peak the
    // returned capacity minimum must reach.
    for (long long x = -1; x < 30; ++x) ASSERT_LE(heightAt(t, x, t.size()), capMin) << show(given);
    for (size_t i = 0; i < t.size(); ++i) {
      // Without duration or resource a task takes no room and may lie on a full segment.
      if (t[i].p == 0 || t[i].r == 0) continue;
      // Started as early as its bounds allow, the task must fit on top of the others' compulsory
      // parts at each moment it runs; otherwise est could still have been raised and the filter
      // stopped too soon.
      for (long long x = t[i].est; x < t[i].est + t[i].p; ++x)
        ASSERT_LE(heightAt(t, x, i) + t[i].r, cap) << "task " << i << " at its est:" << show(given) << " ->" << show(t);
      // The mirror check for the latest placement, which catches an lct that should have been
      // lowered.
      for (long long x = t[i].lct - t[i].p; x < t[i].lct; ++x)
        ASSERT_LE(heightAt(t, x, i) + t[i].r, cap) << "task " << i << " at its lct:" << show(given) << " ->" << show(t);
    }
  }
  // Rounds on which the filter fails are skipped, so enough of them must get this far for the test
  // to mean anything.
  EXPECT_GT(checked, 5000);
}

struct CumulativeCase {
  const char *name;
  long long capacity;
  std::vector<TaskBounds> tasks;
  // When false the filter must fail, and bounds stays empty because it is never read.
  bool consistent;
  std::vector<std::pair<long long, long long>> bounds;  // est and lct after filtering
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const CumulativeCase &c, std::ostream *os) { *os << c.name; }

class CumulativeCases : public ::testing::TestWithParam<CumulativeCase> {};

TEST_P(CumulativeCases, FilteredBounds) {
  const CumulativeCase &c = GetParam();
  cs_init();
  std::vector<TaskBounds> t = c.tasks;
  long long capMin = 0;
  bool ok = filter(t, c.capacity, &capMin);
  // Closed before the assertion, because a failing ASSERT_EQ returns from the test at once and
  // would leave the session open.
  cs_end();
  ASSERT_EQ(ok, c.consistent);
  if (!ok) return;
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].est, c.bounds[i].first) << "task " << i;
    EXPECT_EQ(t[i].lct, c.bounds[i].second) << "task " << i;
  }
}

// Each task lists est, lct, p, r, endMax and rMax. The overload needs 5 x 2 = 10 units of energy
// where 2 x 4 = 8 exist. In the edge-finding case A and B use 4 + 4 = 8, all of [0, 4), so C's est
// goes from 0 to 4. In the time-table case A's latest start is 1 and its earliest end 3, and B, 2
// long, cannot fit before 1.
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

// ---- cs_CumulativeStrong as posted ---------------------------------------------------------

namespace {

std::vector<CSint *> fresh(const std::vector<Range> &ranges) {
  std::vector<CSint *> v;
  for (Range r : ranges) v.push_back(cs_createCSint(r.lo, r.hi));
  return v;
}

// Prints whole domains, not just bounds, each followed by a space; expected texts must therefore
// end in one too.
std::string boundsText(const std::vector<CSint *> &v) {
  std::string s;
  for (CSint *x : v) s.append(dom(x)).append(" ");
  return s;
}

TEST_F(Solver, CumulativeStrongRefusesBadCallsWithoutChangingAnything) {
  // Durations, resources and capacity start with negative minima on purpose: a refused call that
  // had already begun to raise them to 0 would change the text taken below.
  std::vector<CSint *> s = fresh({{0, 10}, {0, 10}}), d = fresh({{-1, 3}, {3, 3}}),
                       r = fresh({{-2, 2}, {1, 2}}), c = fresh({{-1, 2}});
  std::vector<CSint *> holed = {r[0], nullptr};
  std::string before = boundsText(s) + boundsText(d) + boundsText(r) + boundsText(c);
  struct Call {
    const char *what;
    CSint **starts, **durations, **resources;
    int n;
    CSint *limit;
  } calls[] = {{"null starts", nullptr, d.data(), r.data(), 2, c[0]},
               {"null durations", s.data(), nullptr, r.data(), 2, c[0]},
               {"null resources", s.data(), d.data(), nullptr, 2, c[0]},
               {"null element", s.data(), d.data(), holed.data(), 2, c[0]},
               {"null limit", s.data(), d.data(), r.data(), 2, nullptr},
               {"negative size", s.data(), d.data(), r.data(), -3, c[0]}};
  for (const Call &k : calls) {
    // Clears the code of the previous call, which would otherwise satisfy the check even if this
    // call set none.
    cs_initErr();
    EXPECT_FALSE(cs_CumulativeStrong(k.starts, k.durations, k.resources, k.n, k.limit)) << k.what;
    EXPECT_EQ(cs_getErr(), CS_ERR_ARGUMENT) << k.what;
    EXPECT_EQ(boundsText(s) + boundsText(d) + boundsText(r) + boundsText(c), before) << k.what;
  }
  // Capacity x horizon beyond 2^62.
  std::vector<CSint *> wide = fresh({{0, 2000000000}, {0, 10}});
  CSint *huge = cs_createCSint(0, INT_MAX);
  std::vector<CSint *> big = fresh({{INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}});
  cs_initErr();
  EXPECT_FALSE(cs_CumulativeStrong(wide.data(), d.data(), big.data(), 2, huge));
  EXPECT_EQ(cs_getErr(), CS_ERR_OVERFLOW);
  // The overflow is also found before the minima are raised, so the -1 is still there.
  EXPECT_EQ(boundsText(d), "{-1..3} 3 ");
  // Minima raised to 0 on a proper call.
  ASSERT_TRUE(cs_CumulativeStrong(s.data(), d.data(), r.data(), 2, c[0]));
  // The capacity minimum goes past 0 to 1, because the second task surely runs for 3 units of time
  // with a resource of at least 1.
  EXPECT_EQ(boundsText(d) + boundsText(r) + boundsText(c), "{0..3} 3 {0..2} {1, 2} {1, 2} ");
}

TEST(CumulativeStrongCalls, BeforeInitIsRefused) {
  cs_initErr();
  EXPECT_FALSE(cs_CumulativeStrong(nullptr, nullptr, nullptr, 1, nullptr));
  EXPECT_EQ(cs_getErr(), CS_ERR_ARGUMENT);
}

TEST_F(Solver, CumulativeStrongPropagatesLaterDecisionsUntilItsContextIsRestored) {
  // The classic's example: fixed starts 0 and 2, durations 3, resources 2.
  std::vector<CSint *> s = fresh({{0, 0}, {2, 2}, {0, 9}}), d = fresh({{3, 3}, {3, 3}, {1, 4}}),
                       r = fresh({{2, 2}, {2, 2}, {0, 3}});
  CSint *c = cs_createCSint(0, 5);
  // Opened before the posting, so that the restore below takes the constraint away together with
  // the decisions.
  cs_saveContext();
  ASSERT_TRUE(cs_CumulativeStrong(s.data(), d.data(), r.data(), 3, c));
  // The two fixed tasks run over [0, 3) and [2, 5) and need 2 + 2 = 4 units at time 2.
  EXPECT_EQ(dom(c), "{4, 5}");
  EXPECT_EQ(dom(r[2]), "{0..3}");
  EXPECT_TRUE(cs_LE(c, 4));
  // At height 4 over [2, 3), task 2 uses nothing there, or starts after.
  EXPECT_TRUE(cs_GE(r[2], 1));
  // With 1 unit and a duration of 1, task 2 can still start at 0 beside the first task, since 2 +
  // 1 stays within 4; its start loses nothing.
  EXPECT_EQ(boundsText(s), "0 2 {0..9} ");
  EXPECT_TRUE(cs_GE(r[2], 3));
  // At 3 units it fits beside neither fixed task, as 2 + 3 = 5 exceeds 4, so it must wait until
  // both have ended at 5.
  EXPECT_EQ(boundsText(s), "0 2 {5..9} ");
  cs_restoreContext();
  EXPECT_EQ(c->_constraints, nullptr);
  EXPECT_TRUE(cs_GE(r[2], 3));
  // The same decision on the resource now leaves the start alone, which shows that the constraint
  // is really gone.
  EXPECT_EQ(dom(s[2]), "{0..9}");
}

TEST(CumulativeStrongCalls, PostingUnderFailingAllocationsLeavesNothingAttached) {
  // Declared outside the lambdas because they share them: the setup refills them for each run, the
  // call posts on them and the check inspects them.
  std::vector<CSint *> s, d, r;
  CSint *c = nullptr;
  std::string before;
  long points = sweepAllocationFailures(
      Session::PerRun,
      [&] {
        useFixedLocator();
        s = fresh({{0, 10}, {0, 10}});
        d = fresh({{3, 3}, {3, 3}});
        r = fresh({{1, 1}, {1, 1}});
        c = cs_createCSint(1, 1);
        before = boundsText(s);
        // Last step of the setup, so the restore in the check undoes the posting and keeps the
        // variables.
        cs_saveContext();
      },
      [&] { return cs_CumulativeStrong(s.data(), d.data(), r.data(), 2, c); },
      [&](bool result, bool failed) {
        // The posting must return false exactly when an allocation failed in it.
        EXPECT_EQ(result, !failed);
        if (!failed) return;
        // A failed posting may leave part of its records behind until the restore; after it no
        // link and no narrowed start may remain.
        cs_restoreContext();
        for (CSint *v : s) EXPECT_EQ(v->_constraints, nullptr);
        EXPECT_EQ(c->_constraints, nullptr);
        EXPECT_EQ(boundsText(s), before);
      });
  EXPECT_GT(points, 0) << "posting allocates nothing";
}

}  // namespace
