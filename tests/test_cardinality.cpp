// Global cardinality, open and closed: against brute force at every node of
// a search (values at the 32-bit edges), with interval counts (where the
// flow makes every variable and count domain consistent) and with counts
// with holes (counts bounds consistent, nothing lost); exact enumeration,
// repeated values, wide domains, and running out of memory while posting.
#include <climits>

#include "propagation_check.h"

namespace {

using check::Level;

// Both forms share one signature, so a single test body covers them. closed says whether each x
// must take one of the listed values.
struct GccCase {
  const char *name;
  bool closed;
  bool (*post)(CSint **x, int n, const int *values, CSint **counts, int m);
};
const GccCase gccCases[] = {{"Open", false, cs_GlobalCardinality},
                            {"Closed", true, cs_GlobalCardinalityClosed}};

class Gcc : public ::testing::TestWithParam<GccCase> {};

TEST_P(Gcc, ConsistentAtEveryNodeAndEnumeratesExactlyTheSolutions) {
  const GccCase &gc = GetParam();
  std::mt19937 rng(13 + gc.closed);
  // The last base is INT_MAX - 4 because the values reach base + 4, which is then exactly INT_MAX
  // and does not overflow.
  const int bases[] = {0, INT_MIN, INT_MAX - 4};
  for (int model = 0; model < 1500 && !HasFailure(); ++model) {
    int n = 1 + (int)(rng() % 5), m = 1 + (int)(rng() % 3);
    int base = bases[rng() % 3];
    bool holes = rng() % 4 == 0;
    std::vector<int> values;
    for (int w = 0; w <= 4; ++w) values.push_back(base + w);
    // Shuffling five different values and keeping the first m gives distinct values in no
    // particular order. Repeated values have their own test below.
    std::shuffle(values.begin(), values.end(), rng);
    values.resize(m);
    std::vector<std::vector<int>> domains;
    for (int i = 0; i < n; ++i) {
      std::vector<int> d = brute::randomDomain(rng, 0, 4);
      for (int &w : d) w += base;
      domains.push_back(d);
    }
    for (int j = 0; j < m; ++j) {
      // lo lies in -1 to n / 2 and hi in lo to n + 1, so counts may reach outside what n variables
      // can produce. With n = 5, lo is -1 to 2 and hi at most 6. The divisor stays positive
      // because lo is below n + 2.
      int lo = (int)(rng() % (n / 2 + 2)) - 1, hi = lo + (int)(rng() % (n + 2 - lo));
      std::vector<int> d;
      // Both ends are kept even with holes, so the domain is not empty and its bounds remain lo
      // and hi.
      for (int c = lo; c <= hi; ++c)
        if (!holes || c == lo || c == hi || rng() % 2) d.push_back(c);
      domains.push_back(d);
    }
    cs_init();
    std::vector<CSint *> vars = variablesOf(domains);
    std::vector<CSint *> x(vars.begin(), vars.begin() + n), counts(vars.begin() + n, vars.end());
    // A tuple holds the n variables first and the m counts after them, in the order of values. In
    // the open form a variable may take an unlisted value, which no count sees.
    auto holds = [&](const brute::Tuple &t) {
      for (int i = 0; i < n; ++i)
        if (gc.closed && std::find(values.begin(), values.end(), t[i]) == values.end()) return false;
      for (int j = 0; j < m; ++j)
        if (std::count(t.begin(), t.begin() + n, values[j]) != t[n + j]) return false;
      return true;
    };
    std::vector<Level> levels(n, holes ? Level::Sound : Level::Domain);
    // resize fills only the new entries, so the first n keep the level given above and the counts
    // get theirs.
    levels.resize(n + m, holes ? Level::Bounds : Level::Domain);
    std::string shown = "model " + std::to_string(model) + " values " + brute::show(values);
    for (const std::vector<int> &d : domains) shown += " " + brute::show(d);
    SCOPED_TRACE(shown);
    check::all(vars, holds, levels, [&] { return gc.post(x.data(), n, values.data(), counts.data(), m); });
    cs_end();
  }
}

INSTANTIATE_TEST_SUITE_P(Cardinality, Gcc, ::testing::ValuesIn(gccCases), CaseName());

class Cardinality : public Solver {};

TEST_F(Cardinality, RepeatedValuesAndNoVariables) {
  CSint *c0 = cs_createCSint(0, 3), *c1 = cs_createCSint(0, 3);
  CSint *x[] = {cs_createCSint(0, 3)}, *counts[] = {c0, c1};
  const int twice[] = {2, 2};
  EXPECT_FALSE(cs_GlobalCardinality(x, 1, twice, counts, 2));
  EXPECT_EQ(dom(c0), "{0..3}") << "a repeated value changes nothing";
  EXPECT_EQ(dom(c1), "{0..3}");
  const int values[] = {1, 2};
  // With no variables, each count can only be 0.
  ASSERT_TRUE(cs_GlobalCardinality(x, 0, values, counts, 2));
  EXPECT_EQ(dom(c0), "0");
  EXPECT_EQ(dom(c1), "0");
}

TEST_F(Cardinality, ClosedOverAWideDomainKeepsTheListedValues) {
  // x in [-10^9, 10^9] keeps 3 values; the others node of the open form
  // is pruned the same way once the counts take every variable.
  CSint *x = cs_createCSint(-100000, 100000), *y = cs_createCSint(-100000, 100000);
  CSint *c[] = {cs_createCSint(0, 2), cs_createCSint(0, 2), cs_createCSint(0, 2)};
  const int values[] = {-7, 0, 100000};
  CSint *xs[] = {x};
  ASSERT_TRUE(cs_GlobalCardinalityClosed(xs, 1, values, c, 3));
  EXPECT_EQ(dom(x), "{-7, 0, 100000}");
  CSint *d[] = {cs_createCSint(0, 2), cs_createCSint(0, 2), cs_createCSint(0, 2)};
  CSint *ys[] = {y};
  ASSERT_TRUE(cs_GlobalCardinality(ys, 1, values, d, 3));
  // The open form removes nothing yet, since each count may be 0 and y may take an unlisted value.
  EXPECT_EQ(dom(y), "{-100000..100000}");
  // d[2] counts the value 100000. Asking for at least one occurrence takes up the only variable,
  // so y must have that value.
  ASSERT_TRUE(rcsSetMin(d[2], 1));
  EXPECT_EQ(dom(y), "100000");
}

TEST_F(Cardinality, LargeInstancesCountByCountingAndStaySound) {
  // 120 variables over 120 values with free counts: past the work limit of
  // the exact counts, which then follow the fixed and possible variables.
  const int n = 120;
  std::vector<int> values;
  std::vector<CSint *> x, counts;
  for (int i = 0; i < n; ++i) {
    values.push_back(i);
    x.push_back(cs_createCSint(0, n - 1));
    counts.push_back(cs_createCSint(0, n));
  }
  ASSERT_TRUE(cs_GlobalCardinalityClosed(x.data(), n, values.data(), counts.data(), n));
  // Forbidding value 0 must remove it from the variables; x[7] stands as a sample.
  ASSERT_TRUE(rcsSetMax(counts[0], 0));
  EXPECT_FALSE(cs_isIn(x[7], 0)) << "the variables stay domain consistent";
  // The search branches on x only. The counts must be fixed by propagation once the variables are,
  // which the loop below checks before comparing them with a recount.
  ASSERT_TRUE(cs_search(x.data(), n, cs_findFreeVar));
  for (int j = 0; j < n; ++j) {
    int c = 0;
    for (CSint *v : x) c += cs_getValue(v) == j;
    ASSERT_TRUE(cs_isInstantiated(counts[j]));
    EXPECT_EQ(cs_getValue(counts[j]), c) << "value " << j;
  }
}

TEST(CardinalityNoMemory, EveryAllocationFailureAtPostingFailsTheConstructor) {
  // Static, so the lambda below can use the array without capturing it.
  static const int values[] = {1, 2};
  brute::sweepAllocations(
      [](std::vector<CSint *> &v) {
        // v[0] to v[2] are the variables; v[3] and v[4] count the values 1 and 2.
        for (int i = 0; i < 3; ++i) v.push_back(cs_createCSint(0, 3));
        for (int j = 0; j < 2; ++j) v.push_back(cs_createCSint(0, 3));
      },
      [](std::vector<CSint *> &v) {
        return cs_GlobalCardinalityClosed(&v[0], 3, values, &v[3], 2);
      },
      [](std::vector<CSint *> &v) {
        EXPECT_EQ(dom(v[0]), "{1, 2}");
        // Three occurrences of 1 use up the three variables, so each of them is 1 and the count of
        // 2 drops to 0.
        ASSERT_TRUE(cs_EQ(v[3], 3));
        EXPECT_EQ(dom(v[4]), "0");
        EXPECT_EQ(dom(v[1]), "1");
      });
}

}  // namespace
