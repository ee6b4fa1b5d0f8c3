// Lifecycle, errors, pools, variables, trail and contexts, narrowing with
// events, constraint records and the propagation queue, and the locator.
#include <dlfcn.h>

#include <cstring>

#include "qorv_version.h"
#include "support.h"

extern "C" int qorvFromC(void);

namespace {

// ---- Lifecycle and errors -------------------------------------------------------

// Tests that end and start sessions themselves still run inside the fixture,
// so that a failed assertion cannot leave the library initialised.
class Lifecycle : public Solver {};

TEST_F(Lifecycle, PoolsStartWithOneChunkAndGrowByWholeChunks) {
  EXPECT_EQ(_rcsIntHeapSize(), 1024);
  EXPECT_EQ(_rcsEventHeapSize(), 1024);
  EXPECT_EQ(_rcsContextHeapSize(), 1024);
  for (int i = 0; i < 1024; ++i) ASSERT_NE(cs_createCSint(0, 1), nullptr);
  EXPECT_EQ(_rcsIntHeapSize(), 1024);
  ASSERT_NE(cs_createCSint(0, 1), nullptr);
  EXPECT_EQ(_rcsIntHeapSize(), 2048);
}

TEST_F(Lifecycle, InitTwiceKeepsThePoolsAndEndThenInitStartsAfresh) {
  cs_end();
  cs_end();  // without cs_init: nothing
  cs_init();
  for (int i = 0; i < 1500; ++i) cs_createCSint(0, 1);
  CSint *kept = cs_createCSint(3, 9);
  cs_setErr(-2);
  cs_init();
  EXPECT_EQ(cs_getErr(), 0);
  EXPECT_EQ(_rcsIntHeapSize(), 2048);
  EXPECT_EQ(cs_getMax(kept), 9);
  cs_end();
  cs_init();
  EXPECT_EQ(_rcsIntHeapSize(), 1024);
}

TEST_F(Lifecycle, VersionAndCHeader) {
  EXPECT_STREQ(cs_getVersion(), QORV_VERSION);
  EXPECT_EQ(qorvFromC(), 8);
}

int overflowCalls;
void *overflowExt;
void countOverflow(CSint *v, void *ext) {
  EXPECT_EQ(v, nullptr);
  ++overflowCalls;
  overflowExt = ext;
}

class Errors : public Solver {};

TEST_F(Errors, HandlersAreInstalledPerCodeAndResetByInit) {
  cs_end();
  int token;
  cs_setErrHandler(CS_ERR_OVERFLOW, countOverflow, &token);  // before cs_init: replaced
  cs_init();
  overflowCalls = 0;
  rcsHandleOverflowError();
  EXPECT_EQ(overflowCalls, 0);
  EXPECT_EQ(cs_getErr(), CS_ERR_OVERFLOW);

  cs_setErrHandler(CS_ERR_OVERFLOW, countOverflow, &token);
  cs_setErrHandler(7, nullptr, nullptr);  // unknown code: ignored
  rcsHandleOverflowError();
  EXPECT_EQ(overflowCalls, 1);
  EXPECT_EQ(overflowExt, &token);
  EXPECT_EQ(errExtOverflow, &token);

  int other;
  cs_setErrHandler(CS_ERR_OVERFLOW, nullptr, &other);  // default again, ext still stored
  EXPECT_EQ(errExtOverflow, &other);
  rcsHandleOverflowError();
  EXPECT_EQ(overflowCalls, 1);

  cs_initErr();
  EXPECT_EQ(cs_getErr(), 0);
  cs_setErr(42);
  EXPECT_EQ(cs_getErr(), 42);
}

CSint *reported;
void recordGetValue(CSint *v, void *) { reported = v; }

TEST_F(Solver, GetValueOfAFreeVariableReportsAndReturnsTheLowerBound) {
  cs_setErrHandler(CS_ERR_GETVALUE, recordGetValue, nullptr);
  CSint *v = cs_createCSint(1, 2);
  EXPECT_EQ(cs_getValue(v), 1);
  EXPECT_EQ(reported, v);
  EXPECT_EQ(cs_getErr(), CS_ERR_GETVALUE);
}

TEST(ErrorsDeathTest, DefaultNoMemoryHandlerAborts) {
  EXPECT_DEATH(
      {
        cs_init();
        failAllocationAt(1);
        cs_createNamedCSint(0, 1, "x");
      },
      "");
}

// ---- Pools -----------------------------------------------------------------------

TEST_F(Solver, TrailChunkLeftByPoppingIsReused) {
  CSint *v = cs_createCSint(0, 5000);
  for (int round = 0; round < 3; ++round) {
    cs_saveContext();
    for (int x = 1; x <= 1500; ++x) ASSERT_TRUE(rcsSetMin(v, x));
    EXPECT_EQ(_rcsEventHeapSize(), 2048);
    cs_restoreContext();
    EXPECT_EQ(cs_getMin(v), 0);
  }
}

// Nothing can undo a change made while no context is saved: such changes
// take no trail entry, however many there are; only constraint attachments
// (which cs_end detaches) are recorded.
TEST_F(Solver, RootNarrowingsTakeNoTrailEntry) {
  struct Case {
    Narrowing how;
    int x;
  } cases[] = {{Narrowing::SetMin, 2}, {Narrowing::SetMax, 90}, {Narrowing::Remove, 50},
               {Narrowing::Remove, 2}, {Narrowing::Remove, 90}, {Narrowing::Fix, 40}};
  CSint *v = cs_createCSint(0, 100);
  for (const Case &c : cases) {
    ASSERT_TRUE(narrow(v, c.how, c.x));
    EXPECT_EQ(_e._used, 0);
  }
  // A chain of x[i] < x[i + 1] posted link by link narrows O(n^2) bounds.
  constexpr int n = 3000;
  std::vector<CSint *> x(n);
  for (CSint *&xi : x) xi = cs_createCSint(0, 1000000);
  for (int i = 0; i + 1 < n; ++i) ASSERT_TRUE(cs_Lt(x[i], x[i + 1]));
  EXPECT_EQ(cs_getMax(x[0]), 1000000 - (n - 1));
  EXPECT_EQ(_e._used, 2 * (n - 1));
  for (int i = n; i < n + 5 * RCS_CHUNK_CAPACITY; ++i) ASSERT_TRUE(cs_GE(x[n - 1], i));
  EXPECT_EQ(_e._used, 2 * (n - 1));
  // Once the last context is accepted, narrowings are permanent again.
  cs_saveContext();
  ASSERT_TRUE(cs_LE(x[0], 500000));
  EXPECT_EQ(_e._used, 2 * (n - 1) + 1);
  cs_acceptContext();
  ASSERT_TRUE(cs_LE(x[0], 400000));
  EXPECT_EQ(_e._used, 2 * (n - 1));
  cs_saveContext();
  ASSERT_TRUE(cs_LE(x[0], 300000));
  cs_restoreContext();
  EXPECT_EQ(cs_getMax(x[0]), 400000);
}

TEST_F(Solver, DeepContextStackCrossesChunkBorders) {
  CSint *v = cs_createCSint(0, 3000);
  for (int i = 1; i <= 2100; ++i) {
    EXPECT_EQ(cs_saveContext(), i);
    ASSERT_TRUE(rcsSetMin(v, i));
  }
  EXPECT_EQ(_rcsContextHeapSize(), 3072);
  cs_restoreContextUntil(1025);
  EXPECT_EQ(cs_getMin(v), 1024);
  EXPECT_EQ(cs_saveContext(), 1025);
  cs_restoreAll();
  EXPECT_EQ(cs_getMin(v), 0);
  EXPECT_EQ(_rcsContextHeapSize(), 3072);
}

// ---- Variables --------------------------------------------------------------------

TEST_F(Solver, CreationAndQueries) {
  cs_setErr(5);
  EXPECT_EQ(cs_createCSint(5, 4), nullptr);
  EXPECT_EQ(cs_getErr(), 5);
  CSint *c = cs_createCSint(4, 4);
  EXPECT_TRUE(cs_isInstantiated(c));
  EXPECT_FALSE(cs_isFree(c));
  EXPECT_EQ(cs_getValue(c), 4);
  EXPECT_EQ(cs_getErr(), 5);
  CSint *k = CSINT(-7);
  EXPECT_EQ(cs_getMin(k), -7);
  EXPECT_EQ(cs_getMax(k), -7);
  CSint *v = cs_createCSint(-3, 6);
  EXPECT_EQ(cs_getNbElements(v), 10);
  EXPECT_EQ(cs_getNbConstraints(v), 0);
  EXPECT_EQ(cs_getName(v), nullptr);
  EXPECT_TRUE(cs_isFree(v));
}

TEST_F(Solver, CreateFromDomainKeepsDistinctValues) {
  CSint *v = domainOf({7, 3, 3, 9});
  EXPECT_EQ(cs_getMin(v), 3);
  EXPECT_EQ(cs_getMax(v), 9);
  EXPECT_EQ(cs_getNbElements(v), 3);
  EXPECT_EQ(valuesOf(v), (std::vector<int>{3, 7, 9}));
  int *d = cs_getDomain(v);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::vector<int>(d, d + 3), (std::vector<int>{3, 7, 9}));
  cs_freeDomain(d);
  cs_freeDomain(nullptr);
  EXPECT_EQ(cs_createCSintFromDomain(nullptr, 0), nullptr);
}

TEST_F(Solver, NextAndPreviousValue) {
  CSint *v = cs_createCSint(0, 10);
  ASSERT_TRUE(rcsRemoveValue(v, 5));
  struct Case {
    int x, next, previous;
  } cases[] = {{4, 6, 3},         {6, 7, 4},         {10, INT_MAX, 9}, {0, 1, INT_MIN},
               {-3, 0, INT_MIN}, {12, INT_MAX, 10}, {5, 6, 4}};
  for (const Case &c : cases) {
    EXPECT_EQ(cs_getNextValue(v, c.x), c.next) << c.x;
    EXPECT_EQ(cs_getPreviousValue(v, c.x), c.previous) << c.x;
  }
}

TEST_F(Solver, NamesReuseTheirBufferWhenTheyFit) {
  CSint *v = cs_createNamedCSint(0, 1, "longer");
  char *buffer = cs_getName(v);
  cs_setName(v, "abc");
  EXPECT_EQ(cs_getName(v), buffer);
  EXPECT_STREQ(cs_getName(v), "abc");
  cs_setName(v, "much longer name");
  EXPECT_STREQ(cs_getName(v), "much longer name");
}

