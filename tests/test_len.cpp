// Relations between two variables and with a constant, the unary
// constraint-info cache, and all-different.
#include <algorithm>
#include <array>
#include <iterator>
#include <random>
#include <cstdlib>
#include <cstring>

#include "support.h"

namespace {

using Relation2 = bool (*)(CSint *, CSint *);
using Relation1 = bool (*)(CSint *, int);

// A variable over [lo, hi] without hole, or without the value hole.
constexpr int NO_HOLE = INT_MIN;
// INT_MIN marks the absence of a hole and so cannot itself be punched out. The check is an EXPECT
// because a fatal assertion needs a function returning void.
CSint *var(int lo, int hi, int hole = NO_HOLE) {
  CSint *v = cs_createCSint(lo, hi);
  if (hole != NO_HOLE) {
    EXPECT_TRUE(rcsRemoveValue(v, hole));
  }
  return v;
}

// ---- Posting two-variable relations ----------------------------------------------------

struct PostCase {
  // Also becomes the suffix of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores.
  const char *what;
  Relation2 post;
  int xlo, xhi, ylo, yhi;
  bool ok;
  // The text is compared exactly. A single value stands bare, as in "4"; three or more neighbours
  // are joined, as in "{5, 6, 8..10}", while two neighbours are listed one by one.
  const char *x, *y;  // domains afterwards (when ok)
};

const PostCase postCases[] = {
    {"eq_overlap", cs_Eq, 0, 10, 5, 20, true, "{5..10}", "{5..10}"},
    {"eq_disjoint", cs_Eq, 0, 3, 5, 9, false, "", ""},
    {"eq_x_fixed", cs_Eq, 4, 4, 0, 10, true, "4", "4"},
    {"eq_y_fixed", cs_Eq, 0, 10, 7, 7, true, "7", "7"},
    {"eq_y_fixed_outside_x", cs_Eq, 0, 3, 7, 7, false, "", ""},
    {"neq_x_fixed", cs_Neq, 4, 4, 0, 10, true, "4", "{0..3, 5..10}"},
    {"neq_y_fixed", cs_Neq, 0, 10, 10, 10, true, "{0..9}", "10"},
    {"neq_y_fixed_outside_x", cs_Neq, 0, 3, 7, 7, true, "{0..3}", "7"},
    {"neq_both_fixed_apart", cs_Neq, 4, 4, 5, 5, true, "4", "5"},
    {"neq_both_fixed_equal", cs_Neq, 4, 4, 4, 4, false, "", ""},
    {"neq_both_free", cs_Neq, 0, 1, 0, 1, true, "{0, 1}", "{0, 1}"},
    {"le", cs_Le, 3, 10, 0, 6, true, "{3..6}", "{3..6}"},
    {"le_touching", cs_Le, 6, 9, 0, 6, true, "6", "6"},
    {"le_impossible", cs_Le, 7, 9, 0, 6, false, "", ""},
    {"ge", cs_Ge, 0, 6, 3, 10, true, "{3..6}", "{3..6}"},
    {"ge_impossible", cs_Ge, 0, 2, 3, 10, false, "", ""},
    {"lt", cs_Lt, 0, 10, 0, 5, true, "{0..4}", "{1..5}"},
    {"lt_impossible", cs_Lt, 5, 9, 0, 5, false, "", ""},
    {"gt", cs_Gt, 0, 5, 0, 10, true, "{1..5}", "{0..4}"},
    {"gt_impossible", cs_Gt, 0, 5, 5, 9, false, "", ""},
    // Nothing lies above INT_MAX or below INT_MIN.
    {"lt_x_at_int_max", cs_Lt, INT_MAX, INT_MAX, 0, INT_MAX, false, "", ""},
    {"lt_y_at_int_min", cs_Lt, INT_MIN, 0, INT_MIN, INT_MIN, false, "", ""},
    {"gt_x_at_int_min", cs_Gt, INT_MIN, INT_MIN, INT_MIN, 0, false, "", ""},
    {"lt_near_int_max", cs_Lt, INT_MAX - 1, INT_MAX, INT_MIN, INT_MAX, true, "2147483646",
     "2147483647"},
    // x - y <= c.
    {"diff_le", [](CSint *x, CSint *y) { return cs_DiffLE(x, y, 3); }, 0, 10, 0, 5, true, "{0..8}", "{0..5}"},
    {"diff_le_negative", [](CSint *x, CSint *y) { return cs_DiffLE(x, y, -4); }, 0, 10, 0, 5, true,
     "{0, 1}", "{4, 5}"},
    {"diff_le_impossible", [](CSint *x, CSint *y) { return cs_DiffLE(x, y, 4); }, 7, 9, 0, 2, false, "", ""},
    {"diff_le_int_min", [](CSint *x, CSint *y) { return cs_DiffLE(x, y, INT_MIN); }, INT_MIN, INT_MAX,
     INT_MIN, INT_MAX, true, "{-2147483648..-1}", "{0..2147483647}"},
    {"diff_le_int_max", [](CSint *x, CSint *y) { return cs_DiffLE(x, y, INT_MAX); }, 0, INT_MAX, INT_MIN, -1,
     true, "{0..2147483646}", "{-2147483647..-1}"},
    {"diff_le_beyond_int", [](CSint *x, CSint *y) { return cs_DiffLE(x, y, INT_MIN); }, 0, 10, INT_MIN + 5,
     INT_MAX, false, "", ""},
};

void PrintTo(const PostCase &c, std::ostream *os) { *os << c.what; }

class Posting : public Solver, public ::testing::WithParamInterface<PostCase> {};

TEST_P(Posting, InitialFilteringNarrowsBothSides) {
  const PostCase &c = GetParam();
  CSint *x = var(c.xlo, c.xhi), *y = var(c.ylo, c.yhi);
  EXPECT_EQ(c.post(x, y), c.ok);
  if (c.ok) {
    EXPECT_EQ(dom(x), c.x);
    EXPECT_EQ(dom(y), c.y);
  }
}

INSTANTIATE_TEST_SUITE_P(Relations, Posting, ::testing::ValuesIn(postCases),
                         [](const auto &info) { return std::string(info.param.what); });

TEST_F(Solver, EqualityMakesTheHolesAgreeWhicheverSideHasThem) {
  CSint *x = domainOf({1, 3, 5}), *y = var(0, 5);
  ASSERT_TRUE(cs_Eq(x, y));
  EXPECT_EQ(dom(y), "{1, 3, 5}");

  // Here the holes are on the second argument: 1, 3, 5 and 6 are missing from w, so u keeps 10 - 4
  // = 6 values.
  CSint *u = var(0, 9), *w = domainOf({0, 2, 4, 7, 8, 9});
  ASSERT_TRUE(cs_Eq(u, w));
  EXPECT_EQ(dom(u), "{0, 2, 4, 7..9}");
  EXPECT_EQ(cs_getNbElements(u), 6);
}

TEST_F(Solver, EqualityShrinksToTheOverlapAndPassesOnRemovals) {
  CSint *x = var(0, 10), *y = var(5, 20);
  ASSERT_TRUE(cs_Eq(x, y));
  // Posting has cut both to 5..10. Taking 7 from x must reach y, and then taking 9 from y must
  // reach x, so the constraint is tested in both directions.
  EXPECT_TRUE(rcsRemoveValue(x, 7));
  EXPECT_EQ(dom(y), "{5, 6, 8..10}");
  EXPECT_TRUE(rcsRemoveValue(y, 9));
  EXPECT_EQ(dom(x), "{5, 6, 8, 10}");
}

// Where a constraint besides the equality hears removed values (an observer
// here), they go one at a time, each with its event, in increasing order.
TEST_F(Solver, EqualityRemovesHeardValuesOneByOne) {
  CSint *x = domainOf({0, 3, 5}), *y = var(0, 5);
  Observer obs;
  postObserver(&obs, {y});
  eventLog.clear();
  ASSERT_TRUE(cs_Eq(x, y));
  EXPECT_EQ(dom(y), "{0, 3, 5}");
  EXPECT_EQ(eventLog, (std::vector<SeenEvent>{{y, Neq, 1, 1, 0, 0}, {y, Neq, 2, 2, 0, 0}, {y, Neq, 4, 4, 0, 0}}));
}

// Where nobody else hears them, values leave a word at a time: the holes of
// two random domains agree after posting, and restoring gives both back
// exactly, also after a kept change (whose count undoing recomputes).
TEST_F(Solver, EqualityMakesRandomHolesAgreeAndRestoringUndoesIt) {
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    std::vector<int> a = {0, 9000}, b = {0, 9000};
    std::bernoulli_distribution dense(round % 2 ? 0.9 : 0.3);
    for (int v = 1; v < 9000; ++v) {
      if (dense(rng)) a.push_back(v);
      if (dense(rng)) b.push_back(v);
    }
    CSint *x = domainOf(a), *y = round % 3 ? domainOf(b) : var(0, 9000);
    std::vector<int> xBefore = valuesOf(x), yBefore = valuesOf(y), both;
    std::set_intersection(xBefore.begin(), xBefore.end(), yBefore.begin(), yBefore.end(),
                          std::back_inserter(both));
    cs_saveContext();
    ASSERT_TRUE(cs_Eq(x, y));
    EXPECT_EQ(valuesOf(x), both);
    EXPECT_EQ(valuesOf(y), both);
    EXPECT_EQ(cs_getNbElements(y), static_cast<int>(both.size()));
    if (round % 4 == 0) {  // a change kept by accepting an inner context
      cs_saveContext();
      ASSERT_TRUE(cs_NEQ(x, both[both.size() / 2]));
      cs_acceptContext();
    }
    cs_restoreContext();
    EXPECT_EQ(cs_getNbElements(x), static_cast<int>(valuesOf(x).size()));
    EXPECT_EQ(cs_getNbElements(y), static_cast<int>(valuesOf(y).size()));
    if (round % 4) {
      EXPECT_EQ(valuesOf(x), xBefore);
      EXPECT_EQ(valuesOf(y), yBefore);
    }
  }
}

