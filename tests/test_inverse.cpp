// Inverse permutations with their bases: against brute force on random small
// models (bases at the 32-bit edges, domains with holes), domain consistent
// after posting and after every decision; running out of memory.
#include "graph_check.h"

namespace {

using graph_check::Claim;
using brute::Tuple;

// t holds f then g.
bool isInverse(const Tuple &t, long long fBase, long long gBase) {
  int n = (int)t.size() / 2;
  for (int i = 0; i < n; ++i) {
    long long j = t[i] - gBase;
    if (j < 0 || j >= n || t[n + j] != fBase + i) return false;
  }
  for (int j = 0; j < n; ++j) {
    long long i = t[n + j] - fBase;
    if (i < 0 || i >= n || t[i] != gBase + j) return false;
  }
  return true;
}

TEST(Inverse, AgreesWithBruteForceOnRandomModels) {
  std::mt19937 rng(5);
  static const long long bases[] = {0, 1, -2, INT_MIN, (long long)INT_MAX - 4};
  int posted = 0;
  for (int round = 0; round < 400 && !::testing::Test::HasFatalFailure(); ++round) {
    int n = 1 + (int)(rng() % 4);
    long long fBase = std::min<long long>(bases[rng() % 5], INT_MAX - n + 1);
    long long gBase = std::min<long long>(bases[rng() % 5], INT_MAX - n + 1);
    std::vector<std::vector<int>> domains;
    for (int side = 0; side < 2; ++side) {
      std::vector<int> values;
      for (int k = 0; k < n; ++k) values.push_back((int)((side ? fBase : gBase) + k));
      for (int i = 0; i < n; ++i) domains.push_back(graph_check::subsetOf(rng, values, 80));
    }
    SCOPED_TRACE("round " + std::to_string(round));
    posted += graph_check::check(
        domains,
        [&](std::vector<CSint *> &x) { return cs_Inverse(x.data(), (int)fBase, x.data() + n, (int)gBase, n); },
        [&](const Tuple &t) { return isInverse(t, fBase, gBase); }, Claim::Domain, rng);
  }
  EXPECT_GT(posted, 100);
}

class InverseCases : public Solver {};

TEST_F(InverseCases, TheTwoSidesMirrorEachOtherAndTheMatchingPrunesBoth) {
  // f over 1..3 (MiniZinc's bases), g the same: f[0] in {1, 2}, f[1] in
  // {1, 2} leave 3 to f[2], so g[2] (= index of 3 in f) is 1 + 2.
  CSint **f = cs_createCSintArray(3, 1, 3), **g = cs_createCSintArray(3, 0, 9);
  ASSERT_TRUE(cs_Inverse(f, 1, g, 1, 3));
  EXPECT_EQ(dom(g[0]), "{1..3}");
  ASSERT_TRUE(cs_NEQ(f[0], 3));
  ASSERT_TRUE(cs_NEQ(f[1], 3));
  EXPECT_EQ(dom(f[2]), "3");
  EXPECT_EQ(dom(g[2]), "3");
  EXPECT_EQ(dom(g[0]), "{1, 2}");
  ASSERT_TRUE(cs_EQ(g[1], 1));
  EXPECT_EQ(dom(f[0]), "2");
}

TEST_F(InverseCases, EdgeCases) {
  CSint *a = cs_createCSint(0, 5), *b = cs_createCSint(0, 5);
  EXPECT_TRUE(cs_Inverse(&a, 0, &b, 0, 0));
  EXPECT_FALSE(cs_Inverse(&a, 0, &b, 0, -1));
  cs_initErr();
  CSint *f[2] = {a, cs_createCSint(0, 5)}, *g[2] = {b, cs_createCSint(0, 5)};
  EXPECT_FALSE(cs_Inverse(f, INT_MAX, g, 0, 2));
  EXPECT_EQ(cs_getErr(), CS_ERR_OVERFLOW);
  EXPECT_EQ(dom(a), "{0..5}");
  ASSERT_TRUE(cs_Inverse(&a, 4, &b, 2, 1));
  EXPECT_EQ(dom(a), "2");
  EXPECT_EQ(dom(b), "4");
}

TEST_F(InverseCases, AVariableListedTwiceLeavesNoSolution) {
  // Both sides are permutations: a variable twice in f or in g cannot take
  // its two values, and one shared by f and g here has none either.
  struct Case {
    const char *name;
    int f0, f1, g0, g1;  // indices into {y, z, a, b}
  } cases[] = {{"twice in f", 0, 0, 2, 3}, {"twice in g", 0, 1, 1, 1}, {"across the sides", 0, 1, 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int label = cs_saveContext();
    CSint *v[4] = {cs_createCSint(0, 1), cs_createCSint(0, 1), cs_createCSint(0, 1), cs_createCSint(0, 1)};
    CSint *f[2] = {v[c.f0], v[c.f1]}, *g[2] = {v[c.g0], v[c.g1]};
    static int found;
    found = 0;
    if (cs_Inverse(f, 0, g, 0, 2)) cs_findAll(v, 4, cs_findFreeVar, [](CSint **, int) { ++found; });
    EXPECT_EQ(found, 0);
    cs_restoreContextUntil(label);
  }
}

TEST(InverseMemory, EveryFailedAllocationFailsThePostingAndLeavesNoRecord) {
  brute::sweepAllocations(
      [](std::vector<CSint *> &x) {
        x = {domainOf({0, 1}), domainOf({0, 1}), cs_createCSint(0, 2), cs_createCSint(0, 2),
             cs_createCSint(0, 2), cs_createCSint(0, 2)};
      },
      [](std::vector<CSint *> &x) { return cs_Inverse(x.data(), 0, x.data() + 3, 0, 3); },
      [](std::vector<CSint *> &x) {
        EXPECT_EQ(dom(x[2]), "2");  // f[2], and so g[2]
        EXPECT_EQ(dom(x[5]), "2");
        EXPECT_EQ(dom(x[3]), "{0, 1}");
      });
}

}  // namespace
