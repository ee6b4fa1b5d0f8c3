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

// The state after a propagation that left vars as they are; before holds
// the solutions the propagation had to keep.
inline void consistent(const std::vector<CSint *> &vars, const brute::Holds &holds,
                       const std::vector<Level> &levels, const std::set<brute::Tuple> &before,
                       bool propagated) {
  if (!propagated) {
    EXPECT_TRUE(before.empty()) << "failed with solutions " << brute::show(before);
    return;
  }
  std::set<brute::Tuple> now = brute::solutions(domains(vars), holds);
  ASSERT_EQ(now, before) << "a solution was removed";
  bool bounds = std::find(levels.begin(), levels.end(), Level::Bounds) != levels.end();
  std::set<brute::Tuple> relaxed = bounds ? brute::solutions(hulls(vars), holds) : now;
  for (size_t i = 0; i < vars.size(); ++i) {
    std::vector<int> left = values(vars[i]);
    if (levels[i] == Level::Domain) {
      std::set<int> c = column(now, i);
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
// propagation at every node; the state is restored on return.
inline void walk(const std::vector<CSint *> &vars, const brute::Holds &holds,
                 const std::vector<Level> &levels) {
  auto free = std::find_if(vars.begin(), vars.end(), [](CSint *v) { return v->_min != v->_max; });
  if (free == vars.end() || ::testing::Test::HasFailure()) return;
  CSint *v = *free;
  for (int w : values(v)) {
    std::vector<std::vector<int>> d = domains(vars);
    d[free - vars.begin()] = {w};
    std::set<brute::Tuple> before = brute::solutions(d, holds);
    cs_saveContext();
    bool ok = cs_EQ(v, w);
    consistent(vars, holds, levels, before, ok);
    if (ok) walk(vars, holds, levels);
    cs_restoreContext();
  }
}

// Posts with post over vars, then checks the posting, every node of the
// search, and that cs_findAll finds exactly the solutions.
inline void all(const std::vector<CSint *> &vars, const brute::Holds &holds,
                const std::vector<Level> &levels, const std::function<bool()> &post) {
  std::set<brute::Tuple> expected = brute::solutions(domains(vars), holds);
  bool posted = post();
  consistent(vars, holds, levels, expected, posted);
  if (!posted || ::testing::Test::HasFailure()) return;
  walk(vars, holds, levels);
  EXPECT_EQ(brute::findAll(vars), expected);
}

}  // namespace check