// Making the holes agree across a gap of 2^28 values clears whole words and
// trails a handful of entries (value by value: 2^28 entries, 8 GiB).
TEST_F(Solver, EqualityAcrossAWideGapCostsWords) {
  constexpr int far = 1 << 28;
  CSint *x = domainOf({-1, far}), *z = var(-1, far);
  cs_saveContext();
  int height = _e._used;
  ASSERT_TRUE(cs_Eq(z, x));
  EXPECT_EQ(cs_getNbElements(z), 2);
  EXPECT_EQ(cs_getNextValue(z, -1), far);
  EXPECT_EQ(cs_getPreviousValue(z, far), -1);
  EXPECT_LE(_e._used - height, 8);  // two attachments, the count, a few runs of words
  ASSERT_TRUE(cs_NEQ(z, far));
  EXPECT_EQ(cs_getValue(x), -1);
  cs_restoreContext();
  EXPECT_EQ(cs_getNbElements(z), far + 2);
  EXPECT_EQ(rcsDomainCountOn(z->_domain, -1, far), far + 2);
  EXPECT_EQ(cs_getNextValue(z, 12345), 12346);
  EXPECT_EQ(x->_constraints, nullptr);
}

struct SameVarCase {
  const char *what;
  Relation2 post;
  bool ok;
};

const SameVarCase sameVarCases[] = {
    {"eq", cs_Eq, true},   {"neq", cs_Neq, false}, {"le", cs_Le, true},
    {"ge", cs_Ge, true},   {"lt", cs_Lt, false},   {"gt", cs_Gt, false},
    {"diff_le_zero", [](CSint *x, CSint *y) { return cs_DiffLE(x, y, 0); }, true},
    {"diff_le_negative", [](CSint *x, CSint *y) { return cs_DiffLE(x, y, -1); }, false},
};

void PrintTo(const SameVarCase &c, std::ostream *os) { *os << c.what; }

class SameVariable : public Solver, public ::testing::WithParamInterface<SameVarCase> {};

// A variable compared with itself has a fixed answer: =, <= and >= hold for every value, the other
// three for none. The relation can therefore answer without narrowing the domain or linking a
// record, even when it returns false.
TEST_P(SameVariable, IsAnsweredWithoutAConstraint) {
  CSint *x = var(0, 10);
  EXPECT_EQ(GetParam().post(x, x), GetParam().ok);
  EXPECT_EQ(x->_constraints, nullptr);
  EXPECT_EQ(cs_getNbConstraints(x), 0);
  EXPECT_EQ(dom(x), "{0..10}");
}

INSTANTIATE_TEST_SUITE_P(Relations, SameVariable, ::testing::ValuesIn(sameVarCases),
                         [](const auto &info) { return std::string(info.param.what); });

// ---- Handlers ------------------------------------------------------------------------------