TEST_F(Solver, TrailOwnedArrayFollowsItsContext) {
  cs_saveContext();
  CSint **restored = cs_createCSintArray(3, 0, 4);
  ASSERT_NE(restored, nullptr);
  CSint *survivor = restored[1];
  cs_restoreContext();  // the array is released; its variables stay
  EXPECT_EQ(cs_getMax(survivor), 4);

  cs_saveContext();
  CSint **accepted = cs_createCSintArray(2, 1, 2);
  cs_acceptContext();  // the array stays valid until cs_end
  EXPECT_EQ(cs_getMin(accepted[0]), 1);
  EXPECT_EQ(cs_getMax(accepted[1]), 2);
}

// A variable over the whole 32-bit range counts INT_MAX values while it is
// that wide, and gets a bit vector over its bounds when it loses a value.
TEST_F(Solver, FullRangeVariableGetsItsVectorOverItsBounds) {
  CSint *v = cs_createCSint(INT_MIN, INT_MAX);
  EXPECT_EQ(cs_getNbElements(v), INT_MAX);
  EXPECT_TRUE(cs_isFree(v));
  EXPECT_EQ(cs_getNextValue(v, 5), 6);
  cs_saveContext();
  EXPECT_TRUE(rcsSetMin(v, -2));
  EXPECT_EQ(cs_getNbElements(v), INT_MAX);
  EXPECT_TRUE(rcsSetMax(v, 2));
  EXPECT_EQ(cs_getNbElements(v), 5);
  EXPECT_TRUE(rcsRemoveValue(v, 2));
  EXPECT_EQ(cs_getMax(v), 1);
  cs_saveContext();
  EXPECT_TRUE(rcsRemoveValue(v, 0));
  ASSERT_NE(v->_domain, nullptr);
  EXPECT_EQ(v->_domain->_low, -2);
  EXPECT_EQ(v->_domain->_high, 1);
  EXPECT_EQ(printed([&](FILE *f) { rcsFprintDomain(f, v); }), "{-2, -1, 1}");
  EXPECT_TRUE(rcsSetValue(v, 1));
  cs_restoreContext();
  EXPECT_EQ(printed([&](FILE *f) { rcsFprintDomain(f, v); }), "{-2..1}");
  cs_restoreContext();
  EXPECT_EQ(v->_domain, nullptr);  // the bounds outgrew the vector
  EXPECT_EQ(cs_getMin(v), INT_MIN);
  EXPECT_EQ(cs_getMax(v), INT_MAX);
  EXPECT_EQ(cs_getNbElements(v), INT_MAX);
  EXPECT_EQ(printed([&](FILE *f) { rcsFprintDomain(f, v); }), "{-2147483648..2147483647}");
}

// Undoing either bound past a wide variable's vector drops the vector.
TEST_F(Solver, WideVariableDropsItsVectorWhicheverBoundLeavesIt) {
  for (bool low : {true, false}) {
    SCOPED_TRACE(low ? "lower bound" : "upper bound");
    CSint *v = cs_createCSint(INT_MIN, INT_MAX);
    cs_saveContext();
    ASSERT_TRUE(rcsSetMin(v, -5));
    ASSERT_TRUE(rcsSetMax(v, 5));
    cs_saveContext();
    ASSERT_TRUE(low ? rcsSetMin(v, -2) : rcsSetMax(v, 2));
    ASSERT_TRUE(rcsRemoveValue(v, 0));
    ASSERT_NE(v->_domain, nullptr);
    EXPECT_EQ(v->_domain->_low, low ? -2 : -5);
    EXPECT_EQ(v->_domain->_high, low ? 5 : 2);
    cs_restoreContext();
    EXPECT_EQ(v->_domain, nullptr);
    EXPECT_EQ(cs_getMin(v), -5);
    EXPECT_EQ(cs_getMax(v), 5);
    EXPECT_EQ(cs_getNbElements(v), 11);
    EXPECT_TRUE(cs_isIn(v, 0));
    cs_restoreContext();
  }
}

// ---- Trail and contexts -------------------------------------------------------------

TEST_F(Solver, RestoreUndoesBoundsAndRemovedValues) {
  CSint *v = cs_createCSint(0, 10);
  cs_saveContext();
  ASSERT_TRUE(rcsSetMin(v, 5));
  cs_restoreContext();
  EXPECT_EQ(cs_getMin(v), 0);
  EXPECT_EQ(v->_oldMin, 0);
  EXPECT_EQ(cs_getNbElements(v), 11);

  cs_saveContext();
  ASSERT_TRUE(rcsRemoveValue(v, 5));
  cs_restoreContext();
  EXPECT_TRUE(cs_isIn(v, 5));
  EXPECT_EQ(cs_getNbElements(v), 11);
  ASSERT_NE(v->_domain, nullptr);  // the vector stays, every bit set
  EXPECT_EQ(rcsDomainCountOn(v->_domain, 0, 10), 11);
}

TEST_F(Solver, ContextOperations) {
  CSint *v = cs_createCSint(0, 10);
  EXPECT_EQ(cs_saveContext(), 1);
  EXPECT_EQ(cs_saveContext(), 2);
  ASSERT_TRUE(rcsSetMax(v, 3));
  cs_restoreContextUntil(1);
  EXPECT_EQ(_c._used, 0);
  EXPECT_EQ(cs_getMax(v), 10);

  cs_saveContext();
  cs_saveContext();
  ASSERT_TRUE(rcsSetMax(v, 7));
  cs_forgetSaveContext();  // the narrowing now belongs to context 1
  cs_restoreContext();
  EXPECT_EQ(cs_getMax(v), 10);

  cs_saveContext();
  ASSERT_TRUE(rcsSetMax(v, 6));
  EXPECT_EQ(cs_restoreAndSaveContext(), 1);
  EXPECT_EQ(cs_getMax(v), 10);
  ASSERT_TRUE(rcsSetMin(v, 2));
  cs_acceptAll();
  EXPECT_EQ(_c._used, 0);
  EXPECT_EQ(cs_getMin(v), 2);
}

TEST_F(Solver, PoppingWithNothingSavedDoesNothing) {
  CSint *v = cs_createCSint(0, 10);
  ASSERT_TRUE(rcsSetMin(v, 3));  // outside any context: permanent
  cs_restoreContext();
  cs_acceptContext();
  cs_forgetSaveContext();
  cs_restoreAll();
  cs_acceptAll();
  EXPECT_EQ(cs_getMin(v), 3);
  for (int i = 0; i < 3; ++i) cs_saveContext();
  ASSERT_TRUE(rcsSetMin(v, 5));
  cs_restoreContextUntil(5);
  cs_restoreContextUntil(0);
  cs_acceptContextUntil(-1);
  EXPECT_EQ(_c._used, 3);
  EXPECT_EQ(cs_getMin(v), 5);
  cs_forgetSaveContextUntil(2);
  EXPECT_EQ(_c._used, 1);
  cs_restoreAll();
  EXPECT_EQ(cs_getMin(v), 3);
}

std::vector<std::pair<void *, int>> undoCalls;
void recordUndo(void *object, int value) { undoCalls.push_back({object, value}); }
void recordUndoExt(void *object, void *value) {
  undoCalls.push_back({object, *static_cast<int *>(value)});
}

TEST_F(Solver, UndoCallbacksRunOnRestoreOnlyNewestFirst) {
  int a, b, payload = 9;
  undoCalls.clear();
  cs_saveContext();
  cs_backtrack(&a, 7, recordUndo);
  cs_acceptContext();
  EXPECT_TRUE(undoCalls.empty());

  cs_saveContext();
  cs_backtrack(&a, 7, recordUndo);
  cs_backtrackExt(&b, &payload, recordUndoExt);
  cs_restoreContext();
  ASSERT_EQ(undoCalls.size(), 2u);
  EXPECT_EQ(undoCalls[0], std::make_pair(static_cast<void *>(&b), 9));
  EXPECT_EQ(undoCalls[1], std::make_pair(static_cast<void *>(&a), 7));
}

// ---- Narrowing and events ------------------------------------------------------------

class Events : public Solver {
 protected:
  void SetUp() override {
    Solver::SetUp();
    eventLog.clear();
  }
  Observer obs;
  CSint *watched(int min, int max) {
    CSint *v = cs_createCSint(min, max);
    postObserver(&obs, {v});
    return v;
  }
  SeenEvent only() {
    EXPECT_EQ(eventLog.size(), 1u);
    SeenEvent e = eventLog.empty() ? SeenEvent{} : eventLog[0];
    eventLog.clear();
    return e;
  }
};

TEST_F(Events, BoundMovesPostOneEventEach) {
  CSint *v = watched(0, 10);
  EXPECT_TRUE(rcsSetMin(v, 0));
  EXPECT_FALSE(rcsSetMin(v, 11));
  EXPECT_TRUE(rcsSetMax(v, 10));
  EXPECT_FALSE(rcsSetMax(v, -1));
  EXPECT_TRUE(eventLog.empty());
  EXPECT_EQ(cs_getNbElements(v), 11);

  EXPECT_TRUE(rcsSetMin(v, 5));
  EXPECT_EQ(only(), (SeenEvent{v, NewMin, 0, 5, 0, 0}));
  EXPECT_EQ(v->_oldMin, 5);
  EXPECT_TRUE(rcsSetMax(v, 8));
  EXPECT_EQ(only(), (SeenEvent{v, NewMax, 10, 8, 0, 0}));
  EXPECT_TRUE(rcsSetMax(v, 5));
  EXPECT_EQ(only(), (SeenEvent{v, NewMaxEq, 8, 5, 0, 0}));
}

TEST_F(Events, BoundMovesSkipHoles) {
  CSint *v = domainOf({0, 1, 8, 9, 10});
  postObserver(&obs, {v});
  cs_saveContext();
  EXPECT_TRUE(rcsSetMin(v, 2));
  EXPECT_EQ(cs_getMin(v), 8);
  EXPECT_EQ(cs_getNbElements(v), 3);
  EXPECT_EQ(only(), (SeenEvent{v, NewMin, 0, 8, 0, 0}));
  cs_restoreContext();
  EXPECT_TRUE(rcsSetMax(v, 7));
  EXPECT_EQ(cs_getMax(v), 1);
  EXPECT_EQ(cs_getNbElements(v), 2);
  EXPECT_EQ(only(), (SeenEvent{v, NewMax, 10, 1, 0, 0}));
  EXPECT_TRUE(rcsSetMin(v, 1));
  EXPECT_EQ(only(), (SeenEvent{v, NewMinEq, 0, 1, 0, 0}));
}

