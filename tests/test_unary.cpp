// The unary resource's filter on plain task bounds: on random task sets of
// 2 to 7 tasks (durations 0 and variable durations included) it removes no
// start or end of a schedule found by brute force and fails only where none
// exists; at its fixpoint the pairwise, detectable-precedence,
// edge-finding, not-last and overload rules hold on both sides; and on
// small named cases it reaches the bound each rule gives.
#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

#include "cumulative_model.h"
#include "qorv_schedule.h"
#include "support.h"

namespace {

std::vector<TaskBounds> boundsOf(const SchedModel &m) {
  std::vector<TaskBounds> t;
  for (const SchedTask &k : m.tasks)
    t.push_back({k.start.lo, (long long)k.start.hi + k.duration.lo, k.duration.lo, 1,
                 (long long)k.start.hi + k.duration.hi, 1});
  return t;
}

std::string show(const std::vector<TaskBounds> &t) {
  std::ostringstream os;
  for (const TaskBounds &k : t) os << " {est " << k.est << " lct " << k.lct << " p " << k.p << "}";
  return os.str();
}

bool filter(std::vector<TaskBounds> &t) {
  SchedScratch *s = rcsCreateSchedScratch((int)t.size());
  bool ok = rcsUnaryFilter(s, t.data(), (int)t.size());
  rcsFreeSchedScratch(s);
  return ok;
}

// 2 to 7 tasks over a horizon that leaves room for most of them.
SchedModel randomUnaryModel(std::mt19937 &rng) {
  auto draw = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (;;) {
    SchedModel m;
    m.disjunctive = true;
    int n = draw(2, 7);
    double assignments = 1;
    for (int i = 0; i < n; ++i) {
      int s = draw(0, 2 * n), d = draw(0, 4), ws = draw(0, 3 * n), wd = draw(0, 2) / 2;
      m.tasks.push_back({{s, s + ws}, {d, d + wd}, {1, 1}});
      assignments *= (ws + 1) * (wd + 1);
    }
    if (assignments <= 100000) return m;
  }
}

TEST_F(Solver, UnaryFilterKeepsEverySchedule) {
  std::mt19937 rng(24);
  int pruned = 0, failed = 0;
  for (int round = 0; round < 3000; ++round) {
    SchedModel m = randomUnaryModel(rng);
    Supports sup = supportsOf(m);
    std::vector<TaskBounds> t = boundsOf(m), before = t;
    bool ok = filter(t);
    std::ostringstream where;
    where << m << " ->" << show(t);
    if (!ok) {
      ++failed;
      EXPECT_FALSE(sup.found) << "failed on a model with a schedule: " << where.str();
      continue;
    }
    if (!sup.found) continue;
    for (int i = 0; i < m.nbTasks(); ++i) {
      const TaskBounds &k = t[i];
      ASSERT_LE(k.est, sup.minStart[i]) << "task " << i << ": " << where.str();
      ASSERT_GE(k.lct - k.p, sup.maxStart[i]) << "task " << i << ": " << where.str();
      ASSERT_GE(k.endMax, sup.maxEnd[i]) << "task " << i << ": " << where.str();
      if (k.p == 0) {
        ASSERT_EQ(k.est, before[i].est) << "a task of duration 0 moved: " << where.str();
      }
      pruned += k.est != before[i].est || k.lct != before[i].lct || k.endMax != before[i].endMax;
    }
  }
  // The models exercise the filter: it prunes and fails on many of them.
  EXPECT_GT(pruned, 500);
  EXPECT_GT(failed, 100);
}

// The earliest completion of a set: the largest est of a member plus the
// durations of the members starting no earlier.
long long ectOf(const std::vector<TaskBounds> &t, unsigned set) {
  long long best = LLONG_MIN;
  for (size_t a = 0; a < t.size(); ++a) {
    if (!(set >> a & 1)) continue;
    long long sum = 0;
    for (size_t b = 0; b < t.size(); ++b)
      if (set >> b & 1 && t[b].est >= t[a].est) sum += t[b].p;
    best = std::max(best, t[a].est + sum);
  }
  return best;
}

// The rules the filter promises at its fixpoint, raising est; a message
// naming the first one that does not hold, empty when all hold.
std::string violatedRule(const std::vector<TaskBounds> &t) {
  int n = (int)t.size();
  auto lst = [&](int i) { return t[i].lct - t[i].p; };
  auto ect = [&](int i) { return t[i].est + t[i].p; };
  for (unsigned set = 1; set < 1u << n; ++set) {
    long long lct = LLONG_MIN, lstMax = LLONG_MIN;
    for (int j = 0; j < n; ++j)
      if (set >> j & 1) lct = std::max(lct, t[j].lct), lstMax = std::max(lstMax, lst(j));
    if (ectOf(t, set) > lct) return "overload";
    for (int i = 0; i < n; ++i) {
      if (set >> i & 1) continue;
      long long withI = ectOf(t, set | 1u << i);
      if (withI > lct && t[i].est < ectOf(t, set)) return "edge-finding on task " + std::to_string(i);
      bool notLastSet = true;
      for (int j = 0; j < n; ++j)
        if (set >> j & 1) notLastSet = notLastSet && lst(j) < t[i].lct;
      if (notLastSet && ectOf(t, set) > lst(i) && t[i].lct > lstMax)
        return "not-last on task " + std::to_string(i);
    }
  }
  for (int i = 0; i < n; ++i) {
    unsigned before = 0;
    for (int j = 0; j < n; ++j) {
      if (j == i || lst(j) >= ect(i)) continue;
      before |= 1u << j;
      if (t[i].est < ect(j)) return "pairwise precedence on task " + std::to_string(i);
    }
    if (before && t[i].est < ectOf(t, before)) return "detectable precedence on task " + std::to_string(i);
  }
  return "";
}

std::vector<TaskBounds> mirrored(const std::vector<TaskBounds> &t) {
  std::vector<TaskBounds> m = t;
  for (TaskBounds &k : m) std::swap(k.est, k.lct), k.est = -k.est, k.lct = -k.lct;
  return m;
}

TEST_F(Solver, UnaryFilterReachesTheFixpointOfItsRules) {
  std::mt19937 rng(7);
  int checked = 0;
  for (int round = 0; round < 20000; ++round) {
    int n = std::uniform_int_distribution<int>(2, 7)(rng);
    std::vector<TaskBounds> t;
    for (int i = 0; i < n; ++i) {
      long long est = std::uniform_int_distribution<int>(0, 12)(rng);
      long long p = std::uniform_int_distribution<int>(1, 5)(rng);
      long long lct = est + p + std::uniform_int_distribution<int>(0, 10)(rng);
      t.push_back({est, lct, p, 1, lct, 1});
    }
    std::vector<TaskBounds> given = t;
    if (!filter(t)) continue;
    ++checked;
    EXPECT_EQ(violatedRule(t), "") << show(given) << " ->" << show(t);
    EXPECT_EQ(violatedRule(mirrored(t)), "") << "(mirror) " << show(given) << " ->" << show(t);
    for (int i = 0; i < n; ++i) EXPECT_LE(t[i].endMax, given[i].endMax);
  }
  EXPECT_GT(checked, 5000);
}

struct UnaryCase {
  const char *name;
  std::vector<TaskBounds> tasks;
  bool consistent;
  std::vector<std::pair<long long, long long>> bounds;  // est and lct after filtering
};

void PrintTo(const UnaryCase &c, std::ostream *os) { *os << c.name; }

class UnaryCases : public ::testing::TestWithParam<UnaryCase> {};

TEST_P(UnaryCases, FilteredBounds) {
  const UnaryCase &c = GetParam();
  cs_init();
  std::vector<TaskBounds> t = c.tasks;
  bool ok = filter(t);
  cs_end();
  ASSERT_EQ(ok, c.consistent);
  if (!ok) return;
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].est, c.bounds[i].first) << "task " << i;
    EXPECT_EQ(t[i].lct, c.bounds[i].second) << "task " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, UnaryCases,
    ::testing::Values(
        // Three tasks of 2 in [0, 5): no room.
        UnaryCase{"overload", {{0, 5, 2, 1, 5, 1}, {0, 5, 2, 1, 5, 1}, {0, 5, 2, 1, 5, 1}}, false, {}},
        // A must start by 1 and B cannot end by then: B follows A.
        UnaryCase{"detectable_precedence", {{0, 4, 3, 1, 4, 1}, {0, 10, 2, 1, 10, 1}}, true,
                  {{0, 4}, {3, 10}}},
        // A and B fill [0, 6); C cannot fit among them and goes after both,
        // which no pair of tasks shows.
        UnaryCase{"edge_finding", {{0, 6, 3, 1, 6, 1}, {0, 6, 3, 1, 6, 1}, {0, 20, 2, 1, 20, 1}},
                  true, {{0, 6}, {0, 6}, {6, 20}}},
        // i cannot end last of {i, j, k}: it ends by the latest start of j or k.
        UnaryCase{"not_last", {{0, 10, 3, 1, 10, 1}, {0, 12, 4, 1, 12, 1}, {1, 13, 4, 1, 13, 1}},
                  true, {{0, 9}, {0, 12}, {1, 13}}},
        // A task of duration 0 takes no room.
        UnaryCase{"zero_duration", {{0, 3, 3, 1, 3, 1}, {1, 1, 0, 1, 1, 1}}, true, {{0, 3}, {1, 1}}}),
    CaseName());

}  // namespace

