// The linear equation propagator: narrowings at posting and after a move,
// the fixpoint of the bound rules after every propagation, no solution lost
// and exact enumeration against brute force, the range it accepts, and
// running out of memory while posting.
#include <climits>

#include "propagation_check.h"

namespace {

using check::Level;

struct Bounds {
  int lo, hi;
  bool operator==(const Bounds &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Bounds &b) { return os << "[" << b.lo << ", " << b.hi << "]"; }

Bounds boundsOf(CSint *v) { return {cs_getMin(v), cs_getMax(v)}; }

// sum c_j * x_j = k over x_j in [lo_j, hi_j]; then, when move is set, x_0's
// lower bound raised to it; the bounds left, or none when it fails.
struct EquationCase {
  const char *name;
  std::vector<int> coeffs;
  std::vector<Bounds> domains;
  long long k;
  int raise;  // INT_MIN: no move
  std::vector<Bounds> after;  // empty: fails
};

void PrintTo(const EquationCase &c, std::ostream *os) { *os << c.name; }

const EquationCase equationCases[] = {
    {"positive terms", {2, 3}, {{0, 10}, {0, 10}}, 12, INT_MIN, {{0, 6}, {0, 4}}},
    {"a raised term lowers the other", {2, 3}, {{0, 10}, {0, 10}}, 12, 3, {{3, 6}, {0, 2}}},
    {"mixed signs", {1, -1, 2}, {{0, 9}, {0, 9}, {0, 9}}, 20, INT_MIN, {{2, 9}, {0, 7}, {6, 9}}},
    {"both sides narrow", {1, -1, -1}, {{0, 5}, {3, 9}, {0, 1}}, 0, INT_MIN, {{3, 5}, {3, 5}, {0, 1}}},
    {"fixed by the bounds", {1, 1, 1}, {{0, 1}, {0, 1}, {0, 1}}, 3, INT_MIN, {{1, 1}, {1, 1}, {1, 1}}},
    {"no solution", {2, 2}, {{0, 1}, {0, 1}}, 5, INT_MIN, {}},
    {"a move fixing the others", {1, 1, 1}, {{0, 2}, {0, 2}, {0, 2}}, 5, 2, {{2, 2}, {1, 2}, {1, 2}}},
    {"zero coefficient free", {1, 0}, {{0, 3}, {0, 3}}, 2, INT_MIN, {{2, 2}, {0, 3}}},
    {"at the 32 bit ends", {1, -1}, {{INT_MAX - 3, INT_MAX}, {INT_MIN, INT_MIN + 3}}, 4294967294LL, INT_MIN,
     {{INT_MAX - 1, INT_MAX}, {INT_MIN, INT_MIN + 1}}},
};

class Equation : public Solver, public ::testing::WithParamInterface<EquationCase> {};

TEST_P(Equation, NarrowsTheTermsToTheFixpointOfTheBoundRules) {
  const EquationCase &c = GetParam();
  std::vector<CSint *> x;
  for (const Bounds &d : c.domains) x.push_back(cs_createCSint(d.lo, d.hi));
  bool ok = cs_LinEQ(x.data(), c.coeffs.data(), (int)x.size(), c.k);
  if (ok && c.raise != INT_MIN) ok = cs_GE(x[0], c.raise);
  ASSERT_EQ(ok, !c.after.empty());
  for (size_t j = 0; j < c.after.size(); ++j) EXPECT_EQ(boundsOf(x[j]), c.after[j]) << j;
}

INSTANTIATE_TEST_SUITE_P(Cases, Equation, ::testing::ValuesIn(equationCases), CaseName());

// Whether no bound rule narrows anything: every term's high contribution is
// at most k minus the others' low ones, its low one at least k minus the
// others' high ones, that is its contribution's width is within both
// slacks.
bool atFixpoint(const std::vector<CSint *> &x, const std::vector<int> &c, long long k) {
  long long lo = 0, hi = 0;
  for (size_t j = 0; j < x.size(); ++j) {
    long long a = (long long)c[j] * cs_getMin(x[j]), b = (long long)c[j] * cs_getMax(x[j]);
    lo += std::min(a, b);
    hi += std::max(a, b);
  }
  for (size_t j = 0; j < x.size(); ++j) {
    long long width = std::llabs((long long)c[j]) * ((long long)cs_getMax(x[j]) - cs_getMin(x[j]));
    if (width > k - lo || width > hi - k) return false;
  }
  return true;
}

// Fixes the free terms depth first, checking the fixpoint at every node
// that propagation left consistent.
void walkFixpoint(const std::vector<CSint *> &x, const std::vector<int> &c, long long k) {
  auto free = std::find_if(x.begin(), x.end(), [](CSint *v) { return v->_min != v->_max; });
  if (free == x.end() || ::testing::Test::HasFailure()) return;
  for (int w : check::values(*free)) {
    cs_saveContext();
    if (cs_EQ(*free, w)) {
      EXPECT_TRUE(atFixpoint(x, c, k)) << "after " << w;
      walkFixpoint(x, c, k);
    }
    cs_restoreContext();
  }
}

TEST(LinearEquation, AgreesWithBruteForceAndStaysAtTheFixpoint) {
  std::mt19937 rng(23);
  for (int model = 0; model < 300 && !::testing::Test::HasFailure(); ++model) {
    int n = 1 + (int)(rng() % 4);
    std::vector<std::vector<int>> domains;
    std::vector<int> coeffs;
    long long mid = 0;
    for (int j = 0; j < n; ++j) {
      domains.push_back(brute::randomDomain(rng, -2, 3));
      coeffs.push_back((int)(rng() % 7) - 3);
      mid += (long long)coeffs[j] * (domains[j].front() + domains[j].back()) / 2;
    }
    long long k = mid + (long long)(rng() % 7) - 3;
    cs_init();
    std::vector<CSint *> x = variablesOf(domains);
    std::string shown = "model " + std::to_string(model) + " k " + std::to_string(k) + " c " + brute::show(coeffs);
    for (const std::vector<int> &d : domains) shown += " " + brute::show(d);
    SCOPED_TRACE(shown);
    auto holds = [&](const brute::Tuple &t) {
      long long s = 0;
      for (int j = 0; j < n; ++j) s += (long long)coeffs[j] * t[j];
      return s == k;
    };
    check::all(x, holds, std::vector<Level>(x.size(), Level::Sound),
               [&] { return cs_LinEQ(x.data(), coeffs.data(), n, k); });
    cs_saveContext();
    if (cs_LinEQ(x.data(), coeffs.data(), n, k)) {
      EXPECT_TRUE(atFixpoint(x, coeffs, k)) << "at posting";

      walkFixpoint(x, coeffs, k);
    }
    cs_restoreContext();
    cs_end();
  }
}

TEST_F(Solver, LinearEquationRange) {
  CSint *wide[] = {cs_createCSint(INT_MIN, INT_MAX), cs_createCSint(INT_MIN, INT_MAX)};
  const int big[] = {1 << 30, 1 << 30};
  EXPECT_FALSE(cs_LinEQ(wide, big, 2, 0));
  EXPECT_EQ(cs_getErr(), CS_ERR_OVERFLOW);
  EXPECT_EQ(boundsOf(wide[0]), (Bounds{INT_MIN, INT_MAX})) << "nothing narrowed";
  EXPECT_EQ(cs_getNbConstraints(wide[0]), 0);
  cs_initErr();
  const int unit[] = {1, 1};
  EXPECT_TRUE(cs_LinEQ(wide, unit, 2, 0)) << "within 2^61";
  CSint *small[] = {cs_createCSint(0, 3)};
  const int one[] = {1}, zero[] = {0};
  EXPECT_FALSE(cs_LinEQ(small, one, 1, 1LL << 40)) << "k beyond every sum";
  EXPECT_EQ(cs_getErr(), CS_ERR_NONE);
  EXPECT_TRUE(cs_LinEQ(small, zero, 1, 0));
  EXPECT_FALSE(cs_LinEQ(small, zero, 1, 1));
  EXPECT_TRUE(cs_LinEQ(nullptr, nullptr, 0, 0));
  EXPECT_EQ(cs_getNbConstraints(small[0]), 0);
}

TEST(LinearEquationNoMemory, EveryAllocationFailureReturnsFalse) {
  std::vector<CSint *> x;
  const int coeffs[] = {2, -1, 1};
  long points = sweepAllocationFailures(
      Session::PerRun,
      [&] {
        useFixedLocator();
        x = {cs_createCSint(0, 9), cs_createCSint(0, 9), cs_createCSint(0, 9)};
        cs_saveContext();
      },
      [&] { return cs_LinEQ(x.data(), coeffs, 3, 5); },
      [&](bool posted, bool failed) {
        if (!failed) {
          EXPECT_TRUE(posted);
          return;
        }
        EXPECT_FALSE(posted);
        cs_restoreContext();
        for (CSint *v : x) EXPECT_EQ(v->_constraints, nullptr);
      });
  EXPECT_GT(points, 0) << "posting allocates nothing";
}

}  // namespace