// Bound moves over a vector with holes, short runs and gaps wider than a
// word, from bounds at every bit of a byte (the bits outside the bounds
// stale but set), made by handlers (u <= v <= t) as well as directly: the
// new bound is the nearest present value, the count the values left, and
// the event says which, as a scan of the values tells.
TEST_F(Events, BoundMovesOverHolesMatchAScanOfTheValues) {
  std::vector<int> values;
  for (int x = 0; x < 300; ++x)
    if (x % 7 != 3 && x % 11 != 5 && (x < 100 || x >= 170)) values.push_back(x);
  CSint *v = domainOf(values), *u = cs_createCSint(0, 299), *t = cs_createCSint(0, 299);
  ASSERT_TRUE(cs_Le(u, v) && cs_Le(v, t));
  postObserver(&obs, {v});
  auto expect = [&](int lo, int hi, const char *what, int x) -> std::vector<int> {
    std::vector<int> left;
    for (int y : values)
      if (y >= lo && y <= hi) left.push_back(y);
    EXPECT_FALSE(left.empty()) << what << " " << x;
    if (left.empty()) return left;
    EXPECT_EQ(cs_getMin(v), left.front()) << what << " " << x;
    EXPECT_EQ(cs_getMax(v), left.back()) << what << " " << x;
    EXPECT_EQ(cs_getNbElements(v), static_cast<int>(left.size())) << what << " " << x;
    return left;
  };
  for (int start = 0; start < 24; ++start) {
    for (auto [low, direct] : {std::pair{true, true}, {false, true}, {true, false}, {false, false}}) {
      cs_saveContext();
      ASSERT_TRUE(low ? rcsSetMin(v, start) : rcsSetMax(v, 299 - start));
      eventLog.clear();
      int min = cs_getMin(v), max = cs_getMax(v);
      for (int x = low ? min + 1 : max - 1; low ? x <= max : x >= min; x += low ? 1 : -1) {
        cs_saveContext();
        if (direct)
          ASSERT_TRUE(low ? rcsSetMin(v, x) : rcsSetMax(v, x));
        else
          ASSERT_TRUE(low ? cs_GE(u, x) : cs_LE(t, x));
        auto left = low ? expect(x, max, "min", x) : expect(min, x, "max", x);
        ASSERT_FALSE(left.empty());
        int bound = low ? left.front() : left.back();
        int kind = low ? (left.size() == 1 ? NewMinEq : NewMin) : (left.size() == 1 ? NewMaxEq : NewMax);
        ASSERT_EQ(eventLog.size(), 1u) << x;
        EXPECT_EQ(eventLog[0].kind, kind) << x;
        EXPECT_EQ(eventLog[0].newValue, bound) << x;
        eventLog.clear();
        cs_restoreContext();
        expect(min, max, "restored", x);
      }
      cs_restoreContext();
    }
  }
}

TEST_F(Events, SetValueKinds) {
  struct Case {
    int value;
    int kind;
    int oldValue, newValue;
    int trailed;
  } cases[] = {{10, NewMinEq, 0, 10, 1}, {0, NewMaxEq, 10, 0, 1}, {4, Eq, 0, 10, 2}};
  CSint *v = watched(0, 10);
  for (const Case &c : cases) {
    cs_saveContext();
    int before = _e._used;
    EXPECT_TRUE(rcsSetValue(v, c.value));
    EXPECT_EQ(_e._used - before, c.trailed);
    EXPECT_EQ(only(), (SeenEvent{v, c.kind, c.oldValue, c.newValue, 0, 0}));
    EXPECT_EQ(v->_oldMin, c.value);
    EXPECT_EQ(v->_oldMax, c.value);
    EXPECT_TRUE(rcsSetValue(v, c.value));  // already its value: nothing
    EXPECT_FALSE(rcsSetValue(v, c.value + 1));
    EXPECT_TRUE(eventLog.empty());
    cs_restoreContext();
    EXPECT_EQ(cs_getNbElements(v), 11);
  }
  ASSERT_TRUE(rcsRemoveValue(v, 3));
  eventLog.clear();
  EXPECT_FALSE(rcsSetValue(v, 3));
  EXPECT_FALSE(rcsSetValue(v, 11));
}

TEST_F(Events, RemoveValue) {
  CSint *v = watched(0, 10);
  EXPECT_TRUE(rcsRemoveValue(v, 5));
  ASSERT_NE(v->_domain, nullptr);
  EXPECT_EQ(v->_domain->_low, 0);
  EXPECT_EQ(v->_domain->_high, 10);
  EXPECT_EQ(cs_getNbElements(v), 10);
  EXPECT_EQ(only(), (SeenEvent{v, Neq, 5, 5, 0, 0}));
  EXPECT_TRUE(rcsRemoveValue(v, 5));
  EXPECT_TRUE(rcsRemoveValue(v, 42));
  EXPECT_TRUE(eventLog.empty());

  CSint *w = domainOf({3, 4});
  postObserver(&obs, {w});
  EXPECT_TRUE(rcsRemoveValue(w, 4));
  EXPECT_EQ(cs_getMax(w), 3);
  EXPECT_EQ(only(), (SeenEvent{w, NewMaxEq, 4, 3, 0, 0}));
  EXPECT_FALSE(rcsRemoveValue(w, 3));
  EXPECT_TRUE(rcsRemoveValue(w, 4));
}

TEST_F(Solver, AndEqualisesTwoDomains) {
  CSint *a = cs_createCSint(0, 5), *b = cs_createCSint(0, 5);
  ASSERT_TRUE(rcsRemoveValue(a, 2));
  ASSERT_TRUE(rcsRemoveValue(b, 4));
  EXPECT_TRUE(rcsAnd(a, b));
  EXPECT_EQ(valuesOf(a), (std::vector<int>{0, 1, 3, 5}));
  EXPECT_EQ(valuesOf(b), (std::vector<int>{0, 1, 3, 5}));
}

TEST_F(Solver, UnwatchedVariableFollowsItsBounds) {
  CSint *v = cs_createCSint(0, 10);
  EXPECT_TRUE(rcsSetMin(v, 3));
  EXPECT_TRUE(rcsSetMax(v, 6));
  EXPECT_EQ(v->_oldMin, 3);
  EXPECT_EQ(v->_oldMax, 6);
  EXPECT_EQ(_pq._nbChunks, 1);
  EXPECT_EQ(_pq._used, 0);  // no cell was ever taken
}

class NarrowingDeathTest : public Solver {};

TEST_F(NarrowingDeathTest, RawBoundMovesCheckTheirPreconditions) {
  CSint *v = cs_createCSint(0, 10);
  EXPECT_DEATH(_rcsSetMin(v, 0), "rcsInt.cpp.*v->_min < value && value <= v->_max");
  EXPECT_DEATH(_rcsSetMax(v, 10), "rcsInt.cpp.*v->_min <= value && value < v->_max");
}

TEST_F(Solver, RawRemovalNeedsNoTrail) {
  CSint *v = cs_createCSint(0, 4);
  struct Case {
    int x;
    std::vector<int> after;
  } cases[] = {{0, {1, 2, 3, 4}}, {4, {1, 2, 3}}, {2, {1, 3}}, {2, {1, 3}}, {9, {1, 3}}, {1, {3}}};
  for (const Case &c : cases) {
    EXPECT_TRUE(_rcsRemoveValue(v, c.x));
    EXPECT_EQ(valuesOf(v), c.after) << c.x;
    EXPECT_EQ(cs_getNbElements(v), static_cast<int>(c.after.size()));
  }
  EXPECT_EQ(_e._used, 0);
}

// ---- Propagation queue ------------------------------------------------------------------

// A constraint that, on any lower-bound event of its first variable, raises
// the second one's lower bound twice in a row.
bool raiseTwice(CSint *, ConstraintLink *link, int, int) {
  CSint *w = *rcsData<CSint *>(link);
  return rcsSetMin(w, 3) && rcsSetMin(w, 6);
}
const EventHandlerTable PraiseTwice = {raiseTwice, Ptrue, raiseTwice, Ptrue, Ptrue, Ptrue};

Constraint *postRaiseTwice(CSint *from, CSint *to) {
  auto **data = static_cast<CSint **>(std::malloc(sizeof(CSint *)));
  *data = to;
  return ConstraintPosting("raiseTwice").post(data, &PraiseTwice, &from, 1);
}

TEST_F(Events, StaleBoundEventsAreSkipped) {
  CSint *v = cs_createCSint(0, 10);
  CSint *w = watched(0, 10);
  ASSERT_NE(postRaiseTwice(v, w), nullptr);
  EXPECT_TRUE(rcsSetMin(v, 1));
  EXPECT_EQ(only(), (SeenEvent{w, NewMin, 0, 6, 0, 0}));
  EXPECT_EQ(w->_oldMin, 6);
}

TEST_F(Events, NeqPassedByABoundIsSkipped) {
  CSint *v = cs_createCSint(0, 10);
  CSint *w = watched(0, 10);
  // On v's lower-bound event: remove 2 from w, then raise w past it.
  static const EventHandlerTable table = {
      [](CSint *, ConstraintLink *link, int, int) {
        CSint *x = *rcsData<CSint *>(link);
        return rcsRemoveValue(x, 2) && rcsSetMin(x, 3);
      },
      Ptrue, Ptrue, Ptrue, Ptrue, Ptrue};
  auto **data = static_cast<CSint **>(std::malloc(sizeof(CSint *)));
  *data = w;
  ASSERT_NE(ConstraintPosting("t").post(data, &table, &v, 1), nullptr);
  EXPECT_TRUE(rcsSetMin(v, 1));
  EXPECT_EQ(only(), (SeenEvent{w, NewMin, 0, 3, 0, 0}));
}

// A constraint on z that, when z's lower bound rises, lowers x to 5 and then
// y to 4.
bool lowerBoth(CSint *, ConstraintLink *link, int, int) {
  CSint **xy = rcsData<CSint *>(link);
  return rcsSetMax(xy[0], 5) && rcsSetMax(xy[1], 4);
}
const EventHandlerTable PlowerBoth = {lowerBoth, Ptrue, lowerBoth, Ptrue, Ptrue, Ptrue};

