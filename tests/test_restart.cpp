// The value-selector search and the restart driver: the order of the notify
// callbacks and of a selector's calls, fail limits, cancellation, the
// context stack each outcome leaves, the no-goods learnt at a stop and
// shortened between runs, running out of memory, and a randomised
// cross-check against brute force.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support.h"

namespace {

const int EQ = CS_VALUE_SELECTION_EQ;

int contexts() { return _c._used; }

std::string sel(const CSvalueSelection *s) {
  static const char *const ops[] = {"=", "!=", "<=", "<", ">=", ">"};
  return std::string(ops[s->method]) + std::to_string(s->value);
}

int firstFree(CSint **vars, int n) {
  for (int i = 0; i < n; ++i)
    if (!rcsIsFixed(vars[i])) return i;
  return -1;
}

// ---- A trace of every callback -----------------------------------------------------------

struct Trace {
  std::vector<std::string> lines;
  std::vector<int> accept;  // found accepts when vars[0] holds one of these
  int cancelAtChoicePoint = -1;
  CSnoGoodSet *shown = nullptr;  // listed at each searchStart
};
Trace *trace;

void put(const std::string &s) { trace->lines.push_back(s); }

std::vector<std::string> noGoods(CSnoGoodSet *set);

void onStart(int maxFails, CSint **, int nbVars, void *) {
  put("start " + std::to_string(maxFails) + " " + std::to_string(nbVars));
  if (trace->shown)
    for (const auto &g : noGoods(trace->shown)) put("  " + g);
}
void onEnd(int result, int nbFails, int maxFails, CSint **, int, void *) {
  put("end " + std::to_string(result) + " " + std::to_string(nbFails) + " " +
      std::to_string(maxFails));
}
void onBefore(int level, int index, CSvalueSelection *s, CSint **, int, void *) {
  put("before " + std::to_string(level) + " " + std::to_string(index) + " " + sel(s));
  if (cs_getNbChoicePoints() == trace->cancelAtChoicePoint) cs_cancelSearch();
}
void onAfter(int result, int level, int index, CSvalueSelection *s, CSint **, int, void *) {
  put("after " + std::to_string(result) + " " + std::to_string(level) + " " +
      std::to_string(index) + " " + sel(s));
}
void onEnter(int level, int index, CSint **, int, void *) {
  put("enter " + std::to_string(level) + " " + std::to_string(index));
}
void onLeave(int level, int index, CSint **, int, void *) {
  put("leave " + std::to_string(level) + " " + std::to_string(index));
}
bool onFound(int level, CSint **vars, int, void *) {
  std::string s = "found " + std::to_string(level);
  for (int v : trace->accept)
    if (vars[0]->_min == v) {
      put(s + " yes");
      return true;
    }
  put(s + " no");
  return false;
}

// A notify record with every callback, made through the setters.
struct Notify {
  CSsearchNotify *n;
  explicit Notify(bool withFound = true) : n(cs_createSearchNotify(&n)) {
    cs_searchNotifySetSearchStart(n, onStart);
    cs_searchNotifySetSearchEnd(n, onEnd);
    cs_searchNotifySetBeforeValueSelection(n, onBefore);
    cs_searchNotifySetAfterValueSelection(n, onAfter);
    cs_searchNotifySetEnter(n, onEnter);
    cs_searchNotifySetLeave(n, onLeave);
    if (withFound) cs_searchNotifySetFound(n, onFound);
  }
  ~Notify() { cs_freeSearchNotify(n); }
};

class Search : public Solver {
 protected:
  void SetUp() override {
    Solver::SetUp();
    trace = &log;
  }
  CSvalueSelector *selector(int id) { return cs_getValueSelector(id); }
  Trace log;
};

using Lines = std::vector<std::string>;

std::vector<int> valuesOf(CSint **vars, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(vars[i]->_min);
  return v;
}

TEST_F(Search, CallbacksComeInTheirOrder) {
  CSint *vars[] = {cs_createCSint(0, 1), cs_createCSint(0, 1)};
  CSvalueSelector *vs[] = {selector(0), selector(0)};
  Notify notify;
  log.accept = {1};
  EXPECT_TRUE(cs_searchValueSelectorFail(vars, vs, 2, firstFree, 0, notify.n));
  EXPECT_EQ(log.lines, (Lines{"start 0 2",          "enter 0 0",          "before 0 0 =0",
                              "after 1 0 0 =0",     "enter 1 1",          "before 1 1 =0",
                              "after 1 1 1 =0",     "found 1 no",         "before 1 1 =1",
                              "after 1 1 1 =1",     "found 1 no",         "leave 1 1",
                              "before 0 0 =1",      "after 1 0 0 =1",     "enter 1 1",
                              "before 1 1 =0",      "after 1 1 1 =0",     "found 1 yes",
                              "end 1 2 0"}));
  EXPECT_EQ(cs_getNbFails(), 2);
  EXPECT_EQ(cs_getNbChoicePoints(), 5);
  // The solution stays, one context per decision.
  EXPECT_EQ(contexts(), 2);
  EXPECT_EQ(cs_getValue(vars[0]), 1);
  EXPECT_EQ(cs_getValue(vars[1]), 0);
  cs_restoreAll();
}

TEST_F(Search, FailedPostingsAreReportedAndCounted) {
  CSint *x = cs_createCSint(0, 2);
  postForbid({x}, {2});
  CSint *vars[] = {x};
  CSvalueSelector *vs[] = {selector(CS_VALUE_SELECTOR_MAX_TO_MIN)};
  Notify notify(false);
  EXPECT_TRUE(cs_searchValueSelectorFail(vars, vs, 1, firstFree, 0, notify.n));
  EXPECT_EQ(log.lines, (Lines{"start 0 1", "enter 0 0", "before 0 0 =2", "after 0 0 0 =2",
                              "before 0 0 =1", "after 1 0 0 =1", "end 1 1 0"}));
  EXPECT_EQ(cs_getNbFails(), 1);
  EXPECT_EQ(cs_getNbChoicePoints(), 2);
  EXPECT_EQ(contexts(), 1);  // the failed posting's context was restored
  cs_restoreAll();
}

TEST_F(Search, RejectingEverySolutionEnumeratesThem) {
  CSint *vars[] = {cs_createCSint(0, 2), cs_createCSint(0, 2)};
  ASSERT_TRUE(cs_Neq(vars[0], vars[1]));
  CSvalueSelector *vs[] = {selector(CS_VALUE_SELECTOR_MEDIAN_AND_REST),
                           selector(CS_VALUE_SELECTOR_LOWER_AND_UPPER)};
  CSsearchNotify *notify = cs_createSearchNotify(nullptr);
  cs_searchNotifySetFound(notify, onFound);
  EXPECT_FALSE(cs_searchValueSelectorFail(vars, vs, 2, firstFree, 0, notify));
  int found = 0;
  for (const auto &l : log.lines) found += l.rfind("found", 0) == 0;
  EXPECT_EQ(found, 6);
  EXPECT_EQ(cs_getNbFails(), 6);  // no posting fails here; each rejection counts
  EXPECT_EQ(contexts(), 0);
  EXPECT_EQ(dom(vars[0]), "{0..2}");
  cs_freeSearchNotify(notify);
}

TEST_F(Search, EverythingFixedAtTheStart) {
  CSint *vars[] = {CSINT(3), CSINT(4)};
  CSvalueSelector *vs[] = {selector(0), selector(0)};
  Notify withoutFound(false);
  EXPECT_TRUE(cs_searchValueSelectorFail(vars, vs, 2, firstFree, 0, withoutFound.n));
  EXPECT_EQ(log.lines, (Lines{"start 0 2", "end 1 0 0"}));
  log.lines.clear();
  Notify notify;
  EXPECT_FALSE(cs_searchValueSelectorFail(vars, vs, 2, firstFree, 0, notify.n));
  EXPECT_EQ(log.lines, (Lines{"start 0 2", "found -1 no", "end 0 1 0"}));
  log.accept = {3};
  EXPECT_TRUE(cs_searchValueSelectorFail(vars, vs, 2, firstFree, 0, nullptr));
  EXPECT_EQ(cs_getNbChoicePoints(), 0);
  EXPECT_EQ(contexts(), 0);
}

TEST_F(Search, TwoWaySelectorSplitsThenTriesTheOtherHalf) {
  CSint *x = cs_createCSint(0, 9);
  ASSERT_TRUE(cs_NEQ(x, 0));
  ASSERT_TRUE(cs_NEQ(x, 2));
  ASSERT_TRUE(cs_NEQ(x, 4));
  CSint *vars[] = {x};
  CSvalueSelector *vs[] = {selector(CS_VALUE_SELECTOR_LOWER_AND_UPPER)};
  Notify notify;
  log.accept = {5};
  EXPECT_TRUE(cs_searchValueSelectorFail(vars, vs, 1, firstFree, 0, notify.n));
  EXPECT_EQ(log.lines[1], "enter 0 0");
  EXPECT_EQ(log.lines, (Lines{"start 0 1",       "enter 0 0",        "before 0 0 <=5",
                              "after 1 0 0 <=5",  "enter 1 0",        "before 1 0 <=3",
                              "after 1 1 0 <=3",  "enter 2 0",        "before 2 0 <=2",
                              "after 1 2 0 <=2",  "found 2 no",       "before 2 0 >2",
                              "after 1 2 0 >2",   "found 2 no",       "leave 2 0",
                              "before 1 0 >3",    "after 1 1 0 >3",   "found 1 yes",
                              "end 1 2 0"}));
  EXPECT_EQ(cs_getValue(x), 5);
  EXPECT_EQ(contexts(), 2);
}

// ---- A host selector's calls -------------------------------------------------------------

struct SelectorLog {
  std::vector<std::string> calls;
  bool initResult = true;
  bool endResult = true;
};
SelectorLog *selLog;

bool logInit(int index, CSint **, int, void *ext) {
  selLog->calls.push_back("init " + std::to_string(index));
  *static_cast<int *>(ext) = 0;
  return selLog->initResult;
}
bool logNext(CSvalueSelection *result, int index, CSint **vars, int, void *ext) {
  int &c = *static_cast<int *>(ext);
  selLog->calls.push_back("next " + std::to_string(index) + " " + std::to_string(c));
  const int v = vars[index]->_min + c;
  if (v > vars[index]->_max) return false;
  ++c;
  *result = {EQ, v};
  return true;
}
bool logEnd(int index, CSint **, int, void *) {
  selLog->calls.push_back("end " + std::to_string(index));
  return selLog->endResult;
}

class HostSelector : public Search {
 protected:
  void SetUp() override {
    Search::SetUp();
    selLog = &calls;
    vs = cs_createValueSelector(logInit, logNext, logEnd);
  }
  void TearDown() override {
    cs_freeValueSelector(vs);
    Search::TearDown();
  }
  SelectorLog calls;
  CSvalueSelector *vs = nullptr;
};

// next is asked one ahead, always in the level's entry state; end comes on
// every way out of a level that passed init.
TEST_F(HostSelector, CallsComeInTheirOrder) {
  CSint *vars[] = {cs_createCSint(0, 1), cs_createCSint(5, 6)};
  CSvalueSelector *sels[] = {vs, vs};
  Notify notify;
  log.accept = {1};
  EXPECT_TRUE(cs_searchValueSelectorFail(vars, sels, 2, firstFree, 0, notify.n));
  EXPECT_EQ(calls.calls, (Lines{"init 0", "next 0 0", "next 0 1", "init 1", "next 1 0",
                                "next 1 1", "next 1 2", "end 1", "next 0 2", "init 1",
                                "next 1 0", "next 1 1", "end 1", "end 0"}));
  cs_restoreAll();
}

TEST_F(HostSelector, InitRefusingEndsTheLevelUncounted) {
  CSint *vars[] = {cs_createCSint(0, 1)};
  CSvalueSelector *sels[] = {vs};
  calls.initResult = false;
  Notify notify;
  EXPECT_FALSE(cs_searchValueSelectorFail(vars, sels, 1, firstFree, 0, notify.n));
  EXPECT_EQ(log.lines, (Lines{"start 0 1", "enter 0 0", "end 0 0 0"}));
  EXPECT_EQ(calls.calls, (Lines{"init 0"}));
  EXPECT_EQ(contexts(), 0);
}

TEST_F(HostSelector, EndRefusingTurnsASolutionIntoFalse) {
  CSint *vars[] = {cs_createCSint(0, 1)};
  CSvalueSelector *sels[] = {vs};
  calls.endResult = false;
  EXPECT_FALSE(cs_searchValueSelectorFail(vars, sels, 1, firstFree, 0, nullptr));
  EXPECT_EQ(calls.calls, (Lines{"init 0", "next 0 0", "next 0 1", "end 0"}));
  EXPECT_EQ(contexts(), 1);  // the solution's context stays
  cs_restoreAll();
}

// ---- Limits and cancellation ---------------------------------------------------------------

// A stop at the limit keeps the current alternative's context at every level.
TEST_F(Search, FailLimitKeepsTheBranchContexts) {
  CSint *x = cs_createCSint(0, 3);
  CSint *y = cs_createCSint(0, 3);
  postForbid({y}, {3});
  CSint *vars[] = {x, y};
  CSvalueSelector *vs[] = {selector(CS_VALUE_SELECTOR_MIN_TO_MAX),
                           selector(CS_VALUE_SELECTOR_MAX_TO_MIN)};
  Notify notify;
  // y = 3, the first posting of its level, fails.
  EXPECT_FALSE(cs_searchValueSelectorFail(vars, vs, 2, firstFree, 1, notify.n));
  EXPECT_EQ(log.lines, (Lines{"start 1 2", "enter 0 0", "before 0 0 =0", "after 1 0 0 =0",
                              "enter 1 1", "before 1 1 =3", "after 0 1 1 =3", "end 0 1 1"}));
  EXPECT_EQ(contexts(), 2);
  EXPECT_EQ(cs_getValue(x), 0);
  cs_restoreAll();
  EXPECT_EQ(dom(x), "{0..3}");
}

TEST_F(Search, CancelStopsAtTheNextChoicePointWithoutEnd) {
  CSint *vars[] = {cs_createCSint(0, 3), cs_createCSint(0, 3)};
  CSvalueSelector *host = cs_createValueSelector(logInit, logNext, logEnd);
  SelectorLog calls;
  selLog = &calls;
  CSvalueSelector *vs[] = {host, host};
  Notify notify;
  log.cancelAtChoicePoint = 3;
  EXPECT_FALSE(cs_searchValueSelectorFail(vars, vs, 2, firstFree, 0, notify.n));
  // Level 1 stops at its third choice point; level 0 goes on to its next
  // choice point, where it stops too. Neither calls end.
  EXPECT_EQ(log.lines, (Lines{"start 0 2", "enter 0 0", "before 0 0 =0", "after 1 0 0 =0",
                              "enter 1 1", "before 1 1 =0", "after 1 1 1 =0", "found 1 no",
                              "before 1 1 =1", "before 0 0 =1", "end 0 1 0"}));
  EXPECT_EQ(calls.calls, (Lines{"init 0", "next 0 0", "next 0 1", "init 1", "next 1 0",
                                "next 1 1", "next 1 2", "next 0 2"}));
  // Two contexts stay above the caller's, and x keeps a narrowing.
  EXPECT_EQ(contexts(), 2);
  EXPECT_TRUE(cs_isInstantiated(vars[0]));
  cs_restoreAll();
  cs_freeValueSelector(host);
}

// ---- Restarts ----------------------------------------------------------------------------

struct Schedule {
  std::vector<int> limits;  // handed out in turn; the last one repeats
  size_t calls = 0;
};
int nextLimit(void *ext) {
  auto *s = static_cast<Schedule *>(ext);
  const int l = s->limits[s->calls < s->limits.size() ? s->calls : s->limits.size() - 1];
  ++s->calls;
  return l;
}
int doubling(void *ext) {
  int &l = *static_cast<int *>(ext);
  return l *= 2;
}

std::vector<std::string> runs(const Trace &t) {
  std::vector<std::string> out;
  for (const auto &l : t.lines)
    if (l.rfind("start", 0) == 0 || l.rfind("end", 0) == 0) out.push_back(l);
  return out;
}

std::vector<std::string> noGoods(CSnoGoodSet *set) {
  static const char *const ops[] = {"=", "!=", "<=", "<", ">=", ">"};
  std::vector<std::string> out;
  for (CSnoGood *g = set->head; g; g = g->next) {
    std::string s;
    for (int k = 0; k < g->len; ++k)
      s += (k ? " " : "") + std::to_string(g->elements[k].index) + ops[g->elements[k].method] +
           std::to_string(g->elements[k].value);
    out.push_back(s);
  }
  return out;
}

// Pigeonhole: four variables over three values, pairwise different, no
// solution; the all-different does no counting, so search has to prove it.
class Pigeons : public Search {
 protected:
  void SetUp() override {
    Search::SetUp();
    for (auto &v : vars) v = cs_createCSint(0, 2);
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) ASSERT_TRUE(cs_Neq(vars[i], vars[j]));
    for (auto &s : vs) s = selector(CS_VALUE_SELECTOR_MIN_TO_MAX);
  }
  // The restart driver over the pigeons, traced into log.
  bool restart(NextFailLimitFunc nextLimit, void *limitExt, int maxFails, CSnoGoodSet *ngs) {
    Notify notify;
    return cs_searchValueSelectorRestartNG(vars, vs, 4, firstFree, nextLimit, limitExt, maxFails,
                                           ngs, notify.n);
  }
  CSint *vars[4];
  CSvalueSelector *vs[4];
};

