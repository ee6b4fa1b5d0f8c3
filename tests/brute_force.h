// Cross-checks of a constraint against its definition: a model is a list of
// distinct variables, the values brute force tries for each (chosen without
// looking at the library's pruning) and the relation on their values. The
// solutions cs_findAll enumerates over the variables must be exactly those
// brute force finds.
#pragma once

#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace brute {

using Tuple = std::vector<int>;
using Holds = std::function<bool(const Tuple &)>;

// Every tuple of candidates[0] x candidates[1] x ... satisfying holds.
inline std::set<Tuple> solutions(const std::vector<std::vector<int>> &candidates, const Holds &holds) {
  std::set<Tuple> found;
  Tuple t(candidates.size());
  std::function<void(size_t)> walk = [&](size_t k) {
    if (k == candidates.size()) {
      if (holds(t)) found.insert(t);
      return;
    }
    for (int w : candidates[k]) {
      t[k] = w;
      walk(k + 1);
    }
  };
  walk(0);
  return found;
}

inline std::set<Tuple> *collected;
inline int repeats;

inline void collect(CSint **array, int size) {
  Tuple t;
  for (int i = 0; i < size; ++i) t.push_back(cs_getValue(array[i]));
  if (!collected->insert(t).second) ++repeats;
}

// The solutions cs_findAll reports over vars; a solution seen twice fails
// the test.
inline std::set<Tuple> findAll(std::vector<CSint *> vars) {
  std::set<Tuple> found;
  collected = &found;
  repeats = 0;
  cs_findAll(vars.data(), (int)vars.size(), cs_findFreeVar, collect);
  EXPECT_EQ(repeats, 0) << "a solution was reported twice";
  return found;
}

// A small random domain within [lo, hi], never empty.
inline std::vector<int> randomDomain(std::mt19937 &rng, int lo, int hi) {
  std::vector<int> d;
  for (int w = lo; w <= hi; ++w)
    if (rng() % 3 != 0) d.push_back(w);
  if (d.empty()) d.push_back(lo + (int)(rng() % (unsigned)(hi - lo + 1)));
  return d;
}

inline CSint *create(const std::vector<int> &values) { return domainOf(values); }

inline std::string show(const std::vector<int> &values) {
  std::ostringstream os;
  os << "{";
  for (size_t i = 0; i < values.size(); ++i) os << (i ? " " : "") << values[i];
  return os.str() + "}";
}

inline std::string show(const std::set<Tuple> &tuples) {
  std::string s;
  for (const Tuple &t : tuples) s += show(t) + " ";
  return s;
}

}  // namespace brute

namespace brute {

inline const char *fixedSite(void *) { return "site"; }

// Runs post with the k-th allocation failing, for every k until posting
// needs no more, each on a fresh library with one saved context: a failed
// posting returns failure with one no-memory report, and restoring leaves
// no record on the variables setup made. post returns whether it succeeded;
// check runs after the posting that succeeded, afterFailure after each one
// that failed, before the restore.
inline void sweepAllocations(
    const std::function<void(std::vector<CSint *> &vars)> &setup,
    const std::function<bool(std::vector<CSint *> &vars)> &post,
    const std::function<void(std::vector<CSint *> &vars)> &check,
    const std::function<void(std::vector<CSint *> &vars)> &afterFailure = [](std::vector<CSint *> &) {}) {
  for (long fail = 1;; ++fail) {
    SCOPED_TRACE("allocation " + std::to_string(fail));
    cs_init();
    cs_setProfilerLocator(nullptr, fixedSite, nullptr);
    installCountingNoMemoryHandler();
    std::vector<CSint *> vars;
    setup(vars);
    cs_saveContext();
    int calls = noMemoryCalls();
    failAllocationAt(fail);
    bool posted = post(vars);
    long made = allocationsMade();
    stopFailingAllocations();
    if (made < fail) {
      EXPECT_TRUE(posted);
      check(vars);
      cs_end();
      return;
    }
    EXPECT_FALSE(posted);
    EXPECT_EQ(cs_getErr(), CS_ERR_NO_MEMORY);
    EXPECT_EQ(noMemoryCalls() - calls, 1);
    cs_initErr();
    afterFailure(vars);
    cs_restoreContext();
    for (CSint *v : vars) EXPECT_EQ(v->_constraints, nullptr);
    cs_end();
  }
}

}  // namespace brute
