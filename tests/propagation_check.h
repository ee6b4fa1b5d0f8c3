// Checks of a posted constraint against brute force over its variables, at
// every node of a search tree: no value of a solution is removed, and each
// position keeps the consistency it promises (Domain: every value left is in
// a solution; Bounds: both bounds are in a solution among the values between
// the others' bounds; Sound: nothing more than keeping the solutions).
#pragma once

#include <algorithm>

#include "brute_force.h"

namespace check {

enum class Level { Domain, Bounds, Sound /* no solution lost, nothing more */ };

// The values of v, increasing (sparse domains at the 32-bit edges included).
inline std::vector<int> values(CSint *v) {
  std::vector<int> out{v->_min};
  while (out.back() != v->_max) out.push_back(cs_getNextValue(v, out.back()));
  return out;
}

inline std::vector<std::vector<int>> domains(const std::vector<CSint *> &vars) {
  std::vector<std::vector<int>> d;
  for (CSint *v : vars) d.push_back(values(v));
  return d;
}

inline std::vector<std::vector<int>> hulls(const std::vector<CSint *> &vars) {
  std::vector<std::vector<int>> d;
  for (CSint *v : vars) {
    d.emplace_back();
    for (long long w = v->_min; w <= v->_max; ++w) d.back().push_back((int)w);
  }
  return d;
}

// The values position i takes in tuples.
inline std::set<int> column(const std::set<brute::Tuple> &tuples, size_t i) {
  std::set<int> c;
  for (const brute::Tuple &t : tuples) c.insert(t[i]);
  return c;
}

// Whether t lies in the current domains of vars.
inline bool within(const std::vector<CSint *> &vars, const brute::Tuple &t) {
  for (size_t i = 0; i < vars.size(); ++i)
    if (!cs_isIn(vars[i], t[i])) return false;
  return true;
}

// The state after a propagation that left vars as they are; solutions holds
// the solutions the propagation had to keep.
inline void consistent(const std::vector<CSint *> &vars, const brute::Holds &holds,
                       const std::vector<Level> &levels, const std::set<brute::Tuple> &solutions,
                       bool propagated) {
  if (!propagated) {
    EXPECT_TRUE(solutions.empty()) << "failed with solutions " << brute::show(solutions);
    return;
  }
  for (const brute::Tuple &t : solutions)
    ASSERT_TRUE(within(vars, t)) << "the solution " << brute::show(t) << " was removed";
  bool bounds = std::find(levels.begin(), levels.end(), Level::Bounds) != levels.end();
  std::set<brute::Tuple> relaxed = bounds ? brute::solutions(hulls(vars), holds) : solutions;
  for (size_t i = 0; i < vars.size(); ++i) {
    std::vector<int> left = values(vars[i]);
    if (levels[i] == Level::Domain) {
      std::set<int> c = column(solutions, i);
      EXPECT_EQ(std::set<int>(left.begin(), left.end()), c)
          << "position " << i << " keeps an unsupported value";
    } else if (levels[i] == Level::Bounds) {
      std::set<int> c = column(relaxed, i);
      EXPECT_TRUE(c.count(left.front()) && c.count(left.back()))
          << "position " << i << " has an unsupported bound " << dom(vars[i]);
    }
  }
}

// Fixes, depth first, each free variable to each of its values, checking the
// propagation at every node; solutions are those of the current node. The
// state is restored on return.
inline void walk(const std::vector<CSint *> &vars, const brute::Holds &holds,
                 const std::vector<Level> &levels, const std::set<brute::Tuple> &solutions) {
  auto free = std::find_if(vars.begin(), vars.end(), [](CSint *v) { return v->_min != v->_max; });
  if (free == vars.end() || ::testing::Test::HasFailure()) return;
  CSint *v = *free;
  size_t at = free - vars.begin();
  for (int w : values(v)) {
    std::set<brute::Tuple> below;
    for (const brute::Tuple &t : solutions)
      if (t[at] == w) below.insert(t);
    cs_saveContext();
    bool ok = cs_EQ(v, w);
    consistent(vars, holds, levels, below, ok);
    if (ok) walk(vars, holds, levels, below);
    cs_restoreContext();
  }
}

// Posts with post over vars in a saved context, then checks the posting,
// every node of the search, and that cs_findAll finds exactly the
// solutions; restoring the context at the end releases the constraint.
inline void all(const std::vector<CSint *> &vars, const brute::Holds &holds,
                const std::vector<Level> &levels, const std::function<bool()> &post) {
  std::set<brute::Tuple> expected = brute::solutions(domains(vars), holds);
  cs_saveContext();
  bool posted = post();
  consistent(vars, holds, levels, expected, posted);
  if (posted && !::testing::Test::HasFailure()) {
    walk(vars, holds, levels, expected);
    EXPECT_EQ(brute::findAll(vars), expected);
  }
  cs_restoreContext();
  for (CSint *v : vars) EXPECT_EQ(v->_constraints, nullptr) << "a record outlived its context";
}

}  // namespace check
