// Variable element: posting (clipping, V's domain or interval), the
// handlers of the three sides on tables of moves, the one-step bound move
// of V, values at the 32-bit edges, the range version's bounds, undo,
// allocation failure (records left by a failed posting read nothing), and
// cross-checks against brute force: cs_VarElement is also checked domain
// consistent after posting and after every step of a search that mixes
// fixings, removals and bound splits.
#include <algorithm>
#include <climits>

#include "brute_force.h"

namespace {

using brute::show;
using Values = std::vector<int>;

enum class Kind { Domain, Range };

// Lets one table drive both versions: the rows differ in kind, while the arguments and the
// null-on-failure check stay the same.
CSint *post(Kind k, CSint *index, std::vector<CSint *> &array, int n) {
  return k == Kind::Domain ? cs_VarElement(index, array.data(), n)
                           : cs_VarElementRange(index, array.data(), n);
}

// ---- Posting -----------------------------------------------------------------------------------

struct VarElementPosting {
  const char *name;
  Kind kind;
  Values index;
  std::vector<Values> array;
  // False means the posting must return null. The test then returns early, so such rows leave
  // indexAfter and value empty.
  bool posted;
  Values indexAfter, value;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const VarElementPosting &c, std::ostream *os) { *os << c.name; }

const Values d12 = {1, 2};

// The first row shows the clipping: index {-2..5} over three variables becomes {0, 1, 2}, and V is
// {1, 2} with 5 and 3 added, so {1, 2, 3, 5}. The range version fills the gaps: with index {0, 2},
// the domains {1, 4} and {6, 8} give V the whole of 1..8, and the -9 at position 1 plays no part
// because the index cannot select it.
const VarElementPosting varElementPostings[] = {
    {"index reaching past the array is clipped", Kind::Domain, {-2, -1, 0, 1, 2, 3, 4, 5},
     {d12, {5}, {3}}, true, {0, 1, 2}, {1, 2, 3, 5}},
    {"V holds the union of the selectable domains", Kind::Domain, {0, 1}, {d12, {5}}, true, {0, 1},
     {1, 2, 5}},
    {"V leaves out the variables the index cannot select", Kind::Domain, {1}, {d12, {5}, {7}}, true, {1},
     {5}},
    {"one variable", Kind::Domain, {0}, {{4, 6}}, true, {0}, {4, 6}},
    {"index wholly past the array", Kind::Domain, {3, 4}, {d12, {5}}, false, {}, {}},
    {"no variables", Kind::Domain, {0}, {}, false, {}, {}},
    {"values near the largest int", Kind::Domain, {0, 1},
     {{INT_MAX - 3, INT_MAX}, {INT_MAX - 1}}, true, {0, 1}, {INT_MAX - 3, INT_MAX - 1, INT_MAX}},
    {"values near the smallest int", Kind::Domain, {0, 1}, {{INT_MIN, INT_MIN + 3}, {INT_MIN + 1}},
     true, {0, 1}, {INT_MIN, INT_MIN + 1, INT_MIN + 3}},
    {"range version spans the selectable bounds", Kind::Range, {0, 2}, {{1, 4}, {-9}, {6, 8}}, true,
     {0, 2}, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"range version clips the index", Kind::Range, {-1, 0, 1, 2}, {{3, 5}}, true, {0}, {3, 4, 5}},
    {"range version with no variables", Kind::Range, {0}, {}, false, {}, {}},
};

class VarElementPostingTest : public Solver,
                              public ::testing::WithParamInterface<VarElementPosting> {};

TEST_P(VarElementPostingTest, ClipsTheIndexAndBuildsV) {
  const VarElementPosting &c = GetParam();
  CSint *index = domainOf(c.index);
  std::vector<CSint *> array = variablesOf(c.array);
  CSint *v = post(c.kind, index, array, (int)array.size());
  // Comparing against the flag covers both directions: an unexpected null and an unexpected
  // success each stop the test before v is used.
  ASSERT_EQ(v != nullptr, c.posted);
  if (!v) return;
  EXPECT_EQ(valuesOf(index), c.indexAfter);
  EXPECT_EQ(valuesOf(v), c.value);
}

INSTANTIATE_TEST_SUITE_P(Arrays, VarElementPostingTest, ::testing::ValuesIn(varElementPostings),
                         CaseName());

TEST_F(Solver, VarElementOverAGaplessUnionIsAnInterval) {
  CSint *index = cs_createCSint(0, 1);
  std::vector<CSint *> array = variablesOf({d12, {3}});
  CSint *v = cs_VarElement(index, array.data(), 2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(valuesOf(v), (Values{1, 2, 3}));
  // The union {1, 2} with {3} has no hole, so the two bounds describe it fully. The values alone
  // would look the same if V carried a value set, hence the look at _domain.
  EXPECT_EQ(v->_domain, nullptr);
}

// ---- Handlers --------------------------------------------------------------------------------

using Move = Narrowing;

// Negative, so neither can be mistaken for an array position, which starts at 0.
constexpr int INDEX = -1, VALUE = -2;

struct Step {
  int target;  // INDEX, VALUE or a position
  Move move;
  // The value to fix or remove, or the new bound, depending on the move.
  int x;
};

struct VarElementMoves {
  const char *name;
  Kind kind;
  Values index;
  std::vector<Values> array;
  std::vector<Step> steps;
  // Expected result of the last step only. When it is false, the expected domains stay empty and
  // are not compared.
  bool succeeds;
  Values indexAfter, valueAfter;
  std::vector<Values> arrayAfter;
};

void PrintTo(const VarElementMoves &c, std::ostream *os) { *os << c.name; }

const Values d1to6 = {1, 2, 3, 4, 5, 6};

// While several positions remain, narrowing V leaves the array variables alone, since an
// unselected variable may take any of its values. In the second row, removing 9 and 1 from V drops
// position 0 from the index, yet its variable keeps {1, 9}. Only a fixed index ties V to its
// variable in both directions, as in the first row, where both end at {1, 5}. V itself loses a
// value once no selectable position holds it.
const VarElementMoves varElementMoves[] = {
    {"fixing the index makes V and the variable equal", Kind::Domain, {0, 1},
     {{1, 3, 5, 7}, {2, 3, 4, 5}}, {{VALUE, Move::Remove, 7}, {VALUE, Move::Remove, 3}, {INDEX, Move::Fix, 0}},
     true, {0}, {1, 5}, {{1, 5}, {2, 3, 4, 5}}},
    {"the only shared value removed from V drops the position", Kind::Domain, {0, 1, 2},
     {{1, 9}, {2, 3}, {3, 4}}, {{VALUE, Move::Remove, 9}, {VALUE, Move::Remove, 1}}, true, {1, 2},
     {2, 3, 4}, {{1, 9}, {2, 3}, {3, 4}}},
    {"a value losing its last position leaves V", Kind::Domain, {0, 1, 2}, {{1, 9}, {2, 3}, {3, 4}},
     {{INDEX, Move::Remove, 1}}, true, {0, 2}, {1, 3, 4, 9}, {{1, 9}, {2, 3}, {3, 4}}},
    {"V fixed keeps the positions holding its value", Kind::Domain, {0, 1, 2},
     {{1, 3}, {2, 4}, {3, 4}}, {{VALUE, Move::Fix, 3}}, true, {0, 2}, {3}, {{1, 3}, {2, 4}, {3, 4}}},
    {"V fixed with the index fixed fixes the variable", Kind::Domain, {0, 1}, {d1to6, {9}},
     {{INDEX, Move::Fix, 0}, {VALUE, Move::Fix, 4}}, true, {0}, {4}, {{4}, {9}}},
    {"V's bound drops positions whose values it passed", Kind::Domain, {0, 1, 2},
     {{1, 2}, {2, 7}, {8, 9}}, {{VALUE, Move::SetMin, 3}}, true, {1, 2}, {7, 8, 9},
     {{1, 2}, {2, 7}, {8, 9}}},
    {"a variable's lower bound cuts V's unsupported bottom", Kind::Domain, {0, 1},
     {d1to6, {5, 6}}, {{0, Move::SetMin, 4}}, true, {0, 1}, {4, 5, 6}, {{4, 5, 6}, {5, 6}}},
    {"a variable's upper bound cuts V's unsupported top", Kind::Domain, {0, 1}, {d1to6, {1, 2}},
     {{0, Move::SetMax, 3}}, true, {0, 1}, {1, 2, 3}, {{1, 2, 3}, {1, 2}}},
    {"a variable's bound keeps values another position supports", Kind::Domain, {0, 1},
     {d1to6, {1, 3}}, {{0, Move::SetMin, 5}}, true, {0, 1}, {1, 3, 5, 6}, {{5, 6}, {1, 3}}},
    {"a variable's removed value leaves V without other support", Kind::Domain, {0, 1},
     {{1, 2, 3}, {3, 4}}, {{0, Move::Remove, 2}}, true, {0, 1}, {1, 3, 4}, {{1, 3}, {3, 4}}},
    {"a variable fixed outside V drops its position", Kind::Domain, {0, 1},
     {{1, 2, 3}, {3, 4}}, {{VALUE, Move::Remove, 1}, {0, Move::Fix, 1}}, true, {1}, {3, 4},
     {{1}, {3, 4}}},
    {"a variable fixed with the index fixed fixes V", Kind::Domain, {0, 1}, {{1, 2, 3}, {3, 4}},
     {{INDEX, Move::Fix, 1}, {1, Move::Fix, 4}}, true, {1}, {4}, {{1, 2, 3}, {4}}},
    {"the index's bound takes out values only passed positions held", Kind::Domain, {0, 1, 2},
     {{1, 2}, {2, 3}, {5}}, {{INDEX, Move::SetMin, 1}}, true, {1, 2}, {2, 3, 5}, {{1, 2}, {2, 3}, {5}}},
    {"the last position losing support fails", Kind::Domain, {0}, {{1, 2}},
     {{VALUE, Move::Remove, 1}, {0, Move::Remove, 2}}, false, {}, {}, {}},
    {"near the largest int", Kind::Domain, {0, 1}, {{INT_MAX - 2, INT_MAX}, {INT_MAX - 1, INT_MAX}},
     {{0, Move::Remove, INT_MAX}, {1, Move::SetMax, INT_MAX - 1}}, true, {0, 1},
     {INT_MAX - 2, INT_MAX - 1}, {{INT_MAX - 2}, {INT_MAX - 1}}},
    {"near the smallest int", Kind::Domain, {0, 1}, {{INT_MIN, INT_MIN + 2}, {INT_MIN, INT_MIN + 1}},
     {{0, Move::Remove, INT_MIN}, {1, Move::SetMin, INT_MIN + 1}}, true, {0, 1},
     {INT_MIN + 1, INT_MIN + 2}, {{INT_MIN + 2}, {INT_MIN + 1}}},
    {"range: fixing the index exchanges bounds, not holes", Kind::Range, {0, 1},
     {{1, 3, 5, 7}, {4, 5, 6, 7, 8, 9}}, {{INDEX, Move::Fix, 0}}, true, {0}, {1, 2, 3, 4, 5, 6, 7},
     {{1, 3, 5, 7}, {4, 5, 6, 7, 8, 9}}},
    {"range: a hole inside a variable never reaches V", Kind::Range, {0, 1}, {{1, 2, 3}, {1, 2, 3}},
     {{0, Move::Remove, 2}, {1, Move::Remove, 2}}, true, {0, 1}, {1, 2, 3}, {{1, 3}, {1, 3}}},
    {"range: a position whose interval misses V's leaves the index", Kind::Range, {0, 1, 2},
     {{1, 2}, {4, 5}, {7, 8}}, {{VALUE, Move::SetMin, 3}, {VALUE, Move::SetMax, 6}}, true, {1}, {4, 5},
     {{1, 2}, {4, 5}, {7, 8}}},
    {"range: V's bounds follow the selectable variables", Kind::Range, {0, 1, 2},
     {{1, 2}, {4, 5}, {7, 8}}, {{INDEX, Move::Remove, 0}, {2, Move::SetMax, 7}}, true, {1, 2},
     {4, 5, 6, 7}, {{1, 2}, {4, 5}, {7}}},
    {"range: V fixed drops positions without its value", Kind::Range, {0, 1, 2},
     {{1, 5}, {4, 5}, {3, 5, 7}}, {{VALUE, Move::Fix, 4}}, true, {1}, {4}, {{1, 5}, {4}, {3, 5, 7}}},
};

class VarElementMovesTest : public Solver, public ::testing::WithParamInterface<VarElementMoves> {};

TEST_P(VarElementMovesTest, NarrowsTheOtherSides) {
  const VarElementMoves &c = GetParam();
  CSint *index = domainOf(c.index);
  std::vector<CSint *> array = variablesOf(c.array);
  CSint *v = post(c.kind, index, array, (int)array.size());
  ASSERT_NE(v, nullptr);
  bool ok = true;
  // Each step overwrites ok, so a row expected to fail must have its failing step last. For
  // instance, with index {0} and {1, 2}, removing 1 from V leaves only 2, and removing 2 from the
  // variable then fails.
  for (const Step &s : c.steps)
    ok = narrow(s.target == INDEX ? index : s.target == VALUE ? v : array[s.target], s.move, s.x);
  ASSERT_EQ(ok, c.succeeds);
  if (!ok) return;
  EXPECT_EQ(valuesOf(index), c.indexAfter);
  EXPECT_EQ(valuesOf(v), c.valueAfter);
  // Covers the variables no step touched as well, so a narrowing that leaks into an unselected
  // variable shows up.
  for (size_t k = 0; k < array.size(); ++k) {
    EXPECT_EQ(valuesOf(array[k]), c.arrayAfter[k]) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Moves, VarElementMovesTest, ::testing::ValuesIn(varElementMoves),
                         CaseName());

// The bottom values of V lose their only support at once: one bound move.
TEST_F(Solver, VarElementCutsUnsupportedBottomValuesInOneMove) {
  // V starts as 1..12. Raising the first variable's minimum to 6 strips 1..5 of support at once,
  // since the second variable starts at 8.
  CSint *index = cs_createCSint(0, 1);
  std::vector<CSint *> array = {cs_createCSint(1, 10), cs_createCSint(8, 12)};
  CSint *v = cs_VarElement(index, array.data(), 2);
  Observer obs;
  postObserver(&obs, {v});
  // Drops whatever was logged before the narrowing, so the count below covers only the events it
  // causes.
  eventLog.clear();
  ASSERT_TRUE(rcsSetMin(array[0], 6));
  // Five separate removals would leave V with the same domain but more events. The assertion also
  // guards the access to eventLog[0].
  ASSERT_EQ(eventLog.size(), 1u);
  EXPECT_EQ(eventLog[0].kind, NewMin);
  EXPECT_EQ(eventLog[0].newValue, 6);
}

TEST_F(Solver, ConstraintsAreNamedAfterTheirFunctions) {
  CSint *index = cs_createCSint(0, 1);
  std::vector<CSint *> array = variablesOf({d12, {5}});
  CSint *v = cs_VarElement(index, array.data(), 2);
  EXPECT_STREQ(v->_constraints->_constraint->_info->_name, "cs_VarElement");
  // Compares pointers, not names: the index, V and the array variable must lead to the same info
  // record. This runs before the second posting, while a single constraint is linked to the index
  // and the array.
  EXPECT_EQ(index->_constraints->_constraint->_info, v->_constraints->_constraint->_info);
  EXPECT_EQ(array[1]->_constraints->_constraint->_info, v->_constraints->_constraint->_info);
  // V of the second posting is a fresh variable, so its list leads to the range constraint,
  // whereas the index and the array now carry both.
  CSint *r = cs_VarElementRange(index, array.data(), 2);
  EXPECT_STREQ(r->_constraints->_constraint->_info->_name, "cs_VarElementRange");
}

TEST_F(Solver, VarElementPostedInAContextIsUndoneByRestore) {
  CSint *index = cs_createCSint(-3, 9);
  std::vector<CSint *> array = variablesOf({d12, {5}, {3, 4}});
  // Both kinds run on the same variables, so the second round also depends on the first one being
  // fully undone.
  for (Kind k : {Kind::Domain, Kind::Range}) {
    cs_saveContext();
    CSint *v = post(k, index, array, 3);
    ASSERT_NE(v, nullptr);
    // Only {1, 2} holds 2, so this fixes the index to 0, and the fixed index then passes the value
    // on to array[0].
    ASSERT_TRUE(cs_EQ(v, 2));
    EXPECT_EQ(cs_getValue(index), 0);
    EXPECT_EQ(cs_getValue(array[0]), 2);
    cs_restoreContext();
    EXPECT_EQ(cs_getMin(index), -3);
    EXPECT_EQ(cs_getMax(index), 9);
    // Nothing was linked to these variables before the save, so after the restore their lists must
    // be empty again, not merely shorter.
    EXPECT_EQ(index->_constraints, nullptr);
    for (CSint *x : array) EXPECT_EQ(x->_constraints, nullptr);
    EXPECT_EQ(valuesOf(array[0]), d12);
  }
}

// A posting cut short leaves records linked until the restore; narrowing
// their variables meanwhile must read nothing that went.
TEST(VarElementNoMemory, EveryAllocationFailureReturnsNull) {
  for (Kind k : {Kind::Domain, Kind::Range}) {
    brute::sweepAllocations(
        [](std::vector<CSint *> &vars) {
          vars = {cs_createCSint(0, 2), cs_createCSint(1, 4), cs_createCSint(3, 6), cs_createCSint(5, 8)};
        },
        [k](std::vector<CSint *> &vars) {
          // Static storage keeps the array valid after the lambda returns, so a constraint that
          // reads it during later narrowing does not meet a dead stack frame.
          static CSint *array[3];
          // vars[0] is the index, so the three array variables start one further on.
          std::copy(vars.begin() + 1, vars.end(), array);
          return (k == Kind::Domain ? cs_VarElement(vars[0], array, 3) : cs_VarElementRange(vars[0], array, 3)) !=
                 nullptr;
        },
        [](std::vector<CSint *> &vars) {
          // These moves and those of the next lambda leave every domain non-empty, with or without
          // the constraint: the index 0..2 can be 1, 3..6 can lose 4, and 5..8 can stay at or
          // below 6. The two lambdas take the index and array variables in different orders.
          EXPECT_TRUE(cs_EQ(vars[0], 1));
          EXPECT_TRUE(cs_NEQ(vars[2], 4));
        },
        [](std::vector<CSint *> &vars) {
          EXPECT_TRUE(cs_NEQ(vars[2], 4));
          EXPECT_TRUE(cs_LE(vars[3], 6));
          EXPECT_TRUE(cs_EQ(vars[0], 1));
        });
  }
}

// ---- Cross-checks against brute force -----------------------------------------------------------

// A random model: the index over [-1, n] with holes, n in 1..4 array
// positions (a variable may repeat) over small domains.
struct Model {
  // The domains are kept as plain values because the solver narrows the variables themselves. They
  // feed the expected solutions and the comparison after the restore.
  Values indexDomain;
  std::vector<Values> domains;  // of the distinct array variables
  // {0, 0, 1} means positions 0 and 1 share one variable. array[k] is the same pointer as
  // distinct[positionId[k]].
  std::vector<int> positionId;  // position -> distinct variable
  CSint *index = nullptr;
  std::vector<CSint *> distinct, array;
};

Model randomModel(std::mt19937 &rng) {
  Model m;
  int n = 1 + (int)(rng() % 4);
  // Both ends, -1 and n, lie outside the array, so the posting often has something to clip and can
  // even fail.
  m.indexDomain = brute::randomDomain(rng, -1, n);
  for (int k = 0; k < n; ++k) {
    // The emptiness test comes first: the first position always makes a new variable, and the
    // modulo below never divides by zero.
    if (!m.distinct.empty() && rng() % 4 == 0) {
      m.positionId.push_back((int)(rng() % m.distinct.size()));
    } else {
      m.domains.push_back(brute::randomDomain(rng, 0, 5));
      m.distinct.push_back(domainOf(m.domains.back()));
      m.positionId.push_back((int)m.distinct.size() - 1);
    }
    m.array.push_back(m.distinct[m.positionId.back()]);
  }
  m.index = domainOf(m.indexDomain);
  return m;
}

// The model's variables in the order of its tuples: index, V, distinct...
std::vector<CSint *> variablesOf(const Model &m, CSint *v) {
  // Slot 0 is the index, slot 1 is V, and distinct variable d sits in slot 2 + d. The tuple checks
  // rely on this layout.
  std::vector<CSint *> vars = {m.index, v};
  vars.insert(vars.end(), m.distinct.begin(), m.distinct.end());
  return vars;
}

// The model's solutions over (index, V, distinct...) among candidates.
std::set<brute::Tuple> solutionsOf(const Model &m, const std::vector<Values> &candidates) {
  int n = (int)m.array.size();
  return brute::solutions(candidates, [&](const brute::Tuple &t) {
    // The range tests must precede the lookup, or positionId would be read out of bounds for -1 or
    // n. With positionId {0, 1}, the tuple (1, 3, 5, 3) is a solution: position 1 maps to slot 3,
    // which holds 3 like V.
    return t[0] >= 0 && t[0] < n && t[1] == t[2 + m.positionId[t[0]]];
  });
}

// The solutions within the domains at posting, V over the values the array
// variables may take.
std::set<brute::Tuple> expectedSolutions(const Model &m) {
  // 0..5 is the range the array domains are drawn from, so V's candidates miss no solution.
  // Nothing here asks the constraint.
  std::vector<Values> candidates = {m.indexDomain, {0, 1, 2, 3, 4, 5}};
  candidates.insert(candidates.end(), m.domains.begin(), m.domains.end());
  return solutionsOf(m, candidates);
}

// The solutions within the current domains of all the variables.
std::set<brute::Tuple> currentSolutions(const Model &m, CSint *v) {
  std::vector<Values> candidates;
  for (CSint *x : variablesOf(m, v)) candidates.push_back(valuesOf(x));
  return solutionsOf(m, candidates);
}

// Every value left in the index, V and the array variables is part of a
// solution within the current domains.
void expectDomainConsistent(const Model &m, CSint *v) {
  std::set<brute::Tuple> sols = currentSolutions(m, v);
  std::vector<CSint *> vars = variablesOf(m, v);
  for (size_t k = 0; k < vars.size(); ++k)
    for (int w : valuesOf(vars[k])) {
      bool supported = std::any_of(sols.begin(), sols.end(), [&](const brute::Tuple &t) { return t[k] == w; });
      EXPECT_TRUE(supported) << "variable " << k << " (0 index, 1 V) keeps " << w << " without support";
    }
}

// Depth-first search mixing fixings, removals and bound splits; checks
// domain consistency at every node and collects the solutions.
void searchChecking(const Model &m, CSint *v, std::mt19937 &rng, std::set<brute::Tuple> &found) {
  // One bad node would otherwise be reported again throughout the search below it.
  if (::testing::Test::HasFailure()) return;
  expectDomainConsistent(m, v);
  std::vector<CSint *> vars = variablesOf(m, v);
  auto it = std::find_if(vars.begin(), vars.end(), [](CSint *x) { return !rcsIsFixed(x); });
  if (it == vars.end()) {
    brute::Tuple t;
    // All variables are fixed here, so the minimum is the value.
    for (CSint *x : vars) t.push_back(x->_min);
    found.insert(t);
    return;
  }
  CSint *x = *it;
  // A copy taken before branching, so the loops and the split work on the node's own domain while
  // the branches narrow x.
  Values dom = valuesOf(x);
  int w = dom[rng() % dom.size()];
  int mode = (int)(rng() % 3);
  // The restore runs even when the decision fails, because a failed narrowing may already have
  // changed some domains.
  auto branch = [&](auto decide) {
    cs_saveContext();
    if (decide()) searchChecking(m, v, rng, found);
    cs_restoreContext();
  };
  if (mode == 0) {
    for (int u : dom) branch([&] { return cs_EQ(x, u); });
  } else if (mode == 1) {
    branch([&] { return cs_EQ(x, w); });
    branch([&] { return cs_NEQ(x, w); });
  } else {
    // Picks the lower middle: slot 1 of 4 values, slot 2 of 5. An unfixed x has at least two
    // values, so mid is never the last one and both halves are non-empty.
    int mid = dom[dom.size() / 2 - (dom.size() % 2 == 0)];
    branch([&] { return cs_LE(x, mid); });
    branch([&] { return cs_GT(x, mid); });
  }
}

class RandomModels : public Solver, public ::testing::WithParamInterface<int> {};

TEST_P(RandomModels, VarElementIsDomainConsistentAndExact) {
  std::mt19937 rng(GetParam());
  Model m = randomModel(rng);
  SCOPED_TRACE("seed " + std::to_string(GetParam()) + " index " + show(m.indexDomain));
  int n = (int)m.array.size();
  std::set<brute::Tuple> expected = expectedSolutions(m);
  // Saved before the posting, so the final restore must also undo the clipping of the index.
  cs_saveContext();
  CSint *v = cs_VarElement(m.index, m.array.data(), n);
  if (!v) {
    // A null result is right only when brute force finds no solution either.
    EXPECT_TRUE(expected.empty());
    cs_restoreContext();
    return;
  }
  std::set<brute::Tuple> found;
  searchChecking(m, v, rng, found);
  EXPECT_EQ(found, expected);
  std::vector<CSint *> vars = variablesOf(m, v);
  // Every branch of the search was undone, so this second enumeration starts from the state right
  // after the posting.
  EXPECT_EQ(brute::findAll(vars), expected);
  cs_restoreContext();
  EXPECT_EQ(valuesOf(m.index), m.indexDomain);
  for (size_t k = 0; k < m.distinct.size(); ++k) {
    EXPECT_EQ(valuesOf(m.distinct[k]), m.domains[k]);
  }
}

// Checks solutions only, not domain consistency: the range version may keep values inside V's
// bounds that no variable holds.
TEST_P(RandomModels, VarElementRangeFindsExactlyTheSolutions) {
  std::mt19937 rng(GetParam());
  Model m = randomModel(rng);
  SCOPED_TRACE("seed " + std::to_string(GetParam()));
  int n = (int)m.array.size();
  std::set<brute::Tuple> expected = expectedSolutions(m);
  cs_saveContext();
  CSint *v = cs_VarElementRange(m.index, m.array.data(), n);
  if (!v) {
    EXPECT_TRUE(expected.empty());
  } else {
    std::vector<CSint *> vars = variablesOf(m, v);
    EXPECT_EQ(brute::findAll(vars), expected);
    // Enumerates again with the variables reversed. The tuples then come out in another slot
    // order, so only their number is compared.
    std::reverse(vars.begin(), vars.end());
    EXPECT_EQ(brute::findAll(vars).size(), expected.size());
  }
  cs_restoreContext();
}

// The upper end is exclusive: seeds 1 to 400, each run through both tests.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomModels, ::testing::Range(1, 401));

}  // namespace