// x - y <= c: y's upper bound lowers x's, x's lower bound raises y's, whichever
// event moved them (a bound, a fixed bound, a value strictly inside).
TEST_F(Solver, DifferenceFollowsBothSidesThroughEveryBoundEvent) {
  CSint *x = var(0, 10), *y = var(0, 10);
  ASSERT_TRUE(cs_DiffLE(x, y, 2));
  EXPECT_TRUE(cs_LE(y, 6));  // NewMax
  EXPECT_EQ(dom(x), "{0..8}");
  EXPECT_TRUE(cs_GE(x, 5));  // NewMin
  EXPECT_EQ(dom(y), "{3..6}");
  EXPECT_TRUE(cs_EQ(y, 4));  // Eq
  EXPECT_EQ(dom(x), "{5, 6}");
  EXPECT_TRUE(cs_EQ(x, 6));  // NewMaxEq on x: nothing for y
  EXPECT_EQ(dom(y), "4");
  EXPECT_FALSE(cs_DiffLE(x, y, 1));

  CSint *u = var(0, 10), *w = var(0, 10);
  ASSERT_TRUE(cs_DiffLE(u, w, -3));
  EXPECT_TRUE(cs_EQ(u, 5));  // Eq
  EXPECT_EQ(dom(w), "{8..10}");
  EXPECT_TRUE(cs_LE(w, 8));  // NewMaxEq
  EXPECT_EQ(dom(u), "5");
  EXPECT_FALSE(cs_LE(w, 7));
}

enum Op { SetMin, SetMax, SetValue, Remove };

// The narrowing is expected to succeed in every row, so there is no field for a failure; the two
// texts give both domains after propagation.
struct HandlerCase {
  const char *what;
  Relation2 post;
  bool onX;  // narrow x, else y
  Op op;
  int value;
  const char *x, *y;  // both start over [0, 10]
};

// Rows ending in newmineq or newmaxeq fix a variable by moving one bound onto the other: raising
// the minimum of 0..10 to 10 leaves only 10, and lowering the maximum to 0 leaves only 0. These
// must propagate like any other fixing.
const HandlerCase handlerCases[] = {
    {"eq_newmin", cs_Eq, true, SetMin, 3, "{3..10}", "{3..10}"},
    {"eq_newmax", cs_Eq, false, SetMax, 6, "{0..6}", "{0..6}"},
    {"eq_newmineq", cs_Eq, false, SetValue, 10, "10", "10"},
    {"eq_newmaxeq", cs_Eq, true, SetValue, 0, "0", "0"},
    {"eq_eq", cs_Eq, true, SetValue, 5, "5", "5"},
    {"eq_neq_x", cs_Eq, true, Remove, 4, "{0..3, 5..10}", "{0..3, 5..10}"},
    {"eq_neq_y", cs_Eq, false, Remove, 7, "{0..6, 8..10}", "{0..6, 8..10}"},
    {"neq_bounds_ignored", cs_Neq, true, SetMin, 3, "{3..10}", "{0..10}"},
    {"neq_removal_ignored", cs_Neq, true, Remove, 5, "{0..4, 6..10}", "{0..10}"},
    {"neq_eq", cs_Neq, true, SetValue, 4, "4", "{0..3, 5..10}"},
    {"neq_newmineq", cs_Neq, false, SetMin, 10, "{0..9}", "10"},
    {"neq_newmaxeq", cs_Neq, true, SetMax, 0, "0", "{1..10}"},
    {"le_x_newmin", cs_Le, true, SetMin, 3, "{3..10}", "{3..10}"},
    {"le_y_newmax", cs_Le, false, SetMax, 6, "{0..6}", "{0..6}"},
    {"le_x_newmax_ignored", cs_Le, true, SetMax, 4, "{0..4}", "{0..10}"},
    {"le_y_newmin_ignored", cs_Le, false, SetMin, 7, "{0..10}", "{7..10}"},
    {"le_x_eq", cs_Le, true, SetValue, 5, "5", "{5..10}"},
    {"le_y_eq", cs_Le, false, SetValue, 5, "{0..5}", "5"},
    {"le_x_newmineq", cs_Le, true, SetMin, 10, "10", "10"},
    {"le_y_newmaxeq", cs_Le, false, SetMax, 0, "0", "0"},
    {"ge_y_newmin", cs_Ge, false, SetMin, 3, "{3..10}", "{3..10}"},
    {"ge_x_newmax", cs_Ge, true, SetMax, 6, "{0..6}", "{0..6}"},
    {"ge_x_newmin_ignored", cs_Ge, true, SetMin, 3, "{3..10}", "{0..10}"},
    // x < y starts as x over [0, 9] and y over [1, 10].
    {"lt_x_newmin", cs_Lt, true, SetMin, 3, "{3..9}", "{4..10}"},
    {"lt_y_newmax", cs_Lt, false, SetMax, 6, "{0..5}", "{1..6}"},
    {"lt_x_newmax_ignored", cs_Lt, true, SetMax, 4, "{0..4}", "{1..10}"},
    {"lt_x_eq", cs_Lt, true, SetValue, 5, "5", "{6..10}"},
    {"lt_y_eq", cs_Lt, false, SetValue, 5, "{0..4}", "5"},
    {"lt_x_newmineq", cs_Lt, true, SetMin, 9, "9", "10"},
    {"lt_y_newmaxeq", cs_Lt, false, SetMax, 1, "0", "1"},
    // x > y starts as x over [1, 10] and y over [0, 9].
    {"gt_y_newmin", cs_Gt, false, SetMin, 3, "{4..10}", "{3..9}"},
    {"gt_x_newmax", cs_Gt, true, SetMax, 6, "{1..6}", "{0..5}"},
    {"gt_x_eq", cs_Gt, true, SetValue, 5, "5", "{0..4}"},
};

void PrintTo(const HandlerCase &c, std::ostream *os) { *os << c.what; }

class Handlers : public Solver, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(Handlers, NarrowingOneSidePropagatesToTheOther) {
  const HandlerCase &c = GetParam();
  CSint *x = var(0, 10), *y = var(0, 10);
  // Posting may narrow before the operation runs, so the expected domains combine both steps. In
  // lt_x_newmin, x < y first gives x 0..9 and y 1..10; raising x to 3 then moves y's minimum to 4.
  ASSERT_TRUE(c.post(x, y));
  CSint *v = c.onX ? x : y;
  // Starts false so that an operation the switch does not know is reported as a failure.
  bool ok = false;
  switch (c.op) {
    case SetMin: ok = rcsSetMin(v, c.value); break;
    case SetMax: ok = rcsSetMax(v, c.value); break;
    case SetValue: ok = rcsSetValue(v, c.value); break;
    case Remove: ok = rcsRemoveValue(v, c.value); break;
  }
  EXPECT_TRUE(ok);
  EXPECT_EQ(dom(x), c.x);
  EXPECT_EQ(dom(y), c.y);
}

