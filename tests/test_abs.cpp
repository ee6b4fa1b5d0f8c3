// Absolute value: the result's domain at posting, every handler direction
// (checked exhaustively against a model over small domains), the 32-bit
// extremes, undo, and allocation failure.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>

#include "support.h"

namespace {

using Values = std::vector<int>;

// The record's bookkeeping agrees with its values: both bounds present and
// _nbElements the count.
void expectSound(CSint *v) {
  Values vals = valuesOf(v);
  ASSERT_FALSE(vals.empty());
  EXPECT_EQ(vals.front(), v->_min);
  EXPECT_EQ(vals.back(), v->_max);
  EXPECT_EQ(static_cast<int>(vals.size()), v->_nbElements);
}

template <typename Keep> Values filtered(const Values &xs, Keep keep) {
  Values out;
  for (int v : xs)
    if (keep(v)) out.push_back(v);
  return out;
}

// |v|, as the reliability table defines cs_Abs.
int absOf(int v) { return static_cast<int>(valueOf("cs_Abs", {v})); }

Values absolute(const Values &xs) {
  std::set<int> s;
  for (int v : xs) s.insert(absOf(v));
  return Values(s.begin(), s.end());
}

// ---- Domain at posting ---------------------------------------------------------------

struct SmallCase {
  const char *name;
  Values x;  // a single pair [lo, hi] when interval, else the values
  bool interval;
  Values result;
};

void PrintTo(const SmallCase &c, std::ostream *os) { *os << c.name; }

const SmallCase smallCases[] = {
    {"positive interval", {3, 7}, true, {3, 4, 5, 6, 7}},
    {"negative interval", {-7, -3}, true, {3, 4, 5, 6, 7}},
    {"straddling interval", {-5, 3}, true, {0, 1, 2, 3, 4, 5}},
    {"zero", {0, 0}, true, {0}},
    {"negative constant", {-4, -4}, true, {4}},
    {"holes on both signs", {-5, -2, 4}, false, {2, 4, 5}},
    {"symmetric pair", {-3, 3}, false, {3}},
    {"smallest from the negative side", {-6, -1, 4, 9}, false, {1, 4, 6, 9}},
    {"zero with holes", {-4, 0, 2}, false, {0, 2, 4}},
    {"holes on one side", {2, 5, 9}, false, {2, 5, 9}},
    {"negative side with holes", {-9, -5, -2}, false, {2, 5, 9}},
};

class AbsPosting : public Solver, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(AbsPosting, ResultHoldsExactlyTheAbsoluteValues) {
  const SmallCase &c = GetParam();
  CSint *x = c.interval ? cs_createCSint(c.x[0], c.x[1]) : domainOf(c.x);
  Values before = valuesOf(x);
  CSint *a = cs_Abs(x);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, x);
  EXPECT_EQ(valuesOf(a), c.result);
  expectSound(a);
  EXPECT_EQ(valuesOf(x), before);
  EXPECT_EQ(cs_getNbConstraints(x), 1);
  EXPECT_EQ(cs_getNbConstraints(a), 1);
  EXPECT_EQ(cs_getErr(), 0);
}

INSTANTIATE_TEST_SUITE_P(Domains, AbsPosting, ::testing::ValuesIn(smallCases),
                         [](const auto &info) {
                           std::string s = info.param.name;
                           std::replace(s.begin(), s.end(), ' ', '_');
                           return s;
                         });

// Bounds only: the ranges are too wide to list.
struct ExtremeCase {
  const char *name;
  int lo, hi;            // x
  int resultLo, resultHi;
  int xLo, xHi;          // x after posting
};

void PrintTo(const ExtremeCase &c, std::ostream *os) { *os << c.name; }

