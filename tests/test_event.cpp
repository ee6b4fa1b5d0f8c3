// Event constraints: when each kind calls back and with what, how a
// callback's result steers propagation, callbacks that narrow, post and
// nest, the current info, restore, and running out of memory.
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "support.h"

namespace {

// One callback call as the host saw it.
struct Call {
  std::string what;  // "all", "known", "change", "conflict"
  CSint *v;          // change and conflict only
  int index;
  int value;
  int method;           // conflict: the selection's relation code, else -1
  std::string current;  // the name of CurrentCI during the call
  bool operator==(const Call &) const = default;
};

void PrintTo(const Call &c, std::ostream *os) {
  *os << "{" << c.what << " v=" << static_cast<const void *>(c.v) << " index=" << c.index
      << " value=" << c.value << " method=" << c.method << " current=" << c.current << "}";
}

// The host behind the callbacks: records each call, checks the arguments
// every callback gets, and answers with action (when set) or true.
struct Host {
  CSint **vars = nullptr;
  int size = 0;
  std::vector<Call> calls;
  int wrongArguments = 0;
  std::function<bool(Host &)> action;

  bool record(Call call, CSint **v, int n) {
    call.current = CurrentCI ? CurrentCI->_name : "(none)";
    calls.push_back(call);
    if (v != vars || n != size) ++wrongArguments;
    return action ? action(*this) : true;
  }
};

Host &hostOf(void *extra) { return *static_cast<Host *>(extra); }

bool onAllKnown(CSint **vars, int size, void *extra) {
  return hostOf(extra).record({"all", nullptr, -1, 0, -1, ""}, vars, size);
}
bool onKnown(int value, int index, CSint **vars, int size, void *extra) {
  return hostOf(extra).record({"known", nullptr, index, value, -1, ""}, vars, size);
}
bool onChange(CSint *v, int index, int value, CSint **vars, int size, void *extra) {
  return hostOf(extra).record({"change", v, index, value, -1, ""}, vars, size);
}
bool onConflict(CSint *v, int index, CSvalueSelection *s, CSint **vars, int size, void *extra) {
  return hostOf(extra).record({"conflict", v, index, s->value, s->method, ""}, vars, size);
}

Call changed(CSint *v, int index, int value, const char *by) {
  return {"change", v, index, value, -1, by};
}
Call known(int index, int value) { return {"known", nullptr, index, value, -1, "cs_eventKnown"}; }
Call allKnown() { return {"all", nullptr, -1, 0, -1, "cs_eventAllKnown"}; }

// Three variables over [0, 10] in an array the constraints keep.
class Event : public Solver {
 protected:
  CSint *x[3] = {};
  Host host;
  void SetUp() override {
    Solver::SetUp();
    for (CSint *&v : x) v = cs_createCSint(0, 10);
    host.vars = x;
    host.size = 3;
  }
  void TearDown() override {
    EXPECT_EQ(host.wrongArguments, 0);
    EXPECT_EQ(CurrentCI, nullptr);
    Solver::TearDown();
  }
};

// ---- Bound moves and removed values --------------------------------------------------------

using ChangePoster = void (*)(CSint **, int, CSeventFunc, void *);

// A narrowing of x[var]: 'l' raises the lower bound, 'u' lowers the upper
// one, '=' fixes, '-' removes a value.
struct Step {
  char op;
  int var;
  int value;
};

bool apply(CSint **x, Step s) {
  switch (s.op) {
    case 'l':
      return rcsSetMin(x[s.var], s.value);
    case 'u':
      return rcsSetMax(x[s.var], s.value);
    case '=':
      return rcsSetValue(x[s.var], s.value);
    default:
      return rcsRemoveValue(x[s.var], s.value);
  }
}

struct Reported {
  int var;
  int value;
};

struct ChangeCase {
  const char *name;
  ChangePoster post;
  std::vector<Step> steps;
  std::vector<Reported> expected;
};

const char *infoNameOf(ChangePoster post) {
  return post == cs_eventNewMin   ? "cs_eventNewMin"
         : post == cs_eventNewMax ? "cs_eventNewMax"
                                  : "cs_eventNeq";
}

void PrintTo(const ChangeCase &c, std::ostream *os) { *os << c.name; }

class ChangeEvents : public Event, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeEvents, CallBackWithTheIndexAndThePreviousValue) {
  const ChangeCase &c = GetParam();
  c.post(x, 3, onChange, &host);
  for (Step s : c.steps) EXPECT_TRUE(apply(x, s)) << s.op << s.var << " " << s.value;
  std::vector<Call> expected;
  for (Reported r : c.expected)
    expected.push_back(changed(x[r.var], r.var, r.value, infoNameOf(c.post)));
  EXPECT_EQ(host.calls, expected);
}