INSTANTIATE_TEST_SUITE_P(Relations, Handlers, ::testing::ValuesIn(handlerCases),
                         [](const auto &info) { return std::string(info.param.what); });

// Inside one flush a value can leave y while x is being fixed to it: the
// raise of y's lower bound jumps past the hole and the lowering then fails.
TEST_F(Solver, EqualityFailsWhenTheFixedValueIsAHoleOfTheOther) {
  CSint *x = var(0, 10), *y = var(0, 10);
  ASSERT_TRUE(cs_Eq(x, y));
  // After this y lacks 5 while the test goes on to fix x to 5, the very disagreement the handler
  // has to notice.
  ASSERT_TRUE(_rcsRemoveValue(y, 5));
  _rcsSetMin(x, 5);
  _rcsSetMax(x, 5);
  ConstraintLink *link = x->_constraints;
  // The handler is called by hand with 0 and 10, the bounds x had before it was fixed. Raising y's
  // minimum to 5 lands on 6 because 5 is gone, and lowering its maximum to 5 then leaves no value.
  EXPECT_FALSE((*link->_constraint->_handlers)[Eq](x, link, 0, 10));
}

TEST_F(Solver, OrderChainsPropagateAndFail) {
  CSint *x = var(0, 3), *y = var(0, 3), *z = var(0, 3);
  ASSERT_TRUE(cs_Lt(x, y));
  // The first posting gave x 0..2 and y 1..3. This one cuts y to 1..2 and z to 2..3, and y's new
  // maximum must travel back through the first constraint to bring x down to 0..1.
  ASSERT_TRUE(cs_Lt(y, z));
  EXPECT_EQ(dom(x), "{0, 1}");
  EXPECT_EQ(dom(y), "{1, 2}");
  EXPECT_EQ(dom(z), "{2, 3}");
  cs_saveContext();
  // x becomes 1, which forces y to 2 and in turn z to 3, so one call runs through both
  // constraints.
  EXPECT_TRUE(cs_GE(x, 1));
  EXPECT_EQ(dom(y), "2");
  EXPECT_EQ(dom(z), "3");
  EXPECT_FALSE(cs_LT(z, 3));
  cs_restoreContext();
  EXPECT_EQ(dom(x), "{0, 1}");
  EXPECT_EQ(dom(z), "{2, 3}");
}

// Every variable already has its bit vector, so nothing needs memory.
TEST_F(Solver, PropagationAllocatesNothing) {
  CSint *x = var(0, 20, 13), *y = var(0, 20, 17), *z = var(0, 20, 11), *w = var(0, 20, 11);
  CSint *vars[] = {x, z, w};
  ASSERT_TRUE(cs_Eq(x, y));
  ASSERT_TRUE(cs_Le(y, z));
  ASSERT_TRUE(cs_AllNeq(vars, 3));
  // With 0 the allocations are counted and none is made to fail; the event tests below use it in
  // the same way. It comes after the postings because those are allowed to allocate.
  failAllocationAt(0);
  EXPECT_TRUE(rcsSetMin(z, 3));
  EXPECT_TRUE(rcsRemoveValue(x, 8));
  EXPECT_TRUE(rcsSetMax(z, 12));
  // Fixing x to 4 fixes y, which raises z's minimum to 4; all-different then takes 4 from z and w.
  // With the earlier maximum of 12 and the hole at 11, z is left with 5..10 and 12.
  EXPECT_TRUE(rcsSetValue(x, 4));
  EXPECT_EQ(allocationsMade(), 0);
  stopFailingAllocations();
  EXPECT_EQ(dom(y), "4");
  EXPECT_EQ(dom(z), "{5..10, 12}");  // y <= z, and 4 left
  EXPECT_EQ(dom(w), "{0..3, 5..10, 12..20}");
}

// ---- Records and their undoing ----------------------------------------------------------------

struct RecordCase {
  // Serves twice: as the name expected in the constraint info and, without its first three
  // characters, as the suffix of the test name.
  const char *name;
  Relation2 post;
  // x >= y is the same as y <= x, and x > y the same as y < x, so these two relations keep their
  // variables in exchanged order.
  bool swapped;  // stored as {y, x}
};

const RecordCase recordCases[] = {
    {"cs_Eq", cs_Eq, false}, {"cs_Neq", cs_Neq, false}, {"cs_Le", cs_Le, false},
    {"cs_Ge", cs_Ge, true},  {"cs_Lt", cs_Lt, false},   {"cs_Gt", cs_Gt, true},
};

void PrintTo(const RecordCase &c, std::ostream *os) { *os << c.name; }

class Records : public Solver, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(Records, PostedInAContextAndDetachedByRestoring) {
  const RecordCase &c = GetParam();
  char site[] = "model.c:12";
  // Installed before the posting, because the info made for the constraint has to carry this text
  // as its location.
  cs_setProfilerLocator(nullptr, fixedLocator, site);
  CSint *x = var(0, 10), *y = var(0, 10);
  cs_saveContext();
  ASSERT_TRUE(c.post(x, y));
  ASSERT_NE(x->_constraints, nullptr);
  ASSERT_NE(y->_constraints, nullptr);
  Constraint *record = x->_constraints->_constraint;
  EXPECT_EQ(y->_constraints->_constraint, record);
  // One reference for each link: the record hangs on x and on y.
  EXPECT_EQ(record->_refCount, 2u);
  // Two-variable relations store -1 on both links, whereas all-different stores the variable's
  // position in its array.
  EXPECT_EQ(x->_constraints->_index, -1);
  EXPECT_EQ(y->_constraints->_index, -1);
  EXPECT_STREQ(record->_info->_name, c.name);
  EXPECT_STREQ(record->_info->_locator, "model.c:12");
  auto *stored = static_cast<CSint **>(record->_data);
  // The pointers themselves are compared, as x and y have equal domains and could not be told
  // apart by value.
  EXPECT_EQ(stored[0], c.swapped ? y : x);
  EXPECT_EQ(stored[1], c.swapped ? x : y);

  cs_restoreContext();
  EXPECT_EQ(x->_constraints, nullptr);
  EXPECT_EQ(y->_constraints, nullptr);
  // The count of constraints stays at 1 although the list is empty again: restoring detaches the
  // link but does not take back the count.
  EXPECT_EQ(cs_getNbConstraints(x), 1);
  EXPECT_EQ(cs_getNbConstraints(y), 1);
  EXPECT_EQ(dom(x), "{0..10}");
  EXPECT_EQ(dom(y), "{0..10}");
  // Fixing both variables to 0 would break !=, < and >, so for those relations the two successes
  // show that no handler is still listening.
  EXPECT_TRUE(rcsSetValue(x, 0));
  EXPECT_TRUE(rcsSetValue(y, 0));
}

