// Shared test helpers: a fixture that brackets each test with cs_init and
// cs_end, domains made and read as value lists, capture of what the library
// prints, fixed locators, allocation failure injection with the one loop
// every test sweeps allocations with, the constraints' meaning from the
// reliability table, and a small observer constraint that records the events
// it receives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consistency.h"
#include "constraints.h"
#include "qorv_internal.h"

// Each test runs on a freshly initialised library.
class Solver : public ::testing::Test {
 protected:
  void SetUp() override { cs_init(); }
  void TearDown() override { cs_end(); }
};

// A variable holding exactly values (cs_createCSintFromDomain).
CSint *domainOf(const std::vector<int> &values);
// The values of v between its bounds, increasing.
std::vector<int> valuesOf(const CSint *v);
// The domain as the library prints it: "5", "{0..4}", "{0..3, 5..10}".
std::string dom(CSint *v);
// One variable a value list, in order (domainOf).
std::vector<CSint *> variablesOf(const std::vector<std::vector<int>> &domains);

// The narrowings case tables apply to a variable, and the one applied:
// rcsSetMin, rcsSetMax, rcsSetValue or rcsRemoveValue with x.
enum class Narrowing { SetMin, SetMax, Fix, Remove };
bool narrow(CSint *v, Narrowing m, int x);

// A case's name as a test name: every character other than a letter or a
// digit becomes '_'.
std::string testCaseName(const char *name);
// Name generator for parameterised tests over cases with a name field.
struct CaseName {
  template <class Case> std::string operator()(const ::testing::TestParamInfo<Case> &info) const {
    return testCaseName(info.param.name);
  }
};

// Locators that name every call site with their extra value taken as text,
// or with null.
const char *fixedLocator(void *extra);
const char *nullLocator(void *extra);
// Installs fixedLocator naming every call site site. The default locator
// symbolises through the platform, whose allocations are not the library's
// (no no-memory report comes of them): allocation sweeps over constructors
// install this first.
void useFixedLocator(const char *site = "site");

// Runs fn with a memory stream and returns what it wrote.
template <typename Fn> std::string printed(Fn fn) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  fn(f);
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

// Allocation failure injection. While armed, the k-th call (1-based) to
// malloc, calloc or realloc fails and returns null; every call is counted.
void failAllocationAt(long k);  // 0 counts without failing
long allocationsMade();         // calls since the last failAllocationAt
long long bytesRequested();     // the bytes those calls asked for
void stopFailingAllocations();

// With a host no-memory handler installed, counts its calls.
void installCountingNoMemoryHandler();
int noMemoryCalls();

// The allocation-failure loop. For k = 1, 2, ...: prepare() runs with every
// allocation succeeding, then call() with the k-th allocation failing, then
// check(result, failed), failed telling whether call() met that failure. The
// loop ends after the first run that met none (the call makes fewer than k
// allocations) and returns k - 1, the number of failure points.
//
// The rule for every failure met: the library reports it exactly once (one
// call of the no-memory handler, installed counting before each run) and
// cs_getErr() is -3; check() asserts the rest (the failure value, the state
// left). With Session::PerRun each run has a session of its own, from cs_init
// before prepare() to cs_end after check(), ended even when an assertion
// returns early; Session::Current runs inside the test's own.
enum class Session { Current, PerRun };

namespace support_detail {
struct EndSession {
  bool active;
  ~EndSession() {
    if (active) cs_end();
  }
};
}  // namespace support_detail

template <typename Prepare, typename Call, typename Check>
long sweepAllocationFailures(Session session, Prepare prepare, Call call, Check check) {
  for (long k = 1;; ++k) {
    SCOPED_TRACE(::testing::Message() << "allocation " << k << " fails");
    if (k > 100000) {
      ADD_FAILURE() << "the call never ran without a failure";
      return k;
    }
    support_detail::EndSession end{session == Session::PerRun};
    // Storage a session before kept would spare some runs allocations
    // that others make.
    rcsReleaseKeptStorage();
    if (end.active) cs_init();
    prepare();
    installCountingNoMemoryHandler();
    cs_initErr();
    failAllocationAt(k);
    auto result = call();
    bool failed = allocationsMade() >= k;
    stopFailingAllocations();
    if (failed) {
      EXPECT_EQ(noMemoryCalls(), 1) << "a failed allocation is reported once";
      EXPECT_EQ(cs_getErr(), CS_ERR_NO_MEMORY);
    } else {
      EXPECT_EQ(noMemoryCalls(), 0);
    }
    check(result, failed);
    if (!failed) return k - 1;
  }
}

// The meaning of the constraint the reliability table names name: its entry,
// and the outcome of a function for operand values (and ints).
const rel::ConstraintKind &constraintKind(const char *name);
rel::Outcome outcomeOf(const char *name, const std::vector<int> &operands,
                       const std::vector<int> &ints = {});
// The value a function must take for operand values that give one.
long long valueOf(const char *name, const std::vector<int> &operands,
                  const std::vector<int> &ints = {});
// Whether result is a value the function may take for operand values.
bool admits(const char *name, const std::vector<int> &operands, long long result,
            const std::vector<int> &ints = {});

// One event received by an observer constraint.
struct SeenEvent {
  CSint *var;
  int kind;
  int oldValue;
  int newValue;
  int index;
  int tag;
  bool operator==(const SeenEvent &) const = default;
};

// Observer constraints record every event into one shared log; a test
// decides per observer whether it fails on a given kind.
struct Observer {
  int tag = 0;
  int failOnKind = -1;     // kind on which the handler returns false
  CSint *failOnVar = nullptr;  // ...only for this variable, when set
  int *destroyed = nullptr;    // incremented by the destructor
};
extern std::vector<SeenEvent> eventLog;

// Posts an observer on vars (indices 0..n-1) with the given _flags.
Constraint *postObserver(Observer *obs, std::vector<CSint *> vars, unsigned flags = 0);

// Posts a constraint that fails once every variable of vars is fixed to the
// value at the same position of values, and prunes nothing before: it makes
// one known combination of decisions fail.
void postForbid(std::vector<CSint *> vars, std::vector<int> values);