TEST_F(Pigeons, RunsGrowUntilOneEndsShortOfItsLimit) {
  CSnoGoodSet *ngs = cs_createNoGoodSet(vars, 4, nullptr, 0, nullptr, nullptr);
  int limit = 1;  // 2, 4, 8, ...
  EXPECT_FALSE(restart(doubling, &limit, 0, ngs));
  // Each run stops at its limit, exactly, until the last one is exhausted.
  const Lines r = runs(log);
  ASSERT_GE(r.size(), 4u);
  EXPECT_EQ(r[0], "start 2 4");
  EXPECT_EQ(r[1], "end 0 2 2");
  EXPECT_EQ(r[2], "start 4 4");
  for (size_t k = 1; k + 2 < r.size(); k += 2) EXPECT_EQ(r[k].substr(0, 6), "end 0 ");
  EXPECT_LT(std::atoi(r.back().substr(6).c_str()), limit);
  EXPECT_EQ(contexts(), 0);
  for (CSint *v : vars) EXPECT_EQ(dom(v), "{0..2}");
  EXPECT_GT(cs_getNbNoGoods(ngs), 0);
}

// Run 1 stops at its first fail: x1 = 1 leaves x2 and x3 the value 2 only.
// The no-good x0=0 x1=1 cannot be shortened (x1 = 1 alone posts). Run 2: it
// makes x0 = 0 fail at once; x0 = 1, x1 = 0 fails and stops the run, which
// learns x0=1 x1=0 and, since x0 is past its first value, x0=0, which
// replaces the older no-good it is a prefix of. Run 3 has no limit.
TEST_F(Pigeons, SequenceOfRunsAndTheirNoGoods) {
  CSnoGoodSet *ngs = cs_createNoGoodSet(vars, 4, nullptr, 0, nullptr, nullptr);
  Schedule s{{1, 2, 0}};
  log.shown = ngs;
  EXPECT_FALSE(restart(nextLimit, &s, 0, ngs));
  const Lines r = runs(log);
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0], "start 1 4");
  EXPECT_EQ(r[1], "end 0 1 1");
  EXPECT_EQ(r[2], "start 2 4");
  EXPECT_EQ(r[3], "end 0 2 2");
  EXPECT_EQ(r[4], "start 0 4");
  Lines shown;
  for (const auto &l : log.lines)
    if (l.rfind("start", 0) == 0 || l.rfind("  ", 0) == 0) shown.push_back(l);
  EXPECT_EQ(shown, (Lines{"start 1 4", "start 2 4", "  0=0 1=1", "start 0 4", "  0=0",
                          "  0=1 1=0"}));
  EXPECT_EQ(s.calls, 3u);
  EXPECT_EQ(contexts(), 0);
}

