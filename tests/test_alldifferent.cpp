// All-different, domain consistent (matching and components), bounds
// consistent (Hall intervals) and with an exempt value: against brute force
// on random small models, the prunings that tell the strengths apart,
// repeated variables, the value limit, and running out of memory.
#include "graph_check.h"

namespace {

using graph_check::Claim;
using brute::Tuple;

bool allDifferent(const Tuple &t) {
  for (size_t i = 0; i < t.size(); ++i)
    for (size_t j = i + 1; j < t.size(); ++j)
      if (t[i] == t[j]) return false;
  return true;
}

bool allDifferentExcept(const Tuple &t, int except) {
  for (size_t i = 0; i < t.size(); ++i)
    for (size_t j = i + 1; j < t.size(); ++j)
      if (t[i] == t[j] && t[i] != except) return false;
  return true;
}

struct Strength {
  const char *name;
  bool (*post)(CSint *const *vars, int n);
  Claim claim;
  bool spread;  // values far apart (too wide for checking bounds)
};

const Strength strengths[] = {
    {"Domain", cs_AllDifferentDom, Claim::Domain, true},
    {"Bounds", cs_AllDifferentBounds, Claim::Bounds, false},
};

class AllDifferentStrength : public ::testing::TestWithParam<Strength> {};

TEST_P(AllDifferentStrength, AgreesWithBruteForceOnRandomModels) {
  std::mt19937 rng(2025);
  int posted = 0;
  for (int round = 0; round < 400 && !HasFatalFailure(); ++round) {
    int n = 2 + (int)(rng() % 4);
    std::vector<int> pool = graph_check::randomPool(rng, n - 1 + (int)(rng() % 4), GetParam().spread);
    std::vector<std::vector<int>> domains;
    for (int i = 0; i < n; ++i) domains.push_back(graph_check::subsetOf(rng, pool));
    SCOPED_TRACE("round " + std::to_string(round));
    posted += graph_check::check(
        domains, [&](std::vector<CSint *> &x) { return GetParam().post(x.data(), (int)x.size()); },
        allDifferent, GetParam().claim, rng);
  }
  EXPECT_GT(posted, 100);  // the rounds are not mostly inconsistent ones
}

INSTANTIATE_TEST_SUITE_P(Strengths, AllDifferentStrength, ::testing::ValuesIn(strengths), CaseName());

TEST(AllDifferentExcept, AgreesWithBruteForceOnRandomModels) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300 && !::testing::Test::HasFatalFailure(); ++round) {
    int n = 2 + (int)(rng() % 4);
    std::vector<int> pool = graph_check::randomPool(rng, n - 1 + (int)(rng() % 3), true);
    // The exempt value among the values, or just below them.
    int except = rng() % 2 ? pool[rng() % pool.size()] : (int)std::max<long long>(INT_MIN, pool[0] - 1LL);
    if (rng() % 2) pool.push_back(except);
    std::vector<std::vector<int>> domains;
    for (int i = 0; i < n; ++i) {
      std::vector<int> d = graph_check::subsetOf(rng, pool);
      std::sort(d.begin(), d.end());
      d.erase(std::unique(d.begin(), d.end()), d.end());
      domains.push_back(d);
    }
    SCOPED_TRACE("round " + std::to_string(round) + ", except " + std::to_string(except));
    graph_check::check(
        domains,
        [&](std::vector<CSint *> &x) { return cs_AllDifferentExceptDom(x.data(), (int)x.size(), except); },
        [&](const Tuple &t) { return allDifferentExcept(t, except); }, Claim::Domain, rng);
  }
}

// What each strength leaves of the same domains: cs_AllNeq sees no fixed
// value, the bounds see a Hall interval only when the domains have no holes
// inside it, the matching sees every Hall set.
struct PruningCase {
  const char *name;
  std::vector<std::vector<int>> domains;
  const char *byAllNeq, *byBounds, *byDomain;  // the last variable's domain after posting
};

const PruningCase pruningCases[] = {
    {"HallInterval", {{1, 2}, {1, 2}, {1, 2, 3}}, "{1..3}", "3", "3"},
    {"HallSetWithAHole", {{1, 3}, {1, 3}, {1, 2, 3}}, "{1..3}", "{1..3}", "2"},
    {"HallIntervalInTheMiddle", {{4, 5}, {4, 5}, {3, 4, 5, 6}}, "{3..6}", "{3..6}", "{3, 6}"},
    {"NoHallSet", {{1, 2}, {2, 3}, {1, 3}}, "{1, 3}", "{1, 3}", "{1, 3}"},
    {"AtTheTopEdge", {{INT_MAX - 1, INT_MAX}, {INT_MAX - 1, INT_MAX}, {INT_MAX - 2, INT_MAX - 1, INT_MAX}},
     "{2147483645..2147483647}", "2147483645", "2147483645"},
    {"AtTheBottomEdge", {{INT_MIN, INT_MIN + 1}, {INT_MIN, INT_MIN + 1}, {INT_MIN, INT_MIN + 1, INT_MIN + 2}},
     "{-2147483648..-2147483646}", "-2147483646", "-2147483646"},
};

class AllDifferentPruning : public Solver, public ::testing::WithParamInterface<PruningCase> {};

