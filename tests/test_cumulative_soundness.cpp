// The cumulative and disjunctive constraints, classic and strong, against
// brute force: on random small models, posting and every propagation of a
// search keep each value that belongs to a solution still compatible with
// the decisions, every leaf of the search is a solution, the search meets
// every solution once, and cs_findAll lists exactly the solutions. Models that once lost a
// solution stay as named cases.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <sstream>

#include "cumulative_model.h"
#include "support.h"

namespace {

struct Checker {
  const SchedModel &model;
  const std::vector<std::vector<int>> &solutions;
  Posted &posted;
  std::vector<int> decided;  // the value fixed by the search, or undecided
  static constexpr int undecided = INT_MIN;  // no model holds it
  long leaves = 0;
  std::string fault;

  bool compatible(const std::vector<int> &s) const {
    for (size_t v = 0; v < s.size(); ++v)
      if (decided[v] != undecided && s[v] != decided[v]) return false;
    return true;
  }

  // Every solution compatible with the decisions lies in the domains.
  bool keepsSolutions(const char *where) {
    for (const auto &s : solutions) {
      if (!compatible(s)) continue;
      for (size_t v = 0; v < s.size(); ++v)
        if (!cs_isIn(posted.all[v], s[v])) {
          std::ostringstream os;
          os << where << ": variable " << v << " lost value " << s[v] << " of solution";
          for (int x : s) os << " " << x;
          os << " after decisions";
          for (size_t w = 0; w < decided.size(); ++w)
            if (decided[w] != undecided) os << " v" << w << "=" << decided[w];
          fault = os.str();
          return false;
        }
    }
    return true;
  }

  bool anyCompatible() const {
    for (const auto &s : solutions)
      if (compatible(s)) return true;
    return false;
  }

  bool search() {
    int var = -1;
    for (size_t v = 0; v < posted.all.size(); ++v)
      if (cs_isFree(posted.all[v])) {
        var = (int)v;
        break;
      }
    if (var < 0) {
      std::vector<int> values;
      for (CSint *x : posted.all) values.push_back(cs_getMin(x));
      if (!respectsResource(model, values)) {
        fault = "a leaf of the search is not a solution";
        return false;
      }
      ++leaves;
      return true;
    }
    CSint *x = posted.all[var];
    for (int value : std::vector<int>(domainOf(x))) {
      cs_saveContext();
      decided[var] = value;
      bool ok = cs_EQ(x, value);
      bool good = ok ? keepsSolutions("propagation") && search() : !anyCompatible();
      if (!ok && !good) keepsSolutions("propagation (failed)");
      if (!ok && !good && fault.empty()) fault = "a decision that leads to a solution failed";
      decided[var] = undecided;
      cs_restoreContext();
      if (!good) return false;
    }
    return true;
  }