// A stop at a failed posting learns the positive decisions of the path, and
// for a last alternative above the lowest of them, its negation.
TEST_F(Search, LastAlternativeAboveGivesItsNegation) {
  CSint *vars[] = {cs_createCSint(0, 1), cs_createCSint(0, 1), cs_createCSint(0, 1)};
  postForbid({vars[0]}, {0});
  postForbid({vars[1], vars[2]}, {0, 0});
  CSvalueSelector *two = selector(CS_VALUE_SELECTOR_LOWER_AND_UPPER);
  CSvalueSelector *vs[] = {two, two, two};
  CSnoGoodSet *ngs = cs_createNoGoodSet(vars, 3, nullptr, 0, nullptr, nullptr);
  Schedule s{{2, 0}};
  Notify notify(false);
  // Run 1: a<=0 fails, a>0 (last), b<=0, c<=0 fails: the second fail.
  EXPECT_TRUE(cs_searchValueSelectorRestartNG(vars, vs, 3, firstFree, nextLimit, &s, 0, ngs,
                                              notify.n));
  EXPECT_EQ(runs(log)[1], "end 0 2 2");
  EXPECT_EQ(noGoods(ngs), (Lines{"0<=0", "1<=0 2<=0"}));
  EXPECT_TRUE(ngs->head->reduced);    // analysed: a<=0 fails at once
  EXPECT_FALSE(ngs->tail->reduced);   // the pass stopped before it
  // Run 2 has no limit; the no-goods settle a and c at once.
  EXPECT_EQ(runs(log)[3], "end 1 1 0");  // a<=0 is tried and fails
  EXPECT_EQ(valuesOf(vars, 3), (std::vector<int>{1, 0, 1}));
  // The driver's own context went with the first restore: a's and b's stay
  // (c was settled by a no-good).
  EXPECT_EQ(contexts(), 2);
  cs_restoreAll();
}