const ExtremeCase extremeCases[] = {
    {"from INT_MIN straddling", INT_MIN, 10, 0, INT_MAX, INT_MIN + 1, 10},
    {"from INT_MIN negative", INT_MIN, -5, 5, INT_MAX, INT_MIN + 1, -5},
    {"INT_MIN band", INT_MIN, INT_MIN + 3, INT_MAX - 2, INT_MAX, INT_MIN + 1, INT_MIN + 3},
    {"up to INT_MAX", 5, INT_MAX, 5, INT_MAX, 5, INT_MAX},
    {"symmetric full width", -INT_MAX, INT_MAX, 0, INT_MAX, -INT_MAX, INT_MAX},
    {"negative side wider", -INT_MAX, 3, 0, INT_MAX, -INT_MAX, 3},
};

class AbsExtremes : public Solver, public ::testing::WithParamInterface<ExtremeCase> {};

TEST_P(AbsExtremes, BoundsDoNotWrap) {
  const ExtremeCase &c = GetParam();
  CSint *x = cs_createCSint(c.lo, c.hi);
  CSint *a = cs_Abs(x);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cs_getMin(a), c.resultLo);
  EXPECT_EQ(cs_getMax(a), c.resultHi);
  EXPECT_GE(cs_getMin(a), 0);
  EXPECT_EQ(cs_getMin(x), c.xLo);
  EXPECT_EQ(cs_getMax(x), c.xHi);
  // The upper bound of A still drives x.
  if (c.resultLo <= 4) {
    ASSERT_TRUE(rcsSetMax(a, 4));
    EXPECT_EQ(cs_getMin(x), std::max(c.xLo, -4));
    EXPECT_EQ(cs_getMax(x), std::min(c.xHi, 4));
  }
}

INSTANTIATE_TEST_SUITE_P(Int32, AbsExtremes, ::testing::ValuesIn(extremeCases),
                         [](const auto &info) {
                           std::string s = info.param.name;
                           std::replace(s.begin(), s.end(), ' ', '_');
                           return s;
                         });

// |INT_MIN| has no 32-bit value: an overflow, reported as the other
// arithmetic constructors report a result with no value, and nothing made.
TEST_F(Solver, AbsOfOnlyIntMinReportsAnOverflow) {
  static int overflows;
  overflows = 0;
  cs_setErrHandler(CS_ERR_OVERFLOW, [](CSint *, void *) { ++overflows; }, nullptr);
  CSint *x = CSINT(INT_MIN);
  const int variables = _v._used;
  EXPECT_EQ(cs_Abs(x), nullptr);
  EXPECT_EQ(cs_getErr(), CS_ERR_OVERFLOW);
  EXPECT_EQ(overflows, 1);
  EXPECT_EQ(x->_constraints, nullptr);
  EXPECT_EQ(_v._used, variables) << "a result variable was made";
}

// x = {INT_MIN, INT_MIN+6, INT_MIN+7}: INT_MIN goes, and A's upper bound must
// be a value A holds rather than INT_MAX.
TEST_F(Solver, AbsFromIntMinWithHolesHasAHeldUpperBound) {
  CSint *x = domainOf({INT_MIN, INT_MIN + 6, INT_MIN + 7});
  CSint *a = cs_Abs(x);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(valuesOf(x), (Values{INT_MIN + 6, INT_MIN + 7}));
  EXPECT_EQ(valuesOf(a), (Values{INT_MAX - 6, INT_MAX - 5}));
  expectSound(a);
  ASSERT_TRUE(rcsSetMax(a, INT_MAX - 6));
  EXPECT_EQ(valuesOf(x), (Values{INT_MIN + 7}));
}