// ---- cs_Unary as posted ------------------------------------------------------------------

std::vector<CSint *> fresh(const std::vector<Range> &ranges) {
  std::vector<CSint *> v;
  for (Range r : ranges) v.push_back(cs_createCSint(r.lo, r.hi));
  return v;
}

std::string boundsText(const std::vector<CSint *> &v) {
  std::string s;
  for (CSint *x : v) s.append(dom(x)).append(" ");
  return s;
}

TEST_F(Solver, UnaryRefusesBadCallsWithoutChangingAnything) {
  std::vector<CSint *> s = fresh({{0, 10}, {0, 10}}), d = fresh({{-1, 3}, {3, 3}});
  std::vector<CSint *> holed = {s[0], nullptr};
  std::string before = boundsText(s) + boundsText(d);
  struct Call {
    const char *what;
    CSint **starts, **durations;
    int n;
  } calls[] = {{"null starts", nullptr, d.data(), 2},
               {"null durations", s.data(), nullptr, 2},
               {"null element", holed.data(), d.data(), 2},
               {"negative size", s.data(), d.data(), -1}};
  for (const Call &c : calls) {
    cs_initErr();
    EXPECT_FALSE(cs_Unary(c.starts, c.durations, c.n)) << c.what;
    EXPECT_EQ(cs_getErr(), CS_ERR_ARGUMENT) << c.what;
    EXPECT_EQ(boundsText(s) + boundsText(d), before) << c.what;
    EXPECT_EQ(s[0]->_constraints, nullptr) << c.what;
  }
  cs_initErr();
  EXPECT_TRUE(cs_Unary(nullptr, nullptr, 0));
  EXPECT_EQ(cs_getErr(), CS_ERR_NONE);
  // A start whose latest end leaves the 32-bit range.
  std::vector<CSint *> far = fresh({{0, INT_MAX - 2}, {0, 10}});
  EXPECT_FALSE(cs_Unary(far.data(), d.data(), 2));
  EXPECT_EQ(cs_getErr(), CS_ERR_OVERFLOW);
  EXPECT_EQ(boundsText(far) + boundsText(d), "{0..2147483645} {0..10} {-1..3} 3 ");
}