// x in {0..4, 9} split at 4: x <= 4 fails, x > 4 is the level's last
// alternative; below it y = 0 fails and stops the run at its limit of 2. The
// stop learns y = 0 (positive), and x <= 4, the negation of the last
// alternative above it.
TEST_F(Search, SecondHalfIsTheLastAlternative) {
  int values[] = {0, 1, 2, 3, 4, 9};  // x > 4 fixes x
  CSint *x = cs_createCSintFromDomain(values, 6);
  CSint *y = cs_createCSint(0, 1);
  Observer lowering;  // fails whenever x's upper bound falls
  lowering.failOnKind = NewMax;
  lowering.failOnVar = x;
  postObserver(&lowering, {x});
  postForbid({y}, {0});
  CSint *vars[] = {x, y};
  CSvalueSelector *vs[] = {selector(CS_VALUE_SELECTOR_LOWER_AND_UPPER),
                           selector(CS_VALUE_SELECTOR_MIN_TO_MAX)};
  CSnoGoodSet *ngs = cs_createNoGoodSet(vars, 2, nullptr, 0, nullptr, nullptr);
  Schedule s{{2, 0}};
  Notify notify(false);
  log.shown = ngs;
  EXPECT_TRUE(cs_searchValueSelectorRestartNG(vars, vs, 2, firstFree, nextLimit, &s, 0, ngs,
                                              notify.n));
  const Lines firstRun(log.lines.begin(), log.lines.begin() + 10);
  EXPECT_EQ(firstRun, (Lines{"start 2 2", "enter 0 0", "before 0 0 <=4", "after 0 0 0 <=4",
                             "before 0 0 >4", "after 1 0 0 >4", "enter 1 1", "before 1 1 =0",
                             "after 0 1 1 =0", "end 0 2 2"}));
  EXPECT_EQ(log.lines[10], "start 0 2");
  EXPECT_EQ(log.lines[11], "  0<=4");
  EXPECT_EQ(log.lines[12], "  1=0");
  EXPECT_EQ(cs_getValue(y), 1);
  cs_restoreAll();
}