  static std::vector<int> domainOf(CSint *x) {
    std::vector<int> d;
    for (int v = cs_getMin(x); v <= cs_getMax(x); ++v)
      if (cs_isIn(x, v)) d.push_back(v);
    return d;
  }
};

std::set<std::vector<int>> *foundSet;
std::vector<int> *foundOrderProblem;

void collect(CSint **array, int size) {
  std::vector<int> values;
  for (int i = 0; i < size; ++i) values.push_back(cs_getValue(array[i]));
  if (!foundSet->insert(values).second) foundOrderProblem->push_back(1);
}

// An empty string when the library agrees with brute force on m, else the fault.
std::string crossCheck(const SchedModel &m) {
  auto solutions = bruteForce(m);
  cs_init();
  Posted p;
  postModel(m, p);
  std::string fault;
  if (!p.ok) {
    if (!solutions.empty()) fault = "posting failed on a model with solutions";
  } else {
    Checker c{m, solutions, p, std::vector<int>(p.all.size(), Checker::undecided), 0, ""};
    if (c.keepsSolutions("posting") && c.search() && c.leaves != (long)solutions.size())
      c.fault = "the search met " + std::to_string(c.leaves) + " leaves for " +
                std::to_string(solutions.size()) + " solutions";
    fault = c.fault;
    if (fault.empty()) {
      std::set<std::vector<int>> found;
      std::vector<int> duplicates;
      foundSet = &found;
      foundOrderProblem = &duplicates;
      cs_findAll(p.all.data(), (int)p.all.size(), cs_findFreeVar, collect);
      std::set<std::vector<int>> expected(solutions.begin(), solutions.end());
      if (!duplicates.empty())
        fault = "cs_findAll gave a solution twice";
      else if (found != expected)
        fault = "cs_findAll found " + std::to_string(found.size()) + " solutions for " +
                std::to_string(expected.size());
    }
  }
  cs_end();
  if (fault.empty()) return fault;
  std::ostringstream os;
  os << fault << "\n  model: " << m;
  return os.str();
}

SchedTask task(Range s, Range d, Range r = {1, 1}) { return {s, d, r}; }

// Models on which a rule lost solutions before it was mended.
struct Regression {
  const char *name;
  SchedModel model;
};

std::ostream &operator<<(std::ostream &os, const Regression &r) { return os << r.name; }

const Regression regressions[] = {
    // The end bound of a task that would not fit when started late was
    // lowered further, to another task's latest start: here task 1's end
    // went to 3 in the window [3, 8), though 1 2 4 6 / 1 2 2 4 is a solution.
    {"EndTooLateKeepsItsEnergyBound",
     {true, {task({1, 3}, {1, 3}), task({2, 3}, {2, 4}), task({3, 6}, {2, 4}), task({5, 6}, {4, 4})}}},
    // A start pushed because the task would not fit when started early was
    // snapped forward to another task's earliest end, which that task may
    // pass: task 3's start went from 4 to 5 (task 0's earliest end) in the
    // window [2, 5), though task 0 may start at 3 and task 3 at 4.
    {"StartTooEarlyIsNotSnapped",
     {false,
      {task({1, 3}, {4, 4}, {1, 1}), task({2, 4}, {1, 1}, {1, 1}), task({1, 2}, {2, 2}, {3, 3}),
       task({3, 5}, {3, 4}, {2, 3}), task({4, 6}, {1, 1}, {0, 1}), task({5, 6}, {4, 4}, {0, 0})},
      {3, 3}}},
    {"StartTooEarlyIsNotSnappedOnALongerHorizon",
     {false,
      {task({6, 6}, {4, 4}, {1, 2}), task({4, 6}, {3, 4}, {3, 3}), task({2, 3}, {4, 4}, {2, 3}),
       task({6, 6}, {2, 2}, {0, 1}), task({3, 5}, {1, 1}, {1, 2}), task({0, 2}, {4, 4}, {3, 3})},
      {4, 5}}},
};

class Regressions : public ::testing::TestWithParam<Regression> {};

TEST_P(Regressions, AgreeWithBruteForce) { EXPECT_EQ(crossCheck(GetParam().model), ""); }

TEST_P(Regressions, StrongConstraintsAgreeWithBruteForce) {
  SchedModel m = GetParam().model;
  m.strong = true;
  EXPECT_EQ(crossCheck(m), "");
}

INSTANTIATE_TEST_SUITE_P(CumulativeSoundness, Regressions, ::testing::ValuesIn(regressions),
                         [](const ::testing::TestParamInfo<Regression> &info) {
                           return std::string(info.param.name);
                         });

// QORV_SCHED_SEED and QORV_SCHED_MODELS pick other models for a longer run by hand.
long fromEnvironment(const char *name, long fallback) {
  const char *text = std::getenv(name);
  return text ? std::strtol(text, nullptr, 10) : fallback;
}

void randomModelsAgreeWithBruteForce(unsigned seed, long count, int least) {
  std::mt19937 rng((unsigned)fromEnvironment("QORV_SCHED_SEED", seed));
  count = fromEnvironment("QORV_SCHED_MODELS", count);
  int failures = 0;
  for (long k = 0; k < count && failures < 5; ++k) {
    SchedModel m = randomModel(rng, 4000, least);
    std::string fault = crossCheck(m);
    if (!fault.empty()) {
      ++failures;
      ADD_FAILURE() << "model " << k << ": " << fault;
    }
  }
}

TEST(CumulativeSoundness, RandomModelsAgreeWithBruteForce) {
  randomModelsAgreeWithBruteForce(20261219, 3000, 0);
}

// Negative durations make empty tasks and negative heights use nothing,
// whichever task holds them.
TEST(CumulativeSoundness, NegativeDurationsAndHeightsAgreeWithBruteForce) {
  randomModelsAgreeWithBruteForce(20270104, 2000, -2);
}

// Models whose tasks sit at either end of the 32-bit range: the tasks at one
// end share the resource, and the horizon is wider than an int.
TEST(CumulativeSoundness, TasksAtBothEndsOfTheRangeAgreeWithBruteForce) {
  std::mt19937 rng(20270105);
  int failures = 0;
  for (long k = 0; k < 400 && failures < 5; ++k) {
    SchedModel m = randomModel(rng, 4000);
    for (SchedTask &t : m.tasks) {
      int shift = rng() % 2 ? INT_MAX - 40 : INT_MIN + 10;
      t.start = {t.start.lo + shift, t.start.hi + shift};
    }
    std::string fault = crossCheck(m);
    if (!fault.empty()) {
      ++failures;
      ADD_FAILURE() << "model " << k << ": " << fault;
    }
  }
}

// cs_Unary and cs_CumulativeStrong on models of 2 to 7 tasks.
TEST(CumulativeSoundness, StrongConstraintsOnRandomModelsAgreeWithBruteForce) {
  std::mt19937 rng((unsigned)fromEnvironment("QORV_SCHED_SEED", 20240024));
  long count = fromEnvironment("QORV_SCHED_MODELS", 3000);
  int failures = 0;
  for (long k = 0; k < count && failures < 5; ++k) {
    SchedModel m = randomModel(rng, 4000, 0, 7);
    m.strong = true;
    std::string fault = crossCheck(m);
    if (!fault.empty()) {
      ++failures;
      ADD_FAILURE() << "model " << k << ": " << fault;
    }
  }
}

}  // namespace