TEST_P(AllDifferentPruning, EachStrengthLeavesItsOwnDomain) {
  struct {
    bool (*post)(CSint *const *, int);
    const char *expected;
  } runs[] = {{cs_AllNeq, GetParam().byAllNeq},
              {cs_AllDifferentBounds, GetParam().byBounds},
              {cs_AllDifferentDom, GetParam().byDomain}};
  for (auto &r : runs) {
    cs_saveContext();
    std::vector<CSint *> x = variablesOf(GetParam().domains);
    ASSERT_TRUE(r.post(x.data(), (int)x.size()));
    EXPECT_EQ(dom(x.back()), r.expected);
    cs_restoreContext();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AllDifferentPruning, ::testing::ValuesIn(pruningCases), CaseName());

class AllDifferent : public Solver {};

TEST_F(AllDifferent, PigeonholesFailAtPostingWithoutSearch) {
  // 40 variables over 39 values: the classic constraint only finds out by
  // search.
  for (bool (*post)(CSint *const *, int) : {cs_AllDifferentDom, cs_AllDifferentBounds}) {
    cs_saveContext();
    CSint **x = cs_createCSintArray(40, 1, 39);
    EXPECT_FALSE(post(x, 40));
    cs_restoreContext();
  }
}

TEST_F(AllDifferent, TheMatchingFollowsSearchAcrossRestores) {
  // A permutation of 8 variables: every solution found by search, through
  // many restores that leave the kept matching on values that came back.
  CSint **x = cs_createCSintArray(8, 0, 7);
  ASSERT_TRUE(cs_AllDifferentDom(x, 8));
  static int count;
  count = 0;
  cs_findAll(x, 8, cs_findFreeVar, [](CSint **, int) { ++count; });
  EXPECT_EQ(count, 40320);
}

TEST_F(AllDifferent, ARepeatedVariableFailsOrTakesTheExemptValue) {
  CSint *a = cs_createCSint(0, 5), *b = cs_createCSint(0, 5);
  CSint *twice[3] = {a, b, a};
  EXPECT_FALSE(cs_AllDifferentDom(twice, 3));
  EXPECT_FALSE(cs_AllDifferentBounds(twice, 3));
  EXPECT_EQ(cs_getNbConstraints(a), 0);
  ASSERT_TRUE(cs_AllDifferentExceptDom(twice, 3, 4));
  EXPECT_EQ(dom(a), "4");
  EXPECT_EQ(dom(b), "{0..5}");  // b may share the exempt value
  CSint *c = cs_createCSint(0, 3);
  CSint *again[2] = {c, c};
  EXPECT_FALSE(cs_AllDifferentExceptDom(again, 2, 4));
}

TEST_F(AllDifferent, FewerThanTwoVariablesPostNothing) {
  CSint *a = cs_createCSint(0, 5);
  for (bool (*post)(CSint *const *, int) : {cs_AllDifferentDom, cs_AllDifferentBounds}) {
    EXPECT_TRUE(post(&a, 1));
    EXPECT_TRUE(post(nullptr, 0));
    EXPECT_FALSE(post(&a, -1));
  }
  EXPECT_TRUE(cs_AllDifferentExceptDom(&a, 1, 0));
  EXPECT_FALSE(cs_AllDifferentExceptDom(&a, -1, 0));
  EXPECT_EQ(cs_getNbConstraints(a), 0);
}

TEST_F(AllDifferent, TooManyValuesForTheMatchingIsAnOverflow) {
  CSint *wide = cs_createCSint(INT_MIN, INT_MAX), *small = cs_createCSint(0, 1);
  CSint *x[2] = {wide, small};
  cs_initErr();
  EXPECT_FALSE(cs_AllDifferentDom(x, 2));
  EXPECT_EQ(cs_getErr(), CS_ERR_OVERFLOW);
  EXPECT_EQ(cs_getNbConstraints(wide), 0);
  // Bounds need no value table.
  ASSERT_TRUE(cs_AllDifferentBounds(x, 2));
  ASSERT_TRUE(cs_EQ(small, 0));
  ASSERT_TRUE(cs_EQ(wide, INT_MIN));
}

TEST_F(AllDifferent, ValuesFarApartAreIndexedThroughTheirTable) {
  // Three values a million apart: a table of three, not a span of a
  // million.
  CSint *a = domainOf({-500000, 500000}), *b = domainOf({-500000, 500000}),
        *c = domainOf({-500000, 0, 500000});
  CSint *x[3] = {a, b, c};
  ASSERT_TRUE(cs_AllDifferentDom(x, 3));
  EXPECT_EQ(dom(c), "0");
}

TEST(AllDifferentMemory, EveryFailedAllocationFailsThePostingAndLeavesNoRecord) {
  struct {
    const char *name;
    bool (*post)(std::vector<CSint *> &x);
    const char *first;  // the first variable's domain once posted
  } posters[] = {
      {"Dom", [](std::vector<CSint *> &x) { return cs_AllDifferentDom(x.data(), (int)x.size()); }, "{0, 3}"},
      {"Bounds", [](std::vector<CSint *> &x) { return cs_AllDifferentBounds(x.data(), (int)x.size()); },
       "{0..3}"},
      {"Except", [](std::vector<CSint *> &x) { return cs_AllDifferentExceptDom(x.data(), (int)x.size(), 2); },
       "{0..3}"},
  };
  for (auto &p : posters) {
    SCOPED_TRACE(p.name);
    brute::sweepAllocations(
        [](std::vector<CSint *> &x) { x = {cs_createCSint(0, 3), domainOf({1, 2}), domainOf({1, 2})}; },
        p.post, [&](std::vector<CSint *> &x) { EXPECT_EQ(dom(x[0]), p.first); });
  }
}

}  // namespace
