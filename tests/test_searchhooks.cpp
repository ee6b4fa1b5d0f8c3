// What the library offers a search of the host's: a stop check that ends a
// long propagation as a failure the host can tell apart, and failure
// weights counted where inconsistencies are found.
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"

namespace {

// ---- A propagator for the tests: x + 1 <= y on bounds ------------------------------

struct LessProp {
  Propagator base;
  CSint *x, *y;
};

long long lessRuns;

PropagatorStatus lessPropagate(Propagator *p) {
  auto *d = reinterpret_cast<LessProp *>(p);
  ++lessRuns;
  if (!rcsRaiseMin(d->y, (long long)d->x->_min + 1) || !rcsLowerMax(d->x, (long long)d->y->_max - 1))
    return RCS_PROP_FAILED;
  return RCS_PROP_FIX;
}

const PropagatorClass Pless = {lessPropagate, nullptr, nullptr};

bool postLess(CSint *x, CSint *y) {
  ConstraintPosting posting("cs_TestLess");
  auto *d = rcsNewPropagator<LessProp>();
  if (d) {
    d->x = x;
    d->y = y;
  }
  CSint *vars[2] = {x, y};
  Subscription subs[] = {{vars, 2, RCS_ON_BOUNDS, 0}};
  return posting.post(d ? &d->base : nullptr, &Pless, RCS_COST_BINARY, subs, 1) &&
         rcsPropagateScheduled();
}

bool postClassicLess(CSint *x, CSint *y) { return cs_Lt(x, y); }

// ---- The stop check --------------------------------------------------------------------

// A check that says stop at its stopAt-th call (never for 0), counting calls.
struct Countdown {
  int calls = 0;
  int stopAt = 0;
};

bool countedCheck(void *data) {
  auto *c = static_cast<Countdown *>(data);
  return ++c->calls == c->stopAt || (c->stopAt > 0 && c->calls > c->stopAt);
}

bool queuesEmpty() { return !_pq._head && !_pq._schedule._pending && _pq._depth == 0; }

std::vector<long long> weightsOf(const std::vector<CSint *> &vars) {
  std::vector<long long> w;
  for (CSint *v : vars) w.push_back(cs_getFailureWeight(v));
  return w;
}

struct Chain {
  const char *name;
  bool (*less)(CSint *x, CSint *y);
  bool countsPropagatorRuns;  // lessRuns counts every run the check sees
};

const Chain chains[] = {
    {"classic handlers", postClassicLess, false},
    {"propagators", postLess, true},
};

class StopCheck : public Solver, public ::testing::WithParamInterface<Chain> {
 protected:
  static constexpr int N = 5;
  static constexpr int HUGE_MAX = 1000000000;
  std::vector<CSint *> x;
  // x[0] < x[1] < ... < x[N-1] over [0, HUGE_MAX]: closing the cycle with
  // x[N-1] < x[0] only fails after about HUGE_MAX runs.
  void SetUp() override {
    Solver::SetUp();
    lessRuns = 0;
    for (int i = 0; i < N; ++i) x.push_back(cs_createCSint(0, HUGE_MAX));
    for (int i = 0; i + 1 < N; ++i) ASSERT_TRUE(GetParam().less(x[i], x[i + 1]));
  }
};

TEST_P(StopCheck, ALongPropagationStopsWithinTheCheckPeriodAndReportsStopped) {
  Countdown check{0, 3};
  ASSERT_TRUE(cs_setStopCheck(countedCheck, &check));
  lessRuns = 0;
  int label = cs_saveContext();
  cs_initErr();
  EXPECT_FALSE(GetParam().less(x[N - 1], x[0]));
  EXPECT_EQ(cs_getErr(), CS_ERR_STOPPED);
  EXPECT_EQ(check.calls, 3);
  // Each run moves a bound by about one: the bounds tell how far it went.
  EXPECT_LT(cs_getMin(x[0]), 3 * 256);
  EXPECT_GT(cs_getMax(x[N - 1]), HUGE_MAX - 3 * 256);
  if (GetParam().countsPropagatorRuns) {
    EXPECT_LT(lessRuns, 3 * 256);
    EXPECT_GE(lessRuns, 2 * 256);
  }
  EXPECT_TRUE(queuesEmpty());
  // A stop is no inconsistency of the model's constraints.
  EXPECT_EQ(weightsOf(x), std::vector<long long>(N, 0));

  // Restored, the model propagates again.
  cs_restoreContextUntil(label);
  ASSERT_TRUE(cs_setStopCheck(nullptr, nullptr));
  EXPECT_EQ(cs_getMin(x[0]), 0);
  EXPECT_TRUE(cs_GE(x[0], 10));
  EXPECT_EQ(cs_getMin(x[N - 1]), 10 + N - 1);
  EXPECT_FALSE(cs_LE(x[N - 1], 10 + N - 2));
  EXPECT_EQ(cs_getErr(), CS_ERR_STOPPED) << "an inconsistency leaves the code alone";
  EXPECT_TRUE(queuesEmpty());
}

TEST_P(StopCheck, ACheckThatNeverStopsLeavesPropagationAsItWas) {
  Countdown check{0, 0};
  ASSERT_TRUE(cs_setStopCheck(countedCheck, &check));
  // The same cycle over [0, 3000]: it fails after some 3000 N runs.
  std::vector<CSint *> y;
  for (int i = 0; i < N; ++i) y.push_back(cs_createCSint(0, 3000));
  for (int i = 0; i + 1 < N; ++i) ASSERT_TRUE(GetParam().less(y[i], y[i + 1]));
  cs_initErr();
  EXPECT_FALSE(GetParam().less(y[N - 1], y[0]));
  EXPECT_EQ(cs_getErr(), CS_ERR_NONE);
  EXPECT_GT(check.calls, 3);
  EXPECT_TRUE(queuesEmpty());
}

TEST_P(StopCheck, RemovingTheCheckEndsTheChecks) {
  Countdown check{0, 1};
  ASSERT_TRUE(cs_setStopCheck(countedCheck, &check));
  ASSERT_TRUE(cs_setStopCheck(nullptr, &check));
  EXPECT_TRUE(cs_GE(x[0], 5000));
  EXPECT_EQ(check.calls, 0);
  EXPECT_EQ(cs_getMin(x[N - 1]), 5000 + N - 1);
}

INSTANTIATE_TEST_SUITE_P(Chains, StopCheck, ::testing::ValuesIn(chains), CaseName());

class Stopping : public Solver {};

// A stop is not a conflict: the conflict events of the variables stay silent.
TEST_F(Stopping, NoConflictEventRunsOnAStop) {
  static int conflicts;
  conflicts = 0;
  CSint *a = cs_createCSint(0, 1000000), *b = cs_createCSint(0, 1000000);
  ASSERT_TRUE(cs_Lt(a, b));
  // e0 = e1 = e2 and e0 != e2 over [0, 1]: fixing e0 fails in propagation.
  CSint **e = cs_createCSintArray(3, 0, 1);
  ASSERT_TRUE(cs_Eq(e[0], e[1]) && cs_Eq(e[1], e[2]) && cs_Neq(e[0], e[2]));
  static CSint *watched[5];
  watched[0] = a, watched[1] = b, watched[2] = e[0], watched[3] = e[1], watched[4] = e[2];
  cs_eventConflict(
      watched, 5,
      [](CSint *, int, CSvalueSelection *, CSint **, int, void *) {
        ++conflicts;
        return true;
      },
      nullptr);
  Countdown check{0, 1};
  ASSERT_TRUE(cs_setStopCheck(countedCheck, &check));
  cs_saveContext();
  EXPECT_FALSE(cs_Lt(b, a));
  EXPECT_EQ(cs_getErr(), CS_ERR_STOPPED);
  EXPECT_EQ(conflicts, 0);
  cs_restoreAll();
  // An inconsistency still reports its conflict.
  ASSERT_TRUE(cs_setStopCheck(nullptr, nullptr));
  cs_saveContext();
  EXPECT_FALSE(cs_EQ(e[0], 0));
  EXPECT_GT(conflicts, 0);
}

// A stop inside a search ends the search: the failed branch is not taken for
// an exhausted one, and the search does not go on to the next value.
TEST_F(Stopping, AStopEndsTheLibrarysSearch) {
  // Nine pigeons in eight holes: tens of thousands of nodes to refute.
  CSint **birds = cs_createCSintArray(9, 0, 7);
  for (int i = 0; i < 9; ++i)
    for (int j = i + 1; j < 9; ++j) ASSERT_TRUE(cs_Neq(birds[i], birds[j]));
  Countdown check{0, 10};
  ASSERT_TRUE(cs_setStopCheck(countedCheck, &check));
  cs_initErr();
  EXPECT_FALSE(cs_search(birds, 9, cs_findFreeVar));
  EXPECT_EQ(cs_getErr(), CS_ERR_STOPPED);
  EXPECT_EQ(check.calls, 10);
  EXPECT_LT(cs_getNbChoicePoints(), 10 * 256);
  cs_restoreAll();
  EXPECT_TRUE(queuesEmpty());
}

// The check is a session's: the next one starts without it.
TEST(StopCheckSession, EndingTheSessionRemovesTheCheck) {
  cs_init();
  Countdown check{0, 1};
  ASSERT_TRUE(cs_setStopCheck(countedCheck, &check));
  cs_end();
  cs_init();
  CSint *a = cs_createCSint(0, 100000), *b = cs_createCSint(0, 100000);
  ASSERT_TRUE(cs_Lt(a, b));
  ASSERT_TRUE(cs_Lt(b, CSINT(100000)));
  EXPECT_TRUE(cs_GE(a, 50000));
  EXPECT_EQ(check.calls, 0);
  cs_end();
}

// ---- Failure weights ------------------------------------------------------------------

// A model whose failing step involves the variables in scope and not the
// unrelated ones; charged lists those of scope that must be charged.
struct WeightCase {
  const char *name;
  // Builds the model over scope (made by the case) and takes the failing
  // step, inside a context; returns the step's result.
  bool (*fail)(std::vector<CSint *> &scope);
  std::vector<int> charged;  // positions in scope
};

const WeightCase weightCases[] = {
    // Fixing a fixes b and takes a's value from c; then the equality woken on
    // b (or on c) empties the other one.
    {"a handler woken on one variable empties another",
     [](std::vector<CSint *> &s) {
       s = {cs_createCSint(0, 1), cs_createCSint(0, 1), cs_createCSint(0, 1)};
       if (!cs_Eq(s[0], s[1]) || !cs_Eq(s[1], s[2]) || !cs_Neq(s[0], s[2])) return true;
       cs_saveContext();
       return cs_EQ(s[0], 0);
     },
     {1, 2}},
    {"the sum's handler fails",
     [](std::vector<CSint *> &s) {
       s = {cs_createCSint(0, 5), cs_createCSint(0, 5)};
       CSint *sum = cs_Add(s[0], s[1]);
       s.push_back(sum);
       if (!sum || !cs_LE(sum, 6)) return true;
       cs_saveContext();
       return cs_GE(s[0], 4) && cs_GE(s[1], 4);
     },
     {1}},
    {"posting an inconsistent equality",
     [](std::vector<CSint *> &s) {
       s = {cs_createCSint(0, 3), cs_createCSint(5, 9)};
       cs_saveContext();
       return cs_Eq(s[0], s[1]);
     },
     {}},
    {"all-different scheduled by its last variable fails",
     [](std::vector<CSint *> &s) {
       s = {cs_createCSint(0, 2), cs_createCSint(0, 2), cs_createCSint(0, 2)};
       if (!cs_AllDifferentDom(s.data(), 3) || !cs_NEQ(s[0], 0) || !cs_NEQ(s[1], 0)) return true;
       cs_saveContext();
       return cs_NEQ(s[2], 0);
     },
     {2}},
    {"a cycle of propagators runs dry",
     [](std::vector<CSint *> &s) {
       s = {cs_createCSint(0, 5), cs_createCSint(0, 5), cs_createCSint(0, 5)};
       if (!postLess(s[0], s[1]) || !postLess(s[1], s[2])) return true;
       cs_saveContext();
       return postLess(s[2], s[0]);
     },
     {}},
    {"a search refutes pigeons",
     [](std::vector<CSint *> &s) {
       CSint **birds = cs_createCSintArray(4, 0, 2);
       s.assign(birds, birds + 4);
       for (int i = 0; i < 4; ++i)
         for (int j = i + 1; j < 4; ++j)
           if (!cs_Neq(birds[i], birds[j])) return true;
       cs_saveContext();
       return cs_search(birds, 4, cs_findFreeVar);
     },
     {}},
};

class FailureWeights : public Solver, public ::testing::WithParamInterface<WeightCase> {};

TEST_P(FailureWeights, GrowOnTheFailingConstraintsVariablesOnly) {
  // Unrelated variables, with a constraint of their own that succeeds.
  CSint *u = cs_createCSint(0, 9), *w = cs_createCSint(0, 9);
  ASSERT_TRUE(cs_Lt(u, w));
  std::vector<CSint *> scope;
  ASSERT_FALSE(GetParam().fail(scope)) << "the step was to fail";
  ASSERT_TRUE(cs_GE(u, 5));
  long long total = 0;
  for (CSint *v : scope) total += cs_getFailureWeight(v);
  EXPECT_GT(total, 0);
  for (int i : GetParam().charged) EXPECT_GT(cs_getFailureWeight(scope[i]), 0) << "variable " << i;
  EXPECT_EQ(cs_getFailureWeight(u), 0);
  EXPECT_EQ(cs_getFailureWeight(w), 0);
  // Restoring undoes the domains, not the weights.
  std::vector<long long> before = weightsOf(scope);
  cs_restoreAll();
  EXPECT_EQ(weightsOf(scope), before);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureWeights, ::testing::ValuesIn(weightCases), CaseName());

TEST_F(FailureWeights, StartAtZeroAndCountEachFailureOnce) {
  CSint *x = cs_createCSint(0, 3), *y = cs_createCSint(0, 3);
  EXPECT_EQ(cs_getFailureWeight(x), 0);
  ASSERT_TRUE(cs_Lt(x, y));
  for (int round = 1; round <= 3; ++round) {
    cs_saveContext();
    EXPECT_FALSE(cs_GE(x, 3));
    cs_restoreContext();
    EXPECT_EQ(cs_getFailureWeight(x), round);
  }
  // A narrowing that empties a domain counts on its own, without a handler.
  CSint *z = cs_createCSint(0, 3);
  EXPECT_FALSE(cs_GE(z, 4));
  EXPECT_FALSE(cs_EQ(z, 7));
  EXPECT_EQ(cs_getFailureWeight(z), 2);
}

}  // namespace