// The absolute values come a word at a time from both signs of x, mirrored
// for the negative ones, across word borders and across a gap of 2^28
// values (value by value, a second per gap).
TEST_F(Solver, AbsCopiesBothSignsWordByWord) {
  std::mt19937 rng(3);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    int lo = -(int)(rng() % 400) - 1, hi = (int)(rng() % 400) + 1;
    Values values = {lo, hi};
    for (int v = lo + 1; v < hi; ++v)
      if (rng() % 4 == 0) values.push_back(v);
    CSint *x = domainOf(values);
    std::set<int> want;
    for (int v : values) want.insert(v < 0 ? -v : v);
    CSint *a = cs_Abs(x);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(valuesOf(a), Values(want.begin(), want.end()));
    EXPECT_EQ(cs_getNbElements(a), static_cast<int>(want.size()));
  }
  constexpr int far = 1 << 28;
  CSint *a = cs_Abs(domainOf({-far, 7, far - 1}));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(dom(a), "{7, 268435455, 268435456}");
}

// ---- Handlers, exhaustively over subsets of [-3, 3] --------------------------------
//
// Model: every move on A leaves x exactly the values whose absolute value A
// keeps; a fixed value or a removed interior value of x reaches A exactly; a
// bound move on x (removing a bound value included) cuts A to the absolute
// range of x's new bounds.

struct Pair {
  CSint *x;
  CSint *a;
  Values xs;
  Values as;
};

class AbsModel : public Solver, public ::testing::WithParamInterface<int> {
 protected:
  Pair pair;

  void SetUp() override {
    Solver::SetUp();
    Values xs;
    for (int v = -3; v <= 3; ++v)
      if (GetParam() >> (v + 3) & 1) xs.push_back(v);
    CSint *x = domainOf(xs);
    CSint *a = cs_Abs(x);
    ASSERT_NE(a, nullptr);
    pair = {x, a, xs, absolute(xs)};
    ASSERT_EQ(valuesOf(a), pair.as);
  }

  // Runs move in a context and checks the outcome; restoring gives back
  // both domains.
  template <typename Move> void expectAfter(Move move, const Values &xs, const Values &as) {
    cs_saveContext();
    EXPECT_TRUE(move());
    EXPECT_EQ(valuesOf(pair.x), xs);
    EXPECT_EQ(valuesOf(pair.a), as);
    cs_restoreContext();
    EXPECT_EQ(valuesOf(pair.x), pair.xs);
    EXPECT_EQ(valuesOf(pair.a), pair.as);
  }

  // A bound move on x keeps A's values inside the absolute range of x's
  // new bounds.
  Values cut(const Values &xs) const {
    int l = xs.front(), h = xs.back();
    int lo = l >= 0 ? l : h <= 0 ? -h : 0, hi = std::max(absOf(l), absOf(h));
    return filtered(pair.as, [&](int u) { return lo <= u && u <= hi; });
  }
};

TEST_P(AbsModel, FixingX) {
  for (int v : pair.xs) {
    SCOPED_TRACE(v);
    expectAfter([&] { return rcsSetValue(pair.x, v); }, {v}, {absOf(v)});
  }
}

TEST_P(AbsModel, FixingA) {
  for (int w : pair.as) {
    SCOPED_TRACE(w);
    expectAfter([&] { return rcsSetValue(pair.a, w); },
                filtered(pair.xs, [&](int v) { return absOf(v) == w; }), {w});
  }
}

TEST_P(AbsModel, RemovingFromX) {
  if (pair.xs.size() < 2) return;
  for (int v : pair.xs) {
    SCOPED_TRACE(v);
    Values rest = filtered(pair.xs, [&](int u) { return u != v; });
    bool bound = v == pair.xs.front() || v == pair.xs.back();
    expectAfter([&] { return rcsRemoveValue(pair.x, v); }, rest, bound ? cut(rest) : absolute(rest));
  }
}

TEST_P(AbsModel, RemovingFromA) {
  if (pair.as.size() < 2) return;
  for (int w : pair.as) {
    SCOPED_TRACE(w);
    expectAfter([&] { return rcsRemoveValue(pair.a, w); },
                filtered(pair.xs, [&](int v) { return absOf(v) != w; }),
                filtered(pair.as, [&](int u) { return u != w; }));
  }
}