// A level past its first value adds the decisions above it and that failed
// first value.
TEST_F(Search, FailedFirstValueOfAManyValuedLevel) {
  CSint *vars[] = {cs_createCSint(0, 2), cs_createCSint(0, 1), cs_createCSint(0, 1)};
  postForbid({vars[0]}, {0});
  postForbid({vars[1], vars[2]}, {0, 0});
  CSvalueSelector *vs[] = {selector(CS_VALUE_SELECTOR_MIN_TO_MAX),
                           selector(CS_VALUE_SELECTOR_LOWER_AND_UPPER),
                           selector(CS_VALUE_SELECTOR_LOWER_AND_UPPER)};
  CSnoGoodSet *ngs = cs_createNoGoodSet(vars, 3, nullptr, 0, nullptr, nullptr);
  Schedule s{{2, 1000}};
  EXPECT_TRUE(cs_searchValueSelectorRestartNG(vars, vs, 3, firstFree, nextLimit, &s, 0, ngs,
                                              nullptr));
  EXPECT_EQ(noGoods(ngs), (Lines{"0=0", "0=1 1<=0 2<=0"}));
  EXPECT_EQ(valuesOf(vars, 3), (std::vector<int>{1, 0, 1}));
  cs_restoreAll();
}

// A run that reaches its limit through found learns nothing.
TEST_F(Search, LimitReachedThroughFoundLearnsNothing) {
  CSint *vars[] = {cs_createCSint(0, 1), cs_createCSint(0, 1)};
  CSvalueSelector *vs[] = {selector(0), selector(0)};
  CSnoGoodSet *ngs = cs_createNoGoodSet(vars, 2, nullptr, 0, nullptr, nullptr);
  Schedule s{{1, 0}};
  Notify notify;
  log.accept = {1};
  EXPECT_TRUE(cs_searchValueSelectorRestartNG(vars, vs, 2, firstFree, nextLimit, &s, 0, ngs,
                                              notify.n));
  EXPECT_EQ(runs(log)[1], "end 0 1 1");
  EXPECT_EQ(cs_getNbNoGoods(ngs), 0);
  cs_restoreAll();
}