Constraint *postLowerBoth(CSint *z, CSint *x, CSint *y) {
  auto **data = static_cast<CSint **>(std::malloc(2 * sizeof(CSint *)));
  data[0] = x;
  data[1] = y;
  return ConstraintPosting("lowerBoth").post(data, &PlowerBoth, &z, 1);
}

TEST_F(Events, EventsAreDispatchedInPostingOrderNewestConstraintFirst) {
  Observer second;
  second.tag = 1;
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  postObserver(&obs, {x, y});
  postObserver(&second, {x});
  // A constraint on z narrows x then y: their events run in that order.
  CSint *z = cs_createCSint(0, 1);
  ASSERT_NE(postLowerBoth(z, x, y), nullptr);
  EXPECT_TRUE(rcsSetMin(z, 1));
  std::vector<SeenEvent> expected = {
      {x, NewMax, 9, 5, 0, 1}, {x, NewMax, 9, 5, 0, 0}, {y, NewMax, 9, 4, 1, 0}};
  EXPECT_EQ(eventLog, expected);
}

TEST_F(Events, FailureStopsTheEventAndDiscardsTheQueue) {
  Observer failing, later;
  failing.tag = 1;
  failing.failOnKind = NewMax;
  later.tag = 2;
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9), *z = cs_createCSint(0, 1);
  postObserver(&later, {x, y});   // older: after the failing one in x's list
  postObserver(&failing, {x});    // newest: called first
  ASSERT_NE(postLowerBoth(z, x, y), nullptr);
  cs_setErr(0);
  cs_saveContext();
  EXPECT_FALSE(rcsSetMin(z, 1));
  EXPECT_EQ(eventLog, (std::vector<SeenEvent>{{x, NewMax, 9, 5, 0, 1}}));
  EXPECT_EQ(cs_getErr(), 0);
  EXPECT_EQ(_pq._head, nullptr);
  EXPECT_EQ(_pq._depth, 0u);
  EXPECT_EQ(cs_getMax(y), 4);  // domains stay as the handlers left them
  cs_restoreContext();
  EXPECT_EQ(cs_getMax(y), 9);
  eventLog.clear();
  EXPECT_TRUE(rcsSetMin(y, 1));  // the queue works again
  EXPECT_EQ(eventLog, (std::vector<SeenEvent>{{y, NewMin, 0, 1, 1, 2}}));
}

TEST_F(Events, ConflictConstraintsRunOnlyOnFailure) {
  Observer conflict, failing;
  conflict.tag = 1;
  failing.tag = 2;
  failing.failOnKind = NewMin;
  CSint *x = cs_createCSint(0, 9);
  postObserver(&failing, {x});
  postObserver(&conflict, {x}, RCS_CONFLICT_CONSTRAINT);  // newest: met first, deferred
  cs_saveContext();
  EXPECT_TRUE(rcsSetMax(x, 8));  // succeeds: the conflict constraint is not called
  EXPECT_EQ(eventLog, (std::vector<SeenEvent>{{x, NewMax, 9, 8, 0, 2}}));
  eventLog.clear();
  EXPECT_FALSE(rcsSetMin(x, 2));
  std::vector<SeenEvent> expected = {{x, NewMin, 0, 2, 0, 2}, {x, NewMin, 0, 2, 0, 1}};
  EXPECT_EQ(eventLog, expected);
  cs_restoreContext();
}

// A removed value is queued only when dispatching it would call something:
// a handler other than Ptrue anywhere in the variable's list, a record with
// _flags (a conflict record must still become the flush's deferred link), or
// the profiler, which counts every call.
struct RemovalCase {
  const char *name;
  void (*post)(CSint *v, Observer *obs);  // the records on v, oldest first
  bool profiling;
  size_t cells;  // queued by six interior removals inside one flush
};

// On any event of its variable, removes 2 to 7 from the one in its block
// and counts the cells then queued.
size_t queuedByRemovals;
bool removeInterior(CSint *, ConstraintLink *link, int, int) {
  CSint *v = *rcsData<CSint *>(link);
  for (int x = 2; x <= 7; ++x)
    if (!rcsRemoveValue(v, x)) return false;
  queuedByRemovals = 0;
  for (PropagationCell *cell = _pq._head; cell; cell = cell->_next) ++queuedByRemovals;
  return true;
}
const EventHandlerTable PremoveInterior = {removeInterior, removeInterior, removeInterior,
                                           removeInterior, removeInterior, removeInterior};

void ignoring(CSint *v) { ASSERT_NE(postRaiseTwice(v, cs_createCSint(0, 9)), nullptr); }

const RemovalCase removalCases[] = {
    {"OnlyRecordsThatIgnoreRemovals", [](CSint *v, Observer *) { ignoring(v); ignoring(v); }, false, 0},
    {"AHearingRecordBelowIgnoringOnes",
     [](CSint *v, Observer *obs) {
       postObserver(obs, {v});
       ignoring(v);
       ignoring(v);
     },
     false, 6},
    {"AConflictRecordOnTop",
     [](CSint *v, Observer *obs) {
       ignoring(v);
       postObserver(obs, {v}, RCS_CONFLICT_CONSTRAINT);
     },
     false, 6},
    {"ProfilingOn", [](CSint *v, Observer *) { ignoring(v); }, true, 6},
};

class QueuedRemovals : public Solver, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(QueuedRemovals, OnlyRemovalsSomethingHearsAreQueued) {
  const RemovalCase &c = GetParam();
  eventLog.clear();
  Observer obs;
  CSint *v = cs_createCSint(0, 9), *trigger = cs_createCSint(0, 1);
  c.post(v, &obs);
  auto **data = static_cast<CSint **>(std::malloc(sizeof(CSint *)));
  *data = v;
  ASSERT_NE(ConstraintPosting("removeInterior").post(data, &PremoveInterior, &trigger, 1), nullptr);
  Profiler *p = c.profiling ? cs_createProfiler(CS_PROFILER_CONSTRAINT) : nullptr;
  if (p) cs_enableProfiler(p);
  // Under a context, as in a search: the first removal makes v's vector,
  // the others take the inline path.
  cs_saveContext();
  ASSERT_TRUE(rcsSetMin(trigger, 1));
  EXPECT_EQ(queuedByRemovals, c.cells);
  EXPECT_EQ(dom(v), "{0, 1, 8, 9}");
  // A hearing record hears every removal, in order.
  size_t heard = 0;
  for (const SeenEvent &e : eventLog) heard += e.var == v && e.kind == Neq && e.oldValue == 2 + (int)heard;
  EXPECT_EQ(heard, c.post == removalCases[1].post ? 6u : 0u);
  if (p) {
    std::string report = printed([&](FILE *f) { cs_profilerWrite(p, f); });
    EXPECT_NE(report.find("raiseTwice"), std::string::npos) << report;
  }
}

INSTANTIATE_TEST_SUITE_P(Events, QueuedRemovals, ::testing::ValuesIn(removalCases), CaseName());

// A posting whose attachments fail part way leaves records linked until the
// restore while blocks they point to are gone: the table dispatch reads on
// each of their links must be the one that does nothing. The trail is
// prefilled so that each trail push of the posting in turn needs a chunk.
struct LeftRecordsCase {
  const char *name;
  std::vector<CSint *> (*make)();              // the variables
  CSint *(*post)(std::vector<CSint *> &vars);  // null when it failed
  void (*narrow)(std::vector<CSint *> &vars);  // reaches every record left
};

CSint *array[3], *starts[3], *durations[3], *resources[3];

const LeftRecordsCase leftRecordsCases[] = {
    {"VarElement",
     [] {
       return std::vector<CSint *>{cs_createCSint(0, 2), cs_createCSint(1, 4), cs_createCSint(3, 6),
                                   cs_createCSint(5, 8)};
     },
     [](std::vector<CSint *> &vars) {
       std::copy(vars.begin() + 1, vars.end(), array);
       return cs_VarElement(vars[0], array, 3);
     },
     [](std::vector<CSint *> &vars) {
       cs_NEQ(vars[2], 4);
       cs_LE(vars[3], 6);
       cs_GE(vars[1], 2);
       cs_EQ(vars[0], 1);
     }},
    {"Cumulative",
     [] {
       std::vector<CSint *> vars;
       for (int k = 0; k < 9; ++k) vars.push_back(cs_createCSint(k < 3 ? 0 : 1, k < 3 ? 4 : 2));
       vars.push_back(cs_createCSint(0, 3));
       return vars;
     },
     [](std::vector<CSint *> &vars) {
       std::copy(vars.begin(), vars.begin() + 3, starts);
       std::copy(vars.begin() + 3, vars.begin() + 6, durations);
       std::copy(vars.begin() + 6, vars.begin() + 9, resources);
       return cs_Cumulative(starts, durations, resources, 3, vars[9]) ? vars[9] : nullptr;
     },
     [](std::vector<CSint *> &vars) {
       cs_GE(vars[3], 2);
       cs_GE(vars[6], 2);
       cs_LE(vars[9], 2);
       for (int i = 0; i < 3; ++i) cs_EQ(vars[i], i);
     }},
};

void keepNothing(void *, int) {}

class LeftRecords : public ::testing::TestWithParam<LeftRecordsCase> {};

TEST_P(LeftRecords, HearNothingUntilTheRestore) {
  const LeftRecordsCase &c = GetParam();
  for (int room = 1; room <= 24; ++room) {
    SCOPED_TRACE(testing::Message() << room << " trail slots left");
    std::vector<CSint *> vars;
    sweepAllocationFailures(
        Session::PerRun,
        [&] {
          useFixedLocator();
          vars = c.make();
          cs_saveContext();
          while (_e._used % RCS_CHUNK_CAPACITY != RCS_CHUNK_CAPACITY - room) cs_backtrack(nullptr, 0, keepNothing);
        },
        [&] { return c.post(vars); },
        [&](CSint *made, bool failed) {
          EXPECT_EQ(made == nullptr, failed);
          if (failed) c.narrow(vars);
          cs_restoreContext();
          for (CSint *v : vars) EXPECT_EQ(v->_constraints, nullptr);
        });
  }
}

INSTANTIATE_TEST_SUITE_P(FailedPostings, LeftRecords, ::testing::ValuesIn(leftRecordsCases), CaseName());