TEST_P(AbsModel, BoundsOfA) {
  for (int w : pair.as) {
    SCOPED_TRACE(w);
    Values up = filtered(pair.xs, [&](int v) { return absOf(v) >= w; });
    expectAfter([&] { return rcsSetMin(pair.a, w); }, up, absolute(up));
    Values down = filtered(pair.xs, [&](int v) { return absOf(v) <= w; });
    expectAfter([&] { return rcsSetMax(pair.a, w); }, down, absolute(down));
  }
}

TEST_P(AbsModel, BoundsOfX) {
  for (int v : pair.xs) {
    SCOPED_TRACE(v);
    Values up = filtered(pair.xs, [&](int u) { return u >= v; });
    expectAfter([&] { return rcsSetMin(pair.x, v); }, up, cut(up));
    Values down = filtered(pair.xs, [&](int u) { return u <= v; });
    expectAfter([&] { return rcsSetMax(pair.x, v); }, down, cut(down));
  }
}

INSTANTIATE_TEST_SUITE_P(SubsetsOfMinus3To3, AbsModel, ::testing::Range(1, 128),
                         [](const auto &info) {
                           std::string s = "values";
                           for (int v = -3; v <= 3; ++v)
                             if (info.param >> (v + 3) & 1) s.append(v < 0 ? "_m" : "_").append(std::to_string(v < 0 ? -v : v));
                           return s;
                         });

// ---- Worked examples -------------------------------------------------------------------

TEST_F(Solver, AbsBoundsOfACutBothSignsInTurn) {
  CSint *x = cs_createCSint(-5, 5);
  CSint *a = cs_Abs(x);
  ASSERT_TRUE(rcsSetMax(a, 3));
  EXPECT_EQ(valuesOf(x), (Values{-3, -2, -1, 0, 1, 2, 3}));
  ASSERT_TRUE(rcsSetMin(a, 2));
  EXPECT_EQ(valuesOf(x), (Values{-3, -2, 2, 3}));
  EXPECT_EQ(valuesOf(a), (Values{2, 3}));
}

TEST_F(Solver, AbsFixingAKeepsBothSigns) {
  CSint *x = cs_createCSint(-5, 5);
  CSint *a = cs_Abs(x);
  cs_saveContext();
  ASSERT_TRUE(rcsSetValue(a, 2));
  EXPECT_EQ(valuesOf(x), (Values{-2, 2}));
  cs_restoreContext();
  ASSERT_TRUE(rcsSetValue(a, 0));
  EXPECT_EQ(valuesOf(x), (Values{0}));
}

TEST_F(Solver, AbsValueLeavesAOnlyWithItsLastSupport) {
  CSint *x = cs_createCSint(-5, 5);
  CSint *a = cs_Abs(x);
  ASSERT_TRUE(rcsRemoveValue(x, 4));
  EXPECT_TRUE(cs_isIn(a, 4));
  ASSERT_TRUE(rcsRemoveValue(x, -4));
  EXPECT_FALSE(cs_isIn(a, 4));
  ASSERT_TRUE(rcsSetValue(x, -3));
  EXPECT_EQ(valuesOf(a), (Values{3}));
}

TEST_F(Solver, AbsOneSignedXFollowsBothBoundsOfA) {
  struct Case {
    int lo, hi;          // x
    bool raise;          // raise lo(A) to w, else lower hi(A) to w
    int w;
    int xLo, xHi;
  } cases[] = {
      {2, 9, true, 5, 5, 9},     {2, 9, false, 4, 2, 4},    {-9, -2, true, 5, -9, -5},
      {-9, -2, false, 4, -4, -2}, {-2, 9, true, 3, 3, 9},   {-9, 2, true, 3, -9, -3},
      {-5, 8, false, 6, -5, 6},  {-8, 5, false, 6, -6, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "[" << c.lo << ", " << c.hi << "] w " << c.w);
    cs_saveContext();
    CSint *x = cs_createCSint(c.lo, c.hi);
    CSint *a = cs_Abs(x);
    ASSERT_TRUE(c.raise ? rcsSetMin(a, c.w) : rcsSetMax(a, c.w));
    EXPECT_EQ(cs_getMin(x), c.xLo);
    EXPECT_EQ(cs_getMax(x), c.xHi);
    EXPECT_EQ(cs_getNbElements(x), c.xHi - c.xLo + 1);
    cs_restoreContext();
  }
}

