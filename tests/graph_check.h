// The brute-force check the graph constraints' tests share (all-different,
// circuit, inverse): a random small model is posted, then random walks of
// decisions (fix a variable, or remove one of its values) run from it, each
// in a saved context. After posting and after every decision, no solution
// that the decisions allow has left the domains, and the claimed
// consistency holds; a failed decision must leave no solution; restoring
// brings the posted domains back; cs_findAll gives exactly the brute-force
// solutions.
#pragma once

#include <functional>
#include <random>

#include "brute_force.h"

namespace graph_check {

using brute::Tuple;

enum class Claim {
  Domain,  // every value left belongs to a solution
  Bounds,  // each bound has a solution with the others inside their bounds
  Sound    // no solution is lost
};

struct Decision {
  int var;
  int value;
  bool fix;  // x = value, else x != value
  bool allows(const Tuple &t) const { return fix ? t[var] == value : t[var] != value; }
};

inline std::vector<std::vector<int>> domainsOf(const std::vector<CSint *> &vars) {
  std::vector<std::vector<int>> d;
  for (CSint *v : vars) d.push_back(valuesOf(v));
  return d;
}

// Whether some tuple with t[i] = value and every other t[j] within vars[j]'s
// bounds satisfies holds.
inline bool boundSupported(const std::vector<CSint *> &vars, int i, int value, const brute::Holds &holds) {
  std::vector<std::vector<int>> ranges;
  for (size_t j = 0; j < vars.size(); ++j) {
    std::vector<int> r;
    if ((int)j == i)
      r.push_back(value);
    else
      for (long long w = vars[j]->_min; w <= vars[j]->_max; ++w) r.push_back((int)w);
    ranges.push_back(r);
  }
  return !brute::solutions(ranges, holds).empty();
}

// The checks of one state: the solutions allowed by the decisions are in the
// domains, and the claim holds.
inline void checkState(const std::vector<CSint *> &vars, const std::set<Tuple> &allowed,
                       Claim claim, const brute::Holds &holds) {
  for (const Tuple &t : allowed)
    for (size_t i = 0; i < vars.size(); ++i)
      ASSERT_TRUE(cs_isIn(vars[i], t[i])) << "solution " << brute::show(t) << " lost at x" << i;
  for (size_t i = 0; i < vars.size(); ++i) {
    if (claim == Claim::Domain) {
      for (int w : valuesOf(vars[i])) {
        bool supported = false;
        for (const Tuple &t : allowed) supported = supported || t[i] == w;
        ASSERT_TRUE(supported) << "x" << i << " keeps " << w << " with no solution";
      }
    }
    if (claim == Claim::Bounds) {
      ASSERT_TRUE(boundSupported(vars, (int)i, vars[i]->_min, holds)) << "min of x" << i;
      ASSERT_TRUE(boundSupported(vars, (int)i, vars[i]->_max, holds)) << "max of x" << i;
    }
  }
}

inline std::set<Tuple> allowedBy(const std::set<Tuple> &all, const std::vector<Decision> &ds) {
  std::set<Tuple> out;
  for (const Tuple &t : all) {
    bool ok = true;
    for (const Decision &d : ds) ok = ok && d.allows(t);
    if (ok) out.insert(t);
  }
  return out;
}

// Runs the check on a fresh library session for the domains; post posts the
// constraint over the variables. True when posting succeeded.
inline bool check(const std::vector<std::vector<int>> &domains,
                  const std::function<bool(std::vector<CSint *> &)> &post, const brute::Holds &holds,
                  Claim claim, std::mt19937 &rng, int walks = 4) {
  cs_init();
  std::vector<CSint *> vars = variablesOf(domains);
  std::set<Tuple> all = brute::solutions(domains, holds);
  bool posted = post(vars);
  if (!posted || ::testing::Test::HasFatalFailure()) {
    EXPECT_TRUE(all.empty()) << "posting failed with solutions " << brute::show(all);
    cs_end();
    return false;
  }
  if (claim == Claim::Domain) {
    EXPECT_FALSE(all.empty()) << "posting missed the inconsistency";
  }
  checkState(vars, all, claim, holds);
  std::vector<std::vector<int>> posted_domains = domainsOf(vars);
  for (int w = 0; w < walks && !::testing::Test::HasFatalFailure(); ++w) {
    cs_saveContext();
    std::vector<Decision> ds;
    for (int step = 0; step < 12; ++step) {
      std::vector<int> free;
      for (size_t i = 0; i < vars.size(); ++i)
        if (cs_isFree(vars[i])) free.push_back((int)i);
      if (free.empty()) break;
      int i = free[rng() % free.size()];
      std::vector<int> values = valuesOf(vars[i]);
      Decision d{i, values[rng() % values.size()], rng() % 2 == 0};
      ds.push_back(d);
      bool ok = d.fix ? cs_EQ(vars[i], d.value) : cs_NEQ(vars[i], d.value);
      std::set<Tuple> allowed = allowedBy(all, ds);
      if (!ok) {
        EXPECT_TRUE(allowed.empty()) << "a decision failed with solutions " << brute::show(allowed);
        break;
      }
      checkState(vars, allowed, claim, holds);
      if (::testing::Test::HasFatalFailure()) break;
    }
    cs_restoreContext();
    EXPECT_EQ(domainsOf(vars), posted_domains) << "restoring did not bring the domains back";
  }
  EXPECT_EQ(brute::findAll(vars), all);
  cs_end();
  return true;
}

// Pools of values the random domains are drawn from: small ranges, ranges
// at the 32-bit edges, and (when spread) values far apart near the edges,
// whose bounds are too far apart for a check of bounds consistency.
inline std::vector<int> randomPool(std::mt19937 &rng, int size, bool spread) {
  static const long long starts[] = {-3, 0, INT_MIN, (long long)INT_MAX - 9};
  static const long long spreadStarts[] = {INT_MIN, (long long)INT_MAX - 1000000, -500000};
  std::vector<int> pool;
  if (!spread || rng() % 3) {
    long long b = starts[rng() % 4];
    for (int k = 0; k < size; ++k) pool.push_back((int)(b + k));
  } else {
    long long b = spreadStarts[rng() % 3];
    for (int k = 0; k < size; ++k) pool.push_back((int)(b + (k % 2 ? 100000LL * k : k)));
    std::sort(pool.begin(), pool.end());
  }
  return pool;
}

// A random nonempty subset of pool.
inline std::vector<int> subsetOf(std::mt19937 &rng, const std::vector<int> &pool, int percent = 65) {
  std::vector<int> d;
  for (int w : pool)
    if ((int)(rng() % 100) < percent) d.push_back(w);
  if (d.empty()) d.push_back(pool[rng() % pool.size()]);
  return d;
}

}  // namespace graph_check
