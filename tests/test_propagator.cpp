// Propagators beside the classic records: one run per fixpoint whatever the
// number of events, the classic cells drained first, cost classes cheapest
// first, advisors with positions, idempotence and subsumption, reversible
// state undone on restore, failure emptying both queues, the profiler,
// conflict events, contexts, search and running out of memory.
#include <algorithm>
#include <sstream>

#include "support.h"

namespace {

// What the propagators of a test did, in order: each run appends its tag.
std::vector<std::string> trace;
// (position, kind) of every advisor call of propagators that log them.
std::vector<std::pair<int, unsigned>> advice;

struct SumOptions {
  const char *tag = "sum";
  unsigned cost = RCS_COST_LINEAR;
  PropagatorStatus atFixpoint = RCS_PROP_FIX;  // what a run that does not fail reports
  int subsumedAtRun = 0;  // the run (1 at posting) that reports subsumption
  bool adviceSchedules = true;  // RCS_ADVICE_NONE otherwise
  bool failAdvice = false;
  unsigned events = RCS_ON_BOUNDS;
  int *destroyed = nullptr;
};

// sum(x) = s on bounds. The advisor keeps, for positions 0..n (s is n), the
// unfixed ones in a sparse set and their number fixed in a reversible int.
struct SumProp {
  Propagator base;
  CSint **x;  // owned copy, released by destroy
  int n;
  CSint *s;
  SumOptions options;
  int runs;
  size_t eventsSeenAtRun;  // eventLog's size at the last run
  ReversibleInt fixedCount;
  ReversibleSparseSet unfixed;
};

bool isFixing(unsigned kind) { return RCS_ON_FIX >> kind & 1; }

// One pass narrowing s and each x from the others' bounds; repeated until
// nothing moves, so that the run ends at its fixpoint.
PropagatorStatus sumPropagate(Propagator *p) {
  auto *d = reinterpret_cast<SumProp *>(p);
  ++d->runs;
  d->eventsSeenAtRun = eventLog.size();
  trace.push_back(d->options.tag);
  for (bool moved = true; moved;) {
    long long lo = 0, hi = 0;
    for (int i = 0; i < d->n; ++i) {
      lo += d->x[i]->_min;
      hi += d->x[i]->_max;
    }
    int before = d->s->_min + d->s->_max;
    if (!rcsRaiseMin(d->s, lo) || !rcsLowerMax(d->s, hi)) return RCS_PROP_FAILED;
    moved = d->s->_min + d->s->_max != before;
    for (int i = 0; i < d->n; ++i) {
      CSint *v = d->x[i];
      int was = v->_min + v->_max;
      if (!rcsRaiseMin(v, d->s->_min - (hi - v->_max)) || !rcsLowerMax(v, d->s->_max - (lo - v->_min)))
        return RCS_PROP_FAILED;
      moved = moved || v->_min + v->_max != was;
    }
  }
  return d->runs == d->options.subsumedAtRun ? RCS_PROP_SUBSUMED : d->options.atFixpoint;
}

RcsAdvice sumAdvise(Propagator *p, CSint *, int position, unsigned kind, int, int) {
  auto *d = reinterpret_cast<SumProp *>(p);
  advice.emplace_back(position, kind);
  if (d->options.failAdvice) return RCS_ADVICE_FAIL;
  if (isFixing(kind) && d->unfixed.contains(position)) {
    if (!d->unfixed.remove(position) || !d->fixedCount.set(d->fixedCount.get() + 1))
      return RCS_ADVICE_FAIL;
  }
  return d->options.adviceSchedules ? RCS_ADVICE_SCHEDULE : RCS_ADVICE_NONE;
}

void sumDestroy(Propagator *p) {
  auto *d = reinterpret_cast<SumProp *>(p);
  if (d->options.destroyed) ++*d->options.destroyed;
  std::free(d->x);
  rcsFreeSparseSet(&d->unfixed);
}

const PropagatorClass Psum = {sumPropagate, sumAdvise, sumDestroy};

// Posts sum(x) = s as a public constructor would, and runs it unless a flush
// runs; made gets the block (null on no memory).
bool postSum(const std::vector<CSint *> &x, CSint *s, const SumOptions &options = {},
             SumProp **made = nullptr) {
  ConstraintPosting posting("cs_TestSum");
  int n = (int)x.size();
  auto *d = rcsNewPropagator<SumProp>();
  if (d) {
    d->n = n;
    d->s = s;
    d->options = options;
    d->x = static_cast<CSint **>(rcsAllocate(sizeof(CSint *) * (size_t)n));
    if (d->x) std::copy(x.begin(), x.end(), d->x);
    if (!d->x || !rcsInitSparseSet(&d->unfixed, n + 1)) {
      sumDestroy(&d->base);
      std::free(d);
      d = nullptr;
    }
  }
  Subscription subs[] = {{d ? d->x : nullptr, n, options.events, 0}, {&s, 1, options.events, n}};
  Propagator *p = posting.post(d ? &d->base : nullptr, &Psum, options.cost, subs, 2);
  if (made) *made = p ? d : nullptr;
  return p && rcsPropagateScheduled();
}

class Propagators : public Solver {
 protected:
  void SetUp() override {
    Solver::SetUp();
    trace.clear();
    advice.clear();
    eventLog.clear();
  }
  CSint *var(int lo, int hi) { return cs_createCSint(lo, hi); }
};

bool queuesEmpty() { return !_pq._head && !_pq._schedule._pending; }

// ---- posting and the first run --------------------------------------------------

TEST_F(Propagators, FirstRunAtPostingNarrowsAndAFailingOneFailsThePosting) {
  CSint *x = var(0, 10), *y = var(0, 10), *s = var(0, 5);
  SumProp *d;
  ASSERT_TRUE(postSum({x, y}, s, {}, &d));
  EXPECT_EQ(dom(x), "{0..5}");
  EXPECT_EQ(dom(y), "{0..5}");
  EXPECT_EQ(d->runs, 1);
  EXPECT_EQ(s->_constraints->_constraint->_info->_name, std::string("cs_TestSum"));

  CSint *a = var(4, 6), *b = var(4, 6), *t = var(0, 7);
  EXPECT_FALSE(postSum({a, b}, t));
  EXPECT_TRUE(queuesEmpty());
}

TEST_F(Propagators, PostedInsideAFlushRunsWhenTheCellsAreDrained) {
  // A callback posting a propagator: it runs in the flush that runs the
  // callback, after the cells.
  CSint *x = var(0, 10), *y = var(0, 10), *s = var(0, 20);
  static CSint *xs[3];
  xs[0] = x, xs[1] = y, xs[2] = s;
  cs_eventNewMin(
      xs, 1,
      [](CSint *, int, int, CSint **vars, int, void *) {
        trace.push_back("callback");
        return postSum({vars[1]}, vars[2]);
      },
      nullptr);
  ASSERT_TRUE(rcsSetMin(x, 3));
  EXPECT_EQ(trace, (std::vector<std::string>{"callback", "sum"}));
  EXPECT_EQ(dom(s), "{0..10}");
}

// ---- scheduling ------------------------------------------------------------------

TEST_F(Propagators, RunOncePerFixpointWhateverTheNumberOfEvents) {
  // a = x, a = y, a = z: raising a moves the three terms in one flush.
  CSint *a = var(0, 10), *x = var(0, 10), *y = var(0, 10), *z = var(0, 10), *s = var(0, 30);
  ASSERT_TRUE(cs_Eq(a, x) && cs_Eq(a, y) && cs_Eq(a, z));
  SumProp *d;
  ASSERT_TRUE(postSum({x, y, z}, s, {}, &d));
  ASSERT_EQ(d->runs, 1);
  ASSERT_TRUE(rcsSetMin(a, 2));
  EXPECT_EQ(d->runs, 2);
  EXPECT_EQ(dom(s), "{6..30}");
  ASSERT_TRUE(rcsSetMax(s, 9));  // the run lowers x, y, z to 5; the equalities follow
  EXPECT_EQ(d->runs, 3);
  EXPECT_EQ(dom(a), "{2..5}");
  EXPECT_TRUE(queuesEmpty());
}

TEST_F(Propagators, ClassicCellsAreDrainedBeforeARun) {
  // The chain a -> b -> x of equalities, x observed by a classic record
  // older than the propagator's link: the run comes after the observer
  // heard x, though the propagator heard it first.
  CSint *a = var(0, 10), *b = var(0, 10), *x = var(0, 10), *s = var(0, 20);
  ASSERT_TRUE(cs_Eq(a, b) && cs_Eq(b, x));
  Observer obs;
  postObserver(&obs, {x});
  SumProp *d;
  ASSERT_TRUE(postSum({x}, s, {}, &d));
  ASSERT_TRUE(rcsSetMin(a, 4));
  ASSERT_EQ(eventLog.size(), 1u);
  EXPECT_EQ(d->eventsSeenAtRun, 1u);
  EXPECT_EQ(dom(s), "{4..10}");
}

TEST_F(Propagators, CheapestClassFirstFirstScheduledFirstThenTheCellsAgain) {
  // Five propagators on x, posted most expensive first; the unary one's
  // narrowing of w is heard by a callback before the next one runs.
  CSint *x = var(0, 10), *w = var(0, 10);
  struct Case {
    const char *tag;
    unsigned cost;
  } posted[] = {{"quadratic", RCS_COST_QUADRATIC}, {"nlogn", RCS_COST_NLOGN},
                {"linear-1", RCS_COST_LINEAR},     {"binary", RCS_COST_BINARY},
                {"linear-2", RCS_COST_LINEAR},     {"unary", RCS_COST_UNARY}};
  for (const Case &c : posted) {
    SumOptions o;
    o.tag = c.tag;
    o.cost = c.cost;
    ASSERT_TRUE(postSum({x}, c.cost == RCS_COST_UNARY ? w : var(0, 10), o));
  }
  static CSint *ws[1];
  ws[0] = w;
  cs_eventNewMin(
      ws, 1,
      [](CSint *, int, int, CSint **, int, void *) {
        trace.push_back("w rose");
        return true;
      },
      nullptr);
  trace.clear();
  ASSERT_TRUE(rcsSetMin(x, 3));
  // linear-2 was posted last, its link is first in x's list: it is
  // scheduled, and runs, before linear-1.
  EXPECT_EQ(trace, (std::vector<std::string>{"unary", "w rose", "binary", "linear-2", "linear-1",
                                             "nlogn", "quadratic"}));
}

struct IdempotenceCase {
  const char *name;
  PropagatorStatus atFixpoint;
  int runsAfterNarrowing;
};

class Idempotence : public Propagators, public ::testing::WithParamInterface<IdempotenceCase> {};

TEST_P(Idempotence, OwnNarrowingsRescheduleOnlyANonIdempotentRun) {
  CSint *x = var(0, 10), *y = var(0, 10), *s = var(0, 20);
  SumOptions o;
  o.atFixpoint = GetParam().atFixpoint;
  SumProp *d;
  ASSERT_TRUE(postSum({x, y}, s, o, &d));
  int before = d->runs;
  ASSERT_TRUE(rcsSetMax(s, 4));  // the run lowers x and y: its own events
  EXPECT_EQ(d->runs - before, GetParam().runsAfterNarrowing);
  EXPECT_EQ(dom(x), "{0..4}");
  EXPECT_TRUE(queuesEmpty());
  EXPECT_EQ(_pq._schedule._quiet, nullptr);
}

const IdempotenceCase idempotenceCases[] = {
    {"fixpoint", RCS_PROP_FIX, 1},
    {"no_fixpoint", RCS_PROP_NOFIX, 2},
};
INSTANTIATE_TEST_SUITE_P(Reports, Idempotence, ::testing::ValuesIn(idempotenceCases), CaseName());

TEST_F(Propagators, AtItsFixpointItStillHearsTheReactionsToItsNarrowings) {
  // A callback lowers z below x whenever x's maximum falls: the run lowers
  // x (and z), the callback's narrowing of z comes after the run's own
  // events and schedules it again.
  CSint *x = var(0, 10), *z = var(0, 10), *s = var(0, 20);
  SumProp *d;
  ASSERT_TRUE(postSum({x, z}, s, {}, &d));
  static CSint *xz[2];
  xz[0] = x, xz[1] = z;
  cs_eventNewMax(
      xz, 1,
      [](CSint *v, int, int, CSint **vars, int, void *) { return rcsSetMax(vars[1], v->_max - 1); },
      nullptr);
  int before = d->runs;
  ASSERT_TRUE(rcsSetMax(s, 8));
  EXPECT_EQ(d->runs - before, 2);
  EXPECT_EQ(dom(z), "{0..7}");
  EXPECT_EQ(_pq._schedule._quiet, nullptr);
}

// ---- advisors -----------------------------------------------------------------------

struct AdviceCase {
  const char *name;
  unsigned events;
  Narrowing narrowing;
  int x;
  bool heard;
  unsigned kind;
};

class Advice : public Propagators, public ::testing::WithParamInterface<AdviceCase> {};

TEST_P(Advice, HearsTheSubscribedKindsWithThePosition) {
  // Terms t0, t1 over [0, 10] at positions 0, 1, the sum at position 2;
  // narrowing t1.
  const AdviceCase &c = GetParam();
  CSint *t0 = var(0, 10), *t1 = var(0, 10), *s = var(-100, 100);
  SumOptions o;
  o.events = c.events;
  SumProp *d;
  ASSERT_TRUE(postSum({t0, t1}, s, o, &d));
  advice.clear();
  int runs = d->runs;
  ASSERT_TRUE(narrow(t1, c.narrowing, c.x));
  if (c.heard) {
    ASSERT_FALSE(advice.empty());
    EXPECT_EQ(advice.front(), (std::pair<int, unsigned>(1, c.kind)));
    EXPECT_EQ(d->runs, runs + 1);
  } else {
    EXPECT_TRUE(advice.empty());
    EXPECT_EQ(d->runs, runs);
  }
}

const AdviceCase adviceCases[] = {
    {"min_hears_new_min", RCS_ON_MIN, Narrowing::SetMin, 3, true, NewMin},
    {"min_ignores_new_max", RCS_ON_MIN, Narrowing::SetMax, 3, false, 0},
    {"min_hears_interior_fix", RCS_ON_MIN, Narrowing::Fix, 4, true, Eq},
    {"max_hears_new_max_eq", RCS_ON_MAX, Narrowing::SetMax, 0, true, NewMaxEq},
    {"max_ignores_new_min", RCS_ON_MAX, Narrowing::SetMin, 3, false, 0},
    {"bounds_ignore_removal", RCS_ON_BOUNDS, Narrowing::Remove, 5, false, 0},
    {"domain_hears_removal", RCS_ON_DOMAIN, Narrowing::Remove, 5, true, Neq},
    {"fix_ignores_bounds", RCS_ON_FIX, Narrowing::SetMin, 3, false, 0},
    {"fix_hears_new_min_eq", RCS_ON_FIX, Narrowing::SetMin, 10, true, NewMinEq},
};
INSTANTIATE_TEST_SUITE_P(Subscriptions, Advice, ::testing::ValuesIn(adviceCases), CaseName());

TEST_F(Propagators, AdvisorHearsOwnNarrowingsAndThePositionsOfEachSubscription) {
  CSint *x = var(0, 10), *y = var(0, 10), *s = var(0, 20);
  ASSERT_TRUE(postSum({x, y}, s));
  advice.clear();
  ASSERT_TRUE(rcsSetMax(s, 3));
  // s (position 2) by the host, then x and y (0, 1) by the run itself.
  EXPECT_EQ(advice, (std::vector<std::pair<int, unsigned>>{{2, NewMax}, {0, NewMax}, {1, NewMax}}));
}

// Values removed between the bounds a word at a time, with no event, where
// nothing hears them, must not bypass a propagator that follows removals.
TEST_F(Propagators, AdvisorOnRemovalsHearsEveryInteriorValueGo) {
  CSint *x = var(0, 9), *s = var(0, 20);
  SumOptions o;
  o.events = RCS_ON_DOMAIN;
  ASSERT_TRUE(postSum({x}, s, o));
  advice.clear();
  ASSERT_TRUE(cs_NotInInterval(x, 3, 5));
  EXPECT_EQ(advice, (std::vector<std::pair<int, unsigned>>{{0, Neq}, {0, Neq}, {0, Neq}}));
  EXPECT_EQ(dom(x), "{0..2, 6..9}");
}

// The same for values removed one by one by a handler inside a flush, which
// are queued only when a link hears them: the propagator's link does.
TEST_F(Propagators, AdvisorOnRemovalsHearsValuesAHandlerRemoves) {
  CSint *x = var(0, 9), *s = var(0, 20), *trigger = var(0, 1);
  SumOptions o;
  o.events = RCS_ON_DOMAIN;
  ASSERT_TRUE(postSum({x}, s, o));
  static const EventHandler removeThreeToFive = [](CSint *, ConstraintLink *link, int, int) {
    CSint *v = *rcsData<CSint *>(link);
    return rcsRemoveValue(v, 3) && rcsRemoveValue(v, 4) && rcsRemoveValue(v, 5);
  };
  static const EventHandlerTable onFixed = {Ptrue, Ptrue, removeThreeToFive, Ptrue, Ptrue, Ptrue};
  auto **data = static_cast<CSint **>(std::malloc(sizeof(CSint *)));
  *data = x;
  ASSERT_NE(ConstraintPosting("remove").post(data, &onFixed, &trigger, 1), nullptr);
  advice.clear();
  cs_saveContext();
  ASSERT_TRUE(rcsSetMin(trigger, 1));
  EXPECT_EQ(advice, (std::vector<std::pair<int, unsigned>>{{0, Neq}, {0, Neq}, {0, Neq}}));
  EXPECT_EQ(dom(x), "{0..2, 6..9}");
  cs_restoreContext();
}

TEST_F(Propagators, AdvisorThatFindsNothingToDoLeavesItUnscheduled) {
  CSint *x = var(0, 10), *s = var(0, 20);
  SumOptions o;
  o.adviceSchedules = false;
  SumProp *d;
  ASSERT_TRUE(postSum({x}, s, o, &d));
  ASSERT_TRUE(rcsSetMin(x, 5));
  EXPECT_EQ(d->runs, 1);
  EXPECT_EQ(dom(s), "{0..10}");
}

TEST_F(Propagators, FailingAdvisorFailsTheNarrowing) {
  CSint *x = var(0, 10), *s = var(0, 10);
  SumOptions o;
  o.failAdvice = true;
  SumProp *d;
  ASSERT_TRUE(postSum({x}, s, o, &d));
  cs_saveContext();
  EXPECT_FALSE(rcsSetMin(x, 5));
  EXPECT_TRUE(queuesEmpty());
  EXPECT_EQ(d->runs, 1);
  cs_restoreContext();
}

// ---- reversible state ----------------------------------------------------------------

TEST_F(Propagators, ReversibleIntsAndLongsComeBackOnRestoreNewestFirst) {
  ReversibleInt i{1};
  ReversibleLong l{1LL << 40};
  ASSERT_TRUE(i.set(2));
  int outer = cs_saveContext();
  ASSERT_TRUE(i.set(3) && l.set(-(1LL << 41)));
  cs_saveContext();
  ASSERT_TRUE(i.set(4) && i.set(5) && l.set(7));
  cs_restoreContext();
  EXPECT_EQ(i.get(), 3);
  EXPECT_EQ(l.get(), -(1LL << 41));
  cs_restoreContextUntil(outer);
  EXPECT_EQ(i.get(), 2) << "the change made with no context saved stays";
  EXPECT_EQ(l.get(), 1LL << 40);
}

TEST_F(Propagators, ReversibleStateIsTrailedOnlyUnderAContextAndOnlyWhenItChanges) {
  ReversibleInt i{0};
  int used = _e._used;
  ASSERT_TRUE(i.set(1));
  EXPECT_EQ(_e._used, used);
  cs_saveContext();
  used = _e._used;
  ASSERT_TRUE(i.set(1));
  EXPECT_EQ(_e._used, used);
  ASSERT_TRUE(i.set(2));
  EXPECT_EQ(_e._used, used + 1);
  cs_acceptContext();
  EXPECT_EQ(i.get(), 2);
}

std::vector<int> members(const ReversibleSparseSet &s) {
  std::vector<int> m;
  for (int i = 0; i < s.size(); ++i) m.push_back(s[i]);
  std::sort(m.begin(), m.end());
  return m;
}

TEST_F(Propagators, SparseSetRemovalsAreUndoneByRestore) {
  ReversibleSparseSet s;
  ASSERT_TRUE(rcsInitSparseSet(&s, 6));
  EXPECT_EQ(members(s), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  int outer = cs_saveContext();
  ASSERT_TRUE(s.remove(2) && s.remove(0) && s.remove(2));
  EXPECT_EQ(members(s), (std::vector<int>{1, 3, 4, 5}));
  EXPECT_FALSE(s.contains(0));
  EXPECT_TRUE(s.contains(5));
  cs_saveContext();
  ASSERT_TRUE(s.remove(5) && s.remove(1));
  ASSERT_TRUE(s.truncate(1));
  EXPECT_EQ(s.size(), 1);
  cs_restoreContext();
  EXPECT_EQ(members(s), (std::vector<int>{1, 3, 4, 5}));
  for (int x : {1, 3, 4, 5}) EXPECT_TRUE(s.contains(x)) << x;
  cs_restoreContextUntil(outer);
  EXPECT_EQ(members(s), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  rcsFreeSparseSet(&s);

  ReversibleSparseSet empty;
  ASSERT_TRUE(rcsInitSparseSet(&empty, 0));
  EXPECT_EQ(empty.size(), 0);
  rcsFreeSparseSet(&empty);
}

TEST_F(Propagators, AdvisorStateIsUndoneWithTheDomains) {
  CSint *x = var(0, 10), *y = var(0, 10), *s = var(0, 20);
  SumProp *d;
  ASSERT_TRUE(postSum({x, y}, s, {}, &d));
  cs_saveContext();
  ASSERT_TRUE(rcsSetValue(x, 3));
  cs_saveContext();
  ASSERT_TRUE(rcsSetValue(s, 7));  // the run fixes y
  EXPECT_EQ(d->fixedCount.get(), 3);
  EXPECT_EQ(d->unfixed.size(), 0);
  cs_restoreContext();
  EXPECT_EQ(d->fixedCount.get(), 1);
  EXPECT_EQ(members(d->unfixed), (std::vector<int>{1, 2}));
  cs_restoreContext();
  EXPECT_EQ(d->fixedCount.get(), 0);
  EXPECT_EQ(members(d->unfixed), (std::vector<int>{0, 1, 2}));
}

// ---- subsumption ---------------------------------------------------------------------

TEST_F(Propagators, SubsumedOnABranchUntilItsContextIsRestored) {
  CSint *x = var(0, 10), *s = var(0, 20);
  SumOptions o;
  o.subsumedAtRun = 2;
  SumProp *d;
  ASSERT_TRUE(postSum({x}, s, o, &d));
  cs_saveContext();
  ASSERT_TRUE(rcsSetMin(x, 1));  // run 2: subsumed
  EXPECT_EQ(dom(s), "{1..10}");
  advice.clear();
  ASSERT_TRUE(rcsSetMin(x, 2));
  EXPECT_EQ(d->runs, 2);
  EXPECT_TRUE(advice.empty()) << "a subsumed propagator's advisor is not called";
  EXPECT_EQ(dom(s), "{1..10}");
  cs_restoreContext();
  ASSERT_TRUE(rcsSetMin(x, 3));
  EXPECT_EQ(d->runs, 3);
  EXPECT_EQ(dom(s), "{3..10}");
}

// ---- failure ------------------------------------------------------------------------------

TEST_F(Propagators, FailingRunEmptiesBothQueuesAndTheNextNarrowingStartsClean) {
  // a = x = w classic; a unary x = s over s in {3, 5} and a quadratic
  // w = t. Fixing a to 4 schedules both; the unary run fails (s has no 4)
  // with the quadratic one still scheduled.
  CSint *a = var(0, 10), *x = var(0, 10), *w = var(0, 10), *s = domainOf({3, 5}),
        *t = var(0, 20);
  ASSERT_TRUE(cs_Eq(a, x) && cs_Eq(x, w));
  SumOptions slow;
  slow.tag = "quadratic";
  slow.cost = RCS_COST_QUADRATIC;
  SumProp *q;
  ASSERT_TRUE(postSum({w}, t, slow, &q));
  SumOptions fast;
  fast.tag = "unary";
  fast.cost = RCS_COST_UNARY;
  ASSERT_TRUE(postSum({x}, s, fast));
  ASSERT_EQ(dom(w), "{3..5}");
  cs_saveContext();
  trace.clear();
  EXPECT_FALSE(rcsSetValue(a, 4));
  EXPECT_EQ(trace, (std::vector<std::string>{"unary"}));
  EXPECT_TRUE(queuesEmpty());
  EXPECT_EQ(q->base._scheduled, 0u);
  cs_restoreContext();

  trace.clear();
  ASSERT_TRUE(rcsSetMin(w, 4));
  EXPECT_EQ(trace, (std::vector<std::string>{"unary", "quadratic"}));
  EXPECT_EQ(dom(a), "5");
}

TEST_F(Propagators, FailingClassicHandlerDiscardsScheduledPropagators) {
  // The propagator's link on x is newer than the forbidding record's: it is
  // scheduled, then the classic handler fails on the same event.
  CSint *x = var(0, 10), *s = var(0, 20);
  postForbid({x}, {4});
  SumProp *d;
  ASSERT_TRUE(postSum({x}, s, {}, &d));
  cs_saveContext();
  EXPECT_FALSE(rcsSetValue(x, 4));
  EXPECT_EQ(d->runs, 1);
  EXPECT_TRUE(queuesEmpty());
  EXPECT_EQ(d->base._scheduled, 0u);
  cs_restoreContext();
  ASSERT_TRUE(rcsSetValue(x, 3));
  EXPECT_EQ(d->runs, 2);
  EXPECT_EQ(dom(s), "3");
}

// ---- conflict events and the profiler ----------------------------------------------------

std::vector<std::string> conflicts;

bool recordConflict(CSint *, int index, CSvalueSelection *selection, CSint **, int, void *) {
  std::ostringstream text;
  text << index << ":" << selection->method << ":" << selection->value;
  conflicts.push_back(text.str());
  return true;
}

TEST_F(Propagators, ConflictCallbacksHearTheEventThatScheduledTheFailingRun) {
  conflicts.clear();
  CSint *x = var(0, 10), *s = domainOf({3, 5});
  static CSint *xs[1];
  xs[0] = x;
  cs_eventConflict(xs, 1, recordConflict, nullptr);
  // x + 6 = s cannot hold: the first run, at posting, heard no event.
  cs_saveContext();
  EXPECT_FALSE(postSum({x, var(6, 6)}, s));
  EXPECT_TRUE(conflicts.empty());
  cs_restoreContext();

  ASSERT_TRUE(postSum({x}, s));
  CSint *a = var(0, 10);
  ASSERT_TRUE(cs_Eq(a, x));
  cs_saveContext();
  // a = 4 raises x to 4, then lowers it (classic cells); the first event
  // schedules the failing run: x >= 4.
  EXPECT_FALSE(rcsSetValue(a, 4));
  EXPECT_EQ(conflicts, (std::vector<std::string>{"0:4:4"}));
  cs_restoreContext();
}

const char *siteLocator(void *extra) { return static_cast<const char *>(extra); }

TEST_F(Propagators, ProfilerCountsRunsAndFailuresPerCallSite) {
  static char site[16];
  cs_setProfilerLocator("test_sites", siteLocator, site);
  Profiler *p = cs_createProfiler(CS_PROFILER_CONSTRAINT);
  cs_enableProfiler(p);
  CSint *x = var(0, 10), *y = var(0, 10), *s = var(0, 20);
  CSint *t = domainOf({0, 1, 2, 3, 5, 6, 7, 8, 9, 10});
  std::snprintf(site, sizeof site, "a.c:1");
  ASSERT_TRUE(postSum({x}, s));  // run 1
  std::snprintf(site, sizeof site, "b.c:2");
  ASSERT_TRUE(postSum({y}, t));  // run 1
  ASSERT_TRUE(rcsSetMin(x, 2));  // a: run 2; its own narrowing of s runs nothing
  ASSERT_TRUE(rcsSetMax(s, 5));  // a: run 3
  cs_saveContext();
  EXPECT_FALSE(rcsSetValue(y, 4));  // b: run 2 fails, t has no 4
  cs_restoreContext();
  std::string text = printed([p](FILE *f) { cs_profilerWrite(p, f); });
  EXPECT_NE(text.find("a.c:1\tcs_TestSum\t3\t0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("b.c:2\tcs_TestSum\t2\t1\n"), std::string::npos) << text;
}

// ---- contexts, search -------------------------------------------------------------------

TEST_F(Propagators, RestoringThePostingContextReleasesItOnce) {
  CSint *x = var(0, 10), *s = var(0, 20);
  int destroyed = 0;
  SumOptions o;
  o.destroyed = &destroyed;
  cs_saveContext();
  ASSERT_TRUE(postSum({x}, s, o));
  cs_restoreContext();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(x->_constraints, nullptr);
  EXPECT_EQ(s->_constraints, nullptr);
  ASSERT_TRUE(rcsSetMin(x, 4));
  EXPECT_EQ(dom(s), "{0..20}");
}

int seenInCallback;

TEST_F(Propagators, SavingAContextInsideAFlushRunsTheScheduledPropagatorsFirst) {
  // x's callback runs while the propagator on x is scheduled and no cell is
  // queued: the context it saves starts from the propagator's fixpoint.
  CSint *x = var(0, 10), *s = var(0, 20);
  static CSint *xs[2];
  xs[0] = x, xs[1] = s;
  cs_eventNewMin(
      xs, 1,
      [](CSint *, int, int, CSint **vars, int, void *) {
        cs_saveContext();
        seenInCallback = vars[1]->_min;
        cs_restoreContext();
        return true;
      },
      nullptr);
  ASSERT_TRUE(postSum({x}, s));
  seenInCallback = -1;
  ASSERT_TRUE(rcsSetMin(x, 3));
  EXPECT_EQ(seenInCallback, 3);
  EXPECT_EQ(dom(s), "{3..10}");
}

int solutions;

TEST_F(Propagators, SearchFindsTheSolutionsOfTheSum) {
  // x + y + z = 5 over [0, 3]: 12 solutions.
  CSint *vars[3] = {var(0, 3), var(0, 3), var(0, 3)};
  ASSERT_TRUE(postSum({vars[0], vars[1], vars[2]}, var(5, 5)));
  solutions = 0;
  EXPECT_TRUE(cs_findAll(vars, 3, cs_findFreeVar, [](CSint **v, int) {
    ++solutions;
    EXPECT_EQ(v[0]->_min + v[1]->_min + v[2]->_min, 5);
  }));
  EXPECT_EQ(solutions, 12);
  EXPECT_TRUE(queuesEmpty());
}

// ---- running out of memory --------------------------------------------------------------------

TEST(PropagatorNoMemory, EveryAllocationFailureAtPostingFailsTheConstructor) {
  CSint *x = nullptr, *s = nullptr;
  std::vector<CSint *> terms;  // made outside the failing calls
  int destroyed = 0;
  long points = sweepAllocationFailures(
      Session::PerRun,
      [&] {
        useFixedLocator();
        x = cs_createCSint(0, 10);
        s = cs_createCSint(0, 5);
        terms = {x, cs_createCSint(0, 10)};
        trace.reserve(16);  // the runs log without allocating
        advice.reserve(16);
        destroyed = 0;
        cs_saveContext();
      },
      [&] {
        SumOptions o;
        o.destroyed = &destroyed;
        return postSum(terms, s, o);
      },
      [&](bool posted, bool failed) {
        if (!failed) {
          EXPECT_TRUE(posted);
          EXPECT_EQ(dom(x), "{0..5}");
          return;
        }
        EXPECT_FALSE(posted);
        EXPECT_TRUE(queuesEmpty());
        cs_restoreContext();
        EXPECT_EQ(x->_constraints, nullptr);
        EXPECT_EQ(s->_constraints, nullptr);
        EXPECT_EQ(dom(x), "{0..10}");
        EXPECT_LE(destroyed, 1) << "the block is released once, unless it was never made";
      });
  EXPECT_GT(points, 3) << "block, copy, sparse set, info, record";
}

}  // namespace