// clang-format off
const ChangeCase changeCases[] = {
    {"newmin_rise_gives_previous_bound", cs_eventNewMin, {{'l', 0, 4}, {'l', 0, 6}}, {{0, 0}, {0, 4}}},
    {"newmin_interior_fix_is_silent", cs_eventNewMin, {{'=', 0, 8}}, {}},
    {"newmin_fix_at_upper_bound", cs_eventNewMin, {{'l', 0, 3}, {'=', 0, 10}}, {{0, 0}, {0, 3}}},
    {"newmin_ignores_upper_bounds", cs_eventNewMin, {{'u', 0, 5}, {'=', 0, 0}}, {}},
    {"newmin_lower_bound_removed", cs_eventNewMin, {{'-', 2, 0}}, {{2, 0}}},
    {"newmin_ignores_interior_removal", cs_eventNewMin, {{'-', 1, 5}}, {}},
    {"newmax_fall_gives_previous_bound", cs_eventNewMax, {{'u', 1, 7}, {'u', 1, 5}}, {{1, 10}, {1, 7}}},
    {"newmax_fix_at_lower_bound", cs_eventNewMax, {{'=', 2, 0}}, {{2, 10}}},
    {"newmax_interior_fix_is_silent", cs_eventNewMax, {{'=', 0, 3}}, {}},
    {"newmax_ignores_lower_bounds", cs_eventNewMax, {{'l', 0, 3}, {'=', 0, 10}}, {}},
    {"neq_interior_removal", cs_eventNeq, {{'-', 0, 5}, {'-', 2, 1}}, {{0, 5}, {2, 1}}},
    {"neq_bound_removal_is_silent", cs_eventNeq, {{'-', 0, 0}, {'-', 0, 10}}, {}},
    {"neq_ignores_bounds_and_fixing", cs_eventNeq, {{'l', 1, 2}, {'u', 1, 8}, {'=', 1, 5}}, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Kinds, ChangeEvents, ::testing::ValuesIn(changeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Event, ChangeConstructorsPostNothingForNoVariables) {
  cs_eventNewMin(x, 0, onChange, &host);
  cs_eventNewMax(x, -1, onChange, &host);
  cs_eventNeq(x, 0, onChange, &host);
  cs_eventConflict(x, 0, onConflict, &host);
  for (CSint *v : x) EXPECT_EQ(v->_constraints, nullptr);
}

// ---- A false result fails the propagation ----------------------------------------------------

struct FailCase {
  const char *name;
  void (*post)(CSint **x, Host &host);
  Step step;  // a narrowing that calls back once
};

void PrintTo(const FailCase &c, std::ostream *os) { *os << c.name; }

// clang-format off
const FailCase failCases[] = {
    {"all_known", [](CSint **x, Host &h) { EXPECT_TRUE(cs_eventAllKnown(x, 1, onAllKnown, &h)); }, {'=', 0, 4}},
    {"known", [](CSint **x, Host &h) { EXPECT_TRUE(cs_eventKnown(x, 3, onKnown, &h)); }, {'=', 1, 4}},
    {"new_min", [](CSint **x, Host &h) { cs_eventNewMin(x, 3, onChange, &h); }, {'l', 2, 4}},
    {"new_max", [](CSint **x, Host &h) { cs_eventNewMax(x, 3, onChange, &h); }, {'u', 0, 4}},
    {"neq", [](CSint **x, Host &h) { cs_eventNeq(x, 3, onChange, &h); }, {'-', 1, 4}},
};
// clang-format on

class FalseResult : public Event, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FalseResult, FailsTheNarrowingAndTheRestOfTheEvent) {
  host.action = [](Host &) { return false; };
  if (std::strcmp(GetParam().name, "all_known") == 0) host.size = 1;
  // An observer older than the event constraint comes after it in the list.
  Observer obs;
  eventLog.clear();
  postObserver(&obs, {x[GetParam().step.var]});
  GetParam().post(x, host);
  cs_saveContext();
  cs_setErr(0);
  EXPECT_FALSE(apply(x, GetParam().step));
  EXPECT_EQ(host.calls.size(), 1u);
  EXPECT_TRUE(eventLog.empty());
  EXPECT_EQ(cs_getErr(), 0);
  EXPECT_EQ(_pq._head, nullptr);
  EXPECT_EQ(_pq._depth, 0u);
  cs_restoreContext();
  host.action = nullptr;
  EXPECT_TRUE(apply(x, GetParam().step));
  EXPECT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(eventLog.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FalseResult, ::testing::ValuesIn(failCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- All known ---------------------------------------------------------------------------------

TEST_F(Event, AllKnownOnInstantiatedVariablesCallsAtOnceAndPostsNothing) {
  for (CSint *v : x) ASSERT_TRUE(rcsSetValue(v, 2));
  EXPECT_TRUE(cs_eventAllKnown(x, 3, onAllKnown, &host));
  host.action = [](Host &) { return false; };
  EXPECT_FALSE(cs_eventAllKnown(x, 3, onAllKnown, &host));
  EXPECT_EQ(host.calls, (std::vector<Call>{allKnown(), allKnown()}));
  for (CSint *v : x) EXPECT_EQ(v->_constraints, nullptr);
  host.size = 0;
  host.action = nullptr;
  EXPECT_TRUE(cs_eventAllKnown(x, 0, onAllKnown, &host));  // no variable: nothing to wait for
  EXPECT_EQ(host.calls.size(), 3u);
}

TEST_F(Event, AllKnownCallsWhenTheLastIsInstantiatedAndAgainAfterBacktracking) {
  ASSERT_TRUE(cs_eventAllKnown(x, 3, onAllKnown, &host));
  EXPECT_TRUE(host.calls.empty());
  cs_saveContext();
  EXPECT_TRUE(rcsSetValue(x[0], 1));
  EXPECT_TRUE(rcsSetValue(x[2], 3));
  EXPECT_TRUE(rcsSetMin(x[1], 9));  // a bound move is not an instantiation
  EXPECT_TRUE(host.calls.empty());
  int label = cs_saveContext();
  EXPECT_TRUE(rcsSetMin(x[1], 10));
  EXPECT_EQ(host.calls.size(), 1u);
  // Only the last one freed again, then all of them.
  cs_restoreContextUntil(label);
  EXPECT_TRUE(rcsSetMax(x[1], 9));
  EXPECT_EQ(host.calls.size(), 2u);
  cs_restoreAll();
  EXPECT_TRUE(rcsSetValue(x[1], 5));
  EXPECT_TRUE(rcsSetValue(x[2], 5));
  EXPECT_EQ(host.calls.size(), 2u);
  EXPECT_TRUE(rcsSetValue(x[0], 5));
  EXPECT_EQ(host.calls, (std::vector<Call>(3, allKnown())));
}

TEST_F(Event, AllKnownPostedOverPartlyInstantiatedVariablesWaitsForTheFreeOnes) {
  ASSERT_TRUE(rcsSetValue(x[0], 1));
  ASSERT_TRUE(rcsSetValue(x[2], 1));
  ASSERT_TRUE(cs_eventAllKnown(x, 3, onAllKnown, &host));
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(rcsSetValue(x[1], 4));
  EXPECT_EQ(host.calls, (std::vector<Call>{allKnown()}));
}

// ---- Each known --------------------------------------------------------------------------------

TEST_F(Event, KnownCallsForTheInstantiatedOnesAtPostingInArrayOrder) {
  ASSERT_TRUE(rcsSetValue(x[2], 9));
  ASSERT_TRUE(rcsSetValue(x[0], 7));
  EXPECT_TRUE(cs_eventKnown(x, 3, onKnown, &host));
  EXPECT_EQ(host.calls, (std::vector<Call>{known(0, 7), known(2, 9)}));
}

TEST_F(Event, KnownAtPostingStopsAtTheFirstFalse) {
  ASSERT_TRUE(rcsSetValue(x[0], 7));
  ASSERT_TRUE(rcsSetValue(x[2], 9));
  host.action = [](Host &) { return false; };
  EXPECT_FALSE(cs_eventKnown(x, 3, onKnown, &host));
  EXPECT_EQ(host.calls, (std::vector<Call>{known(0, 7)}));
  EXPECT_TRUE(cs_eventKnown(x, 0, onKnown, &host));  // no variable: true, nothing posted
  EXPECT_EQ(x[1]->_constraints->_next, nullptr);
}

TEST_F(Event, KnownCallsOnEveryKindOfInstantiation) {
  ASSERT_TRUE(cs_eventKnown(x, 3, onKnown, &host));
  EXPECT_TRUE(rcsSetMin(x[1], 4));    // not yet instantiated
  EXPECT_TRUE(rcsSetValue(x[1], 6));  // Eq
  EXPECT_TRUE(rcsSetMin(x[0], 10));   // NewMinEq
  EXPECT_TRUE(rcsRemoveValue(x[2], 0));
  EXPECT_TRUE(rcsSetMax(x[2], 1));  // NewMaxEq
  EXPECT_EQ(host.calls, (std::vector<Call>{known(1, 6), known(0, 10), known(2, 1)}));
}

// ---- Failure ---------------------------------------------------------------------------------

struct ConflictCase {
  const char *name;
  Step step;
  int failingKind;
  int method;
  int value;
};

void PrintTo(const ConflictCase &c, std::ostream *os) { *os << c.name; }

const ConflictCase conflictCases[] = {
    {"new_min", {'l', 1, 4}, NewMin, 4, 4},
    {"new_max", {'u', 1, 6}, NewMax, 2, 6},
    {"new_min_eq", {'=', 1, 10}, NewMinEq, 0, 10},
    {"new_max_eq", {'=', 1, 0}, NewMaxEq, 0, 0},
    {"eq", {'=', 1, 5}, Eq, 0, 5},
    {"neq", {'-', 1, 5}, Neq, 1, 5},
};

class ConflictEvents : public Event, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(ConflictEvents, DescribeTheFailingEventAndLeaveTheFailure) {
  const ConflictCase &c = GetParam();
  Observer failing;
  failing.failOnKind = c.failingKind;
  postObserver(&failing, {x[1]});
  cs_eventConflict(x, 3, onConflict, &host);  // newest: met first in x[1]'s list
  host.action = [](Host &) { return true; };  // cannot rescue the propagation
  cs_saveContext();
  EXPECT_FALSE(apply(x, c.step));
  EXPECT_EQ(host.calls,
            (std::vector<Call>{{"conflict", x[1], 1, c.value, c.method, "cs_eventConflict"}}));
  cs_restoreContext();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConflictEvents, ::testing::ValuesIn(conflictCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Event, ConflictIsNeverCalledWhilePropagationSucceeds) {
  cs_eventConflict(x, 3, onConflict, &host);
  EXPECT_TRUE(rcsSetMin(x[0], 3));
  EXPECT_TRUE(rcsSetMax(x[1], 3));
  EXPECT_TRUE(rcsRemoveValue(x[2], 5));
  EXPECT_TRUE(rcsSetValue(x[2], 4));
  EXPECT_TRUE(host.calls.empty());
}

// An event callback that fails is the failing handler: the conflict
// constraint met before it hears of the failing event.
TEST_F(Event, ConflictHearsOfAFailingEventCallback) {
  Host failing;
  failing.vars = x;
  failing.size = 3;
  failing.action = [](Host &) { return false; };
  cs_eventNeq(x, 3, onChange, &failing);
  cs_eventConflict(x, 3, onConflict, &host);
  cs_saveContext();
  EXPECT_FALSE(rcsRemoveValue(x[2], 7));
  EXPECT_EQ(failing.calls, (std::vector<Call>{changed(x[2], 2, 7, "cs_eventNeq")}));
  EXPECT_EQ(host.calls, (std::vector<Call>{{"conflict", x[2], 2, 7, 1, "cs_eventConflict"}}));
  cs_restoreContext();
  EXPECT_FALSE(rcsRemoveValue(x[2], 3));  // still failing, heard again
  EXPECT_EQ(host.calls.size(), 2u);
}

// ---- Callbacks that narrow, post and nest
// ------------------------------------------------------------

TEST_F(Event, CallbackNarrowsOtherVariablesThroughTheQueue) {
  // Each instantiation of x[0] or x[1] fixes x[2] to the same value.
  host.action = [this](Host &h) {
    EXPECT_EQ(_pq._depth, 1u);  // inside the flush: the narrowing is queued
    return rcsSetValue(x[2], h.calls.back().value);
  };
  ASSERT_TRUE(cs_eventKnown(x, 2, onKnown, &host));
  host.size = 2;
  cs_saveContext();
  EXPECT_TRUE(rcsSetValue(x[0], 6));
  EXPECT_EQ(dom(x[2]), "6");
  EXPECT_FALSE(rcsSetValue(x[1], 5));  // x[2] is 6 already
  cs_restoreContext();
  EXPECT_EQ(dom(x[2]), "{0..10}");
}

// The callback's narrowings succeed and return true; the failure comes from
// the handlers of the events they queued.
TEST_F(Event, NarrowingQueuedByACallbackCanFailLater) {
  ASSERT_TRUE(cs_Lt(x[2], x[1]));
  host.size = 1;
  host.action = [this](Host &h) {
    int value = h.calls.back().value;
    EXPECT_TRUE(rcsSetMax(x[1], value));
    EXPECT_TRUE(rcsSetMin(x[2], value));
    return true;
  };
  ASSERT_TRUE(cs_eventKnown(x, 1, onKnown, &host));
  cs_saveContext();
  EXPECT_FALSE(rcsSetValue(x[0], 6));
  EXPECT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(_pq._head, nullptr);
  cs_restoreContext();
  EXPECT_EQ(dom(x[1]), "{1..10}");
}

TEST_F(Event, CallbackPostsConstraintsThatLiveWithItsContext) {
  // Instantiating x[0] posts x[1] < x[2] and x[1] >= the value.
  host.size = 1;
  host.action = [this](Host &h) { return cs_Lt(x[1], x[2]) && cs_GE(x[1], h.calls.back().value); };
  ASSERT_TRUE(cs_eventKnown(x, 1, onKnown, &host));
  cs_saveContext();
  EXPECT_TRUE(rcsSetValue(x[0], 5));
  EXPECT_EQ(dom(x[1]), "{5..9}");
  EXPECT_EQ(dom(x[2]), "{6..10}");
  EXPECT_TRUE(rcsSetMax(x[2], 8));  // the posted constraint propagates
  EXPECT_EQ(dom(x[1]), "{5..7}");
  cs_restoreContext();
  EXPECT_EQ(x[1]->_constraints, nullptr);
  EXPECT_EQ(x[2]->_constraints, nullptr);
  EXPECT_TRUE(rcsSetMax(x[2], 0));
  EXPECT_EQ(dom(x[1]), "{0..10}");
}

TEST_F(Event, CurrentInfoNamesTheRunningCallbackAndNestedOnesRestoreIt) {
  // x[0]'s callback opens a context, so that its narrowing of x[1] runs
  // x[1]'s callback at once, nested; then it reads CurrentCI again.
  Host inner;
  inner.vars = x + 1;
  inner.size = 1;
  cs_eventNewMin(x + 1, 1, onChange, &inner);
  std::string after;
  host.size = 1;
  host.action = [&](Host &) {
    ConstraintInfo *mine = CurrentCI;
    cs_saveContext();
    EXPECT_TRUE(rcsSetMin(x[1], 3));
    EXPECT_EQ(inner.calls.size(), 1u);  // already run
    after = CurrentCI == mine ? "restored" : "lost";
    cs_restoreContext();
    return true;
  };
  ASSERT_TRUE(cs_eventKnown(x, 1, onKnown, &host));
  EXPECT_TRUE(rcsSetValue(x[0], 2));
  EXPECT_EQ(host.calls, (std::vector<Call>{known(0, 2)}));
  EXPECT_EQ(after, "restored");
  EXPECT_EQ(inner.calls, (std::vector<Call>{changed(x[1], 0, 0, "cs_eventNewMin")}));
  EXPECT_EQ(dom(x[1]), "{0..10}");
  EXPECT_EQ(rcsGetEventCI(), nullptr);
}

TEST_F(Event, CurrentInfoIsClearedAfterAFailingCallback) {
  host.action = [](Host &) { return false; };
  cs_eventNewMin(x, 3, onChange, &host);
  EXPECT_EQ(rcsGetEventCI(), nullptr);
  EXPECT_FALSE(rcsSetMin(x[0], 1));
  EXPECT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].current, "cs_eventNewMin");
  EXPECT_EQ(rcsGetEventCI(), nullptr);
}

// ---- Lifetime
// ---------------------------------------------------------------------------------------

struct PostCase {
  const char *name;
  const char *infoName;
  bool (*post)(CSint **x, Host &host);  // the constructor's result; true when it has none
  bool hasResult;
};

void PrintTo(const PostCase &c, std::ostream *os) { *os << c.name; }

// clang-format off
const PostCase postCases[] = {
    {"all_known", "cs_eventAllKnown", [](CSint **x, Host &h) { return cs_eventAllKnown(x, 3, onAllKnown, &h); }, true},
    {"known", "cs_eventKnown", [](CSint **x, Host &h) { return cs_eventKnown(x, 3, onKnown, &h); }, true},
    {"new_min", "cs_eventNewMin", [](CSint **x, Host &h) { return cs_eventNewMin(x, 3, onChange, &h), true; }, false},
    {"new_max", "cs_eventNewMax", [](CSint **x, Host &h) { return cs_eventNewMax(x, 3, onChange, &h), true; }, false},
    {"neq", "cs_eventNeq", [](CSint **x, Host &h) { return cs_eventNeq(x, 3, onChange, &h), true; }, false},
    {"conflict", "cs_eventConflict", [](CSint **x, Host &h) { return cs_eventConflict(x, 3, onConflict, &h), true; }, false},
};
// clang-format on

class EventLifetime : public Event, public ::testing::WithParamInterface<PostCase> {};

TEST_P(EventLifetime, RestoringTheContextDetachesTheConstraint) {
  cs_saveContext();
  EXPECT_TRUE(GetParam().post(x, host));
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(x[i]->_constraints, nullptr);
    EXPECT_EQ(x[i]->_constraints->_index, i);
    EXPECT_STREQ(x[i]->_constraints->_constraint->_info->_name, GetParam().infoName);
  }
  cs_restoreContext();
  for (CSint *v : x) EXPECT_EQ(v->_constraints, nullptr);
  for (CSint *v : x) EXPECT_TRUE(rcsSetValue(v, 5));
  EXPECT_FALSE(rcsRemoveValue(x[0], 5));
  EXPECT_TRUE(host.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, EventLifetime, ::testing::ValuesIn(postCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- No memory ----------------------------------------------------------------------------------

// Every allocation of every constructor fails in turn, each time in a fresh
// session: the boolean ones return false, nothing is left attached that
// could call back, and cs_end releases everything (the leak checks of the
// suite see the rest).
TEST_P(EventLifetime, RunningOutOfMemoryPostsNothingThatCallsBack) {
  Host h;
  long points = sweepAllocationFailures(
      Session::Current,
      [&] {
        cs_end();
        cs_init();
        useFixedLocator();
        for (CSint *&v : x) v = cs_createCSint(0, 10);
        h = Host{};
        h.vars = x;
        h.size = 3;
      },
      [&] { return GetParam().post(x, h); },
      [&](bool posted, bool failed) {
        if (!failed) {
          EXPECT_TRUE(posted);
          return;
        }
        if (GetParam().hasResult) {
          EXPECT_FALSE(posted);
        }
        for (CSint *v : x) EXPECT_EQ(v->_constraints, nullptr);
      });
  EXPECT_GT(points, 0);
}

// A failure while attaching the later links of a conflict constraint leaves
// the first links in place until their context goes. They must still be
// those of a conflict constraint: never called while propagation succeeds.
TEST_F(Event, PartlyAttachedConflictConstraintStaysOffTheNormalPath) {
  installCountingNoMemoryHandler();
  useFixedLocator();
  cs_eventNeq(x, 1, onChange, &host);  // makes the record and link storage
  while (_e._used < RCS_CHUNK_CAPACITY - 1) cs_backtrack(nullptr, 0, [](void *, int) {});
  // x[0]'s link takes the chunk's last trail entry; x[1]'s needs a new chunk.
  failAllocationAt(3);  // info, data block, trail chunk
  cs_eventConflict(x, 3, onConflict, &host);
  EXPECT_EQ(allocationsMade(), 3);
  stopFailingAllocations();
  EXPECT_EQ(noMemoryCalls(), 1);
  ASSERT_NE(x[0]->_constraints, nullptr);
  EXPECT_EQ(x[0]->_constraints->_constraint->_flags, RCS_CONFLICT_CONSTRAINT);
  EXPECT_EQ(x[1]->_constraints, nullptr);
  EXPECT_TRUE(rcsSetMin(x[0], 2));
  EXPECT_TRUE(rcsSetValue(x[0], 5));
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace

// ---- Callbacks that pull the model from under their caller ---------------------------------
//
// A callback runs while its caller's propagation or posting goes on with the
// model. Popping a context saved before the callback started, or cs_end, is
// refused: the propagation fails, the caller's call returns false, and the
// caller's contexts and constraints are all still there (nothing is freed
// under the running flush).

namespace {

struct Misuse {
  const char *name;
  void (*act)();
};

CSint *own[2];  // a callback's own search over these

const Misuse misuses[] = {
    {"restoreContext", cs_restoreContext},
    {"acceptContext", cs_acceptContext},
    {"forgetSaveContext", cs_forgetSaveContext},
    {"restoreAll", cs_restoreAll},
    {"acceptAll", cs_acceptAll},
    {"restoreContextUntil", [] { cs_restoreContextUntil(1); }},
    {"acceptContextUntil", [] { cs_acceptContextUntil(1); }},
    {"forgetSaveContextUntil", [] { cs_forgetSaveContextUntil(1); }},
    {"restoreAndSaveContext", [] { cs_restoreAndSaveContext(); }},
    {"end", cs_end},
    // Its own search leaves contexts, which it then clears with every other
    // one: its own go with the failure, the caller's stay.
    {"ownSearchThenRestoreAll",
     [] {
       own[0] = cs_createCSint(0, 1);
       own[1] = cs_createCSint(0, 1);
       cs_search(own, 2, cs_findFreeVar);
       cs_restoreAll();
     }},
};

void PrintTo(const Misuse &m, std::ostream *os) { *os << m.name; }

struct PulledModel : Event, ::testing::WithParamInterface<Misuse> {
  // The callback misbehaves at its first call only.
  void misbehaveOnce() {
    host.action = [](Host &h) {
      if (h.calls.size() == 1) GetParam().act();
      return true;
    };
  }
};

TEST_P(PulledModel, InPropagationFailsAndKeepsTheCallersContexts) {
  misbehaveOnce();
  host.size = 1;
  cs_saveContext();
  cs_eventNewMin(x, 1, onChange, &host);
  const int label = cs_saveContext();
  EXPECT_FALSE(cs_GE(x[0], 3));
  EXPECT_TRUE(rcsIsInitialised());
  EXPECT_EQ(_c._used, label) << "the caller's contexts changed";
  EXPECT_EQ(cs_getNbConstraints(x[0]), 1);
  cs_restoreContext();
  EXPECT_EQ(dom(x[0]), "{0..10}");
  // The constraint still runs, now on a well-behaved callback.
  EXPECT_TRUE(cs_GE(x[0], 4));
  EXPECT_EQ(host.calls.size(), 2u);
}

TEST_P(PulledModel, InASearchEveryDecisionFailsAndTheStateComesBack) {
  host.action = [](Host &) {
    GetParam().act();
    return true;
  };
  host.size = 2;
  ASSERT_TRUE(cs_eventKnown(x, 2, onKnown, &host));
  const int contexts = _c._used;
  EXPECT_FALSE(cs_search(x, 2, cs_findFreeVar));
  EXPECT_TRUE(rcsIsInitialised());
  EXPECT_EQ(_c._used, contexts);
  EXPECT_EQ(dom(x[0]), "{0..10}");
  EXPECT_EQ(host.calls.size(), 11u) << "each value of x[0] is tried and fails";
}

TEST_P(PulledModel, AtPostingTheConstructorFails) {
  misbehaveOnce();
  cs_saveContext();
  ASSERT_TRUE(rcsSetValue(x[0], 5));
  const int label = cs_saveContext();
  host.size = 1;
  EXPECT_FALSE(cs_eventKnown(x, 1, onKnown, &host));
  EXPECT_EQ(_c._used, label);
  host.calls.clear();
  EXPECT_FALSE(cs_eventAllKnown(x, 1, onAllKnown, &host));
  EXPECT_EQ(_c._used, label);
  EXPECT_TRUE(rcsIsInitialised());
}

INSTANTIATE_TEST_SUITE_P(Misuses, PulledModel, ::testing::ValuesIn(misuses),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