TEST(UnaryCalls, BeforeInitIsRefused) {
  cs_initErr();
  EXPECT_FALSE(cs_Unary(nullptr, nullptr, 1));
  EXPECT_EQ(cs_getErr(), CS_ERR_ARGUMENT);
}

TEST_F(Solver, UnaryPropagatesLaterDecisionsUntilItsContextIsRestored) {
  std::vector<CSint *> s = fresh({{0, 10}, {0, 10}, {0, 20}}), d = fresh({{-2, 3}, {3, 3}, {2, 2}});
  cs_saveContext();
  ASSERT_TRUE(cs_Unary(s.data(), d.data(), 3));
  EXPECT_EQ(boundsText(d), "{0..3} 3 2 ");
  EXPECT_TRUE(cs_EQ(d[0], 3));
  EXPECT_TRUE(cs_LE(s[0], 2));
  EXPECT_TRUE(cs_LE(s[1], 4));
  // Task 1 cannot start by task 0's latest start: it follows task 0. Both
  // end by 7 and fill [0, 6): task 2 goes after them (edge-finding).
  EXPECT_EQ(boundsText(s), "{0, 1} {3, 4} {6..20} ");
  cs_restoreContext();
  EXPECT_EQ(s[0]->_constraints, nullptr);
  EXPECT_TRUE(cs_LE(s[0], 2));
  EXPECT_TRUE(cs_LE(s[1], 4));
  EXPECT_EQ(boundsText(s), "{0..2} {0..4} {0..20} ");
}

