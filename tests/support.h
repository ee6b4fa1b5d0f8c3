// Shared test helpers: a fixture that brackets each test with cs_init and
// cs_end, capture of what the library prints, allocation failure injection
// and a small observer constraint that records the events it receives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorv_internal.h"

// Each test runs on a freshly initialised library.
class Solver : public ::testing::Test {
 protected:
  void SetUp() override { cs_init(); }
  void TearDown() override { cs_end(); }
};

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
void stopFailingAllocations();

// With a host no-memory handler installed, counts its calls.
void installCountingNoMemoryHandler();
int noMemoryCalls();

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