INSTANTIATE_TEST_SUITE_P(Relations, Records, ::testing::ValuesIn(recordCases),
                         [](const auto &info) { return std::string(info.param.name + 3); });

// x needs a value below 5 but starts at 5, so the posting fails during its first filtering, after
// the links were made. A caller that goes on after such a failure has to restore a context saved
// before it.
TEST_F(Solver, FailedPostingStaysAttachedUntilRestored) {
  CSint *x = var(5, 9), *y = var(0, 5);
  cs_saveContext();
  EXPECT_FALSE(cs_Lt(x, y));
  EXPECT_NE(x->_constraints, nullptr);
  cs_restoreContext();
  EXPECT_EQ(x->_constraints, nullptr);
  EXPECT_EQ(y->_constraints, nullptr);
}

// ---- Relations with a constant ------------------------------------------------------------------

struct UnaryCase {
  const char *what;
  Relation1 rel;
  int lo, hi, hole;  // the variable before
  int c;
  bool ok;
  const char *after;  // domain afterwards; a failure changes nothing
  // Whether the call must grow the trail. In each row this is true exactly when the domain
  // changes, so a relation that already holds or that fails leaves no trace to undo.
  bool trails;
};

// The rows at the limits of int cover a trap: x < c is usually x <= c - 1, but INT_MIN - 1
// overflows, and so does INT_MAX + 1 for >. Both must fail and leave the domain alone. In
// le_into_hole the limit 5 is itself missing, so the maximum ends at 4.
const UnaryCase unaryCases[] = {
    {"eq_interior", cs_EQ, 0, 10, NO_HOLE, 4, true, "4", true},
    {"eq_outside", cs_EQ, 0, 10, NO_HOLE, 11, false, "{0..10}", false},
    {"eq_hole", cs_EQ, 0, 10, 5, 5, false, "{0..4, 6..10}", false},
    {"eq_already", cs_EQ, 4, 4, NO_HOLE, 4, true, "4", false},
    {"eq_other_value", cs_EQ, 4, 4, NO_HOLE, 3, false, "4", false},
    {"neq_interior", cs_NEQ, 0, 10, NO_HOLE, 5, true, "{0..4, 6..10}", true},
    {"neq_bound", cs_NEQ, 0, 10, NO_HOLE, 0, true, "{1..10}", true},
    {"neq_hole", cs_NEQ, 0, 10, 5, 5, true, "{0..4, 6..10}", false},
    {"neq_outside", cs_NEQ, 0, 10, NO_HOLE, 20, true, "{0..10}", false},
    {"neq_only_value", cs_NEQ, 4, 4, NO_HOLE, 4, false, "4", false},
    {"le_above", cs_LE, 0, 10, NO_HOLE, 20, true, "{0..10}", false},
    {"le_at_max", cs_LE, 0, 10, NO_HOLE, 10, true, "{0..10}", false},
    {"le_inside", cs_LE, 0, 10, NO_HOLE, 4, true, "{0..4}", true},
    {"le_into_hole", cs_LE, 0, 10, 5, 5, true, "{0..4}", true},
    {"le_below", cs_LE, 0, 10, NO_HOLE, -1, false, "{0..10}", false},
    {"ge_at_min", cs_GE, 0, 10, NO_HOLE, 0, true, "{0..10}", false},
    {"ge_inside", cs_GE, 0, 10, NO_HOLE, 6, true, "{6..10}", true},
    {"ge_above", cs_GE, 0, 10, NO_HOLE, 11, false, "{0..10}", false},
    {"lt_above", cs_LT, 0, 10, NO_HOLE, 11, true, "{0..10}", false},
    {"lt_at_max", cs_LT, 0, 10, NO_HOLE, 10, true, "{0..9}", true},
    {"lt_at_min", cs_LT, 0, 10, NO_HOLE, 0, false, "{0..10}", false},
    {"lt_int_min", cs_LT, INT_MIN, 0, NO_HOLE, INT_MIN, false, "{-2147483648..0}", false},
    {"gt_below", cs_GT, 0, 10, NO_HOLE, -1, true, "{0..10}", false},
    {"gt_inside", cs_GT, 0, 10, NO_HOLE, 4, true, "{5..10}", true},
    {"gt_at_max", cs_GT, 0, 10, NO_HOLE, 10, false, "{0..10}", false},
    {"gt_int_max", cs_GT, 0, INT_MAX, NO_HOLE, INT_MAX, false, "{0..2147483647}", false},
};

void PrintTo(const UnaryCase &c, std::ostream *os) { *os << c.what; }

class Unary : public Solver, public ::testing::WithParamInterface<UnaryCase> {};

TEST_P(Unary, NarrowsOnceOrAnswersAtOnce) {
  const UnaryCase &c = GetParam();
  CSint *v = var(c.lo, c.hi, c.hole);
  cs_saveContext();  // a change is trailed only where a context can undo it
  int height = _e._used;
  EXPECT_EQ(c.rel(v, c.c), c.ok);
  EXPECT_EQ(dom(v), c.after);
  EXPECT_EQ(_e._used != height, c.trails);
}

INSTANTIATE_TEST_SUITE_P(Relations, Unary, ::testing::ValuesIn(unaryCases),
                         [](const auto &info) { return std::string(info.param.what); });

TEST_F(Solver, UnaryRelationsAreUndoneByRestoring) {
  CSint *v = var(0, 10);
  cs_saveContext();
  EXPECT_TRUE(cs_NEQ(v, 5));
  EXPECT_TRUE(cs_GT(v, 2));
  EXPECT_TRUE(cs_LE(v, 8));
  // Removing 5, everything up to 2 and everything above 8 leaves 3, 4, 6, 7 and 8.
  EXPECT_EQ(dom(v), "{3, 4, 6..8}");
  cs_restoreContext();
  EXPECT_EQ(dom(v), "{0..10}");
  EXPECT_EQ(v->_constraints, nullptr);
}

// ---- EventUnaryCITable ------------------------------------------------------------------------------

// Runs as if inside the callback of an event constraint whose info is event,
// with profiling on. The test keeps its own hold on event, so that after
// cs_end it can see that the table dropped all of its holds.
class EventUnary : public Solver {
 protected:
  ConstraintInfo *event = nullptr;
  // An array rather than a literal, because a test overwrites the text in place to pretend that a
  // later call comes from another location.
  char site[16] = "cb.c:7";