TEST_F(Pigeons, OverallLimitStopsWithoutRestoring) {
  Schedule s{{10}};
  EXPECT_FALSE(restart(nextLimit, &s, 5, nullptr));
  EXPECT_EQ(runs(log), (Lines{"start 5 4", "end 0 5 5"}));
  EXPECT_EQ(cs_getNbFails(), 5);
  EXPECT_EQ(s.calls, 1u);
  // The driver's context and the stopped branch's stay.
  EXPECT_GT(contexts(), 1);
  cs_restoreAll();
}

TEST_F(Pigeons, OverallLimitCutsALaterRun) {
  Schedule s{{3, 10}};
  EXPECT_FALSE(restart(nextLimit, &s, 5, nullptr));
  EXPECT_EQ(runs(log), (Lines{"start 3 4", "end 0 3 3", "start 2 4", "end 0 2 2"}));
  cs_restoreAll();
}

TEST_F(Pigeons, ExhaustedRunRestoresTheEntryState) {
  ASSERT_TRUE(cs_saveContext());
  Schedule s{{1000}};
  EXPECT_FALSE(cs_searchValueSelectorRestartNG(vars, vs, 4, firstFree, nextLimit, &s, 0, nullptr,
                                               nullptr));
  EXPECT_EQ(contexts(), 1);
  EXPECT_EQ(s.calls, 1u);
  for (CSint *v : vars) EXPECT_EQ(dom(v), "{0..2}");
}

// A schedule giving 0 or a negative limit does not make the driver repeat
// an exhausted run for ever: such a run has no limit and ends the driver.
TEST_F(Pigeons, NonPositiveLimitsEndTheDriver) {
  for (int limit : {0, -3}) {
    Schedule s{{limit}};
    log.lines.clear();
    EXPECT_FALSE(restart(nextLimit, &s, 0, nullptr));
    EXPECT_EQ(s.calls, 1u);
    EXPECT_EQ(runs(log).size(), 2u);
    EXPECT_EQ(runs(log)[0], "start " + std::to_string(limit) + " 4");
    EXPECT_EQ(contexts(), 0);
  }
  // With an overall limit, the run gets what is left of it.
  Schedule s{{0}};
  log.lines.clear();
  EXPECT_FALSE(restart(nextLimit, &s, 4, nullptr));
  EXPECT_EQ(runs(log), (Lines{"start 4 4", "end 0 4 4"}));
  cs_restoreAll();
}

TEST_F(Pigeons, CancelEndsTheDriverWithTheStateRestored) {
  Schedule s{{1, 2, 4, 8}};
  log.cancelAtChoicePoint = 4;
  EXPECT_FALSE(restart(nextLimit, &s, 0, nullptr));
  EXPECT_EQ(contexts(), 0);
  for (CSint *v : vars) EXPECT_EQ(dom(v), "{0..2}");
}

TEST_F(Search, RestartFindsASolutionAndKeepsIt) {
  CSint *vars[6];
  for (auto &v : vars) v = cs_createCSint(0, 5);
  ASSERT_TRUE(cs_AllNeq(vars, 6));
  CSvalueSelector *vs[6];
  for (auto &s : vs) s = selector(CS_VALUE_SELECTOR_UPPER_AND_LOWER);
  CSnoGoodSet *ngs = cs_createNoGoodSet(vars, 6, nullptr, 10, nullptr, nullptr);
  int limit = 1;
  ASSERT_TRUE(cs_searchValueSelectorRestartNG(vars, vs, 6, firstFree, doubling, &limit, 0, ngs,
                                              nullptr));
  std::vector<bool> seen(6);
  for (CSint *v : vars) {
    ASSERT_TRUE(cs_isInstantiated(v));
    EXPECT_FALSE(seen[cs_getValue(v)]);
    seen[cs_getValue(v)] = true;
  }
  EXPECT_GE(contexts(), 1);
  cs_restoreAll();
  EXPECT_LE(cs_getNbNoGoods(ngs), 10);
}