TEST_F(Solver, RestoringDetachesAndDestroysOnce) {
  int destroyed = 0;
  Observer obs;
  obs.destroyed = &destroyed;
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  cs_saveContext();
  Constraint *c = postObserver(&obs, {x, y});
  EXPECT_EQ(c->_refCount, 2u);
  EXPECT_EQ(cs_getNbConstraints(x), 1);
  cs_restoreContext();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(x->_constraints, nullptr);
  EXPECT_EQ(y->_constraints, nullptr);
  EXPECT_EQ(cs_getNbConstraints(x), 1);  // attachments ever made
}

TEST_F(Solver, ConstraintsPostedOutsideContextsLiveUntilEnd) {
  static int destroyed;
  destroyed = 0;
  static Observer obs;
  obs.destroyed = &destroyed;
  CSint *x = cs_createCSint(0, 9);
  postObserver(&obs, {x});
  cs_restoreAll();
  EXPECT_EQ(destroyed, 0);
  cs_end();
  EXPECT_EQ(destroyed, 1);
  cs_init();
}

// ---- Batches ---------------------------------------------------------------------

class Batch : public Solver {};

// x0 < x1 < ... < x(n-1), each over [0, 9].
std::vector<CSint *> ltChain(int n) {
  std::vector<CSint *> x;
  for (int i = 0; i < n; ++i) x.push_back(cs_createCSint(0, 9));
  for (int i = 0; i + 1 < n; ++i) EXPECT_TRUE(cs_Lt(x[i], x[i + 1]));
  return x;
}

std::vector<std::string> domains(const std::vector<CSint *> &x) {
  std::vector<std::string> d;
  for (CSint *v : x) d.push_back(dom(v));
  return d;
}

TEST_F(Batch, PostingsPropagateOnlyAtItsEndToTheFixpointOfPostingOneByOne) {
  std::vector<CSint *> one = ltChain(4);
  EXPECT_TRUE(cs_LE(one[3], 8));
  ASSERT_TRUE(cs_BeginBatch());
  std::vector<CSint *> x = ltChain(4);
  EXPECT_TRUE(cs_LE(x[3], 8));
  // Only the initial filterings ran, each over the bounds it found, and the
  // host's narrowing.
  EXPECT_EQ(domains(x), (std::vector<std::string>{"{0..8}", "{1..8}", "{2..8}", "{3..8}"}));
  EXPECT_TRUE(cs_EndBatch());
  EXPECT_EQ(domains(x), (std::vector<std::string>{"{0..5}", "{1..6}", "{2..7}", "{3..8}"}));
  EXPECT_EQ(domains(x), domains(one));
  // Outside the batch postings propagate at once again.
  EXPECT_TRUE(cs_GE(x[0], 1));
  EXPECT_EQ(dom(x[3]), "{4..8}");
}

TEST_F(Batch, AnInconsistencyFoundOnlyByPropagationMakesItsEndFalse) {
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  ASSERT_TRUE(cs_BeginBatch());
  EXPECT_TRUE(cs_Lt(x, y));
  EXPECT_TRUE(cs_Lt(y, x));
  EXPECT_FALSE(cs_EndBatch());
  EXPECT_EQ(_pq._head, nullptr);
  EXPECT_EQ(_pq._depth, 0u);
  EXPECT_TRUE(cs_BeginBatch()) << "a failed batch leaves none open";
  EXPECT_TRUE(cs_EndBatch());
}

