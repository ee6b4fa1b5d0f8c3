// Faults of the library found by the reliability tools, each in its
// smallest form: MendedFaults keeps those already mended from coming back,
// OpenFaults fails until the rest are. The generator
// (GeneratorOptions::avoidKnownFaults) and the fuzzer (tooWide) step around
// the open ones. The allocation sweep's cs_init case is in sweep.cpp.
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
using OpenFaults = Faults;

// A removal trailed in an outer context restores the count it saved, but a
// bound move made in an inner context that was accepted stays: the count no
// longer matches the domain.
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
// contexts, and restoring them counts y's values past its interval (13 of
// 12 when cancelled at y = 1, 33 at y = 6).
const EventHandlerTable PdoNothing = {Ptrue, Ptrue, Ptrue, Ptrue, Ptrue, Ptrue};
void attachDoNothing(CSint *v) {
  ASSERT_NE(rcsPostConstraint("nothing", nullptr, std::malloc(1), &PdoNothing, nullptr, &v, 1, nullptr),
            nullptr);
}
int solutions;
void cancelAtTheTwentieth(CSint **, int) {
  if (++solutions == 20) cs_cancelSearch();  // at y = 1, x = 4
}

TEST_F(OpenFaults, RestoringACancelledSearchAroundAnAcceptedContextKeepsTheCounts) {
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

// A variable over the whole int range cannot get a bit vector, and the
// removal of an interior value reports an overflow but succeeds and keeps
// the value: a quotient tied by != to a value can still take it (so models
// get solutions they do not have), and an absolute value fixed at w
// "removes" the 2w - 1 values of x inside (-w, w) one at a time, billions
// of steps for a large w.
TEST_F(OpenFaults, ARemovedValueNeverComesBackOnAWideVariable) {
  CSint *v = cs_createCSint(INT_MIN, INT_MAX);
  if (cs_NEQ(v, 1)) {
    ASSERT_TRUE(cs_GE(v, 0));
    ASSERT_TRUE(cs_LE(v, 2));
    EXPECT_FALSE(cs_isIn(v, 1)) << "cs_NEQ(v, 1) succeeded, yet v is " << v->_min << ".." << v->_max
                                << " with " << v->_nbElements << " values";
  }
}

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
  CSint *(*post)(CSint **, int);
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
