// Lexicographic ordering: generalised arc consistency against brute force
// at every node of a search, with values at the 32-bit edges, shared
// variables staying sound, exact enumeration, and running out of memory
// while posting.
#include <climits>

#include "propagation_check.h"

namespace {

using check::Level;

bool lexHolds(const brute::Tuple &t, const std::vector<int> &xs, const std::vector<int> &ys,
              bool strict) {
  for (size_t i = 0; i < xs.size(); ++i) {
    if (t[xs[i]] != t[ys[i]]) return t[xs[i]] < t[ys[i]];
  }
  return !strict;
}

struct LexCase {
  const char *name;
  bool strict;
  bool (*post)(CSint *const *x, CSint *const *y, int n);
};
const LexCase lexCases[] = {{"LexLe", false, cs_LexLe}, {"LexLt", true, cs_LexLt}};

class Lex : public ::testing::TestWithParam<LexCase> {};

TEST_P(Lex, ArcConsistentAtEveryNodeAndEnumeratesExactlyTheSolutions) {
  const LexCase &lc = GetParam();
  std::mt19937 rng(5 + lc.strict);
  const int bases[] = {0, INT_MIN, INT_MAX - 4};
  for (int model = 0; model < 600 && !HasFailure(); ++model) {
    int n = 1 + (int)(rng() % 3);
    int base = bases[rng() % 3];
    // Distinct variables, or (one model in four) positions sharing them.
    bool shared = rng() % 4 == 0;
    int nbVars = shared ? 1 + (int)(rng() % (2 * n)) : 2 * n;
    std::vector<std::vector<int>> domains;
    for (int i = 0; i < nbVars; ++i) {
      std::vector<int> d = brute::randomDomain(rng, 0, 4);
      for (int &w : d) w += base;
      domains.push_back(d);
    }
    std::vector<int> xs, ys;
    for (int i = 0; i < n; ++i) {
      xs.push_back(shared ? (int)(rng() % nbVars) : i);
      ys.push_back(shared ? (int)(rng() % nbVars) : n + i);
    }
    cs_init();
    std::vector<CSint *> vars = variablesOf(domains);
    std::vector<CSint *> x, y;
    for (int i = 0; i < n; ++i) {
      x.push_back(vars[xs[i]]);
      y.push_back(vars[ys[i]]);
    }
    SCOPED_TRACE("model " + std::to_string(model));
    check::all(vars, [&](const brute::Tuple &t) { return lexHolds(t, xs, ys, lc.strict); },
               std::vector<Level>(vars.size(), shared ? Level::Sound : Level::Domain),
               [&] { return lc.post(x.data(), y.data(), n); });
    cs_end();
  }
}

INSTANTIATE_TEST_SUITE_P(Lex, Lex, ::testing::ValuesIn(lexCases), CaseName());

class LexOrder : public Solver {};

TEST_F(LexOrder, EmptyArraysAndASharedStrictPositionFail) {
  EXPECT_TRUE(cs_LexLe(nullptr, nullptr, 0));
  EXPECT_FALSE(cs_LexLt(nullptr, nullptr, 0));
  CSint *a = cs_createCSint(0, 3);
  CSint *x[] = {a}, *y[] = {a};
  EXPECT_TRUE(cs_LexLe(x, y, 1));
  EXPECT_FALSE(cs_LexLt(x, y, 1));
}

TEST_F(LexOrder, AnEqualPrefixMakesTheNextPositionDecide) {
  // x = (a, 2, c) <lex y = (b, 2, 1): once a = b the last positions need
  // c < 1, so c = 0; the events after beta (c's other bounds) are ignored.
  CSint *a = cs_createCSint(0, 5), *b = cs_createCSint(0, 5), *c = cs_createCSint(0, 9);
  CSint *x[] = {a, CSINT(2), c}, *y[] = {b, CSINT(2), CSINT(1)};
  ASSERT_TRUE(cs_LexLt(x, y, 3));
  EXPECT_EQ(dom(c), "{0..9}");
  ASSERT_TRUE(cs_EQ(a, 4));
  EXPECT_EQ(dom(b), "{4, 5}");
  ASSERT_TRUE(cs_EQ(b, 4));
  EXPECT_EQ(dom(c), "0");
}

TEST(LexNoMemory, EveryAllocationFailureAtPostingFailsTheConstructor) {
  brute::sweepAllocations(
      [](std::vector<CSint *> &v) {
        for (int i = 0; i < 4; ++i) v.push_back(cs_createCSint(0, 3));
      },
      [](std::vector<CSint *> &v) { return cs_LexLt(&v[0], &v[2], 2); },
      [](std::vector<CSint *> &v) {
        ASSERT_TRUE(cs_EQ(v[2], 0));
        EXPECT_EQ(dom(v[0]), "0");
        EXPECT_EQ(dom(v[3]), "{1..3}");
      });
}

}  // namespace