TEST_F(Solver, UnaryCutsStartsThatWouldOverlapACompulsoryPart) {
  // Task 0 surely runs over [5, 8): task 1 (at least 2 long) cannot start
  // in 4..7, and no bound rule moves its bounds. Task 2 also has a part
  // that surely runs, [12, 13), which cuts 11 and 12 from task 1.
  std::vector<CSint *> s = fresh({{4, 5}, {0, 20}, {10, 12}}), d = fresh({{4, 4}, {2, 5}, {3, 3}});
  cs_saveContext();
  ASSERT_TRUE(cs_Unary(s.data(), d.data(), 3));
  EXPECT_EQ(boundsText(s), "{4, 5} {0..3, 8..10, 13..20} {10..12} ");
  // Fixing task 0 widens its part to [4, 8): 3 goes as well.
  EXPECT_TRUE(cs_EQ(s[0], 4));
  EXPECT_EQ(dom(s[1]), "{0..2, 8..10, 13..20}");
  cs_restoreContext();
  EXPECT_EQ(dom(s[1]), "{0..20}");
}

TEST_F(Solver, UnaryLowersADurationToTheNextTaskStart) {
  std::vector<CSint *> s = fresh({{0, 0}, {5, 5}}), d = fresh({{1, 10}, {2, 2}});
  ASSERT_TRUE(cs_Unary(s.data(), d.data(), 2));
  EXPECT_EQ(dom(d[0]), "{1..5}");
}

TEST(UnaryCalls, PostingUnderFailingAllocationsLeavesNothingAttached) {
  std::vector<CSint *> s, d;
  std::string before;
  long points = sweepAllocationFailures(
      Session::PerRun,
      [&] {
        useFixedLocator();
        s = fresh({{0, 10}, {0, 10}});
        d = fresh({{3, 3}, {3, 3}});
        before = boundsText(s);
        cs_saveContext();
      },
      [&] { return cs_Unary(s.data(), d.data(), 2); },
      [&](bool result, bool failed) {
        EXPECT_EQ(result, !failed);
        if (!failed) return;
        cs_restoreContext();
        for (CSint *v : s) EXPECT_EQ(v->_constraints, nullptr);
        EXPECT_EQ(boundsText(s), before);
      });
  EXPECT_GT(points, 0) << "posting allocates nothing";
}

// A variable that is one task's start and another's duration: narrowing it
// as a start moves the other task, so the constraint runs again on its own
// narrowings. Here every placement overlaps once b = 1.
TEST_F(Solver, AVariableInTwoPlacesIsPropagatedUnderBoth) {
  for (int strong = 0; strong < 2; ++strong) {
    SCOPED_TRACE(strong ? "cs_CumulativeStrong" : "cs_Unary");
    int base = cs_saveContext();
    CSint *a = cs_createCSint(1, 3);
    CSint *b = cs_createCSintFromDomain(std::vector<int>{1, 5}.data(), 2);
    static CSint *starts[2], *durations[2], *ones[2];
    starts[0] = a, starts[1] = b, durations[0] = b, durations[1] = a;
    ones[0] = ones[1] = CSINT(1);
    ASSERT_TRUE(strong ? cs_CumulativeStrong(starts, durations, ones, 2, CSINT(1)) : cs_Unary(starts, durations, 2));
    EXPECT_FALSE(cs_EQ(b, 1));
    cs_restoreContextUntil(base);
  }
}
