// Non-overlapping rectangles: no solution lost at any node of a search and
// exactly the solutions enumerated, against brute force (sizes 0 and values
// at the 32-bit edges included); the pairwise rule and the sweep over
// compulsory parts on cases where each one alone prunes; running out of
// memory while posting.
#include <climits>

#include "propagation_check.h"

namespace {

using check::Level;

// Whether rectangles i and j (origins and sizes in t at the given places)
// lie apart.
bool apart(const brute::Tuple &t, int xi, int yi, int wi, int hi, int xj, int yj, int wj, int hj) {
  auto at = [&](int k) { return (long long)t[k]; };
  return at(xi) + at(wi) <= at(xj) || at(xj) + at(wj) <= at(xi) || at(yi) + at(hi) <= at(yj) ||
         at(yj) + at(hj) <= at(yi);
}

TEST(Diffn, NoSolutionLostAtAnyNodeAndEnumeratesExactlyTheSolutions) {
  std::mt19937 rng(17);
  const int bases[] = {0, INT_MIN, INT_MAX - 8};
  for (int model = 0; model < 600 && !HasFailure(); ++model) {
    int n = 2 + (int)(rng() % 2);
    int base = bases[rng() % 3];
    // x, y of each rectangle, then w, h: positions near base, sizes 0..3.
    std::vector<std::vector<int>> domains;
    for (int i = 0; i < 2 * n; ++i) {
      std::vector<int> d = brute::randomDomain(rng, 0, n == 2 ? 3 : 2);
      for (int &v : d) v += base;
      domains.push_back(d);
    }
    for (int i = 0; i < 2 * n; ++i) {
      std::vector<int> d = brute::randomDomain(rng, 0, 3);
      if (n == 3) d.resize(std::min<size_t>(d.size(), 2));
      domains.push_back(d);
    }
    cs_init();
    std::vector<CSint *> vars = variablesOf(domains);
    std::vector<CSint *> x, y, w, h;
    for (int i = 0; i < n; ++i) {
      x.push_back(vars[2 * i]);
      y.push_back(vars[2 * i + 1]);
      w.push_back(vars[2 * n + 2 * i]);
      h.push_back(vars[2 * n + 2 * i + 1]);
    }
    auto holds = [&](const brute::Tuple &t) {
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
          if (!apart(t, 2 * i, 2 * i + 1, 2 * n + 2 * i, 2 * n + 2 * i + 1, 2 * j, 2 * j + 1,
                     2 * n + 2 * j, 2 * n + 2 * j + 1))
            return false;
      return true;
    };
    SCOPED_TRACE("model " + std::to_string(model));
    check::all(vars, holds, std::vector<Level>(vars.size(), Level::Sound),
               [&] { return cs_Diffn(x.data(), y.data(), w.data(), h.data(), n); });
    cs_end();
  }
}

class Rectangles : public Solver {};

TEST_F(Rectangles, APairWithOneRelationLeftGetsIt) {
  // b cannot go left of, below or above a: it goes right, sizes included.
  CSint *x[] = {cs_createCSint(1, 2), cs_createCSint(2, 5)};
  CSint *y[] = {CSINT(0), CSINT(0)};
  CSint *w[] = {cs_createCSint(2, 4), CSINT(1)};
  CSint *h[] = {CSINT(3), CSINT(3)};
  ASSERT_TRUE(cs_Diffn(x, y, w, h, 2));
  EXPECT_EQ(dom(x[1]), "{3..5}");
  ASSERT_TRUE(rcsSetMax(x[1], 4));
  EXPECT_EQ(dom(x[0]), "{1, 2}");
  EXPECT_EQ(dom(w[0]), "{2, 3}");
  ASSERT_TRUE(rcsSetMax(x[1], 3));
  EXPECT_EQ(dom(x[0]), "1");
  EXPECT_EQ(dom(w[0]), "2");
}

TEST_F(Rectangles, TheSweepPassesCompulsoryPartsThatCoverTheHeight) {
  // Two fixed 2x2 squares stacked at x 0..1 cover heights 0..3; the 2x2
  // square c with y in 0..2 cannot start before x = 2, nor overlap the
  // column at x = 6: no pair alone decides it, as c could go above or
  // below either square.
  CSint *x[] = {CSINT(0), CSINT(0), cs_createCSint(-1, 7), CSINT(6)};
  CSint *y[] = {CSINT(0), CSINT(2), cs_createCSint(0, 2), cs_createCSint(0, 1)};
  CSint *w[] = {CSINT(2), CSINT(2), CSINT(2), CSINT(2)};
  CSint *h[] = {CSINT(2), CSINT(2), CSINT(2), CSINT(4)};
  ASSERT_TRUE(cs_Diffn(x, y, w, h, 4));
  EXPECT_EQ(dom(x[2]), "{2..4}");
}

TEST_F(Rectangles, OverlappingFixedRectanglesAndZeroSizes) {
  struct Case {
    const char *name;
    int x0, y0, w0, h0, x1, y1, w1, h1;
    bool posted;
  } cases[] = {
      {"overlap", 0, 0, 2, 2, 1, 1, 2, 2, false},
      {"touching", 0, 0, 2, 2, 2, 0, 2, 2, true},
      {"a point strictly inside", 0, 0, 3, 3, 1, 1, 0, 0, false},
      {"a point on the border", 0, 0, 3, 3, 0, 1, 0, 0, true},
      {"at the 32-bit edge", INT_MAX - 1, 0, 1, 1, INT_MAX, 0, 0, 1, true},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    cs_saveContext();
    CSint *x[] = {CSINT(k.x0), CSINT(k.x1)}, *y[] = {CSINT(k.y0), CSINT(k.y1)};
    CSint *w[] = {CSINT(k.w0), CSINT(k.w1)}, *h[] = {CSINT(k.h0), CSINT(k.h1)};
    EXPECT_EQ(cs_Diffn(x, y, w, h, 2), k.posted);
    cs_restoreContext();
  }
}

TEST(DiffnNoMemory, EveryAllocationFailureAtPostingFailsTheConstructor) {
  brute::sweepAllocations(
      [](std::vector<CSint *> &v) {
        for (int i = 0; i < 2; ++i) v.push_back(cs_createCSint(0, 3));  // x
        for (int i = 0; i < 2; ++i) v.push_back(CSINT(0));              // y
        for (int i = 0; i < 4; ++i) v.push_back(CSINT(2));              // w, h
      },
      [](std::vector<CSint *> &v) { return cs_Diffn(&v[0], &v[2], &v[4], &v[6], 2); },
      [](std::vector<CSint *> &v) {
        ASSERT_TRUE(cs_EQ(v[0], 1));
        EXPECT_EQ(dom(v[1]), "3");
      });
}

}  // namespace