TEST_F(Batch, BadCallsChangeNothing) {
  struct Case {
    const char *name;
    bool (*call)();
  };
  const Case cases[] = {
      {"end without a batch", [] { return cs_EndBatch(); }},
      {"begin inside a batch", [] { return cs_BeginBatch() && cs_BeginBatch(); }},
      {"end with a context saved inside", [] { return cs_BeginBatch() && cs_saveContext() > 0 && cs_EndBatch(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cs_initErr();
    EXPECT_FALSE(c.call());
    EXPECT_EQ(cs_getErr(), CS_ERR_ARGUMENT);
    cs_end();
    cs_init();
  }
  // The batch refused to end stays open and ends once the context is gone.
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  ASSERT_TRUE(cs_BeginBatch());
  EXPECT_TRUE(cs_Lt(x, y));
  cs_saveContext();
  EXPECT_FALSE(cs_EndBatch());
  cs_restoreContext();
  EXPECT_TRUE(cs_EndBatch());
  EXPECT_EQ(dom(x), "{0..8}");
}

bool beganInCallback;
bool beginBatchFromCallback(CSint **, int, void *) {
  beganInCallback = cs_BeginBatch();
  return true;
}

TEST_F(Batch, CannotBeginDuringPropagation) {
  CSint *x = cs_createCSint(0, 1);
  CSint *vars[] = {x};
  ASSERT_TRUE(cs_eventAllKnown(vars, 1, beginBatchFromCallback, nullptr));
  beganInCallback = true;
  cs_initErr();
  EXPECT_TRUE(cs_EQ(x, 1));
  EXPECT_FALSE(beganInCallback);
  EXPECT_EQ(cs_getErr(), CS_ERR_ARGUMENT);
  EXPECT_EQ(_pq._depth, 0u);
}

TEST_F(Batch, ContextsSavedBeforeItStayUntilItEnds) {
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  cs_saveContext();
  ASSERT_TRUE(cs_BeginBatch());
  EXPECT_TRUE(cs_Lt(x, y));
  cs_restoreContext();
  cs_acceptAll();
  cs_forgetSaveContextUntil(1);
  EXPECT_EQ(cs_restoreAndSaveContext(), 0);
  EXPECT_NE(x->_constraints, nullptr) << "the batch's constraint was detached";
  EXPECT_TRUE(cs_EndBatch());
  EXPECT_EQ(dom(y), "{1..9}");
  cs_restoreContext();
  EXPECT_EQ(x->_constraints, nullptr);
  EXPECT_EQ(dom(y), "{0..9}");
}

TEST_F(Batch, SavingAContextInsideItPropagatesWhatItQueued) {
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  ASSERT_TRUE(cs_BeginBatch());
  EXPECT_TRUE(cs_Lt(x, y));
  EXPECT_TRUE(cs_LE(y, 5));
  EXPECT_EQ(dom(x), "{0..8}");
  cs_saveContext();
  EXPECT_EQ(dom(x), "{0..4}");
  EXPECT_TRUE(cs_LE(y, 3));  // under the context: at once
  EXPECT_EQ(dom(x), "{0..2}");
  cs_restoreContext();
  EXPECT_TRUE(cs_LE(y, 4));  // in the batch again: queued
  EXPECT_EQ(dom(x), "{0..4}");
  EXPECT_TRUE(cs_EndBatch());
  EXPECT_EQ(dom(x), "{0..3}");

  // A failure there is the batch's.
  ASSERT_TRUE(cs_BeginBatch());
  EXPECT_TRUE(cs_Lt(y, x));
  cs_saveContext();
  cs_restoreContext();
  EXPECT_FALSE(cs_EndBatch());
}

TEST_F(Batch, EndClosesIt) {
  ASSERT_TRUE(cs_BeginBatch());
  ltChain(3);
  cs_end();
  cs_init();
  EXPECT_EQ(_pq._depth, 0u);
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  EXPECT_TRUE(cs_Lt(x, y) && cs_LE(y, 5));
  EXPECT_EQ(dom(x), "{0..4}") << "postings propagate at once in the next session";
  EXPECT_FALSE(cs_EndBatch());
}

// An event lost for want of a queue cell fails the batch's end, as it fails
// the narrowing that posted it: the fixpoint would miss it.
TEST_F(Batch, AnEventLostForWantOfMemoryFailsItsEnd) {
  cs_end();
  const int n = 2 * RCS_CHUNK_CAPACITY;  // more events than the first cell chunk holds
  std::vector<CSint *> x;
  long points = sweepAllocationFailures(
      Session::PerRun,
      [&] {
        x.clear();
        for (int i = 0; i < n; ++i) x.push_back(cs_createCSint(0, 9));
        for (int i = 0; i + 1 < n; ++i) cs_Le(x[i], x[i + 1]);
      },
      [&] {
        bool posted = cs_BeginBatch();
        for (int i = 0; i < n; ++i) posted = cs_LE(x[i], 8) && posted;
        return std::make_pair(posted, cs_EndBatch());
      },
      [&](std::pair<bool, bool> result, bool failed) {
        EXPECT_EQ(result.first, !failed);
        EXPECT_EQ(result.second, !failed);
      });
  EXPECT_GT(points, 0);
  cs_init();
}

// ---- Undo across trail chunks -----------------------------------------------------

struct UndoProbe {
  CSint *x;
  std::vector<int> seen;  // x's lower bound when each callback ran
};
UndoProbe undoProbe;

void recordMinAtUndo(void *, int expectedMin) {
  undoProbe.seen.push_back(cs_getMin(undoProbe.x));
  EXPECT_EQ(cs_getMin(undoProbe.x), expectedMin);
}

// Thousands of bound moves and removals over several trail chunks, with
// callbacks between them, some at chunk borders: restoring undoes them
// newest first, each callback sees the domain as it was when it was pushed,
// and the domain and count come back exactly.
TEST_F(Solver, RestoreUndoesNewestFirstAcrossTrailChunks) {
  CSint *x = cs_createCSint(0, 10000);
  undoProbe = {x, {}};
  ASSERT_TRUE(cs_NEQ(x, 9999));  // a hole before the context
  cs_saveContext();
  std::vector<int> expected;
  for (int step = 1; step <= 3000; ++step) {
    ASSERT_TRUE(cs_GE(x, step));
    ASSERT_TRUE(cs_NEQ(x, 5000 + step));
    if (step % 700 == 0 || step == 511 || step == 512) {
      cs_backtrack(nullptr, cs_getMin(x), recordMinAtUndo);
      expected.insert(expected.begin(), cs_getMin(x));
    }
  }
  EXPECT_EQ(cs_getNbElements(x), 10001 - 1 - 3000 - 3000);
  cs_restoreContext();
  EXPECT_EQ(undoProbe.seen, expected);
  EXPECT_EQ(cs_getMin(x), 0);
  EXPECT_EQ(cs_getMax(x), 10000);
  EXPECT_EQ(cs_getNbElements(x), 10000);
  EXPECT_FALSE(cs_isIn(x, 9999));
  EXPECT_TRUE(cs_isIn(x, 5001));
}

// An entry pushed with rcsSaveCSint is undone by its kind: 0 and 2 as a
// lower bound, 1 and 3 as an upper bound, 5 as a removed value, any other
// kind (however large) not at all.
TEST_F(Solver, SavedEntriesAreUndoneByTheirKind) {
  struct Case {
    int kind;
    int min, max, count;
  } cases[] = {{0, 3, 10, 7},  {2, 3, 10, 7},  {1, 0, 3, 7},    {3, 0, 3, 7},    {5, 0, 10, 7},
               {4, 0, 10, 10}, {8, 0, 10, 10}, {256, 0, 10, 10}, {257, 0, 10, 10}, {1 << 30, 0, 10, 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    CSint *v = cs_createCSint(0, 10);
    ASSERT_TRUE(cs_NEQ(v, 3));
    cs_saveContext();
    ASSERT_TRUE(rcsSaveCSint(v, c.kind, 3, 7));
    cs_restoreContext();
    EXPECT_EQ(cs_getMin(v), c.min);
    EXPECT_EQ(cs_getMax(v), c.max);
    EXPECT_EQ(cs_getNbElements(v), c.count);
    EXPECT_EQ(cs_isIn(v, 3), c.kind == 5);
  }
}

// What each undo callback was given, in the order the callbacks ran.
std::vector<std::pair<uintptr_t, uintptr_t>> undoArguments;
void recordArguments(void *object, int value) {
  undoArguments.push_back({reinterpret_cast<uintptr_t>(object), (uintptr_t)(unsigned)value});
}
void recordArgumentsExt(void *object, void *value) {
  undoArguments.push_back({reinterpret_cast<uintptr_t>(object), reinterpret_cast<uintptr_t>(value)});
}
void mustNotRun(void *, int) { ADD_FAILURE() << "an accepted undo callback ran"; }

// Entries of every kind, interleaved over several chunks of the trail and of
// the records that undo callbacks and runs of words keep beside it: restoring
// gives back every domain, count, slot and callback argument exactly, newest
// first, whatever bits the host's pointers carry (the top byte included);
// accepting an inner context drops its records without calling them.
TEST_F(Solver, EveryKindOfEntryComesBackAcrossChunks) {
  CSint *x = cs_createCSint(0, 100000), *y = cs_createCSint(0, 100000);
  int slot = -7;
  long long wide = LLONG_MIN + 3;
  undoArguments.clear();
  std::vector<std::pair<uintptr_t, uintptr_t>> expected;
  auto object = [](int i) { return ~(uintptr_t)0 - (uintptr_t)i * 4097; };
  auto push = [&](int i) {
    ASSERT_TRUE(rcsSetMin(x, i));
    ASSERT_TRUE(rcsRemoveValue(x, 50000 + i));
    ASSERT_TRUE(rcsSetMax(y, 100000 - i));
    ASSERT_TRUE(rcsTrailInt(&slot, INT_MIN + i));
    ASSERT_TRUE(rcsTrailLong(&wide, LLONG_MAX - i));
    if (i % 2) {
      cs_backtrack(reinterpret_cast<void *>(object(i)), -i, recordArguments);
      expected.insert(expected.begin(), {object(i), (uintptr_t)(unsigned)-i});
    } else {
      auto value = (uintptr_t)0xff00000000000000ull | (uintptr_t)i;
      cs_backtrackExt(reinterpret_cast<void *>(object(i)), reinterpret_cast<void *>(value),
                      recordArgumentsExt);
      expected.insert(expected.begin(), {object(i), value});
    }
    if (i % 300 == 0) {
      ASSERT_TRUE(rcsRemoveInterior(y, 20000 + i, 20000 + i + 150));
    }
  };
  cs_saveContext();
  for (int i = 1; i <= 1500; ++i) push(i);
  cs_saveContext();
  for (int i = 0; i < 1500; ++i) cs_backtrack(nullptr, i, mustNotRun);
  cs_acceptContext();
  for (int i = 1501; i <= 2500; ++i) push(i);
  EXPECT_EQ(cs_getNbElements(x), 100001 - 2500 - 2500);
  cs_restoreContext();
  EXPECT_EQ(undoArguments, expected);
  EXPECT_EQ(slot, -7);
  EXPECT_EQ(wide, LLONG_MIN + 3);
  for (CSint *v : {x, y}) {
    EXPECT_EQ(cs_getMin(v), 0);
    EXPECT_EQ(cs_getMax(v), 100000);
    EXPECT_EQ(cs_getNbElements(v), 100001);
    EXPECT_EQ(rcsDomainCountOn(v->_domain, 0, 100000), 100001);
  }
  EXPECT_EQ(_e._used, 0);
}

// Records of undo callbacks go back with their entries whether the context
// is restored or accepted: once the first cycle has made the chunks, cycles
// of saving, recording and popping allocate nothing.
TEST_F(Solver, CyclesOfUndoCallbacksReuseTheirRecords) {
  auto cycle = [](bool accept) {
    cs_saveContext();
    for (int i = 0; i < 3 * RCS_CHUNK_CAPACITY; ++i) cs_backtrack(nullptr, i, [](void *, int) {});
    accept ? cs_acceptContext() : cs_restoreContext();
  };
  cycle(false);
  failAllocationAt(0);
  for (int round = 0; round < 20; ++round) cycle(round % 2 == 0);
  long made = allocationsMade();
  stopFailingAllocations();
  EXPECT_EQ(made, 0);
}

// A bound move or a removed value under a saved context costs 16 bytes of
// trail, the chunks' own records aside: the all-different scale row makes
// n^2/2 of them.
TEST_F(Solver, ADomainChangeTakesSixteenBytesOfTrail) {
  constexpr int changes = 40 * RCS_CHUNK_CAPACITY;
  for (Narrowing how : {Narrowing::Remove, Narrowing::SetMin}) {
    SCOPED_TRACE(how == Narrowing::Remove ? "removals" : "bound moves");
    cs_end();  // a fresh session: the chunks of the case before are gone
    cs_init();
    CSint *v = cs_createCSint(0, 3 * changes);
    ASSERT_TRUE(cs_NEQ(v, 2 * changes + 1));  // the bit vector is made before counting
    cs_saveContext();
    failAllocationAt(0);
    bool ok = true;
    for (int i = 1; i <= changes && ok; ++i) ok = narrow(v, how, how == Narrowing::Remove ? 2 * i : i);
    long long bytes = bytesRequested();
    stopFailingAllocations();
    EXPECT_TRUE(ok);
    EXPECT_LE(bytes, changes * 17LL);
    EXPECT_GT(bytes, changes * 15LL);
    cs_restoreContext();
    EXPECT_EQ(cs_getNbElements(v), 3 * changes);
  }
}

// ---- Locator -------------------------------------------------------------------------------

TEST_F(Solver, LocatorNamesEachNewInfo) {
  char site[] = "model.c:12";
  cs_setProfilerLocator("mine", fixedLocator, site);
  ConstraintInfo *info = rcsCreateLocatedInfo("cs_Eq");
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->_name, "cs_Eq");
  EXPECT_STREQ(info->_locator, "model.c:12");
  EXPECT_EQ(info->_refCount, 0u);
  rcsReleaseConstraintInfo(info);

  cs_setProfilerLocator(nullptr, nullLocator, nullptr);
  info = rcsCreateLocatedInfo("cs_Le");
  EXPECT_STREQ(info->_locator, "");
  rcsReleaseConstraintInfo(info);

  cs_setProfilerLocator(nullptr, nullptr, nullptr);  // back to the back trace
  EXPECT_NE(rcsGetProfilerLocatorFunction(), nullLocator);
  EXPECT_EQ(rcsGetProfilerLocatorFunctionExtra(), nullptr);
  CSlocatorFunc standard = rcsGetProfilerLocatorFunction();
  cs_setProfilerLocator(nullptr, nullptr, nullptr);
  EXPECT_EQ(rcsGetProfilerLocatorFunction(), standard);
  info = rcsCreateLocatedInfo("cs_Lt");
  EXPECT_GT(std::strlen(info->_locator), 0u);
  EXPECT_NE(Strings, nullptr);
  rcsReleaseConstraintInfo(info);
}

TEST_F(Solver, HostLocatorDoesNotSurviveEnd) {
  cs_setProfilerLocator("mine", fixedLocator, nullptr);
  cs_end();
  EXPECT_NE(rcsGetProfilerLocatorFunction(), fixedLocator);
  EXPECT_EQ(Strings, nullptr);
  cs_init();
}

// ---- Allocation failure ------------------------------------------------------------------------

TEST(NoMemory, InitFailsCleanlyAndCanBeRetried) {
  for (long k = 1;; ++k) {
    rcsReleaseKeptStorage();  // as in a process's first cs_init
    failAllocationAt(k);
    cs_init();
    long made = allocationsMade();
    stopFailingAllocations();
    if (made < k) {  // every allocation succeeded
      cs_end();
      break;
    }
    EXPECT_EQ(cs_getErr(), CS_ERR_NO_MEMORY) << k;
    cs_end();  // does nothing when cs_init failed before finishing
    cs_init();
    EXPECT_EQ(cs_getErr(), 0);
    EXPECT_NE(cs_createCSint(0, 1), nullptr);
    cs_end();
  }
}

// Runs op in a session of its own with the k-th allocation failing, for
// every k until op needs no more; check(result) holds for each failing k.
template <typename Op, typename Check> void sweep(Op op, Check check) {
  long points = sweepAllocationFailures(Session::PerRun, [] {}, op, [&](auto result, bool failed) {
    if (failed) check(result);
  });
  EXPECT_GT(points, 0) << "the operation allocates nothing";
}

TEST(NoMemory, VariableCreatorsReturnNull) {
  auto isNull = [](auto *p) { EXPECT_EQ(p, nullptr); };
  sweep([] {
    CSint *last = nullptr;
    for (int i = 0; i < 1100; ++i)
      if (!(last = cs_createCSint(0, 1))) break;
    return last;
  }, isNull);
  sweep([] { return cs_createCSintArray(3, 0, 1); }, isNull);
  sweep([] {
    int values[] = {1, 5, 9};
    return cs_createCSintFromDomain(values, 3);
  }, isNull);
  sweep([] {
    int *d = cs_getDomain(cs_createCSint(0, 3));
    bool got = d != nullptr;
    cs_freeDomain(d);
    return got;
  }, [](bool got) { EXPECT_FALSE(got); });
}

TEST(NoMemory, NamingFailureLeavesTheVariableNameless) {
  sweep([] { return cs_createNamedCSint(0, 1, "x"); },
        [](CSint *v) {
          ASSERT_NE(v, nullptr);
          EXPECT_EQ(cs_getName(v), nullptr);
        });
}

TEST(NoMemory, NarrowingFailsAndChangesNothing) {
  // The removal needs a bit vector: the domain stays whole.
  sweep([] {
    CSint *v = cs_createCSint(0, 10);
    bool ok = rcsRemoveValue(v, 5);
    return std::make_pair(ok, v);
  }, [](std::pair<bool, CSint *> r) {
    EXPECT_FALSE(r.first);
    EXPECT_TRUE(cs_isIn(r.second, 5));
    EXPECT_EQ(cs_getNbElements(r.second), 11);
  });
  // A trail that must grow a chunk (only a saved context keeps narrowings).
  sweep([] {
    CSint *v = cs_createCSint(0, 2000);
    cs_saveContext();
    bool ok = true;
    for (int x = 1; x <= 1100 && ok; ++x) ok = rcsSetMin(v, x);
    return ok;
  }, [](bool ok) { EXPECT_FALSE(ok); });
}

TEST(NoMemory, AttachingAndContextsFail) {
  sweep([] {
    cs_setProfilerLocator(nullptr, [](void *) { return "here"; }, nullptr);
    CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
    cs_saveContext();
    auto **data = static_cast<CSint **>(rcsAllocate(sizeof(CSint *)));
    if (!data) return false;
    *data = y;
    CSint *vars[] = {x, y};
    static const EventHandlerTable table = {Ptrue, Ptrue, Ptrue, Ptrue, Ptrue, Ptrue};
    bool ok = ConstraintPosting("pair").post(data, &table, vars, 2);
    cs_restoreContext();
    EXPECT_EQ(x->_constraints, nullptr);
    EXPECT_EQ(y->_constraints, nullptr);
    return ok;
  }, [](bool ok) { EXPECT_FALSE(ok); });
  sweep([] {
    int label = 0;
    for (int i = 0; i < 1100; ++i)
      if (!(label = cs_saveContext())) break;
    return label;
  }, [](int label) { EXPECT_EQ(label, 0); });
}

// An undo callback whose trail entry or record cannot be had (the first
// record of a session, or one opening a chunk of either) is not recorded;
// the callbacks recorded after it still run in step with their entries.
TEST(NoMemory, UndoCallbackWithoutRoomIsNotRecorded) {
  // Fixed arrays: the test's own storage must not allocate under the sweep.
  constexpr int pushes = 1100;
  static int recorded[pushes], ran[pushes];
  static int nbRecorded, nbRan;
  sweep([] {
    CSint *v = cs_createCSint(0, 1000);
    cs_saveContext();
    for (int x = 1; x <= 100; ++x) rcsSetMin(v, x);  // the trail's border comes first
    nbRecorded = nbRan = 0;
    for (int i = 0; i < pushes; ++i) {
      int before = _e._used;
      cs_backtrack(nullptr, i, [](void *, int value) { ran[nbRan++] = value; });
      if (_e._used > before) recorded[nbRecorded++] = i;
    }
    cs_restoreContext();
    EXPECT_EQ(nbRan, nbRecorded);
    for (int k = 0; k < nbRan && k < nbRecorded; ++k) EXPECT_EQ(ran[k], recorded[nbRecorded - 1 - k]);
    EXPECT_EQ(cs_getMin(v), 0);
    return nbRecorded;
  }, [](int n) { EXPECT_EQ(n, pushes - 1); });
}

}  // namespace

namespace {

// Changes kept by accepting an inner context stay when an outer one is
// restored, and the domains stay consistent.
class AcceptedInside : public Solver {};

TEST_F(AcceptedInside, RestoringAnOuterContextKeepsCountsTrue) {
  struct Case {
    const char *name;
    void (*outer)(CSint *);
    void (*inner)(CSint *);
    std::vector<int> after;
  } cases[] = {
      {"removal then bound", [](CSint *v) { rcsRemoveValue(v, 5); }, [](CSint *v) { rcsSetMax(v, 3); },
       {0, 1, 2, 3}},
      {"bound then removal", [](CSint *v) { rcsSetMin(v, 2); }, [](CSint *v) { rcsRemoveValue(v, 7); },
       {0, 1, 2, 3, 4, 5, 6, 8, 9, 10}},
      {"removal passed by a bound", [](CSint *v) { rcsRemoveValue(v, 3); },
       [](CSint *v) { rcsSetMin(v, 6); }, {6, 7, 8, 9, 10}},
      {"fix then nothing", [](CSint *v) { rcsSetValue(v, 4); }, [](CSint *) {},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case &c : cases) {
    CSint *v = cs_createCSint(0, 10);
    cs_saveContext();
    c.outer(v);
    cs_saveContext();
    c.inner(v);
    cs_acceptContext();
    cs_restoreContext();
    EXPECT_EQ(valuesOf(v), c.after) << c.name;
    EXPECT_EQ(cs_getNbElements(v), static_cast<int>(c.after.size())) << c.name;
  }
}

// Entries pushed where kept changes once lay are exact again.
TEST_F(AcceptedInside, LaterEntriesRestoreExactly) {
  CSint *v = cs_createCSint(0, 11);
  cs_saveContext();
  cs_saveContext();
  ASSERT_TRUE(rcsSetMin(v, 1));
  cs_saveContext();
  ASSERT_TRUE(rcsSetMax(v, 10));
  cs_acceptContext();
  cs_acceptContext();  // both narrowings kept; context 1 remains
  cs_saveContext();
  ASSERT_TRUE(rcsSetValue(v, 4));
  cs_restoreContext();
  EXPECT_EQ(valuesOf(v), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(cs_getNbElements(v), 10);
  cs_restoreContext();
  EXPECT_EQ(cs_getNbElements(v), 10);
}

TEST_F(AcceptedInside, RestoringDetachesTheConstraintItPosted) {
  int outerGone = 0, innerGone = 0;
  Observer outer, inner;
  outer.destroyed = &outerGone;
  inner.destroyed = &innerGone;
  CSint *x = cs_createCSint(0, 9);
  cs_saveContext();
  postObserver(&outer, {x});
  cs_saveContext();
  postObserver(&inner, {x});  // newer link, kept by the accept
  cs_acceptContext();
  cs_restoreContext();
  EXPECT_EQ(outerGone, 1);
  EXPECT_EQ(innerGone, 0);
  ASSERT_NE(x->_constraints, nullptr);
  EXPECT_EQ(x->_constraints->_next, nullptr);
  // The kept one goes with the session, ended here while its counter lives.
  cs_end();
  EXPECT_EQ(innerGone, 1);
  EXPECT_EQ(outerGone, 1);
  cs_init();
}

}  // namespace

namespace {

// Each stands for a public constructor; the test body is their host.
[[gnu::noinline]] ConstraintInfo *locatedHere() { return rcsCreateLocatedInfo("cs_Here"); }
[[gnu::noinline]] ConstraintInfo *locatedThere() { return rcsCreateLocatedInfo("cs_There"); }
// A host with one call site of locatedThere.
[[gnu::noinline]] ConstraintInfo *hostCallsThere() {
  ConstraintInfo *info = locatedThere();
  asm volatile("" ::: "memory");  // not a tail call: the call site stays here
  return info;
}

// The default locator names the caller of the public function, in the
// symbol text of the platform, and keeps that text in Strings.
TEST_F(Solver, DefaultLocatorNamesTheCallSite) {
  ConstraintInfo *first = locatedHere();
  ASSERT_NE(Strings, nullptr);
  EXPECT_STREQ(first->_locator, Strings[2]);
  EXPECT_NE(std::strstr(first->_locator, "test_core"), nullptr) << first->_locator;
  ConstraintInfo *again = locatedHere();  // another call site of the host
  EXPECT_STRNE(again->_locator, first->_locator);
  ConstraintInfo *there[2];
  for (ConstraintInfo *&info : there) info = hostCallsThere();
  EXPECT_STREQ(there[0]->_locator, there[1]->_locator);
  EXPECT_STRNE(there[0]->_locator, first->_locator);
  ConstraintInfo *elsewhere = there[1];
  rcsReleaseConstraintInfo(there[0]);
  for (ConstraintInfo *info : {first, again, elsewhere}) rcsReleaseConstraintInfo(info);
}

// The text of one call site in a cycle of its own; Strings is gone after
// cs_end.
std::string callSiteTextInOneCycle() {
  cs_init();
  ConstraintInfo *info = hostCallsThere();
  std::string text = info->_locator;
  EXPECT_EQ(Strings != nullptr && text == Strings[2], true) << text;
  rcsReleaseConstraintInfo(info);
  cs_end();
  EXPECT_EQ(Strings, nullptr);
  return text;
}

// The texts are kept across cycles; loading and unloading a shared object,
// or dropping the kept texts, makes them symbolised again, with the same
// content.
TEST(Locator, CallSiteTextsOutliveEndAndStayRight) {
  std::string first = callSiteTextInOneCycle();
  EXPECT_NE(first.find("test_core"), std::string::npos) << first;
  EXPECT_EQ(callSiteTextInOneCycle(), first);
  void *loaded = dlopen("libresolv.so.2", RTLD_NOW);
  EXPECT_EQ(callSiteTextInOneCycle(), first);
  if (loaded) dlclose(loaded);
  EXPECT_EQ(callSiteTextInOneCycle(), first);
  rcsForgetCallSites();
  EXPECT_EQ(callSiteTextInOneCycle(), first);
}

}  // namespace

namespace {

// One session that leaves state in every module: a trail-owned array kept by
// accepting inside a context that stays open (which also sets the drift
// height), counts restored across that accept, constraint records and links,
// call sites named by the default locator, then a host locator; it ends with
// contexts still open. Returns what it observed.
[[gnu::noinline]] std::string sessionEndingWithOpenContexts() {
  std::string seen;
  auto note = [&](CSint *v) { seen += printed([v](FILE *f) { cs_fprintf(f, "%D;", v); }); };
  cs_init();
  CSint *x = cs_createCSint(0, 20), *y = cs_createCSint(0, 20);
  cs_saveContext();  // stays open
  CSint *sum = cs_VAdd(2, x, y);
  cs_saveContext();
  EXPECT_TRUE(cs_NEQ(x, 3));
  EXPECT_TRUE(cs_LE(sum, 30));
  cs_acceptContext();
  seen += std::to_string(rcsTrailState._driftHeight > 0) + ";";
  cs_saveContext();
  EXPECT_TRUE(cs_EQ(sum, 25));
  note(x);
  cs_restoreContext();
  note(x);
  note(sum);
  seen += std::to_string(cs_getNbElements(x)) + ";" + std::to_string(cs_getNbElements(sum)) + ";";
  seen += sum->_constraints->_constraint->_info->_locator;
  cs_setProfilerLocator("host", [](void *) -> const char * { return "host site"; }, nullptr);
  CSint *difference = cs_Sub(x, y);
  seen += difference->_constraints->_constraint->_info->_locator;
  cs_saveContext();
  EXPECT_TRUE(cs_GE(difference, 5));
  cs_saveContext();
  seen += std::to_string(_rcsEventHeapSize()) + ";" + std::to_string(cs_getErr());
  cs_end();
  return seen;
}

// cs_end leaves every module's state as before the first cs_init, so a
// second session cannot tell it follows one that ended in the middle of work.
TEST_F(Lifecycle, SessionAfterEndingWithOpenContextsBehavesLikeTheFirst) {
  cs_end();  // the fixture's session
  std::string first = sessionEndingWithOpenContexts();
  EXPECT_TRUE(rcsTrailState == TrailState{}) << "drift height " << rcsTrailState._driftHeight;
  EXPECT_EQ(Strings, nullptr);
  EXPECT_EQ(rcsGetProfilerLocatorFunctionExtra(), nullptr);
  EXPECT_EQ(_pq._head, nullptr);
  std::string second = sessionEndingWithOpenContexts();
  EXPECT_EQ(second, first);
  EXPECT_TRUE(rcsTrailState == TrailState{}) << "drift height " << rcsTrailState._driftHeight;
}

}  // namespace

namespace {

// ---- A session after another ----------------------------------------------------
//
// cs_end keeps storage for the next session; nothing the next session sees
// may tell what the one before did.

struct Spread {
  CSint **vars;
  int n;
};

// Raises every variable of its list to 1 when its own variable moves: they
// all queue at once.
bool spreadEvent(CSint *, ConstraintLink *link, int, int) {
  const Spread *s = rcsData<Spread>(link);
  for (int i = 0; i < s->n; ++i)
    if (!rcsSetMin(s->vars[i], 1)) return false;
  return true;
}

void leaveGrownPools() {
  for (int i = 0; i < 1500; ++i) ASSERT_NE(cs_createCSint(0, 1), nullptr);
  CSint *v = cs_createCSint(0, 5000);
  for (int x = 1; x <= 1500; ++x) ASSERT_TRUE(rcsSetMin(v, x));
  for (int i = 0; i < 1100; ++i) ASSERT_GT(cs_saveContext(), 0);
  // 1100 cells queued by one handler: the cell pool grows a chunk.
  auto *spread = static_cast<Spread *>(std::malloc(sizeof(Spread)));
  *spread = {cs_createCSintArray(1100, 0, 1), 1100};
  static const EventHandlerTable spreading = {spreadEvent, spreadEvent, spreadEvent,
                                              spreadEvent, spreadEvent, spreadEvent};
  static const EventHandlerTable idle = {Ptrue, Ptrue, Ptrue, Ptrue, Ptrue, Ptrue};
  CSint *source = cs_createCSint(0, 1);
  ASSERT_NE(ConstraintPosting("spread").post(spread, &spreading, &source, 1), nullptr);
  auto *none = static_cast<int *>(std::malloc(sizeof(int)));
  ASSERT_NE(ConstraintPosting("idle").post(none, &idle, spread->vars, 1100), nullptr);
  ASSERT_TRUE(rcsSetMin(source, 1));
  ASSERT_EQ(_pq._nbChunks, 2);
}

void leaveVariablesWithHoles() {
  for (int i = 0; i < 50; ++i) {
    CSint *v = cs_createCSint(0, 63);
    for (int x = 1; x < 63; x += 2) ASSERT_TRUE(rcsRemoveValue(v, x));
    ASSERT_NE(domainOf({2, 9}), nullptr);
  }
}

void leaveOpenContextsWithConstraints() {
  CSint *x = cs_createCSint(0, 20), *y = cs_createCSint(0, 20);
  cs_saveContext();
  CSint **kept = cs_createCSintArray(3, 0, 5);  // kept by the accept
  ASSERT_NE(cs_VAdd(2, x, y), nullptr);
  cs_acceptContext();
  cs_saveContext();
  ASSERT_TRUE(cs_AllNeq(kept, 3));
  ASSERT_TRUE(cs_NEQ(x, 3));
}

// Runs as if inside the callback of an event constraint named by event, with
// profiling on: the unary relation makes an entry of the unary info table.
void postFromCallback(ConstraintInfo *event, CSint *v) {
  CurrentCI = event;
  rcsSwitchProfiling(1);
  cs_setProfilerLocator(nullptr, fixedLocator, const_cast<char *>("cb.c:7"));
  EXPECT_TRUE(cs_GE(v, 1));
  CurrentCI = nullptr;
  rcsSwitchProfiling(0);
}

ConstraintInfo *eventInfo;  // held by the test; the table adds its own holds

void leaveUnaryTableEntries() { postFromCallback(eventInfo, cs_createCSint(0, 9)); }

// The state right after cs_init, then a little work that would meet stale
// variables, trail entries, queue cells or table entries.
void expectFreshSession() {
  EXPECT_EQ(cs_getErr(), CS_ERR_NONE);
  EXPECT_EQ(_rcsIntHeapSize(), 1024);
  EXPECT_EQ(_rcsEventHeapSize(), 1024);
  EXPECT_EQ(_rcsContextHeapSize(), 1024);
  EXPECT_EQ(_pq._nbChunks, 1);
  EXPECT_EQ(_v._used + _e._used + _c._used + _pq._used, 0);
  EXPECT_EQ(_pq._head, nullptr);
  EXPECT_EQ(_pq._tail, nullptr);
  EXPECT_EQ(_pq._freeList, nullptr);
  EXPECT_EQ(_pq._depth + _pq._level + _pq._failures, 0u);
  EXPECT_TRUE(rcsTrailState == TrailState{});
  EXPECT_EQ(eventInfo->_refCount, 1u) << "the table holds nothing";

  CSint *x = cs_createCSint(0, 9);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x, reinterpret_cast<CSint *>(_v._first->_elements));
  Observer obs;
  eventLog.clear();
  postObserver(&obs, {x});
  EXPECT_EQ(cs_saveContext(), 1);
  EXPECT_TRUE(rcsSetMin(x, 3));
  EXPECT_EQ(eventLog, (std::vector<SeenEvent>{{x, NewMin, 0, 3, 0, 0}}));
  cs_restoreContext();
  EXPECT_EQ(_e._used, 1) << "only the observer's attachment";
  EXPECT_EQ(dom(x), "{0..9}");
  EXPECT_TRUE(rcsRemoveValue(x, 5));  // a vector, perhaps one kept from before
  EXPECT_EQ(dom(x), "{0..4, 6..9}");
  EXPECT_EQ(cs_getNbElements(x), 9);
  EXPECT_EQ(dom(domainOf({1, 3, 60})), "{1, 3, 60}");
  failAllocationAt(0);
  postFromCallback(eventInfo, x);
  EXPECT_GT(allocationsMade(), 0) << "a new entry, not a stale one";
  stopFailingAllocations();
  EXPECT_EQ(eventInfo->_refCount, 2u);
  EXPECT_EQ(_pq._used, 1) << "cells come back through the free list";
}

class NextSession : public Lifecycle {
 protected:
  void SetUp() override {
    Lifecycle::SetUp();
    eventInfo = rcsCreateConstraintInfo("cs_eventNeq", "model.c:3");
    eventInfo->_refCount = 1;
  }
  void TearDown() override {
    Lifecycle::TearDown();
    EXPECT_EQ(eventInfo->_refCount, 1u);
    rcsReleaseConstraintInfo(eventInfo);
  }
};

TEST_F(NextSession, StartsFromEmptyWhateverTheOneBeforeLeft) {
  struct Case {
    const char *name;
    void (*leave)();
  } cases[] = {
      {"nothing", [] {}},
      {"pools grown past a chunk, contexts open", leaveGrownPools},
      {"open contexts, constraints and kept arrays", leaveOpenContextsWithConstraints},
      {"variables with holes", leaveVariablesWithHoles},
      {"unary info table entries", leaveUnaryTableEntries},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cs_end();  // the fixture's session, or the last case's
    cs_init();
    c.leave();
    cs_end();
    for (int session = 0; session < 2; ++session) {  // the second reuses what the first kept
      SCOPED_TRACE(session);
      cs_init();
      expectFreshSession();
      cs_end();
    }
    cs_init();
  }
}

// cs_init runs out of memory on a process whose earlier sessions ended: it
// fails cleanly, the retry starts from empty, and so does the session after.
TEST_F(NextSession, FailedInitOnAReusedProcess) {
  long points = 0;
  for (long k = 1; k < 100; ++k, ++points) {
    SCOPED_TRACE(k);
    cs_end();
    cs_init();
    leaveOpenContextsWithConstraints();
    cs_end();
    rcsReleaseKeptStorage();  // else cs_init has nothing to allocate
    failAllocationAt(k);
    cs_init();
    bool failed = allocationsMade() >= k;
    stopFailingAllocations();
    if (!failed) {
      expectFreshSession();
      break;
    }
    EXPECT_EQ(cs_getErr(), CS_ERR_NO_MEMORY);
    EXPECT_FALSE(rcsIsInitialised());
    cs_end();  // nothing to end
    for (int session = 0; session < 2; ++session) {
      cs_init();
      expectFreshSession();
      cs_end();
    }
    cs_init();
  }
  EXPECT_GT(points, 0);
}

// With storage kept by the session before, cs_init allocates nothing, and a
// failure later in the session is reported through the default handlers'
// replacement as before.
TEST_F(NextSession, ReusingInitAllocatesNothing) {
  cs_end();
  failAllocationAt(1);
  cs_init();
  long made = allocationsMade();
  stopFailingAllocations();
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(rcsIsInitialised());
  expectFreshSession();
  installCountingNoMemoryHandler();
  failAllocationAt(1);
  CSint **array = cs_createCSintArray(3, 0, 1);
  stopFailingAllocations();
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(noMemoryCalls(), 1);
  EXPECT_EQ(cs_getErr(), CS_ERR_NO_MEMORY);
}

}  // namespace