  void SetUp() override {
    Solver::SetUp();
    event = rcsCreateConstraintInfo("cs_eventNeq", "model.c:3");
    // The test's own reference, set before anything else can take one. It keeps event alive until
    // TearDown and is the 1 that entries() subtracts.
    event->_refCount = 1;
    CurrentCI = event;
    rcsSwitchProfiling(1);
    cs_setProfilerLocator(nullptr, fixedLocator, site);
  }
  // The order matters: the base TearDown ends the session, and with it the table's references, so
  // event must still exist at that point. Only then can the count be checked and the last
  // reference released.
  void TearDown() override {
    CurrentCI = nullptr;
    Solver::TearDown();
    EXPECT_EQ(event->_refCount, 1u);
    rcsReleaseConstraintInfo(event);
  }
  // Each table entry made for event holds one reference to it. Entries made for another event
  // constraint are not counted here.
  unsigned entries() const { return event->_refCount - 1; }
};

TEST_F(EventUnary, CallsFromOneSiteShareOneInfo) {
  CSint *v = var(0, 10);
  long made[2];
  // The loop gives both calls the same relation and location. failAllocationAt restarts the
  // counter on every pass, so made[0] shows the cost of creating the entry and made[1] that
  // finding it again is free.
  for (int i = 0; i < 2; ++i) {
    failAllocationAt(0);
    EXPECT_TRUE(cs_GE(v, i + 1));
    made[i] = allocationsMade();
  }
  stopFailingAllocations();
  EXPECT_EQ(entries(), 1u);
  EXPECT_GT(made[0], 0);
  EXPECT_EQ(made[1], 0);
  EXPECT_EQ(dom(v), "{2..10}");
}

TEST_F(EventUnary, EachRelationSiteAndEventConstraintGetsItsOwnInfo) {
  CSint *v = var(0, 10);
  EXPECT_TRUE(cs_GE(v, 1));
  EXPECT_TRUE(cs_LE(v, 9));  // another relation
  std::strcpy(site, "cb.c:8");
  EXPECT_TRUE(cs_GE(v, 2));  // another site
  EXPECT_FALSE(cs_EQ(v, 99));  // reported too, as a failure
  // The four are >= and <= at the first location, then >= and = at the second. The failed cs_EQ
  // needs an info as well, so that the failure can be reported.
  EXPECT_EQ(entries(), 4u);

  ConstraintInfo *other = rcsCreateConstraintInfo("cs_eventNewMin", "model.c:4");
  CurrentCI = other;
  EXPECT_TRUE(cs_GE(v, 3));  // same relation and site, another event constraint
  // The test takes no reference of its own on other, so this 1 belongs to the table's single entry
  // for it.
  EXPECT_EQ(other->_refCount, 1u);
  CurrentCI = event;
  EXPECT_TRUE(cs_GE(v, 4));
  EXPECT_EQ(entries(), 4u);
  EXPECT_EQ(dom(v), "{4..9}");
}

// One call site however often it runs: a loop could be unrolled into two,
// and a plain forwarding call could become a jump that leaves the caller's
// return address in place.
[[gnu::noinline]] bool raiseFromOneSite(CSint *v, int c) {
  bool raised = cs_GE(v, c);
  // An empty statement the compiler has to keep after the call, so the call cannot be the
  // function's last action and be turned into a jump.
  asm volatile("" ::: "memory");
  return raised;
}

TEST_F(EventUnary, DefaultLocatorTellsCallSitesApart) {
  cs_setProfilerLocator(nullptr, nullptr, nullptr);
  CSint *v = var(0, 10);
  EXPECT_TRUE(raiseFromOneSite(v, 1));
  EXPECT_TRUE(raiseFromOneSite(v, 2));
  EXPECT_EQ(entries(), 1u);
  // Written directly in the test body, this call returns to another address than the two made
  // through the helper and so gets a second entry.
  EXPECT_TRUE(cs_GE(v, 3));
  EXPECT_EQ(entries(), 2u);
}

TEST_F(EventUnary, NullLocatorTextIsKeyedAsEmptyText) {
  cs_setProfilerLocator(nullptr, nullLocator, nullptr);
  CSint *v = var(0, 10);
  EXPECT_TRUE(cs_NEQ(v, 3));
  // A separate call in the source, yet it shares the first one's entry, as the locator supplies no
  // text to tell them apart.
  EXPECT_TRUE(cs_NEQ(v, 4));
  EXPECT_EQ(entries(), 1u);
}

// Outside the test because the locator is a plain function pointer and cannot capture a local
// counter.
int locatorCalls;
const char *countingLocator(void *) {
  ++locatorCalls;
  return "cb.c:9";
}

TEST_F(EventUnary, NothingIsLookedUpOutsideCallbacksOrWithProfilingOff) {
  cs_setProfilerLocator(nullptr, countingLocator, nullptr);
  locatorCalls = 0;
  CSint *v = var(0, 10);
  CurrentCI = nullptr;
  // Counting begins after v exists, so memory used to create the variable does not blur the
  // result.
  failAllocationAt(0);
  EXPECT_TRUE(cs_GE(v, 1));
  // From here the other half is tested: a current event constraint is set but profiling is off.
  // The failing cs_GT is included because a failure must not trigger a lookup either.
  CurrentCI = event;
  rcsSwitchProfiling(0);
  EXPECT_TRUE(cs_LE(v, 9));
  EXPECT_FALSE(cs_GT(v, 9));
  EXPECT_EQ(allocationsMade(), 0);
  stopFailingAllocations();
  EXPECT_EQ(locatorCalls, 0);
  EXPECT_EQ(entries(), 0u);
  EXPECT_EQ(dom(v), "{1..9}");
}

// Without memory for the lookup the relation still narrows, unprofiled.
// The test's own hold on event shows that every cs_end dropped the table's.
TEST(EventUnaryNoMemory, LookupFailureStillNarrows) {
  ConstraintInfo *event = rcsCreateConstraintInfo("cs_eventNeq", "model.c:3");
  event->_refCount = 1;
  CSint *v = nullptr;
  long points = sweepAllocationFailures(
      Session::PerRun,
      [&] {
        // On every run after the first this shows that the session just ended gave back the
        // reference its table had taken.
        EXPECT_EQ(event->_refCount, 1u);
        useFixedLocator("cb.c:7");
        CurrentCI = event;
        rcsSwitchProfiling(1);
        v = var(0, 10);
      },
      [&] { return cs_GE(v, 3); },
      [&](bool ok, bool failed) {
        // True is expected whether or not an allocation failed: losing the profile entry must not
        // change the answer of the relation.
        EXPECT_TRUE(ok);
        EXPECT_EQ(dom(v), "{3..10}");
        if (failed) {
          // A failed lookup may not leave a half-made entry behind that still holds event. The
          // next call then creates it, so both paths reach a count of 2.
          EXPECT_EQ(event->_refCount, 1u);
          EXPECT_TRUE(cs_GE(v, 4));  // a later call makes the entry
        }
        EXPECT_EQ(event->_refCount, 2u);
        CurrentCI = nullptr;
      });
  // Guards against an empty sweep: if the relation made no allocation, the failure path would not
  // have been tested at all.
  EXPECT_GT(points, 0);
  EXPECT_EQ(event->_refCount, 1u);
  rcsReleaseConstraintInfo(event);
}

