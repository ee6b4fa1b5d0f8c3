// Faults of the library found by the reliability tools, each in its
// smallest form. MendedFaults keeps those already mended from coming back:
// each test shows one fault, as it was seen. OpenFaults (when there is one)
// fails until its fault is mended. The allocation sweep's cs_init case is in
// sweep.cpp.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "qorv_internal.h"

namespace {

class Faults : public ::testing::Test {
 protected:
  void SetUp() override { cs_init(); }
  void TearDown() override { cs_end(); }
};
using MendedFaults = Faults;

// A removal trailed in an outer context restored the count it saved, but a
// bound move made in an inner context that was accepted stays: the count no
// longer matched the domain.
TEST_F(MendedFaults, RestoringAroundAnAcceptedContextKeepsTheCountRight) {
  cs_saveContext();
  CSint *v = cs_createCSint(0, 10);
  ASSERT_TRUE(cs_NEQ(v, 5));
  cs_saveContext();
  ASSERT_TRUE(cs_LE(v, 3));
  cs_acceptContext();
  cs_restoreContext();
  EXPECT_EQ(cs_getMin(v), 0);
  EXPECT_EQ(cs_getMax(v), 3);
  EXPECT_EQ(cs_getNbElements(v), 4) << "the domain is {0..3}";
}

// Two variables, each with a one-variable constraint attached inside a
// context that is accepted while an enclosing context remains; a search
// over both, cancelled once y is fixed at an interior value, leaves its
// contexts, and restoring them counted y's values past its interval (13 of
// 12 when cancelled at y = 1, 33 at y = 6).
const EventHandlerTable PdoNothing = {Ptrue, Ptrue, Ptrue, Ptrue, Ptrue, Ptrue};
void attachDoNothing(CSint *v) {
  ASSERT_NE(ConstraintPosting("nothing").post(std::malloc(1), &PdoNothing, &v, 1),
            nullptr);
}
int solutions;
void cancelAtTheTwentieth(CSint **, int) {
  if (++solutions == 20) cs_cancelSearch();  // at y = 1, x = 4
}

TEST_F(MendedFaults, RestoringACancelledSearchAroundAnAcceptedContextKeepsTheCounts) {
  cs_saveContext();
  cs_saveContext();
  CSint *x = cs_createCSint(0, 14);
  attachDoNothing(x);
  cs_saveContext();
  CSint *y = cs_createCSint(0, 11);
  attachDoNothing(y);
  cs_acceptContext();
  cs_acceptContext();
  int label = cs_saveContext();
  CSint *vars[] = {y, x};
  solutions = 0;
  cs_findAll(vars, 2, cs_findFreeVar, cancelAtTheTwentieth);
  cs_restoreContextUntil(label);
  EXPECT_EQ(cs_getNbElements(x), 15);
  EXPECT_EQ(cs_getNbElements(y), 12) << "y is [" << y->_min << ", " << y->_max << "]";
}

// A variable over the whole int range could not get a bit vector, and the
// removal of an interior value reported an overflow but succeeded and kept
// the value: a quotient tied by != to a value could still take it (so
// models got solutions they do not have), and an absolute value fixed at w
// "removed" the 2w - 1 values of x inside (-w, w) one at a time, billions
// of steps for a large w.
TEST_F(MendedFaults, ARemovedValueNeverComesBackOnAWideVariable) {
  CSint *v = cs_createCSint(INT_MIN, INT_MAX);
  ASSERT_TRUE(cs_NEQ(v, 1));
  EXPECT_EQ(cs_getErr(), 0);
  ASSERT_TRUE(cs_GE(v, 0));
  ASSERT_TRUE(cs_LE(v, 2));
  EXPECT_FALSE(cs_isIn(v, 1)) << "v is " << v->_min << ".." << v->_max << " with " << v->_nbElements
                              << " values";
  EXPECT_EQ(cs_getNbElements(v), 2);
}

// Once a variable wider than INT_MAX values could have holes, its count,
// saturated at INT_MAX, went down by one per removal and by the (truncated)
// 32-bit count of every cut: over the whole range less 0, narrowing to
// [1, 1] left the count at -2^31, so the fixed variable was not
// instantiated. Restoring must bring back the saturated count. One case a
// test: each holds a 512 MiB bit vector until cs_end.
struct WideCountCase {
  const char *name;
  int hole, min, max, count;
};
const WideCountCase wideCountCases[] = {
    {"FixedBesideTheHole", 0, 1, 1, 1},
    {"AHoleLeftInside", 5, 0, 10, 10},
    {"IntMaxValuesWithoutTheHole", 0, 1, INT_MAX, INT_MAX},
    {"TwoToThe31ValuesLessTheHole", -3, INT_MIN, -1, INT_MAX},
};
void PrintTo(const WideCountCase &c, std::ostream *os) { *os << c.name; }

class WideCount : public Faults, public ::testing::WithParamInterface<WideCountCase> {};

TEST_P(WideCount, StaysTrueThroughAHoleNarrowingAndRestoring) {
  const WideCountCase &c = GetParam();
  CSint *v = cs_createCSint(INT_MIN, INT_MAX);
  cs_saveContext();
  ASSERT_TRUE(cs_NEQ(v, c.hole));
  EXPECT_EQ(cs_getNbElements(v), INT_MAX) << "still more than INT_MAX values";
  ASSERT_TRUE(cs_GE(v, c.min));
  ASSERT_TRUE(cs_LE(v, c.max));
  EXPECT_EQ(cs_getNbElements(v), c.count) << "v is [" << v->_min << ", " << v->_max << "]";
  EXPECT_EQ(cs_isInstantiated(v), c.count == 1);
  cs_restoreContext();
  EXPECT_EQ(cs_getNbElements(v), INT_MAX);
  EXPECT_TRUE(cs_isIn(v, c.hole));
}

INSTANTIATE_TEST_SUITE_P(MendedFaults, WideCount, ::testing::ValuesIn(wideCountCases),
                         [](const ::testing::TestParamInfo<WideCountCase> &info) { return info.param.name; });

// 3 = Q * 0 has no solution, but the quotient spans every int and nothing
// ever woke the constraint when its divisor was fixed at 0 from the start,
// so a search over other variables accepted the model.
TEST_F(MendedFaults, ADivisionWhoseQuotientCannotExistIsRefused) {
  EXPECT_EQ(cs_Div(CSINT(3), CSINT(0)), nullptr);
  CSint *x = cs_createCSint(-1, 1);
  ASSERT_NE(cs_Div(x, CSINT(0)), nullptr);
  EXPECT_FALSE(cs_EQ(x, 1)) << "1 = Q * 0 was accepted";
}

// M = min(x, y) (or the mirror max) with y >= x: fixing M at 4 raises x to
// 5 and y to at least 4; x's event fixes y at 5 and overtakes y's queued
// raise to 4, which is then skipped as stale. y's next event hands the term
// handler the old bound 3, which differs from lo(M) = 4 and was taken for
// "this term did not hold M's bound": M stayed 4 with both terms at 5.
struct MinMaxCase {
  const char *name;
  CSint *(*post)(CSint *const *, int);
  bool (*order)(CSint *, CSint *);
  int x[3], y[3], m;
};
const MinMaxCase minMaxCases[] = {
    {"min", cs_Min, cs_Ge, {2, 3, 5}, {3, 4, 5}, 4},
    {"max", cs_Max, cs_Le, {-5, -3, -2}, {-5, -4, -3}, -4},
};

TEST_F(MendedFaults, AMinimumOrMaximumFollowsATermWhoseEarlierMoveWasOvertaken) {
  for (const MinMaxCase &c : minMaxCases) {
    SCOPED_TRACE(c.name);
    cs_saveContext();
    CSint *x = cs_createCSintFromDomain(const_cast<int *>(c.x), 3);
    CSint *y = cs_createCSintFromDomain(const_cast<int *>(c.y), 3);
    static CSint *terms[2];
    terms[0] = x;
    terms[1] = y;
    CSint *m = c.post(terms, 2);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(c.order(y, x));
    EXPECT_FALSE(cs_EQ(m, c.m)) << "M = " << m->_min << " with the terms at " << x->_min << " and "
                                << y->_min;
    cs_restoreContext();
  }
}

}  // namespace