// Once the pools hold the deepest branch, a search with selectors and every
// callback allocates nothing.
TEST_F(Search, SteadySearchAllocatesNothing) {
  CSint *vars[8];
  for (auto &v : vars) v = cs_createCSint(0, 7);
  for (int i = 0; i < 8; ++i)
    for (int j = i + 1; j < 8; ++j) ASSERT_TRUE(cs_Neq(vars[i], vars[j]));
  CSvalueSelector *vs[8];
  for (int i = 0; i < 8; ++i) vs[i] = selector(i % 5);
  CSsearchNotify *notify = cs_createSearchNotify(nullptr);
  cs_searchNotifySetFound(notify, onFound);  // rejects every solution
  cs_searchNotifySetEnter(notify, [](int, int, CSint **, int, void *) {});
  cs_searchNotifySetLeave(notify, [](int, int, CSint **, int, void *) {});
  trace = &log;
  log.lines.reserve(100000);
  EXPECT_FALSE(cs_searchValueSelectorFail(vars, vs, 8, firstFree, 2000, notify));
  cs_restoreAll();
  log.lines.clear();
  failAllocationAt(0);
  EXPECT_FALSE(cs_searchValueSelectorFail(vars, vs, 8, firstFree, 2000, notify));
  const long made = allocationsMade();
  stopFailingAllocations();
  EXPECT_EQ(made, 0);
  EXPECT_GT(cs_getNbChoicePoints(), 1000);
  cs_restoreAll();
  cs_freeSearchNotify(notify);
}

TEST_F(Search, MissingSelectorIsRefused) {
  CSint *vars[] = {cs_createCSint(0, 1), cs_createCSint(0, 1)};
  CSvalueSelector noNext = {nullptr, nullptr, nullptr};
  CSvalueSelector *missing[] = {selector(0), nullptr};
  CSvalueSelector *empty[] = {&noNext, selector(0)};
  for (CSvalueSelector **vs : {missing, empty}) {
    EXPECT_FALSE(cs_searchValueSelectorFail(vars, vs, 2, firstFree, 0, nullptr));
    int limit = 1;
    EXPECT_FALSE(cs_searchValueSelectorRestartNG(vars, vs, 2, firstFree, doubling, &limit, 0,
                                                 nullptr, nullptr));
    EXPECT_EQ(limit, 1);  // the schedule was never asked
  }
  EXPECT_FALSE(cs_searchValueSelectorFail(vars, nullptr, 2, firstFree, 0, nullptr));
  EXPECT_EQ(contexts(), 0);
  EXPECT_EQ(cs_getNbElements(vars[0]), 2);
}

// ---- Running out of memory -------------------------------------------------------------------