// ---- All-different ------------------------------------------------------------------------------

TEST_F(Solver, AllNeqWithNoVariablesPostsNothing) {
  EXPECT_TRUE(cs_AllNeq(nullptr, 0));
  EXPECT_TRUE(cs_AllNeq(nullptr, -1));
}

TEST_F(Solver, AllNeqPostingChecksThePigeonholesAndFixedValues) {
  // Three variables share the two values 1 and 2, so posting must fail although none of them is
  // fixed.
  CSint *tight[] = {var(1, 2), var(1, 2), var(1, 2)};
  EXPECT_FALSE(cs_AllNeq(tight, 3));

  // The span 0..9 has room for three variables; only the value 3 taken twice makes this one fail.
  CSint *twice[] = {var(3, 3), var(0, 9), var(3, 3)};
  EXPECT_FALSE(cs_AllNeq(twice, 3));

  // The span's ends lie on variables other than the first and the last.
  CSint *lowInside[] = {var(2, 3), var(0, 3), var(0, 3)};
  // The span is 0..3, four values for three variables. Taking its lower end from the first
  // variable alone would give 2..3 and a false failure; in highInside the same would happen with
  // the last variable's maximum of 1.
  EXPECT_TRUE(cs_AllNeq(lowInside, 3));
  CSint *highInside[] = {var(0, 3), var(0, 3), var(0, 1)};
  EXPECT_TRUE(cs_AllNeq(highInside, 3));

  CSint *x = var(1, 1), *y = var(1, 3), *z = var(0, 3);
  CSint *vars[] = {y, x, z};
  cs_saveContext();
  // x is already fixed and stands in the middle of the array, so posting itself must take 1 from
  // the variables on both sides of it.
  ASSERT_TRUE(cs_AllNeq(vars, 3));
  EXPECT_EQ(dom(y), "{2, 3}");
  EXPECT_EQ(dom(z), "{0, 2, 3}");
  Constraint *record = x->_constraints->_constraint;
  EXPECT_STREQ(record->_info->_name, "cs_AllNeq");
  EXPECT_EQ(record->_refCount, 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(vars[i]->_constraints->_constraint, record);
    EXPECT_EQ(vars[i]->_constraints->_index, i);
  }
  cs_restoreContext();
  for (CSint *v : vars) EXPECT_EQ(v->_constraints, nullptr);
  EXPECT_EQ(cs_getNbConstraints(x), 1);
  EXPECT_EQ(dom(z), "{0..3}");
}

TEST_F(Solver, AllNeqRemovesEachFixedValueFromTheOthers) {
  CSint *x = var(1, 3), *y = var(1, 3), *z = var(1, 2);
  CSint *vars[] = {x, y, z};
  ASSERT_TRUE(cs_AllNeq(vars, 3));
  EXPECT_TRUE(rcsSetValue(z, 1));
  EXPECT_EQ(dom(x), "{2, 3}");
  EXPECT_EQ(dom(y), "{2, 3}");
  // With 1 taken by z, fixing x to 2 leaves y only 3, so y becomes fixed by propagation alone.
  EXPECT_TRUE(rcsSetValue(x, 2));
  EXPECT_EQ(dom(y), "3");
}

// Every way of fixing a variable: at its upper bound, at its lower bound and
// inside.
TEST_F(Solver, AllNeqForwardChecksEveryInstantiationEvent) {
  struct Fix {
    bool (*narrow)(CSint *, int);
    int value;
  };
  // Over 0..4, raising the minimum to 4, lowering the maximum to 0 and choosing 2 each fix the
  // variable by a different route, and all three must remove the value from the neighbours before
  // and after it.
  for (Fix f : {Fix{rcsSetMin, 4}, Fix{rcsSetMax, 0}, Fix{rcsSetValue, 2}}) {
    CSint *a = var(0, 4), *b = var(0, 4), *c = var(0, 4);
    CSint *vars[] = {a, b, c};
    cs_saveContext();
    ASSERT_TRUE(cs_AllNeq(vars, 3));
    EXPECT_TRUE(f.narrow(b, f.value));
    EXPECT_FALSE(cs_isIn(a, f.value)) << f.value;
    EXPECT_FALSE(cs_isIn(c, f.value)) << f.value;
    EXPECT_EQ(dom(b), std::to_string(f.value));
    cs_restoreContext();
  }
}

TEST_F(Solver, AllNeqRejectsAVariableListedTwice) {
  CSint *x = var(0, 1), *y = var(0, 5);
  CSint *vars[] = {x, y, x};
  // Posting does not look for duplicates. The conflict shows once x is fixed: its value must be
  // removed from the other entry, which is x itself, and no value is left.
  ASSERT_TRUE(cs_AllNeq(vars, 3));
  for (int value : {0, 1}) {
    cs_saveContext();
    EXPECT_FALSE(cs_EQ(x, value)) << value;
    cs_restoreContext();
  }
}