TEST_F(Solver, AbsFixingAPicksTheOnlySign) {
  CSint *x = cs_createCSint(-2, 9);
  CSint *a = cs_Abs(x);
  ASSERT_TRUE(rcsSetValue(a, 5));
  EXPECT_EQ(valuesOf(x), (Values{5}));
  CSint *y = cs_createCSint(-9, 2);
  CSint *b = cs_Abs(y);
  ASSERT_TRUE(rcsSetValue(b, 5));
  EXPECT_EQ(valuesOf(y), (Values{-5}));
}

// A side that lost its partner's value behind the constraint's back: the
// handlers report the missing support as failure. The raw moves are not
// trailed, so each scenario gets fresh variables.
TEST_F(Solver, AbsFailsWhenThePartnerLacksTheValue) {
  CSint *x = cs_createCSint(-5, 5);
  CSint *a = cs_Abs(x);
  _rcsSetMax(a, 2);
  EXPECT_FALSE(rcsSetValue(x, 4));

  CSint *y = cs_createCSint(-5, 5);
  CSint *b = cs_Abs(y);
  ASSERT_TRUE(_rcsRemoveValue(y, 3));
  ASSERT_TRUE(_rcsRemoveValue(y, -3));
  EXPECT_FALSE(rcsSetValue(b, 3));
  EXPECT_EQ(cs_getErr(), 0);
}

// ---- Undo ----------------------------------------------------------------------------------

TEST_F(Solver, RestoringDetachesAbsAndGivesIntMinBack) {
  CSint *x = cs_createCSint(INT_MIN, 10);
  cs_saveContext();
  CSint *a = cs_Abs(x);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(rcsSetMax(a, 3));
  EXPECT_EQ(cs_getMin(x), -3);
  cs_restoreContext();
  EXPECT_EQ(cs_getMin(x), INT_MIN);
  EXPECT_EQ(cs_getMax(x), 10);
  EXPECT_EQ(x->_constraints, nullptr);
  EXPECT_EQ(a->_constraints, nullptr);
  // Nothing watches x any more: A is left alone.
  ASSERT_TRUE(rcsSetValue(x, 7));
  EXPECT_EQ(cs_getMax(a), INT_MAX);
}

// ---- No memory --------------------------------------------------------------------------------

// Posts cs_Abs with the k-th allocation failing, for every k until posting
// needs no more: NULL, and nothing left attached once the surrounding
// context is restored.
void sweepAbs(const Values &xs, bool interval) {
  CSint *x = nullptr;
  Values before;
  long points = sweepAllocationFailures(
      Session::PerRun,
      [&] {
        useFixedLocator();
        x = interval ? cs_createCSint(xs[0], xs[1]) : domainOf(xs);
        before = valuesOf(x);
        cs_saveContext();
      },
      [&] { return cs_Abs(x); },
      [&](CSint *a, bool failed) {
        if (!failed) {
          EXPECT_NE(a, nullptr);
          return;
        }
        EXPECT_EQ(a, nullptr);
        cs_restoreContext();
        EXPECT_EQ(x->_constraints, nullptr);
        EXPECT_EQ(valuesOf(x), before);
      });
  EXPECT_GT(points, 0) << "posting allocates nothing";
}

TEST(AbsNoMemory, EveryAllocationFailureReturnsNull) {
  sweepAbs({-5, 5}, true);
  sweepAbs({-5, -2, 4}, false);  // copies the bit vector too
}

}  // namespace
