// Cumulative and disjunctive constraints: narrowing at posting on small
// hand-checked models, propagation of later decisions, the windows and the
// task order across contexts, refused arithmetic ranges, tasks of duration
// or resource 0, and allocation failure while posting.
#include <cctype>

#include "cumulative_model.h"
#include "support.h"

namespace {

// The shared block as the constraint lays it out; found through the
// capacity record, the newest link on the capacity variable.
struct CumulativeView {
  // The block is read by position through a cast, so these members must keep the order and types
  // of the constraint's own block; a mismatch would still compile and read the wrong memory.
  CSint **starts;
  CSint **durations;
  CSint **resources;
  CSint *limit;
  int nbTasks;
  // One range per task, from its earliest start to its latest end: a start in 0..10 with duration
  // 3 gives 0..13.
  CSint *windows;
  // Task indices, not positions in time: order[0] names the task whose window comes first.
  int *order;
};

// Reads the head of the variable's constraint list, so it must be called while the cumulative is
// still the newest constraint on limit; with no constraint there it would follow a null link.
CumulativeView *viewOf(CSint *limit) {
  return static_cast<CumulativeView *>(limit->_constraints->_constraint->_data);
}

// Keeps the bounds alone, in the order of p.all, so a hole inside a domain would not show up in a
// comparison.
std::vector<Range> rangesOf(const Posted &p) {
  std::vector<Range> r;
  for (CSint *v : p.all) r.push_back({cs_getMin(v), cs_getMax(v)});
  return r;
}

// Comparing text makes a failed expectation print both lists whole: {0,3} and {4,4} become
// "[0,3][4,4]".
std::string show(const std::vector<Range> &rs) {
  std::string s;
  // Appended piece by piece: "[" + a temporary string makes g++ 12 -O3 warn
  // of an overlapping copy that cannot happen.
  for (const Range &r : rs) s.append("[").append(std::to_string(r.lo)).append(",").append(std::to_string(r.hi)).append("]");
  return s;
}

SchedTask task(Range s, Range d, Range r = {1, 1}) { return {s, d, r}; }

SchedModel cumulative(Range capacity, std::vector<SchedTask> tasks) {
  return {false, std::move(tasks), capacity};
}

// The posting takes no resources or capacity, so the expected lists of disjunctive cases stop
// after the durations.
SchedModel disjunctive(std::vector<SchedTask> tasks) { return {true, std::move(tasks), {1, 1}}; }

// A posting and what it leaves: the ranges of the decision variables
// (starts, durations, then resources and the capacity), empty when the
// posting fails.
struct PostingCase {
  const char *name;
  SchedModel model;
  // In the order of p.all; two cumulative tasks need 2 + 2 + 2 + 1 = 7 ranges, two disjunctive
  // ones 4.
  std::vector<Range> after;
};

std::ostream &operator<<(std::ostream &os, const PostingCase &c) { return os << c.name; }

// In the first case the tasks run over [0, 3) and [2, 5) and share [2, 3), where 2 + 2 = 4 becomes
// the capacity minimum. In the staggered case all three run at time 3, so the peak is 1 + 2 + 3 =
// 6. Where the profile caps a resource, task 0 takes 2 of at most 3 units over [0, 4), which
// leaves 1 for the task at [1, 3). Where a late task caps a duration, task 0 must end by 5 and can
// start at 0, hence at most 5.
const PostingCase postingCases[] = {
    {"overlapping fixed tasks raise the capacity minimum",
     cumulative({0, 10}, {task({0, 0}, {3, 3}, {2, 2}), task({2, 2}, {3, 3}, {2, 2})}),
     {{0, 0}, {2, 2}, {3, 3}, {3, 3}, {2, 2}, {2, 2}, {4, 10}}},
    {"staggered compulsory parts peak inside the horizon",
     cumulative({0, 10}, {task({0, 0}, {4, 4}, {1, 1}), task({2, 2}, {4, 4}, {2, 2}),
                          task({3, 3}, {2, 2}, {3, 3})}),
     {{0, 0}, {2, 2}, {3, 3}, {4, 4}, {4, 4}, {2, 2}, {1, 1}, {2, 2}, {3, 3}, {6, 10}}},
    {"overlapping fixed tasks exceed the capacity",
     cumulative({0, 3}, {task({0, 0}, {3, 3}, {2, 2}), task({2, 2}, {3, 3}, {2, 2})}), {}},
    {"a task too large for the capacity gets duration 0",
     cumulative({0, 2}, {task({0, 4}, {0, 3}, {3, 3}), task({0, 4}, {1, 1}, {1, 2})}),
     {{0, 4}, {0, 4}, {0, 0}, {1, 1}, {3, 3}, {1, 2}, {1, 2}}},
    {"a task too large for the capacity that must run",
     cumulative({0, 2}, {task({0, 4}, {1, 3}, {3, 3})}), {}},
    {"a running task's resource is capped by the capacity",
     cumulative({0, 2}, {task({0, 4}, {1, 3}, {0, 5})}), {{0, 4}, {1, 3}, {0, 2}, {0, 2}}},
    {"the profile caps an overlapping task's resource",
     cumulative({0, 3}, {task({0, 0}, {4, 4}, {2, 2}), task({1, 1}, {2, 2}, {0, 3})}),
     {{0, 0}, {1, 1}, {4, 4}, {2, 2}, {2, 2}, {0, 1}, {2, 3}}},
    {"a disjunctive of two free tasks changes nothing",
     disjunctive({task({0, 10}, {3, 3}), task({0, 10}, {3, 3})}),
     {{0, 10}, {0, 10}, {3, 3}, {3, 3}}},
    {"a fixed task pushes a later one past its end",
     disjunctive({task({0, 0}, {3, 3}), task({0, 10}, {3, 3})}), {{0, 0}, {3, 10}, {3, 3}, {3, 3}}},
    {"three unit tasks in two time units overload",
     cumulative({1, 1}, {task({0, 1}, {1, 1}), task({0, 1}, {1, 1}), task({0, 1}, {1, 1})}), {}},
    {"a fixed task before a late one caps its duration",
     disjunctive({task({0, 1}, {2, 10}), task({5, 5}, {3, 3})}), {{0, 1}, {5, 5}, {2, 5}, {3, 3}}},
    {"tasks of duration 0 fit anywhere",
     disjunctive({task({0, 0}, {4, 4}), task({1, 2}, {0, 0}), task({2, 3}, {0, 0})}),
     {{0, 0}, {1, 2}, {2, 3}, {4, 4}, {0, 0}, {0, 0}}},
    {"tasks of resource 0 take no room",
     cumulative({1, 1}, {task({0, 0}, {4, 4}, {1, 1}), task({1, 2}, {2, 2}, {0, 0})}),
     {{0, 0}, {1, 2}, {4, 4}, {2, 2}, {1, 1}, {0, 0}, {1, 1}}},
};

class Posting : public Solver, public ::testing::WithParamInterface<PostingCase> {};

TEST_P(Posting, LeavesTheExpectedBounds) {
  const PostingCase &c = GetParam();
  Posted p;
  postModel(c.model, p);
  // An empty list stands for an expected failure; the ranges are compared after a success only,
  // since a failed posting may stop halfway through its narrowing.
  EXPECT_EQ(p.ok, !c.after.empty());
  if (p.ok) {
    EXPECT_EQ(show(rangesOf(p)), show(c.after));
  }
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so other characters
// are dropped and the next letter is capitalised: "a task too large" becomes "ATaskTooLarge". Two
// cases must not reduce to the same name.
std::string caseName(const ::testing::TestParamInfo<PostingCase> &info) {
  std::string s;
  bool upper = true;
  for (const char *q = info.param.name; *q; ++q) {
    // The cast matters where char is signed: passing a negative value other than EOF to isalnum is
    // undefined.
    if (std::isalnum(static_cast<unsigned char>(*q))) {
      s += upper ? (char)std::toupper(static_cast<unsigned char>(*q)) : *q;
      upper = false;
    } else {
      upper = true;
    }
  }
  return s;
}

INSTANTIATE_TEST_SUITE_P(Cumulative, Posting, ::testing::ValuesIn(postingCases), caseName);

using CumulativeTest = Solver;

// A count of 0 or below succeeds before the arrays matter, which is why null pointers are accepted
// here, and the capacity gets no record.
TEST_F(CumulativeTest, NoTasksPostNothing) {
  CSint *limit = cs_createCSint(0, 3);
  EXPECT_TRUE(cs_Cumulative(nullptr, nullptr, nullptr, 0, limit));
  EXPECT_TRUE(cs_Disjunctive(nullptr, nullptr, 0));
  EXPECT_TRUE(cs_Disjunctive(nullptr, nullptr, -1));
  EXPECT_EQ(cs_getNbConstraints(limit), 0);
}

// Once task 0 holds [0, 3), task 1 cannot end before it begins, so its start rises to 3 and the
// value 2 is gone.
TEST_F(CumulativeTest, FixingAStartPushesTheOtherTask) {
  Posted p;
  postModel(disjunctive({task({0, 10}, {3, 3}), task({0, 10}, {3, 3})}), p);
  ASSERT_TRUE(p.ok);
  ASSERT_TRUE(cs_EQ(p.starts[0], 0));
  EXPECT_EQ(cs_getMin(p.starts[1]), 3);
  EXPECT_FALSE(cs_EQ(p.starts[1], 2));
}

TEST_F(CumulativeTest, LoweringTheCapacityChecksTheProfile) {
  Posted p;
  postModel(cumulative({0, 5}, {task({0, 0}, {3, 3}, {2, 2}), task({2, 2}, {3, 3}, {2, 2})}), p);
  ASSERT_TRUE(p.ok);
  // The failed decision has to be undone before the next one: both tasks run at time 2 and need 4
  // units, so 3 is refused and 4 is just enough.
  cs_saveContext();
  EXPECT_FALSE(cs_LE(p.limit, 3));
  cs_restoreContext();
  EXPECT_TRUE(cs_LE(p.limit, 4));
}

// Task 0 runs over [0, 2) and task 1 starts at 4 at the earliest, so they never add up and the
// peak is task 0's 3 units alone.
TEST_F(CumulativeTest, RaisingAResourceRaisesTheCapacity) {
  Posted p;
  postModel(cumulative({0, 5}, {task({0, 0}, {2, 2}, {0, 4}), task({4, 6}, {1, 1}, {1, 1})}), p);
  ASSERT_TRUE(p.ok);
  ASSERT_TRUE(cs_GE(p.resources[0], 3));
  EXPECT_EQ(cs_getMin(p.limit), 3);
}

// Needing 3 units of at most 2, the task cannot run; its duration may be 0, so it is cut to that
// instead of failing the model.
TEST_F(CumulativeTest, ResourceTooLargeForTheCapacityStopsATask) {
  Posted p;
  postModel(cumulative({0, 5}, {task({0, 3}, {0, 2}, {0, 4})}), p);
  ASSERT_TRUE(p.ok);
  ASSERT_TRUE(cs_LE(p.limit, 2));
  ASSERT_TRUE(cs_GE(p.resources[0], 3));
  EXPECT_EQ(cs_getMax(p.durations[0]), 0);
}

// A duration of 3 would cover [0, 3) and meet the other task, which is fixed at time 2.
TEST_F(CumulativeTest, LongerDurationOverloadsTheResource) {
  Posted p;
  postModel(disjunctive({task({0, 0}, {1, 3}), task({2, 2}, {1, 1})}), p);
  ASSERT_TRUE(p.ok);
  EXPECT_FALSE(cs_GE(p.durations[0], 3));
}

// Task 0 fills the whole capacity over [0, 4). Task 1 uses no resource and task 2 has no duration,
// so each decision that places them inside that span must succeed.
TEST_F(CumulativeTest, TasksWithNothingToUseIgnoreTheirEvents) {
  Posted p;
  postModel(cumulative({1, 1}, {task({0, 0}, {4, 4}, {1, 1}), task({0, 4}, {0, 3}, {0, 0}),
                                task({0, 4}, {0, 0}, {0, 2})}),
            p);
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(cs_EQ(p.starts[1], 1));
  EXPECT_TRUE(cs_EQ(p.durations[1], 3));
  EXPECT_TRUE(cs_EQ(p.starts[2], 2));
  EXPECT_TRUE(cs_EQ(p.resources[2], 2));
}

// Windows are trailed; the order is not.
TEST_F(CumulativeTest, RestoringUndoesTheWindowsButKeepsTheOrder) {
  Posted p;
  postModel(cumulative({1, 1}, {task({0, 10}, {3, 3}), task({0, 10}, {3, 3})}), p);
  ASSERT_TRUE(p.ok);
  CumulativeView *d = viewOf(p.limit);
  EXPECT_EQ(d->order[0], 0);
  cs_saveContext();
  // The window of task 0 becomes 5..13 while task 1's still begins at 0, so task 1 moves to the
  // head of the order.
  ASSERT_TRUE(cs_GE(p.starts[0], 5));
  EXPECT_EQ(d->windows[0]._min, 5);
  EXPECT_EQ(d->order[0], 1);
  cs_restoreContext();
  EXPECT_EQ(d->windows[0]._min, 0);
  EXPECT_EQ(d->windows[0]._max, 13);
  // Both windows begin at 0 again, so the order left by the undone decision still sorts them
  // correctly; that is why it needs no trail.
  EXPECT_EQ(d->order[0], 1);
}

TEST_F(CumulativeTest, PostedInAContextGoesWithIt) {
  std::vector<CSint *> starts = {cs_createCSint(0, 10), cs_createCSint(0, 10)};
  std::vector<CSint *> durations = {CSINT(3), CSINT(3)};
  // The context is opened after the variables are made, so restoring it removes the constraint and
  // leaves them alive.
  cs_saveContext();
  ASSERT_TRUE(cs_Disjunctive(starts.data(), durations.data(), 2));
  cs_restoreContext();
  EXPECT_EQ(starts[0]->_constraints, nullptr);
  ASSERT_TRUE(cs_EQ(starts[0], 0));
  // With the constraint gone, fixing the first start no longer pushes the second one to 3.
  EXPECT_EQ(cs_getMin(starts[1]), 0);
}

// The filtering computes in 64 bits only once posting has checked that no
// task's end and no energy of the horizon can leave its range.
struct RefusedCase {
  const char *name;
  bool disjunctive;
  // Bounds of the first task and of the capacity; a disjunctive case passes neither resource nor
  // capacity to the posting.
  Range start, duration, resource, capacity;
};

std::ostream &operator<<(std::ostream &os, const RefusedCase &c) { return os << c.name; }

// In the first two cases the latest end is INT_MAX - 1 + 10, which is INT_MAX + 9. In the third
// the horizon spans nearly 2^32 time units, and a capacity of nearly 2^31 over it gives about
// 2^63.
const RefusedCase refusedCases[] = {
    {"end past the largest int", false, {INT_MAX - 5, INT_MAX - 1}, {0, 10}, {1, 1}, {1, 1}},
    {"disjunctive end past the largest int", true, {INT_MAX - 5, INT_MAX - 1}, {0, 10}, {1, 1}, {1, 1}},
    {"energy of a horizon wider than an int past 2 to the 62", false, {INT_MIN + 1, INT_MAX - 10},
     {1, 1}, {1, 1}, {INT_MAX, INT_MAX}},
    {"energy of the horizon past 2 to the 62", false, {0, 1 << 29}, {0, 1 << 29}, {0, INT_MAX},
     {0, INT_MAX}},
};

class Refused : public Solver, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, PostingFailsWithTheOverflowCode) {
  const RefusedCase &c = GetParam();
  // The second task is small and harmless on its own, so the refusal comes from the case's own
  // ranges.
  CSint *s[2] = {cs_createCSint(c.start.lo, c.start.hi), cs_createCSint(0, 3)};
  CSint *d[2] = {cs_createCSint(c.duration.lo, c.duration.hi), CSINT(1)};
  CSint *r[2] = {cs_createCSint(c.resource.lo, c.resource.hi), CSINT(1)};
  CSint *limit = cs_createCSint(c.capacity.lo, c.capacity.hi);
  bool ok = c.disjunctive ? cs_Disjunctive(s, d, 2) : cs_Cumulative(s, d, r, 2, limit);
  EXPECT_FALSE(ok);
  EXPECT_EQ(cs_getErr(), CS_ERR_OVERFLOW);
  // A refusal must come before any narrowing or attaching: the bounds are as given and the start
  // carries no constraint.
  EXPECT_EQ(cs_getMin(s[0]), c.start.lo);
  EXPECT_EQ(cs_getMax(d[0]), c.duration.hi);
  EXPECT_EQ(cs_getNbConstraints(s[0]), 0);
}

INSTANTIATE_TEST_SUITE_P(Cumulative, Refused, ::testing::ValuesIn(refusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) {
                           std::string s;
                           // Each character that is not a letter or digit becomes one underscore,
                           // so the words stay apart in the test name.
                           for (const char *q = info.param.name; *q; ++q)
                             s += std::isalnum(static_cast<unsigned char>(*q)) ? *q : '_';
                           return s;
                         });

// A task with a negative duration is empty, in either position: it leaves
// the other tasks and its own start and duration as they are.
TEST_F(CumulativeTest, NegativeDurationsMakeEmptyTasksInEitherPosition) {
  for (int empty = 0; empty < 2; ++empty) {
    SCOPED_TRACE(empty);
    const int busy = 1 - empty;
    // Restoring to this level at the end of the round removes both constraints, so the second
    // position starts afresh.
    int base = cs_saveContext();
    CSint *s[2] = {cs_createCSint(0, 5), cs_createCSint(0, 5)};
    CSint *d[2];
    d[empty] = cs_createCSint(-3, -1);
    // With starts 0..5 and duration 6 this task surely runs over [5, 6), inside the empty task's
    // range of starts, so a filter that took the empty task for a real one could narrow something.
    d[busy] = CSINT(6);
    CSint *r[2] = {CSINT(1), CSINT(1)};
    ASSERT_TRUE(cs_Cumulative(s, d, r, 2, CSINT(1)));
    ASSERT_TRUE(cs_Disjunctive(s, d, 2));
    EXPECT_EQ(dom(s[empty]), "{0..5}");
    EXPECT_EQ(dom(d[empty]), "{-3..-1}");
    EXPECT_EQ(dom(s[busy]), "{0..5}") << "the empty task pushed it";
    cs_restoreContextUntil(base);
  }
}

// A negative height uses nothing: it does not make room for another task.
TEST_F(CumulativeTest, NegativeHeightsUseNothing) {
  // Tasks 0 and 2 both sit on [0, 3). If the height -1 were added, the sum would be 0 and task 1
  // could start at 0; counted as nothing, it leaves the capacity full until 3.
  CSint *s[3] = {CSINT(0), cs_createCSint(0, 4), CSINT(0)};
  CSint *d[3] = {CSINT(3), CSINT(3), CSINT(3)};
  CSint *r[3] = {CSINT(1), CSINT(1), CSINT(-1)};
  ASSERT_TRUE(cs_Cumulative(s, d, r, 3, CSINT(1)));
  EXPECT_EQ(dom(s[1]), "{3, 4}");
}

TEST_F(CumulativeTest, RangesAtTheEdgeOfTheContractArePosted) {
  // The latest end is INT_MAX - 10 + 10, exactly INT_MAX, the last value that is accepted.
  CSint *s[2] = {cs_createCSint(INT_MAX - 20, INT_MAX - 10), cs_createCSint(INT_MAX - 20, INT_MAX - 10)};
  CSint *d[2] = {cs_createCSint(1, 10), CSINT(10)};
  ASSERT_TRUE(cs_Disjunctive(s, d, 2));
  EXPECT_EQ(cs_getErr(), CS_ERR_NONE);
  // Task 1 now ends at INT_MAX - 10, the latest start of task 0, which therefore keeps that single
  // start and still has room for 10 units.
  ASSERT_TRUE(cs_EQ(s[1], INT_MAX - 20));
  EXPECT_EQ(cs_getMin(s[0]), INT_MAX - 10);
  EXPECT_EQ(cs_getMax(d[0]), 10);
  // Three amounts of 2^29 (two tasks and the capacity) over a horizon of
  // 2^31 - 1 stay within 2^62.
  CSint *wide[2] = {cs_createCSint(0, INT_MAX - 1), cs_createCSint(0, 5)};
  CSint *one[2] = {CSINT(1), CSINT(1)};
  CSint *amount[2] = {CSINT(1 << 29), CSINT(1 << 29)};
  EXPECT_TRUE(cs_Cumulative(wide, one, amount, 2, CSINT(1 << 29)));
  EXPECT_EQ(cs_getErr(), CS_ERR_NONE);
}

// Tasks far apart, whose times span more than an int while every start and
// end fits, are posted and filtered like near ones.
TEST_F(CumulativeTest, HorizonsWiderThanAnIntArePosted) {
  CSint *s[3] = {cs_createCSint(INT_MIN + 1, INT_MIN + 4), cs_createCSint(INT_MIN + 1, INT_MIN + 4),
                 cs_createCSint(INT_MAX - 10, INT_MAX - 2)};
  CSint *d[3] = {CSINT(2), CSINT(2), CSINT(2)};
  CSint *r[3] = {CSINT(1), CSINT(1), CSINT(1)};
  ASSERT_TRUE(cs_Disjunctive(s, d, 3));
  ASSERT_TRUE(cs_Cumulative(s, d, r, 3, CSINT(1)));
  EXPECT_EQ(cs_getErr(), CS_ERR_NONE);
  // Task 0 then holds the time up to INT_MIN + 4. Going before it would need a start of INT_MIN,
  // below task 1's range, so only INT_MIN + 4 remains.
  ASSERT_TRUE(cs_EQ(s[0], INT_MIN + 2));
  EXPECT_EQ(dom(s[1]), std::to_string(INT_MIN + 4));
  // The far task shares no time with the others and must keep its full range.
  EXPECT_EQ(dom(s[2]), "{" + std::to_string(INT_MAX - 10) + ".." + std::to_string(INT_MAX - 2) + "}");
}

// Every allocation of a posting may fail: the posting then returns false
// and cs_end releases whatever it made.
TEST(CumulativeMemory, EveryAllocationFailureIsReported) {
  for (bool disj : {false, true}) {
    // Each round makes the next allocation fail: if the posting made 7 of them, rounds 1 to 7
    // would each break one and round 8 would run through and end the loop.
    for (long k = 1;; ++k) {
      cs_init();
      installCountingNoMemoryHandler();
      CSint *s[3] = {cs_createCSint(0, 4), cs_createCSint(0, 4), cs_createCSint(1, 3)};
      CSint *d[3] = {CSINT(2), cs_createCSint(1, 2), CSINT(1)};
      CSint *r[3] = {cs_createCSint(1, 2), CSINT(2), CSINT(1)};
      CSint *limit = cs_createCSint(0, 3);
      cs_saveContext();
      // Armed after the variables and the context exist, so that only allocations of the posting
      // are counted and failed.
      failAllocationAt(k);
      bool ok = disj ? cs_Disjunctive(s, d, 3) : cs_Cumulative(s, d, r, 3, limit);
      long made = allocationsMade();
      stopFailingAllocations();
      bool done = made < k;
      // The locator's text may be lost without failing the posting.
      if (!done && noMemoryCalls() > 0) {
        EXPECT_FALSE(ok) << "allocation " << k;
        EXPECT_EQ(cs_getErr(), CS_ERR_NO_MEMORY) << "allocation " << k;
      }
      if (done) {
        EXPECT_TRUE(ok);
        // Guards against a sweep that ends at once because no allocation was counted.
        EXPECT_GT(k, 5) << "the posting allocates";
      }
      // Whatever a failed posting left attached does no harm.
      EXPECT_TRUE(cs_EQ(s[0], 0) || !ok);
      cs_restoreContext();
      cs_end();
      // Leaves after the cleanup, so the last round closes its session like the others.
      if (done) break;
    }
  }
}

}  // namespace