// Four variables over [0, 9] narrowed one by one to [0, 2] (or [7, 9]): only
// the last narrowing leaves fewer than four values in the span, whatever the
// order, and the witnesses left by one order serve the next after restoring.
TEST_F(Solver, AllNeqPigeonholeFailsExactlyWhenTheSpanIsTooSmall) {
  std::array<CSint *, 4> vars = {var(0, 9), var(0, 9), var(0, 9), var(0, 9)};
  // Posted once outside the contexts, so each restore undoes the narrowings but keeps the
  // constraint for the next order.
  ASSERT_TRUE(cs_AllNeq(vars.data(), 4));
  for (bool low : {true, false}) {
    std::array<int, 4> order = {0, 1, 2, 3};
    // Starts from the sorted order, which std::next_permutation needs to pass through all 24
    // orders before it returns false.
    do {
      cs_saveContext();
      for (int step = 0; step < 4; ++step) {
        CSint *v = vars[order[step]];
        bool ok = low ? rcsSetMax(v, 2) : rcsSetMin(v, 7);
        // After three steps the last variable still reaches over 0..9, so the span holds ten
        // values. The fourth step cuts it to three values for four variables, and only then may
        // the narrowing fail.
        EXPECT_EQ(ok, step < 3) << "step " << step << " of order " << order[0] << order[1]
                                << order[2] << order[3];
      }
      cs_restoreContext();
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// Fixing a to an interior value only punches holes into the others, so the
// pigeonhole test on the witness is what sees that four values do not fit.
TEST_F(Solver, AllNeqPigeonholeRunsWhenAWitnessIsFixed) {
  CSint *a = var(0, 9);
  CSint *vars[] = {a, var(0, 2), var(0, 2), var(0, 2)};
  ASSERT_TRUE(cs_AllNeq(vars, 4));
  // Once a is 1 the others still hold 0 and 2 each, so none is empty or fixed. The span, however,
  // has shrunk from 0..9 to 0..2, three values for four variables.
  EXPECT_FALSE(rcsSetValue(a, 1));
}

// Forward checking to its fixpoint on value lists: each singleton's value
// leaves every other list. False when a list empties or when the span from
// the smallest value to the largest holds fewer values than there are lists.
bool forwardChecked(std::vector<std::vector<int>> &d) {
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < d.size(); ++i) {
      if (d[i].size() != 1) continue;
      for (size_t j = 0; j < d.size(); ++j) {
        auto at = std::find(d[j].begin(), d[j].end(), d[i][0]);
        if (j == i || at == d[j].end()) continue;
        d[j].erase(at);
        if (d[j].empty()) return false;
        changed = true;
      }
    }
  }
  int lo = INT_MAX, hi = INT_MIN;
  for (const auto &values : d) {
    lo = std::min(lo, values.front());
    hi = std::max(hi, values.back());
  }
  return (long long)hi - lo + 1 >= (long long)d.size();
}

// A random walk of narrowings (fixing, raising a lower bound, lowering an
// upper one), each in a context of its own, and restores, some several
// levels at once: after each step the domains are the forward-checking
// fixpoint of the narrowings still in force, and a narrowing fails exactly
// when that fixpoint does. Restoring must give back to the removal loop
// every position it stopped visiting below the restored level.
TEST_F(Solver, AllNeqMatchesForwardCheckingAcrossRestores) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 rng(seed);
    std::vector<CSint *> vars = {var(0, 7), var(0, 7, 3), var(1, 6), var(0, 7), var(0, 7, 5), var(2, 7)};
    int n = (int)vars.size();
    ASSERT_TRUE(cs_AllNeq(vars.data(), n));
    std::vector<std::vector<std::vector<int>>> states = {{}};
    for (CSint *v : vars) states[0].push_back(valuesOf(v));
    for (int step = 0; step < 600; ++step) {
      if (states.size() > 1 && rng() % 3 == 0) {
        size_t levels = 1 + rng() % std::min<size_t>(states.size() - 1, 3);
        for (size_t k = 0; k < levels; ++k) {
          cs_restoreContext();
          states.pop_back();
        }
      } else {
        int i = (int)(rng() % (unsigned)n);
        const std::vector<int> &now = states.back()[(size_t)i];
        int value = now[rng() % now.size()], how = (int)(rng() % 3);
        std::vector<std::vector<int>> next = states.back();
        auto &values = next[(size_t)i];
        values.erase(std::remove_if(values.begin(), values.end(),
                                    [&](int x) { return how == 0 ? x != value : how == 1 ? x < value : x > value; }),
                     values.end());
        bool expected = forwardChecked(next);
        cs_saveContext();
        CSint *v = vars[(size_t)i];
        bool ok = how == 0 ? cs_EQ(v, value) : how == 1 ? cs_GE(v, value) : cs_LE(v, value);
        ASSERT_EQ(ok, expected) << "seed " << seed << " step " << step;
        if (!ok) {
          cs_restoreContext();
          continue;
        }
        states.push_back(next);
      }
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(valuesOf(vars[(size_t)i]), states.back()[(size_t)i]) << "seed " << seed << " step " << step << " var " << i;
    }
    while (states.size() > 1) {
      cs_restoreContext();
      states.pop_back();
    }
  }
}

// ---- Allocation failure ---------------------------------------------------------------------------

// Runs post with the k-th allocation failing inside a context, for every k
// until post needs no more; each failure returns false, and restoring leaves
// no link behind.
template <typename Post> void sweepPosting(Post post) {
  // Declared outside the callables because all three steps of a run share it; the setup refills it
  // with fresh variables each time.
  std::vector<CSint *> vars;
  long points = sweepAllocationFailures(
      Session::PerRun,
      [&] {
        useFixedLocator("model.c:1");
        // The first variable is fixed to 2, which lies inside 0..3, so all-different has to punch
        // a hole into the other two while it is being posted.
        vars = {var(2, 2), var(0, 3), var(0, 3)};
        cs_saveContext();
      },
      [&] { return post(vars); },
      [&](bool ok, bool failed) {
        EXPECT_EQ(ok, !failed);
        // The run in which nothing failed has no links to check, as its constraint is meant to
        // stay attached.
        if (!failed) return;
        cs_restoreContext();
        for (CSint *v : vars) EXPECT_EQ(v->_constraints, nullptr);
      });
  EXPECT_GT(points, 0);
}

TEST(RelationsNoMemory, EqReturnsFalse) {
  sweepPosting([](std::vector<CSint *> &v) { return cs_Eq(v[0], v[1]); });
}

// Making holes agree word by word needs a bit vector and trail entries; a
// failure leaves the count true to the values, and restoring undoes it.
TEST(RelationsNoMemory, EqualityOverHolesReturnsFalse) {
  CSint *x = nullptr, *y = nullptr;
  long points = sweepAllocationFailures(
      Session::PerRun,
      [&] {
        useFixedLocator("model.c:1");
        std::vector<int> values = {0};
        for (int v = 1; v <= 20000; ++v)
          if (v % 3 == 0) values.push_back(v);
        x = domainOf(values);
        y = var(0, 20000);
        cs_saveContext();
        while (_e._used < RCS_CHUNK_CAPACITY - 3) cs_backtrack(nullptr, 0, [](void *, int) {});
      },
      [&] { return cs_Eq(x, y); },
      [&](bool ok, bool failed) {
        EXPECT_EQ(ok, !failed);
        EXPECT_EQ(cs_getNbElements(y), static_cast<int>(valuesOf(y).size()));
        cs_restoreContext();
        EXPECT_EQ(cs_getNbElements(y), 20001);
        EXPECT_EQ(y->_constraints, nullptr);
      });
  EXPECT_GT(points, 2);
}

TEST(RelationsNoMemory, AllNeqReturnsFalse) {
  sweepPosting([](std::vector<CSint *> &v) { return cs_AllNeq(v.data(), 3); });
}

}  // namespace
