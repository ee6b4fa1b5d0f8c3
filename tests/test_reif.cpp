// Reified equality and ordering: decided-at-posting shortcuts (no record),
// both directions of every relation (the variables decide B; B imposes the
// relation or its negation), holes, the 32-bit edges, undo, and a
// randomised cross-check of the truth variable against brute force.
#include <random>
#include <set>
#include <tuple>

#include "support.h"

namespace {

// Null gives false. The fixed test has to come before the comparison, because an open {0, 1}
// variable also has _min 0 and would otherwise pass for the constant 0.
bool isConstant(CSint *b, int value) { return b && rcsIsFixed(b) && b->_min == value; }

// Undoes everything since the test's context and saves it again.
void undo() {
  // The test must have saved a context beforehand. Restoring uses that context up, so it is saved
  // again at once and undo can be called after every scenario.
  cs_restoreContext();
  cs_saveContext();
}

using Pair = CSint *(*)(CSint *, CSint *);
using WithConstant = CSint *(*)(CSint *, int);

// ---- Decided at posting ------------------------------------------------------------

struct PairDecision {
  const char *name;
  Pair reif;
  // y stays empty in rows where same is set, since the test then passes x twice and builds no
  // domain from it.
  std::vector<int> x, y;  // values
  bool same;              // y is x itself
  int expected;           // the constant, or -1 when a constraint is posted
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of a dump of the struct's bytes.
void PrintTo(const PairDecision &c, std::ostream *os) { *os << c.name; }

// Rows come in near pairs on either side of a decision. With x in 0..5 and y in 5..9, x <= y holds
// for every pair, so the answer is 1, while x < y fails for 5 and 5 but holds for 0 and 5, so it
// stays open. {1, 3} and {2, 4} overlap in their bounds yet share no value, so equality is already
// 0.
const PairDecision pairDecisions[] = {
    {"EqSameVariable", cs_ReifEq, {0, 1, 2}, {}, true, 1},
    {"NeqSameVariable", cs_ReifNeq, {0, 1, 2}, {}, true, 0},
    {"LtSameVariable", cs_ReifLt, {0, 1, 2}, {}, true, 0},
    {"GtSameVariable", cs_ReifGt, {0, 1, 2}, {}, true, 0},
    {"LeSameVariable", cs_ReifLe, {0, 1, 2}, {}, true, 1},
    {"GeSameVariable", cs_ReifGe, {0, 1, 2}, {}, true, 1},
    {"EqDisjointBounds", cs_ReifEq, {0, 1, 2, 3}, {5, 6, 7, 8, 9}, false, 0},
    {"NeqDisjointBounds", cs_ReifNeq, {0, 1, 2, 3}, {5, 6, 7, 8, 9}, false, 1},
    {"EqNoSharedValue", cs_ReifEq, {1, 3}, {2, 4}, false, 0},
    {"NeqNoSharedValue", cs_ReifNeq, {1, 3}, {2, 4}, false, 1},
    {"EqSharedValueInHoles", cs_ReifEq, {1, 3}, {3, 4}, false, -1},
    {"EqFixedAlike", cs_ReifEq, {4}, {4}, false, 1},
    {"NeqFixedAlike", cs_ReifNeq, {4}, {4}, false, 0},
    {"EqOverlapping", cs_ReifEq, {0, 1, 2, 3, 4, 5}, {3, 4, 5, 6}, false, -1},
    {"LeTouching", cs_ReifLe, {0, 1, 2, 3, 4, 5}, {5, 6, 7, 8, 9}, false, 1},
    {"LtTouching", cs_ReifLt, {0, 1, 2, 3, 4, 5}, {5, 6, 7, 8, 9}, false, -1},
    {"GeTouching", cs_ReifGe, {5, 6, 7}, {3, 4, 5}, false, 1},
    {"GtTouching", cs_ReifGt, {5, 6, 7}, {3, 4, 5}, false, -1},
    {"LtSeparated", cs_ReifLt, {0, 1}, {2, 3}, false, 1},
    {"LtReversed", cs_ReifLt, {2, 3}, {0, 1, 2}, false, 0},
    {"GtSeparated", cs_ReifGt, {2, 3}, {0, 1}, false, 1},
    {"LeReversed", cs_ReifLe, {3, 4}, {0, 1, 2}, false, 0},
};

class ReifPairPosting : public Solver, public ::testing::WithParamInterface<PairDecision> {};

TEST_P(ReifPairPosting, DecidesAtPostingWithoutARecord) {
  const PairDecision &c = GetParam();
  CSint *x = domainOf(c.x);
  // The same pointer has to be passed twice: two separate variables with equal domains {0, 1, 2}
  // could still take different values, and the relation would stay open.
  CSint *y = c.same ? x : domainOf(c.y);
  CSint *b = c.reif(x, y);
  ASSERT_NE(b, nullptr);
  // For an open relation the result keeps both truth values and a constraint hangs on x and on b.
  // For a decided one the result is a constant and the operands' constraint lists stay empty.
  if (c.expected < 0) {
    EXPECT_EQ(dom(b), "{0, 1}");
    EXPECT_NE(x->_constraints, nullptr);
    EXPECT_NE(b->_constraints, nullptr);
  } else {
    EXPECT_TRUE(isConstant(b, c.expected));
    EXPECT_EQ(x->_constraints, nullptr);
    EXPECT_EQ(y->_constraints, nullptr);
  }
}

// The name field becomes the test's suffix, so names must be unique within the table and made of
// characters GoogleTest accepts in test names.
INSTANTIATE_TEST_SUITE_P(Cases, ReifPairPosting, ::testing::ValuesIn(pairDecisions),
                         [](const auto &info) { return std::string(info.param.name); });

struct ConstantDecision {
  const char *name;
  WithConstant reif;
  // lo and hi are the inclusive bounds of x, and c is the constant it is compared with.
  int lo, hi, c;
  int expected;  // -1: a constraint is posted
};

void PrintTo(const ConstantDecision &c, std::ostream *os) { *os << c.name; }

// For x in 0..10, x < 10 stays open because 10 itself makes it false, x < 11 is already 1 and x <
// 0 is already 0. Each relation is probed next to the value where its answer changes.
const ConstantDecision constantDecisions[] = {
    {"EQFixedAtC", cs_ReifEQ, 7, 7, 7, 1},
    {"EQFixedElsewhere", cs_ReifEQ, 6, 6, 7, 0},
    {"EQOutside", cs_ReifEQ, 0, 5, 7, 0},
    {"EQInside", cs_ReifEQ, 0, 10, 7, -1},
    {"NEQFixedAtC", cs_ReifNEQ, 7, 7, 7, 0},
    {"NEQOutside", cs_ReifNEQ, 0, 5, 7, 1},
    {"LTAtMinimum", cs_ReifLT, 0, 10, 0, 0},
    {"LTAboveMaximum", cs_ReifLT, 0, 10, 11, 1},
    {"LTOpen", cs_ReifLT, 0, 10, 10, -1},
    {"LEAtMaximum", cs_ReifLE, 0, 10, 10, 1},
    {"LEBelowMinimum", cs_ReifLE, 0, 10, -1, 0},
    {"GEAtMinimum", cs_ReifGE, 0, 10, 0, 1},
    {"GEAboveMaximum", cs_ReifGE, 0, 10, 11, 0},
    {"GTAtMaximum", cs_ReifGT, 0, 10, 10, 0},
    {"GTBelowMinimum", cs_ReifGT, 0, 10, -1, 1},
    // x < INT_MIN and x > INT_MAX never hold, x <= INT_MAX and x >= INT_MIN
    // always do: decided without computing c - 1 or c + 1.
    {"LTIntMin", cs_ReifLT, INT_MIN, INT_MAX, INT_MIN, 0},
    {"GTIntMax", cs_ReifGT, INT_MIN, INT_MAX, INT_MAX, 0},
    {"LEIntMax", cs_ReifLE, INT_MIN, INT_MAX, INT_MAX, 1},
    {"GEIntMin", cs_ReifGE, INT_MIN, INT_MAX, INT_MIN, 1},
    {"LTIntMaxOpen", cs_ReifLT, INT_MIN, INT_MAX, INT_MAX, -1},
    {"GTIntMinOpen", cs_ReifGT, INT_MIN, INT_MAX, INT_MIN, -1},
};

class ReifConstantPosting : public Solver,
                            public ::testing::WithParamInterface<ConstantDecision> {};

TEST_P(ReifConstantPosting, DecidesAtPostingWithoutARecord) {
  const ConstantDecision &c = GetParam();
  CSint *x = cs_createCSint(c.lo, c.hi);
  CSint *b = c.reif(x, c.c);
  ASSERT_NE(b, nullptr);
  if (c.expected < 0) {
    EXPECT_EQ(dom(b), "{0, 1}");
    EXPECT_NE(x->_constraints, nullptr);
  } else {
    EXPECT_TRUE(isConstant(b, c.expected));
    EXPECT_EQ(x->_constraints, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReifConstantPosting, ::testing::ValuesIn(constantDecisions),
                         [](const auto &info) { return std::string(info.param.name); });

using ReifPosting = Solver;

TEST_F(ReifPosting, NullOperandsFail) {
  CSint *x = cs_createCSint(0, 3);
  for (Pair f : {cs_ReifEq, cs_ReifNeq, cs_ReifLt, cs_ReifLe, cs_ReifGt, cs_ReifGe}) {
    EXPECT_EQ(f(x, nullptr), nullptr);
    EXPECT_EQ(f(nullptr, x), nullptr);
  }
  for (WithConstant f : {cs_ReifEQ, cs_ReifNEQ, cs_ReifLT, cs_ReifLE, cs_ReifGT, cs_ReifGE})
    EXPECT_EQ(f(nullptr, 1), nullptr);
  // The failed calls that were given x as their valid operand must not have left a constraint on
  // it.
  EXPECT_EQ(x->_constraints, nullptr);
}

TEST_F(ReifPosting, ConstantFormsAtTheEdgesImposeWithoutWrapping) {
  CSint *x = cs_createCSint(INT_MIN, INT_MAX);
  CSint *lt = cs_ReifLT(x, INT_MAX);
  CSint *gt = cs_ReifGT(x, INT_MIN);
  ASSERT_TRUE(lt && gt);
  // Saved after both postings, so that undo takes back the fixings but keeps the two constraints.
  cs_saveContext();
  // The negation of x < INT_MAX is x >= INT_MAX, which leaves one value. That value is above
  // INT_MIN, so the other constraint on x settles gt at 1 in the same propagation.
  EXPECT_TRUE(rcsSetValue(lt, 0));
  EXPECT_EQ(dom(x), "2147483647");
  EXPECT_EQ(dom(gt), "1");
  undo();
  EXPECT_TRUE(rcsSetValue(gt, 0));
  EXPECT_EQ(dom(x), "-2147483648");
  EXPECT_EQ(dom(lt), "1");
}

TEST_F(ReifPosting, OrderBetweenVariablesAtTheEdgesFailsInsteadOfWrapping) {
  // With B = 1 for x < y, x at INT_MAX leaves y no value above it.
  CSint *x = cs_createCSint(INT_MAX - 1, INT_MAX);
  CSint *y = cs_createCSint(INT_MAX - 1, INT_MAX);
  CSint *b = cs_ReifLt(x, y);
  // With both variables on the top two integers, x < y drops INT_MAX from x and INT_MAX - 1 from
  // y, which fixes both.
  ASSERT_TRUE(b && rcsSetValue(b, 1));
  EXPECT_EQ(dom(x), "2147483646");
  EXPECT_EQ(dom(y), "2147483647");
  cs_saveContext();
  EXPECT_FALSE(rcsSetMin(x, INT_MAX));
  undo();
  // The negation y <= x from a lower bound of y at INT_MIN side.
  CSint *u = cs_createCSint(INT_MIN, INT_MIN + 1);
  CSint *v = cs_createCSint(INT_MIN, INT_MIN + 1);
  CSint *c = cs_ReifGt(u, v);  // posted as v < u
  ASSERT_TRUE(c && rcsSetValue(c, 1));
  // v < u has already pushed u up to INT_MIN + 1, so capping it at INT_MIN leaves it no value.
  EXPECT_FALSE(rcsSetMax(u, INT_MIN));
}

// ---- Propagation, both directions ------------------------------------------------------

class ReifEq : public Solver {};

TEST_F(ReifEq, FixingTheTruthAtOneEqualisesBoundsThenValues) {
  CSint *x = cs_createCSint(0, 5), *y = cs_createCSint(3, 9);
  CSint *b = cs_ReifEq(x, y);
  ASSERT_TRUE(rcsSetValue(b, 1));
  EXPECT_EQ(dom(x), "{3..5}");
  EXPECT_EQ(dom(y), "{3..5}");

  CSint *h = domainOf({1, 3, 5}), *k = cs_createCSint(3, 9);
  // The bounds meet at 3..5 first. The hole at 4 in h must then be carried over to k, which bounds
  // reasoning alone would miss.
  ASSERT_TRUE(rcsSetValue(cs_ReifEq(h, k), 1));
  EXPECT_EQ(dom(h), "{3, 5}");
  EXPECT_EQ(dom(k), "{3, 5}");
}

TEST_F(ReifEq, TruthAtZeroRemovesAFixedValueFromTheOther) {
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  CSint *b = cs_ReifEq(x, y);
  ASSERT_TRUE(rcsSetValue(b, 0));
  // While neither variable is fixed, a disequality gives no value to remove, so y is still whole
  // here.
  EXPECT_EQ(dom(y), "{0..9}");
  ASSERT_TRUE(rcsSetValue(x, 4));
  EXPECT_EQ(dom(y), "{0..3, 5..9}");
  EXPECT_FALSE(rcsSetValue(y, 4));
}

TEST_F(ReifEq, VariablesDecideTheTruth) {
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  CSint *b = cs_ReifEq(x, y);
  cs_saveContext();
  ASSERT_TRUE(rcsSetValue(x, 3) && rcsSetValue(y, 3));
  EXPECT_EQ(dom(b), "1");
  undo();
  ASSERT_TRUE(rcsSetMax(x, 2) && rcsSetMin(y, 5));
  EXPECT_EQ(dom(b), "0");
  undo();
  // Bounds still overlap, but the holes leave no common value.
  ASSERT_TRUE(rcsRemoveValue(x, 4) && rcsSetMin(x, 4) && rcsSetMax(y, 4));
  EXPECT_EQ(dom(b), "0");
}

TEST_F(ReifEq, DisequalityTruthIsTheMirror) {
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  CSint *b = cs_ReifNeq(x, y);
  cs_saveContext();
  // Zero for a disequality means the variables are equal, so narrowing x to 2..4 below must narrow
  // y to the same values.
  ASSERT_TRUE(rcsSetValue(b, 0));
  ASSERT_TRUE(rcsSetMax(x, 4) && rcsSetMin(x, 2));
  EXPECT_EQ(dom(y), "{2..4}");
  undo();
  ASSERT_TRUE(rcsSetValue(b, 1) && rcsSetValue(y, 7));
  EXPECT_FALSE(cs_isIn(x, 7));
  undo();
  ASSERT_TRUE(rcsSetValue(x, 1) && rcsSetValue(y, 1));
  EXPECT_EQ(dom(b), "0");
}

TEST_F(ReifEq, ConstantFormInBothDirections) {
  CSint *x = cs_createCSint(0, 10);
  CSint *b = cs_ReifEQ(x, 7);
  cs_saveContext();
  // Taking out the single value 7 decides the truth although the bounds of x remain 0 and 10, so
  // the constraint has to react to removals inside the domain.
  ASSERT_TRUE(rcsRemoveValue(x, 7));
  EXPECT_EQ(dom(b), "0");
  undo();
  ASSERT_TRUE(rcsSetValue(b, 1));
  EXPECT_EQ(dom(x), "7");
  undo();
  ASSERT_TRUE(rcsSetMin(x, 8));
  EXPECT_EQ(dom(b), "0");
  undo();
  ASSERT_TRUE(rcsSetValue(b, 0));
  EXPECT_FALSE(cs_isIn(x, 7));
  EXPECT_FALSE(rcsSetValue(x, 7));
}

TEST_F(ReifEq, ConstantDisequalityExchangesTheTruthValues) {
  CSint *x = cs_createCSint(0, 10);
  CSint *b = cs_ReifNEQ(x, 7);
  cs_saveContext();
  ASSERT_TRUE(rcsRemoveValue(x, 7));
  EXPECT_EQ(dom(b), "1");
  undo();
  ASSERT_TRUE(rcsSetValue(b, 0));
  EXPECT_EQ(dom(x), "7");
  undo();
  ASSERT_TRUE(rcsSetValue(x, 7));
  EXPECT_EQ(dom(b), "0");
}

class ReifOrder : public Solver {};

TEST_F(ReifOrder, LessThanInBothDirections) {
  CSint *x = cs_createCSint(0, 10), *y = cs_createCSint(0, 10);
  CSint *b = cs_ReifLt(x, y);
  cs_saveContext();
  ASSERT_TRUE(rcsSetValue(b, 1));
  // x must stay below the maximum of y, 10 - 1 = 9, and y above the minimum of x, 0 + 1 = 1. The
  // same two rules give 4 + 1 = 5 and 6 - 1 = 5 in the next steps.
  EXPECT_EQ(dom(x), "{0..9}");
  EXPECT_EQ(dom(y), "{1..10}");
  ASSERT_TRUE(rcsSetMin(x, 4));
  EXPECT_EQ(dom(y), "{5..10}");
  ASSERT_TRUE(rcsSetMax(y, 6));
  EXPECT_EQ(dom(x), "{4, 5}");
  undo();
  ASSERT_TRUE(rcsSetValue(b, 0));
  // The negation is y <= x, which prunes nothing on equal domains. It takes effect once the
  // minimum of y rises to 6 and pulls the minimum of x along.
  EXPECT_EQ(dom(x), "{0..10}");
  EXPECT_EQ(dom(y), "{0..10}");
  ASSERT_TRUE(rcsSetMin(y, 6));
  EXPECT_EQ(dom(x), "{6..10}");
  undo();
  // y cannot exceed 10, so with x at 10 no pair satisfies x < y.
  ASSERT_TRUE(rcsSetMin(x, 10));
  EXPECT_EQ(dom(b), "0");
}

TEST_F(ReifOrder, GreaterOrEqualIsPostedMirrored) {
  CSint *x = cs_createCSint(0, 10), *y = cs_createCSint(0, 10);
  CSint *b = cs_ReifGe(x, y);  // y <= x
  cs_saveContext();
  ASSERT_TRUE(rcsSetValue(b, 0));  // x < y
  EXPECT_EQ(dom(x), "{0..9}");
  EXPECT_EQ(dom(y), "{1..10}");
  undo();
  // The two ranges touch at 3, where x >= y still holds, while x = 2 makes it false. Raising y to
  // 4 removes that last supporting pair.
  ASSERT_TRUE(rcsSetMax(x, 3) && rcsSetMin(y, 3));
  EXPECT_EQ(dom(b), "{0, 1}");
  ASSERT_TRUE(rcsSetMin(y, 4));
  EXPECT_EQ(dom(b), "0");
  undo();
  ASSERT_TRUE(rcsSetMin(x, 5) && rcsSetMax(y, 5));
  EXPECT_EQ(dom(b), "1");
}

TEST_F(ReifOrder, ValueRemovalsDoNotWakeTheOrder) {
  CSint *x = cs_createCSint(0, 10), *y = cs_createCSint(0, 10);
  CSint *b = cs_ReifLe(x, y);
  // 5 lies inside both domains, so the bounds stay 0 and 10, and the truth of x <= y depends on
  // bounds alone.
  ASSERT_TRUE(rcsRemoveValue(x, 5) && rcsRemoveValue(y, 5));
  EXPECT_EQ(dom(b), "{0, 1}");
}

struct LimitCase {
  const char *name;
  WithConstant reif;
  int c;
  const char *whenTrue, *whenFalse;  // x after fixing B
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

// The two strings of each row split 0..10 into complementary parts: x < 5 leaves 0..4 when true
// and 5..10 when false.
const LimitCase limitCases[] = {
    {"LT", cs_ReifLT, 5, "{0..4}", "{5..10}"},
    {"LE", cs_ReifLE, 5, "{0..5}", "{6..10}"},
    {"GT", cs_ReifGT, 5, "{6..10}", "{0..5}"},
    {"GE", cs_ReifGE, 5, "{5..10}", "{0..4}"},
};

class ReifLimit : public Solver, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ReifLimit, TruthImposesTheLimitOrItsOpposite) {
  const LimitCase &c = GetParam();
  CSint *x = cs_createCSint(0, 10);
  CSint *b = c.reif(x, c.c);
  cs_saveContext();
  ASSERT_TRUE(rcsSetValue(b, 1));
  EXPECT_EQ(dom(x), c.whenTrue);
  undo();
  ASSERT_TRUE(rcsSetValue(b, 0));
  EXPECT_EQ(dom(x), c.whenFalse);
}

TEST_P(ReifLimit, BoundsDecideTheTruthAndAFixedTruthIsChecked) {
  const LimitCase &c = GetParam();
  CSint *x = cs_createCSint(0, 10);
  CSint *b = c.reif(x, c.c);
  CSint *probe = cs_createCSint(0, 10);
  ASSERT_TRUE(cs_Eq(probe, x));
  for (int v = 0; v <= 10; ++v) {
    // Each value is tried in a context of its own, so the next one starts again with x at 0..10
    // and the truth open.
    cs_saveContext();
    ASSERT_TRUE(rcsSetValue(x, v));
    // The expected truth comes from the relation's table entry, looked up by a name built from the
    // case, such as cs_Reif followed by LT.
    long long truth = valueOf(("cs_Reif" + std::string(c.name)).c_str(), {v}, {c.c});
    EXPECT_EQ(dom(b), std::to_string(truth)) << "x = " << v;
    cs_restoreContext();
  }
  ASSERT_TRUE(rcsSetValue(b, 1));
  // A true LT or LE caps x at 4 or 5, so a minimum of 9 contradicts it. A true GT or GE puts x at
  // 5 or more, so a maximum of 1 does.
  const char *wrong = c.reif == cs_ReifLT || c.reif == cs_ReifLE ? "high" : "low";
  EXPECT_FALSE(std::string(wrong) == "high" ? rcsSetMin(x, 9) : rcsSetMax(x, 1));
}

INSTANTIATE_TEST_SUITE_P(Relations, ReifLimit, ::testing::ValuesIn(limitCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReifOrder, PostedInsideAContextIsDetachedByRestoring) {
  CSint *x = cs_createCSint(0, 10), *y = cs_createCSint(0, 10);
  cs_saveContext();
  CSint *b = cs_ReifLt(x, y);
  CSint *e = cs_ReifEQ(x, 3);
  ASSERT_TRUE(b && e);
  EXPECT_NE(x->_constraints, nullptr);
  undo();
  EXPECT_EQ(x->_constraints, nullptr);
  EXPECT_EQ(y->_constraints, nullptr);
  // With the constraints gone, fixing x must leave y whole. A leftover record of x < y could still
  // react to it.
  ASSERT_TRUE(rcsSetValue(x, 3));
  EXPECT_EQ(dom(y), "{0..10}");
}

// ---- Against brute force -----------------------------------------------------------------

// A reified relation and its entry in the reliability table, which gives its
// poster and its meaning.
struct Relation {
  const char *name;
  const char *function;
};

// The mixed-case names relate two variables and the upper-case ones a variable and a constant. The
// test learns which from the table entry, not from the spelling.
const Relation relations[] = {
    {"Eq", "cs_ReifEq"}, {"Neq", "cs_ReifNeq"}, {"Lt", "cs_ReifLt"}, {"Le", "cs_ReifLe"},
    {"Gt", "cs_ReifGt"}, {"Ge", "cs_ReifGe"},   {"EQ", "cs_ReifEQ"}, {"NEQ", "cs_ReifNEQ"},
    {"LT", "cs_ReifLT"}, {"LE", "cs_ReifLE"},   {"GT", "cs_ReifGT"}, {"GE", "cs_ReifGE"},
};

void PrintTo(const Relation &r, std::ostream *os) { *os << r.name; }

// Global because the solution callback takes no user argument. It must be cleared before each
// enumeration, and being a set it would hide a solution reported twice.
std::set<std::vector<int>> found;
void collect(CSint **vars, int n) {
  std::vector<int> s;
  // Every variable is fixed when a solution is reported, so its minimum is its value.
  for (int i = 0; i < n; ++i) s.push_back(vars[i]->_min);
  found.insert(s);
}

// Picks from five consecutive values starting at lo, which lies in -3..3, and keeps each about two
// times in three, which makes the holes. If none is kept, lo goes in, so the domain is not empty.
std::vector<int> randomValues(std::mt19937 &rng) {
  std::vector<int> v;
  // The cast comes before the subtraction, because the generator's result is unsigned and 0 - 3
  // would wrap.
  int lo = static_cast<int>(rng() % 7) - 3;
  for (int k = lo; k < lo + 5; ++k)
    if (rng() % 3) v.push_back(k);
  if (v.empty()) v.push_back(lo);
  return v;
}

class ReifBruteForce : public Solver, public ::testing::WithParamInterface<Relation> {};

// For random small domains (holes included) the triples (x, y, B) that
// cs_findAll enumerates are exactly those where B is the relation's truth;
// x and y are fixed first, then B is left to search when free. After posting
// the constraint keeps the consistency its table entry states.
TEST_P(ReifBruteForce, TruthVariableMatchesTheRelationExactly) {
  const Relation &r = GetParam();
  const rel::ConstraintKind &kind = constraintKind(r.function);
  const bool withConstant = kind.ints == rel::Ints::Constant;
  // The fixed seed makes failures repeatable. Both value lists and c are drawn in every round even
  // when one goes unused, so all relations see the same sequence of inputs.
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::vector<int> xs = randomValues(rng), ys = randomValues(rng);
    int c = static_cast<int>(rng() % 9) - 4;
    CSint *x = domainOf(xs);
    // For a constant relation y is the constant itself and ys shrinks to {c}, so the triples have
    // the same shape for both kinds and one comparison serves them.
    CSint *y = withConstant ? CSINT(c) : domainOf(ys);
    if (withConstant) ys = {c};
    // Saved after the domains are built and before posting, so the restore at the end of the round
    // removes the constraint.
    cs_saveContext();
    CSint *operands[2] = {x, y};
    int ints[1] = {c};
    CSint *b = kind.postFunction(operands, withConstant ? 1 : 2, ints);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(rel::checkConsistency({&kind, operands, withConstant ? 1 : 2, ints, b}), "");
    std::set<std::vector<int>> expected;
    for (int vx : xs)
      for (int vy : ys) {
        long long truth = withConstant ? valueOf(r.function, {vx}, {c}) : valueOf(r.function, {vx, vy});
        expected.insert({vx, vy, static_cast<int>(truth)});
      }
    found.clear();
    CSint *vars[3] = {x, y, b};
    cs_findAll(vars, 3, cs_findFreeVar, collect);
    // Equality catches both kinds of error: a missing triple means a valid assignment was pruned,
    // an extra one means a wrong truth value got through.
    EXPECT_EQ(found, expected) << "round " << round;
    cs_restoreContext();
  }
}

INSTANTIATE_TEST_SUITE_P(Relations, ReifBruteForce, ::testing::ValuesIn(relations),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