// Whatever allocation fails, the driver returns, the error is reported,
// the set stays consistent, a true result is a solution, and cs_end
// releases everything (the sanitizer build checks the leaks).
TEST(RestartWithoutMemory, EveryAllocationMayFail) {
  long total = -1;
  for (long k = 1; total < 0 || k <= total; ++k) {
    // Every run allocates as the first: nothing kept by the run before.
    rcsReleaseKeptStorage();
    cs_init();
    installCountingNoMemoryHandler();
    CSint *vars[5];
    for (auto &v : vars) v = cs_createCSint(0, 3);
    for (int i = 0; i < 5; ++i)
      for (int j = i + 1; j < 5; ++j) ASSERT_TRUE(cs_Neq(vars[i], vars[j]));
    CSvalueSelector *vs[5];
    for (auto &s : vs) s = cs_getValueSelector(CS_VALUE_SELECTOR_MEDIAN_AND_REST);
    CSnoGoodSet *ngs = cs_createNoGoodSet(vars, 5, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(ngs, nullptr);
    int limit = 1;
    failAllocationAt(total < 0 ? 0 : k);
    const bool r =
        cs_searchValueSelectorRestartNG(vars, vs, 5, firstFree, doubling, &limit, 0, ngs, nullptr);
    const long made = allocationsMade();
    stopFailingAllocations();
    if (total < 0) {
      total = made;
      k = 0;
      EXPECT_FALSE(r);
      EXPECT_GT(total, 0);
    } else {
      EXPECT_FALSE(r) << k;  // five pigeons, four holes
      EXPECT_EQ(cs_getErr(), CS_ERR_NO_MEMORY) << k;
      EXPECT_EQ(noMemoryCalls(), 1) << k;
    }
    int listed = 0;
    for (CSnoGood *g = ngs->head; g; g = g->next) ++listed;
    EXPECT_EQ(listed, cs_getNbNoGoods(ngs));
    cs_end();
  }
}

// ---- Randomised cross-check ----------------------------------------------------------------------

// Random small models of binary relations and removed values over 2 to 5
// variables: every driver agrees with brute force on satisfiability, a
// solution it returns satisfies the model, and rejecting every solution
// enumerates exactly the brute-force solutions.
struct Relation {
  int kind;  // 0 =, 1 !=, 2 <, 3 <=
  int a, b;
};

bool holds(const Relation &r, const std::vector<int> &v) {
  switch (r.kind) {
    case 0: return v[r.a] == v[r.b];
    case 1: return v[r.a] != v[r.b];
    case 2: return v[r.a] < v[r.b];
    default: return v[r.a] <= v[r.b];
  }
}

struct Model {
  int n;
  std::vector<int> lo, hi;
  std::vector<std::pair<int, int>> removed;
  std::vector<Relation> relations;

  bool satisfied(const std::vector<int> &v) const {
    for (auto [i, w] : removed)
      if (v[i] == w) return false;
    for (const auto &r : relations)
      if (!holds(r, v)) return false;
    return true;
  }
  long countSolutions() const {
    std::vector<int> v(lo);
    long count = 0;
    for (;;) {
      count += satisfied(v);
      int i = 0;
      while (i < n && ++v[i] > hi[i]) v[i] = lo[i], ++i;
      if (i == n) return count;
    }
  }
  // Posts the model; false when propagation already fails.
  bool post(std::vector<CSint *> &vars) const {
    vars.clear();
    for (int i = 0; i < n; ++i) vars.push_back(cs_createCSint(lo[i], hi[i]));
    for (auto [i, w] : removed)
      if (!cs_NEQ(vars[i], w)) return false;
    for (const auto &r : relations) {
      bool ok = r.kind == 0 ? cs_Eq(vars[r.a], vars[r.b])
                : r.kind == 1 ? cs_Neq(vars[r.a], vars[r.b])
                : r.kind == 2 ? cs_Lt(vars[r.a], vars[r.b])
                              : cs_Le(vars[r.a], vars[r.b]);
      if (!ok) return false;
    }
    return true;
  }
};

Model randomModel(std::mt19937 &rng) {
  auto pick = [&rng](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  Model m;
  m.n = pick(2, 5);
  for (int i = 0; i < m.n; ++i) {
    m.lo.push_back(pick(-2, 2));
    m.hi.push_back(m.lo.back() + pick(0, 4));
  }
  for (int k = pick(0, 3); k > 0; --k) {
    const int i = pick(0, m.n - 1);
    m.removed.push_back({i, pick(m.lo[i], m.hi[i])});
  }
  for (int k = pick(1, 2 * m.n); k > 0; --k) {
    const int a = pick(0, m.n - 1);
    int b = pick(0, m.n - 2);
    if (b >= a) ++b;
    m.relations.push_back({pick(0, 3), a, b});
  }
  return m;
}

long enumerated;
const Model *currentModel;
bool countAndReject(int, CSint **vars, int n, void *) {
  EXPECT_TRUE(currentModel->satisfied(valuesOf(vars, n)));
  ++enumerated;
  return false;
}

// The Luby sequence 1 1 2 1 1 2 4 1 ...: limits that grow without bound, as
// a schedule must for the driver to end (a limit that stays small can stop
// every run on the same refuted decision).
int luby(int i) {
  for (int k = 1;; ++k) {
    if (i == (1 << k) - 1) return 1 << (k - 1);
    if (i < (1 << k) - 1) return luby(i - (1 << (k - 1)) + 1);
  }
}
int scheduleOf(void *ext) {
  int &k = *static_cast<int *>(ext);
  return luby(++k);
}

class CrossCheck : public ::testing::TestWithParam<int> {};

TEST_P(CrossCheck, AgreesWithBruteForce) {
  std::mt19937 rng(static_cast<unsigned>(GetParam()));
  for (int round = 0; round < 40; ++round) {
    const Model m = randomModel(rng);
    currentModel = &m;
    const long solutions = m.countSolutions();
    std::vector<CSvalueSelector *> vs;
    for (int i = 0; i < m.n; ++i)
      vs.push_back(cs_getValueSelector(std::uniform_int_distribution<int>(0, 4)(rng)));
    for (int driver = 0; driver < 3; ++driver) {
      cs_init();
      std::vector<CSint *> vars;
      if (!m.post(vars)) {
        EXPECT_EQ(solutions, 0) << "seed " << GetParam() << " round " << round;
        cs_end();
        continue;
      }
      bool r;
      if (driver == 0) {
        r = cs_searchValueSelectorFail(vars.data(), vs.data(), m.n, firstFree, 0, nullptr);
      } else if (driver == 1) {
        CSnoGoodSet *ngs = cs_createNoGoodSet(vars.data(), m.n, nullptr, 4, nullptr, nullptr);
        int k = 0;
        r = cs_searchValueSelectorRestartNG(vars.data(), vs.data(), m.n, firstFree, scheduleOf,
                                            &k, 0, ngs, nullptr);
      } else {
        CSsearchNotify *notify = cs_createSearchNotify(nullptr);
        cs_searchNotifySetFound(notify, countAndReject);
        enumerated = 0;
        r = cs_searchValueSelectorFail(vars.data(), vs.data(), m.n, firstFree, 0, notify);
        cs_freeSearchNotify(notify);
        EXPECT_FALSE(r);
        EXPECT_EQ(enumerated, solutions) << "seed " << GetParam() << " round " << round;
        EXPECT_EQ(contexts(), 0);
        cs_end();
        continue;
      }
      EXPECT_EQ(r, solutions > 0) << "driver " << driver << " seed " << GetParam() << " round "
                                  << round;
      if (r) {
        for (CSint *v : vars) ASSERT_TRUE(cs_isInstantiated(v));
        EXPECT_TRUE(m.satisfied(valuesOf(vars.data(), m.n)));
      } else {
        EXPECT_EQ(contexts(), 0);
      }
      cs_end();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CrossCheck, ::testing::Range(1, 26),
                         [](const auto &info) { return "Seed" + std::to_string(info.param); });

}  // namespace
