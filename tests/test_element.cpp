// Element and index: posting (clipping, V's domain, I's positions), the
// handlers of both sides on tables of moves, values at the 32-bit edges,
// undo by restore, allocation failure, and cross-checks against brute force
// on random arrays and domains.
#include <algorithm>
#include <climits>

#include "brute_force.h"

namespace {

using brute::show;
using Values = std::vector<int>;

// A record on one variable whose every event removes hole from target and
// then raises target's lower bound to newMin, in the same flush: the
// removal's event is dispatched after the bound has passed it.
struct Overtake {
  // The variable narrowed by the event, which is not the trigger the record sits on.
  CSint *target;
  int hole;
  int newMin;
};

// The order matters: the removal comes first and leaves its event waiting, then the bound passes
// the hole. With hole 1 and newMin 2, a target 0 to 4 becomes {0, 2, 3, 4} and then {2, 3, 4}. A
// failure of either step is passed on as the handler's result.
bool overtakeEvent(CSint *, ConstraintLink *link, int, int) {
  auto *o = rcsData<Overtake>(link);
  return rcsRemoveValue(o->target, o->hole) && rcsSetMin(o->target, o->newMin);
}

// All six slots hold the same handler, so it does not matter which kind of event the change of the
// trigger raises.
const EventHandlerTable Povertake = {overtakeEvent, overtakeEvent, overtakeEvent,
                                     overtakeEvent, overtakeEvent, overtakeEvent};

// The record's data is a heap copy because the handler reads it through rcsData long after the
// parameter o is gone.
void postOvertake(CSint *trigger, Overtake o) {
  auto *d = static_cast<Overtake *>(malloc(sizeof(Overtake)));
  *d = o;
  Constraint *c = rcsCreateConstraint(rcsCreateConstraintInfo("overtake", nullptr), d, &Povertake);
  // ASSERT_TRUE requires a function that returns void and leaves only this helper; the calling
  // test goes on after a failure.
  ASSERT_TRUE(_rcsAddConstraint(c, trigger, -1));
}

// ---- cs_Element: posting ------------------------------------------------------------

struct ElementPosting {
  const char *name;
  Values index;  // the index's domain
  Values array;
  // Kept apart from the array's own length so that a negative size can be passed along with real
  // entries.
  int n;         // the size passed
  bool posted;
  // In a case that is not posted, an empty list means that the index is not checked afterwards.
  Values indexAfter;
  Values value;  // V's domain
};

// GoogleTest finds this function by its name and prints the case text instead of raw bytes.
void PrintTo(const ElementPosting &c, std::ostream *os) { *os << c.name; }

// V's expected domain is the sorted set of entries at the positions the index keeps. In the first
// case the index is cut to 0 to 4, and the entries 5, 3, 8, 3, 1 give {1, 3, 5, 8}. In the case
// with 32-bit edges INT_MIN stands at position 1, which the index does not hold, so V does not
// start there.
const ElementPosting elementPostings[] = {
    {"index reaching below 0 and past n-1 is clipped", {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
     {5, 3, 8, 3, 1}, 5, true, {0, 1, 2, 3, 4}, {1, 3, 5, 8}},
    {"V holds the entries of the index's positions only", {0, 2}, {5, 3, 8}, 3, true, {0, 2}, {5, 8}},
    {"repeated values count once", {0, 1, 2}, {4, 7, 4}, 3, true, {0, 1, 2}, {4, 7}},
    {"one entry gives a constant", {0}, {42}, 1, true, {0}, {42}},
    {"entries at both 32-bit edges", {0, 2}, {INT_MAX, INT_MIN, INT_MAX - 1}, 3, true, {0, 2},
     {INT_MAX - 1, INT_MAX}},
    {"no entries", {0, 1}, {}, 0, false, {0, 1}, {}},
    {"negative size", {0, 1}, {1, 2}, -2, false, {}, {}},
    {"index wholly past the array", {7, 8, 9}, {1, 2, 3}, 3, false, {}, {}},
    {"index wholly below 0", {-5, -1}, {1, 2, 3}, 3, false, {}, {}},
};

class ElementPostingTest : public Solver, public ::testing::WithParamInterface<ElementPosting> {};

TEST_P(ElementPostingTest, ClipsTheIndexAndBuildsV) {
  const ElementPosting &c = GetParam();
  CSint *index = domainOf(c.index);
  // The parameter is const, while cs_Element is given a pointer to changeable ints, so it gets a
  // copy.
  Values array = c.array;
  CSint *v = cs_Element(index, array.data(), c.n);
  ASSERT_EQ(v != nullptr, c.posted);
  if (!c.posted) {
    if (!c.indexAfter.empty()) {
      EXPECT_EQ(valuesOf(index), c.indexAfter) << "nothing changes";
    }
    // v is null here, so the comparisons below must not be reached.
    return;
  }
  EXPECT_EQ(valuesOf(index), c.indexAfter);
  EXPECT_EQ(valuesOf(v), c.value);
}

INSTANTIATE_TEST_SUITE_P(Arrays, ElementPostingTest, ::testing::ValuesIn(elementPostings),
                         CaseName());

// ---- cs_Element: handlers --------------------------------------------------------------

enum class On { Index, Value };
using Move = Narrowing;

// One narrowing of the index or of V; x is the value or bound it uses.
struct Step {
  On on;
  Move move;
  int x;
};

// Steps run in order on the same model. The two expected domains are compared only when the last
// step succeeds, so a failing case leaves them empty.
struct ElementMoves {
  const char *name;
  Values index;
  Values array;
  std::vector<Step> steps;
  bool succeeds;  // the last step's result
  Values indexAfter;
  Values valueAfter;
};

void PrintTo(const ElementMoves &c, std::ostream *os) { *os << c.name; }

// The entries repeat on purpose. With 4, 7, 4, removing position 0 keeps 4 in V because position 2
// still supports it, and removing position 2 as well takes it out. With 6, 2, 9, 4, 7, raising V's
// lower bound to 5 drops positions 1 and 3 (entries 2 and 4) although they lie between kept ones.
const ElementMoves elementMoves[] = {
    {"a removed position keeps a value another position holds", {0, 1, 2}, {4, 7, 4},
     {{On::Index, Move::Remove, 0}}, true, {1, 2}, {4, 7}},
    {"the last position of a value takes it out of V", {0, 1, 2}, {4, 7, 4},
     {{On::Index, Move::Remove, 0}, {On::Index, Move::Remove, 2}}, true, {1}, {7}},
    {"V fixed to a value at one position fixes the index", {0, 1, 2, 3}, {4, 7, 4, 9},
     {{On::Value, Move::Fix, 7}}, true, {1}, {7}},
    {"V fixed to a value at several positions removes the others", {0, 1, 2, 3}, {4, 7, 4, 9},
     {{On::Value, Move::Fix, 4}}, true, {0, 2}, {4}},
    {"V's new lower bound removes the positions below it only", {0, 1, 2, 3, 4}, {6, 2, 9, 4, 7},
     {{On::Value, Move::SetMin, 5}}, true, {0, 2, 4}, {6, 7, 9}},
    {"V's new upper bound removes the positions above it only", {0, 1, 2, 3, 4}, {6, 2, 9, 4, 7},
     {{On::Value, Move::SetMax, 6}}, true, {0, 1, 3}, {2, 4, 6}},
    {"a value removed from V removes its positions", {0, 1, 2, 3}, {4, 7, 4, 9},
     {{On::Value, Move::Remove, 4}}, true, {1, 3}, {7, 9}},
    {"the index's lower bound takes out unsupported values", {0, 1, 2, 3}, {4, 7, 4, 9},
     {{On::Index, Move::SetMin, 2}}, true, {2, 3}, {4, 9}},
    {"the index's upper bound takes out unsupported values", {0, 1, 2, 3}, {4, 7, 4, 9},
     {{On::Index, Move::SetMax, 1}}, true, {0, 1}, {4, 7}},
    {"the index fixed fixes V", {0, 1, 2, 3}, {4, 7, 4, 9}, {{On::Index, Move::Fix, 3}}, true, {3}, {9}},
    {"the index's bounds over a hole", {0, 2, 3, 4}, {1, 2, 3, 4, 5}, {{On::Index, Move::SetMin, 3}},
     true, {3, 4}, {4, 5}},
    {"V losing every value of the index fails", {0, 1}, {4, 4}, {{On::Value, Move::Remove, 4}},
     false, {}, {}},
    {"32-bit edges: V fixed to the largest int", {0, 2}, {INT_MAX, INT_MIN, INT_MAX - 1},
     {{On::Value, Move::Fix, INT_MAX}}, true, {0}, {INT_MAX}},
    {"32-bit edges: V's bound at the largest int", {0, 2}, {INT_MAX, INT_MIN, INT_MAX - 1},
     {{On::Value, Move::SetMin, INT_MAX - 1}}, true, {0, 2}, {INT_MAX - 1, INT_MAX}},
    {"32-bit edges: V's bound at the smallest int", {1, 2}, {INT_MAX, INT_MIN, INT_MIN + 1},
     {{On::Value, Move::SetMax, INT_MIN}}, true, {1}, {INT_MIN}},
};

class ElementMovesTest : public Solver, public ::testing::WithParamInterface<ElementMoves> {};

TEST_P(ElementMovesTest, NarrowsTheOtherSide) {
  const ElementMoves &c = GetParam();
  CSint *index = domainOf(c.index);
  Values array = c.array;
  CSint *v = cs_Element(index, array.data(), (int)array.size());
  ASSERT_NE(v, nullptr);
  bool ok = true;
  // ok is overwritten at each step, so what is compared with succeeds is the result of the last
  // one.
  for (const Step &s : c.steps) ok = narrow(s.on == On::Index ? index : v, s.move, s.x);
  ASSERT_EQ(ok, c.succeeds);
  if (!ok) return;
  EXPECT_EQ(valuesOf(index), c.indexAfter);
  EXPECT_EQ(valuesOf(v), c.valueAfter);
}

INSTANTIATE_TEST_SUITE_P(Moves, ElementMovesTest, ::testing::ValuesIn(elementMoves), CaseName());

// Position 1 is removed and then passed by the lower bound in one flush: its
// value is not looked at again, V keeps it, and fixing V to it fails.
TEST_F(Solver, ElementKeepsAValueWhoseRemovalABoundOvertookButCannotBeFixedToIt) {
  CSint *index = cs_createCSint(0, 4);
  int array[] = {10, 11, 12, 13, 14};
  CSint *v = cs_Element(index, array, 5);
  CSint *trigger = cs_createCSint(0, 1);
  // The record removes position 1 from the index and then raises its lower bound to 2.
  postOvertake(trigger, {index, 1, 2});
  ASSERT_TRUE(rcsSetValue(trigger, 1));
  EXPECT_EQ(valuesOf(index), (Values{2, 3, 4}));
  // 10 goes with position 0, which the new bound cuts off. 11 had only position 1 and stays, so V
  // may hold a value without support, and the constraint has to reject it once V is fixed.
  EXPECT_EQ(valuesOf(v), (Values{11, 12, 13, 14}));
  // The failing decision is made in its own context, so that the next one starts from the state
  // before it.
  cs_saveContext();
  EXPECT_FALSE(cs_EQ(v, 11));
  cs_restoreContext();
  EXPECT_TRUE(cs_EQ(v, 12));
  EXPECT_EQ(cs_getValue(index), 2);
}

TEST_F(Solver, ElementPostedInAContextIsUndoneByRestore) {
  // The index reaches past both ends of the five entries, so posting clips it and the restore has
  // to bring back -2, -1 and 5 to 8 as well.
  CSint *index = cs_createCSint(-2, 8);
  int array[] = {3, 1, 4, 1, 5};
  cs_saveContext();
  CSint *v = cs_Element(index, array, 5);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(cs_EQ(v, 1));
  // The value 1 stands at positions 1 and 3.
  EXPECT_EQ(valuesOf(index), (Values{1, 3}));
  cs_restoreContext();
  EXPECT_EQ(valuesOf(index), (Values{-2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(index->_constraints, nullptr);
  // 7 is not a position of the array, so this could not succeed with the constraint still in
  // force.
  EXPECT_TRUE(cs_EQ(index, 7)) << "no record is left to object";
}

TEST(ElementNoMemory, EveryAllocationFailureReturnsNull) {
  // A static array can be used in the lambdas without a capture.
  static int array[] = {3, 1, 4, 1, 5};
  brute::sweepAllocations([](std::vector<CSint *> &vars) { vars = {cs_createCSint(0, 4)}; },
                          [](std::vector<CSint *> &vars) { return cs_Element(vars[0], array, 5) != nullptr; },
                          [](std::vector<CSint *> &vars) {
                            // 3 is a position of the array, so the index must still accept it.
                            EXPECT_TRUE(cs_EQ(vars[0], 3));
                          });
}

TEST_F(Solver, ConstraintsAreNamedAfterTheirFunctions) {
  CSint *index = cs_createCSint(0, 2);
  int array[] = {1, 2, 3};
  CSint *v = cs_Element(index, array, 3);
  // V's newest record leads to its constraint, whose info holds the name.
  EXPECT_STREQ(v->_constraints->_constraint->_info->_name, "cs_Element");
  CSint *vars[] = {cs_createCSint(0, 5), cs_createCSint(0, 5)};
  CSint *i = cs_Index(vars, 2, 3);
  EXPECT_STREQ(i->_constraints->_constraint->_info->_name, "cs_Index");
  // The pointers are compared, so two infos with equal names would not pass.
  EXPECT_EQ(i->_constraints->_constraint->_info, vars[0]->_constraints->_constraint->_info)
      << "both records share one info";
}

// ---- cs_Index ------------------------------------------------------------------------------

TEST_F(Solver, IndexStartsWithThePositionsThatCanTakeTheValue) {
  CSint *array[] = {cs_createCSint(0, 2), cs_createCSint(3, 9), cs_createCSint(0, 1),
                    cs_createCSint(5, 5)};
  CSint *i = cs_Index(array, 4, 5);
  ASSERT_NE(i, nullptr);
  // 5 lies in [3, 9] and [5, 5] but not in [0, 2] or [0, 1].
  EXPECT_EQ(valuesOf(i), (Values{1, 3}));
  // The initial bounds span all positions of the array, 0 to n - 1, even though 0 is already out
  // of the domain.
  EXPECT_EQ(i->_initMin, 0);
  EXPECT_EQ(i->_initMax, 3);
  EXPECT_EQ(cs_getNbElements(i), 2);
}

TEST_F(Solver, IndexFailsWhenNoVariableCanTakeTheValue) {
  // 5 falls in the gap between the two domains, so no position is left. The sizes 0 and -1 below
  // leave none either.
  CSint *array[] = {cs_createCSint(0, 2), cs_createCSint(6, 9)};
  EXPECT_EQ(cs_Index(array, 2, 5), nullptr);
  EXPECT_EQ(cs_Index(array, 0, 1), nullptr);
  EXPECT_EQ(cs_Index(array, -1, 1), nullptr);
}

// I fixed at posting fixes nothing: the variable keeps its other values, and
// taking one of them empties I.
TEST_F(Solver, IndexWithOnePositionFixesNothingAtPostingButRejectsOtherValues) {
  CSint *array[] = {cs_createCSint(0, 9), cs_createCSint(6, 9)};
  CSint *i = cs_Index(array, 2, 5);
  ASSERT_NE(i, nullptr);
  // The second variable starts at 6, so position 0 is the only one that can hold 5.
  EXPECT_EQ(cs_getValue(i), 0);
  EXPECT_EQ(cs_getNbElements(array[0]), 10);
  cs_saveContext();
  // Taking 4 removes 5 from the variable and with it the last position of I, hence the failure.
  EXPECT_FALSE(cs_EQ(array[0], 4));
  cs_restoreContext();
  EXPECT_TRUE(cs_EQ(array[0], 5));
}

struct IndexMoves {
  const char *name;
  int target;  // -1: I, else the position moved
  Move move;
  // A value for a variable of the array, but a position when target is -1.
  int x;
  bool succeeds;
  Values indexAfter;
};

void PrintTo(const IndexMoves &c, std::ostream *os) { *os << c.name; }

// Over three variables [0, 9], val 5.
const IndexMoves indexMoves[] = {
    {"I fixed fixes its variable to the value", -1, Move::Fix, 1, true, {1}},
    {"the value removed drops the position", 1, Move::Remove, 5, true, {0, 2}},
    {"a lower bound past the value drops the position", 1, Move::SetMin, 6, true, {0, 2}},
    {"a lower bound up to the value keeps it", 1, Move::SetMin, 5, true, {0, 1, 2}},
    {"an upper bound below the value drops the position", 2, Move::SetMax, 4, true, {0, 1}},
    {"fixed to another value drops the position", 0, Move::Fix, 3, true, {1, 2}},
    {"fixed to the value keeps the position", 0, Move::Fix, 5, true, {0, 1, 2}},
};

class IndexMovesTest : public Solver, public ::testing::WithParamInterface<IndexMoves> {};

TEST_P(IndexMovesTest, FollowsTheArray) {
  const IndexMoves &c = GetParam();
  CSint *array[] = {cs_createCSint(0, 9), cs_createCSint(0, 9), cs_createCSint(0, 9)};
  CSint *i = cs_Index(array, 3, 5);
  ASSERT_NE(i, nullptr);
  ASSERT_EQ(narrow(c.target < 0 ? i : array[c.target], c.move, c.x), c.succeeds);
  EXPECT_EQ(valuesOf(i), c.indexAfter);
  if (c.target < 0) {
    EXPECT_EQ(cs_getValue(array[c.x]), 5);
  }
}

INSTANTIATE_TEST_SUITE_P(Moves, IndexMovesTest, ::testing::ValuesIn(indexMoves), CaseName());

TEST_F(Solver, IndexFailsWhenTheLastPositionGoes) {
  CSint *array[] = {cs_createCSint(0, 9), cs_createCSint(0, 9)};
  CSint *i = cs_Index(array, 2, 5);
  ASSERT_TRUE(cs_NEQ(array[0], 5));
  EXPECT_EQ(cs_getValue(i), 1);
  EXPECT_EQ(cs_getValue(array[1]), 5) << "the last position is fixed to the value";
  cs_saveContext();
  // array[1] is already 5, so asking for less than 5 must fail.
  EXPECT_FALSE(cs_LT(array[1], 5));
  cs_restoreContext();
}

// Two variables lose the value and have it overtaken by a lower bound in one
// flush: both positions still leave I, so that I is not left holding
// positions none of whose variables can take the value.
TEST_F(Solver, IndexDropsPositionsWhoseValueRemovalABoundOvertook) {
  CSint *array[] = {cs_createCSint(0, 9), cs_createCSint(0, 9), cs_createCSint(0, 9)};
  CSint *i = cs_Index(array, 3, 5);
  CSint *trigger = cs_createCSint(0, 1);
  // Both records sit on the same trigger, so a single change of it starts the two removals and the
  // two bounds.
  postOvertake(trigger, {array[0], 5, 6});
  postOvertake(trigger, {array[1], 5, 6});
  ASSERT_TRUE(rcsSetValue(trigger, 1));
  EXPECT_EQ(valuesOf(i), (Values{2}));
  EXPECT_EQ(cs_getValue(array[2]), 5);
}

TEST_F(Solver, IndexPostedInAContextIsUndoneByRestore) {
  CSint *array[] = {cs_createCSint(0, 9), cs_createCSint(0, 9)};
  cs_saveContext();
  CSint *i = cs_Index(array, 2, 5);
  ASSERT_TRUE(cs_EQ(i, 0));
  EXPECT_EQ(cs_getValue(array[0]), 5);
  cs_restoreContext();
  EXPECT_EQ(cs_getNbElements(array[0]), 10);
  EXPECT_EQ(array[0]->_constraints, nullptr);
  EXPECT_EQ(array[1]->_constraints, nullptr);
}

TEST(IndexNoMemory, EveryAllocationFailureReturnsNull) {
  brute::sweepAllocations(
      [](std::vector<CSint *> &vars) {
        vars = {cs_createCSint(0, 9), cs_createCSint(0, 9), cs_createCSint(7, 9)};
      },
      [](std::vector<CSint *> &vars) { return cs_Index(vars.data(), 3, 5) != nullptr; },
      [](std::vector<CSint *> &vars) {
        // With 4 in the first variable only position 1 remains, which forces the second variable
        // to 5. That follows only if the constraint really is in force.
        EXPECT_TRUE(cs_EQ(vars[0], 4));
        EXPECT_EQ(cs_getValue(vars[1]), 5);
      });
}

// ---- Cross-checks against brute force ---------------------------------------------------

class RandomModels : public Solver, public ::testing::WithParamInterface<int> {};

TEST_P(RandomModels, ElementFindsExactlyTheSolutions) {
  // The seed is the test parameter, so a failing model can be run again by its number.
  std::mt19937 rng(GetParam());
  // n runs from 0 to 5 and the entries from -2 to 3, so empty arrays and repeated entries both
  // occur. The index may reach below 0 and past n - 1, which exercises the clipping.
  int n = (int)(rng() % 6);
  Values array;
  for (int i = 0; i < n; ++i) array.push_back((int)(rng() % 6) - 2);
  Values indexDomain = brute::randomDomain(rng, -2, n + 1);
  CSint *index = domainOf(indexDomain);
  cs_saveContext();
  CSint *v = cs_Element(index, array.data(), n);
  std::set<brute::Tuple> expected =
      brute::solutions({indexDomain, array}, [&](const brute::Tuple &t) {
        return t[0] >= 0 && t[0] < n && t[1] == array[t[0]];
      });
  SCOPED_TRACE("index " + show(indexDomain) + " array " + show(array));
  if (!v) {
    // A refused posting is right only for a model without solutions.
    EXPECT_TRUE(expected.empty());
  } else {
    EXPECT_EQ(brute::findAll({index, v}), expected);
    // Searching V first drives propagation from the other side. The tuples then have their columns
    // swapped, so only their number is compared.
    EXPECT_EQ(brute::findAll({v, index}).size(), expected.size());
  }
  cs_restoreContext();
  // The restore must give back the index as drawn, including positions that posting clipped.
  EXPECT_EQ(valuesOf(index), indexDomain);
}

TEST_P(RandomModels, IndexFindsExactlyTheSolutions) {
  std::mt19937 rng(GetParam());
  int n = 1 + (int)(rng() % 4), val = (int)(rng() % 4);
  std::vector<CSint *> distinct, array;
  std::vector<Values> domains;
  for (int k = 0; k < n; ++k) {
    // About one position in four after the first reuses an earlier variable. distinct holds each
    // variable once, while array may name it several times.
    if (!distinct.empty() && rng() % 4 == 0) {  // a variable repeated
      array.push_back(array[rng() % array.size()]);
      continue;
    }
    domains.push_back(brute::randomDomain(rng, 0, 4));
    distinct.push_back(domainOf(domains.back()));
    array.push_back(distinct.back());
  }
  // Gives the column of a variable in the tuples. For an array x, y, x, position 2 leads to column
  // 0, so both places of x read the same value.
  auto idOf = [&](CSint *x) { return (int)(std::find(distinct.begin(), distinct.end(), x) - distinct.begin()); };
  cs_saveContext();
  CSint *i = cs_Index(array.data(), n, val);
  Values positions;
  for (int k = 0; k < n; ++k) positions.push_back(k);
  auto candidates = domains;
  // I's candidates go last, so t.back() is the position and the columns before it are the
  // variables.
  candidates.push_back(positions);
  std::set<brute::Tuple> expected = brute::solutions(candidates, [&](const brute::Tuple &t) {
    return t[idOf(array[t.back()])] == val;
  });
  if (!i) {
    EXPECT_TRUE(expected.empty());
  } else {
    std::vector<CSint *> vars = distinct;
    vars.push_back(i);
    EXPECT_EQ(brute::findAll(vars), expected);
    vars.insert(vars.begin(), i);
    vars.pop_back();
    EXPECT_EQ(brute::findAll(vars).size(), expected.size());
  }
  cs_restoreContext();
  // Every variable must have its drawn domain back once the posting is undone.
  for (size_t k = 0; k < distinct.size(); ++k) {
    EXPECT_EQ(valuesOf(distinct[k]), domains[k]);
  }
}

// The end of Range is exclusive: seeds 1 to 300, each used by both tests of the suite.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomModels, ::testing::Range(1, 301));

}  // namespace
