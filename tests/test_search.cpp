// Depth-first search drivers, variable selection, counters, cancellation
// and statistics.
//
// Most problems here are generate-and-test: a Check constraint fails a
// complete assignment its predicate rejects and never prunes earlier, so the
// search tree, and with it every count, follows from the algorithm alone.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support.h"

namespace {

int contexts() { return _c._used; }

// ---- Check: a constraint that tests complete assignments -------------------------

struct Check {
  std::vector<CSint *> vars;
  std::function<bool(const std::vector<int> &)> accept;
  std::vector<std::vector<int>> seen;  // every complete assignment tested, in order
};

// The record's data block, released by the library with the record.
struct CheckData {
  Check *check;
};

bool PcheckFixedEvent(CSint *, ConstraintLink *link, int, int) {
  Check *c = rcsData<CheckData>(link)->check;
  std::vector<int> values;
  for (CSint *v : c->vars) {
    if (!rcsIsFixed(v)) return true;
    values.push_back(v->_min);
  }
  c->seen.push_back(values);
  return c->accept(values);
}

const EventHandlerTable Pcheck = {
    Ptrue, Ptrue, PcheckFixedEvent, PcheckFixedEvent, PcheckFixedEvent, Ptrue};

void post(Check &c) {
  auto *data = static_cast<CheckData *>(std::malloc(sizeof(CheckData)));
  data->check = &c;
  ASSERT_NE(ConstraintPosting("check").post(data, &Pcheck, c.vars.data(), static_cast<int>(c.vars.size())),
            nullptr);
}

bool never(const std::vector<int> &) { return false; }
bool always(const std::vector<int> &) { return true; }

// ---- Selection and scoring functions given to the drivers ------------------------------

int firstFreeIndex(CSint **array, int size) {
  for (int i = 0; i < size; ++i)
    if (!rcsIsFixed(array[i])) return i;
  return -1;
}
int sameScore(int, int) { return 0; }
int highFirst(int, int value) { return -value; }
int neverTried(int, int) { return INT_MAX; }

int firstFreeRow(CSint ***matrix, int nbRows, int nbCols) {
  for (int r = 0; r < nbRows; ++r)
    if (firstFreeIndex(matrix[r], nbCols) >= 0) return r;
  return -1;
}
int firstFreeCol(int, CSint **row, int nbCols) { return firstFreeIndex(row, nbCols); }
int sameMatrixScore(int, int, int) { return 0; }

class Search : public Solver {
 protected:
  void TearDown() override {
    stopFailingAllocations();
    Solver::TearDown();
  }
  Check check;
};

// ---- Every driver leaves the context stack as its outcome says ------------------------
//
// Problem: x, y over [0, 2], tested by a predicate; the drivers choose the
// first free variable and try values in ascending order (the scored ones
// with equal scores), so all of them walk the same tree.

struct Driver {
  const char *name;
  bool (*run)(std::vector<CSint *> &vars, int maxFails);
  bool limited;  // honours maxFails
};

CSint ***asRow(std::vector<CSint *> &vars) {
  static CSint **rows[1];
  rows[0] = vars.data();
  return rows;
}

void PrintTo(const Driver &d, std::ostream *os) { *os << d.name; }

const Driver drivers[] = {
    {"search", [](std::vector<CSint *> &v, int) { return cs_search(v.data(), 2, cs_findFreeVar); },
     false},
    {"searchFail",
     [](std::vector<CSint *> &v, int m) { return cs_searchFail(v.data(), 2, cs_findFreeVar, m); },
     true},
    {"Vsearch",
     [](std::vector<CSint *> &v, int) { return cs_Vsearch(2, v[0], v[1], cs_findFreeVar); }, false},
    {"searchCriteria",
     [](std::vector<CSint *> &v, int) {
       return cs_searchCriteria(v.data(), 2, firstFreeIndex, sameScore);
     },
     false},
    {"searchCriteriaFail",
     [](std::vector<CSint *> &v, int m) {
       return cs_searchCriteriaFail(v.data(), 2, firstFreeIndex, sameScore, m);
     },
     true},
    {"searchMatrix",
     [](std::vector<CSint *> &v, int) {
       return cs_searchMatrix(asRow(v), 1, 2, firstFreeRow, firstFreeCol, sameMatrixScore);
     },
     false},
    {"searchMatrixFail",
     [](std::vector<CSint *> &v, int m) {
       return cs_searchMatrixFail(asRow(v), 1, 2, firstFreeRow, firstFreeCol, sameMatrixScore, m);
     },
     true},
};

struct Outcome {
  const char *name;
  int xlo, xhi;  // x and y start over [xlo, xhi]
  bool (*accept)(const std::vector<int> &);
  bool cancelOnFirstTest;
  int maxFails;
  bool result;
  int choicePoints, fails, contexts;
  const char *x, *y;  // domains afterwards
};

bool sumIs3(const std::vector<int> &v) { return v[0] + v[1] == 3; }

void PrintTo(const Outcome &o, std::ostream *os) { *os << o.name; }

const Outcome outcomes[] = {
    // x=0: y=0,1,2 fail (3 fails, 4 choice points); x=1: y=0,1 fail, y=2 is the solution.
    {"solution_found", 0, 2, sumIs3, false, 0, true, 8, 5, 2, "1", "2"},
    // 3 values of x, 3 of y under each, every assignment fails.
    {"exhausted", 0, 2, never, false, 0, false, 12, 9, 0, "{0..2}", "{0..2}"},
    // x=0, y=0 fails, y=1 fails and reaches the limit: the failed narrowing stays.
    {"fail_limit", 0, 2, never, false, 2, false, 3, 2, 2, "0", "1"},
    // y=0 fails and cancels; y's level returns at y=1, x's at x=1, each having
    // restored the level below and saved a fresh context: x=0 stays.
    {"cancelled", 0, 2, never, true, 0, false, 4, 1, 2, "0", "{0..2}"},
    {"all_instantiated", 1, 1, always, false, 0, true, 0, 0, 0, "1", "1"},
};

struct Lifecycle : Search, ::testing::WithParamInterface<std::tuple<Driver, Outcome>> {};

TEST_P(Lifecycle, CountsAndContextStackMatchTheOutcome) {
  const auto &[driver, o] = GetParam();
  std::vector<CSint *> vars = {cs_createCSint(o.xlo, o.xhi), cs_createCSint(o.xlo, o.xhi)};
  check.vars = vars;
  const bool cancel = o.cancelOnFirstTest;
  auto accept = o.accept;
  check.accept = [cancel, accept](const std::vector<int> &v) {
    if (cancel) cs_cancelSearch();
    return accept(v);
  };
  post(check);
  const int before = contexts();
  EXPECT_EQ(driver.run(vars, o.maxFails), o.result);
  EXPECT_EQ(cs_getNbChoicePoints(), o.choicePoints);
  EXPECT_EQ(cs_getNbFails(), o.fails);
  EXPECT_EQ(contexts() - before, o.contexts);
  EXPECT_EQ(dom(vars[0]), o.x);
  EXPECT_EQ(dom(vars[1]), o.y);
  cs_restoreAll();
  EXPECT_EQ(dom(vars[0]), o.xlo == o.xhi ? o.x : "{0..2}");
}

// Every outcome with every driver, the fail limit only with those that take one.
std::vector<std::tuple<Driver, Outcome>> lifecycleCases() {
  std::vector<std::tuple<Driver, Outcome>> cases;
  for (const Driver &d : drivers)
    for (const Outcome &o : outcomes)
      if (d.limited || o.maxFails == 0) cases.emplace_back(d, o);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Drivers, Lifecycle, ::testing::ValuesIn(lifecycleCases()),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// ---- Ascending search --------------------------------------------------------------------

TEST_F(Search, TriesTheValuesOfADomainWithHolesInAscendingOrder) {
  CSint *x = domainOf({2, 5, 9});
  check.vars = {x};
  check.accept = never;
  post(check);
  EXPECT_FALSE(cs_search(&x, 1, cs_findFreeVar));
  EXPECT_EQ(check.seen, (std::vector<std::vector<int>>{{2}, {5}, {9}}));
  EXPECT_EQ(cs_getNbChoicePoints(), 3);
  EXPECT_EQ(cs_getNbFails(), 3);
  EXPECT_EQ(contexts(), 0);
  EXPECT_EQ(dom(x), "{2, 5, 9}");
}

TEST_F(Search, CountsAFailOnlyWhenPostingAValueFails) {
  // a over [0, 1], then b, c, d over [0, 1] pairwise different: each value of b
  // fails by propagation (2 fails and 2 choice points under each value of a),
  // while the exhausted subtrees below a = 0 and a = 1 add no fail.
  std::vector<CSint *> v;
  for (int i = 0; i < 4; ++i) v.push_back(cs_createCSint(0, 1));
  ASSERT_TRUE(cs_Neq(v[1], v[2]));
  ASSERT_TRUE(cs_Neq(v[1], v[3]));
  ASSERT_TRUE(cs_Neq(v[2], v[3]));
  EXPECT_FALSE(cs_search(v.data(), 4, cs_findFreeVar));
  EXPECT_EQ(cs_getNbChoicePoints(), 6);
  EXPECT_EQ(cs_getNbFails(), 4);
  EXPECT_EQ(contexts(), 0);
  for (CSint *u : v) EXPECT_EQ(dom(u), "{0, 1}");
}

TEST_F(Search, UpperBoundAtIntMaxEndsTheValueLoop) {
  CSint *x = cs_createCSint(INT_MAX - 1, INT_MAX);
  check.vars = {x};
  check.accept = never;
  post(check);
  EXPECT_FALSE(cs_search(&x, 1, cs_findFreeVar));
  EXPECT_EQ(check.seen, (std::vector<std::vector<int>>{{INT_MAX - 1}, {INT_MAX}}));
  EXPECT_EQ(contexts(), 0);
}

TEST_F(Search, EmptyArrayIsSolvedByEverySelection) {
  for (FindFreeVarFunc select : {cs_findFreeVar, cs_findFreeVarNbElements,
                                 cs_findFreeVarNbElementsMin, cs_findFreeVarNbConstraints}) {
    EXPECT_TRUE(cs_search(nullptr, 0, select));
    EXPECT_EQ(cs_getNbChoicePoints(), 0);
  }
  EXPECT_EQ(contexts(), 0);
}

TEST_F(Search, EachDriverStartsFromClearedCountersAndCancelFlag) {
  CSint *x = cs_createCSint(0, 3);
  check.vars = {x};
  check.accept = [](const std::vector<int> &v) { return v[0] == 3; };
  post(check);
  ASSERT_TRUE(cs_search(&x, 1, cs_findFreeVar));
  cs_restoreAll();
  // A request made while no search runs is lost; the counters start again.
  cs_cancelSearch();
  check.accept = [](const std::vector<int> &v) { return v[0] == 1; };
  EXPECT_TRUE(cs_search(&x, 1, cs_findFreeVar));
  EXPECT_EQ(cs_getNbChoicePoints(), 2);
  EXPECT_EQ(cs_getNbFails(), 1);
}

TEST_F(Search, FailLimitOfOneStopsAtTheFirstFailedValueOfTheDeepestLevel) {
  std::vector<CSint *> v = {cs_createCSint(0, 1), cs_createCSint(0, 1), cs_createCSint(0, 1)};
  check.vars = v;
  check.accept = never;
  post(check);
  EXPECT_FALSE(cs_searchFail(v.data(), 3, cs_findFreeVar, 1));
  EXPECT_EQ(cs_getNbFails(), 1);
  EXPECT_EQ(cs_getNbChoicePoints(), 3);
  EXPECT_EQ(contexts(), 3);
  EXPECT_EQ(check.seen, (std::vector<std::vector<int>>{{0, 0, 0}}));
}

TEST_F(Search, VsearchWithoutVariablesReadsNothingAndFails) {
  EXPECT_FALSE(cs_Vsearch(0, nullptr));
  EXPECT_EQ(contexts(), 0);
}

TEST_F(Search, VsearchReportsNoMemoryForItsArray) {
  installCountingNoMemoryHandler();
  CSint *x = cs_createCSint(0, 1);
  failAllocationAt(1);
  EXPECT_FALSE(cs_Vsearch(1, x, cs_findFreeVar));
  stopFailingAllocations();
  EXPECT_EQ(noMemoryCalls(), 1);
  EXPECT_EQ(contexts(), 0);
}

// ---- Enumeration --------------------------------------------------------------------------

std::vector<std::vector<int>> solutions;
bool cancelOnSolution;
void record(CSint **array, int size) {
  std::vector<int> s;
  for (int i = 0; i < size; ++i) s.push_back(cs_getValue(array[i]));
  solutions.push_back(s);
  if (cancelOnSolution) cs_cancelSearch();
}

class FindAll : public Search {
 protected:
  void SetUp() override {
    Search::SetUp();
    solutions.clear();
    cancelOnSolution = false;
    vars = {cs_createCSint(0, 2), cs_createCSint(0, 2)};
    check.vars = vars;
  }
  std::vector<CSint *> vars;
};

TEST_F(FindAll, ReportsEverySolutionInSearchOrderAndRestoresTheState) {
  check.accept = sumIs3;
  post(check);
  EXPECT_TRUE(cs_findAll(vars.data(), 2, cs_findFreeVar, record));
  EXPECT_EQ(solutions, (std::vector<std::vector<int>>{{1, 2}, {2, 1}}));
  // All 9 assignments are reached, each after one choice point for y, plus
  // 3 for x; 7 of them fail.
  EXPECT_EQ(cs_getNbChoicePoints(), 12);
  EXPECT_EQ(cs_getNbFails(), 7);
  EXPECT_EQ(contexts(), 0);
  EXPECT_EQ(dom(vars[0]), "{0..2}");
  EXPECT_EQ(dom(vars[1]), "{0..2}");
}

TEST_F(FindAll, WithoutSolutionNeverCallsBack) {
  check.accept = never;
  post(check);
  EXPECT_FALSE(cs_findAll(vars.data(), 2, cs_findFreeVar, record));
  EXPECT_TRUE(solutions.empty());
  EXPECT_EQ(cs_getNbFails(), 9);
  EXPECT_EQ(contexts(), 0);
}

TEST_F(FindAll, AlreadySolvedProblemIsReportedOnce) {
  std::vector<CSint *> fixed = {CSINT(4), CSINT(7)};
  EXPECT_TRUE(cs_findAll(fixed.data(), 2, cs_findFreeVar, record));
  EXPECT_EQ(solutions, (std::vector<std::vector<int>>{{4, 7}}));
  EXPECT_EQ(cs_getNbChoicePoints(), 0);
  EXPECT_EQ(contexts(), 0);
}

TEST_F(FindAll, CancelFromTheCallbackStopsAtTheNextChoicePoints) {
  // Solution (0, 0); y's level restores it and stops at y=1, x's level stops
  // at x=1: 4 choice points, x's decision and two contexts left.
  check.accept = always;
  post(check);
  cancelOnSolution = true;
  EXPECT_TRUE(cs_findAll(vars.data(), 2, cs_findFreeVar, record));
  EXPECT_EQ(solutions, (std::vector<std::vector<int>>{{0, 0}}));
  EXPECT_EQ(cs_getNbChoicePoints(), 4);
  EXPECT_EQ(contexts(), 2);
  EXPECT_EQ(dom(vars[0]), "0");
  EXPECT_EQ(dom(vars[1]), "{0..2}");
  cs_restoreAll();
  EXPECT_EQ(dom(vars[0]), "{0..2}");
}

// ---- Minimisation ----------------------------------------------------------------------------

struct Improvement {
  std::vector<int> values;
  std::string cost;
};
std::vector<Improvement> improvements;
bool cancelOnImprovement;
void recordImprovement(CSint **array, int size, CSint *cost) {
  std::vector<int> s;
  for (int i = 0; i < size; ++i) s.push_back(cs_getValue(array[i]));
  improvements.push_back({s, dom(cost)});
  if (cancelOnImprovement) cs_cancelSearch();
}

class Minimize : public Search {
 protected:
  // x, y over [0, 2], x != y, y <= cost over [0, 5]; the search leaves the
  // cost free above y.
  void SetUp() override {
    Search::SetUp();
    improvements.clear();
    cancelOnImprovement = false;
    vars = {cs_createCSint(0, 2), cs_createCSint(0, 2)};
    cost = cs_createCSint(0, 5);
    ASSERT_TRUE(cs_Neq(vars[0], vars[1]));
    ASSERT_TRUE(cs_Le(vars[1], cost));
  }
  std::vector<CSint *> vars;
  CSint *cost = nullptr;
};

TEST_F(Minimize, ReportsStrictlyImprovingSolutionsAndKeepsTheBounds) {
  // (0, 1) leaves the cost at {1..5}, so cost < 1 is posted; it forces y = 0
  // and x in {1, 2}; (1, 0) has cost 0, and cost < 0 fails.
  EXPECT_TRUE(cs_minimize(vars.data(), 2, cs_findFreeVar, cost, recordImprovement));
  ASSERT_EQ(improvements.size(), 2u);
  EXPECT_EQ(improvements[0].values, (std::vector<int>{0, 1}));
  EXPECT_EQ(improvements[0].cost, "{1..5}");
  EXPECT_EQ(improvements[1].values, (std::vector<int>{1, 0}));
  EXPECT_EQ(improvements[1].cost, "0");
  EXPECT_EQ(cs_getNbChoicePoints(), 3);
  EXPECT_EQ(cs_getNbFails(), 0);
  EXPECT_EQ(contexts(), 0);
  EXPECT_EQ(dom(cost), "0");
  EXPECT_EQ(dom(vars[1]), "0");
  EXPECT_EQ(dom(vars[0]), "{1, 2}");
}

TEST_F(Minimize, OptimalFirstSolutionIsReportedOnce) {
  CSint *x = vars[0];
  EXPECT_TRUE(cs_minimize(&x, 1, cs_findFreeVar, x, recordImprovement));
  ASSERT_EQ(improvements.size(), 1u);
  EXPECT_EQ(improvements[0].cost, "0");
  EXPECT_EQ(contexts(), 0);
  EXPECT_EQ(dom(x), "{0..2}");
}

TEST_F(Minimize, WithoutSolutionLeavesItsOwnEmptyContext) {
  check.vars = vars;
  check.accept = never;
  post(check);
  EXPECT_FALSE(cs_minimize(vars.data(), 2, cs_findFreeVar, cost, recordImprovement));
  EXPECT_TRUE(improvements.empty());
  EXPECT_EQ(contexts(), 1);
  EXPECT_EQ(dom(cost), "{0..5}");
}

TEST_F(Minimize, CancelFromTheCallbackStopsTheNextSearch) {
  cancelOnImprovement = true;
  EXPECT_TRUE(cs_minimize(vars.data(), 2, cs_findFreeVar, cost, recordImprovement));
  EXPECT_EQ(improvements.size(), 1u);
  // The second search saved its first level's context, then saw the request.
  EXPECT_EQ(contexts(), 1);
  EXPECT_EQ(cs_getNbChoicePoints(), 3);
  EXPECT_EQ(dom(cost), "0");
}

// ---- Scored search ---------------------------------------------------------------------------

TEST_F(Search, CriteriaOrderTheValuesLowestScoreFirst) {
  std::vector<CSint *> v = {cs_createCSint(0, 2), cs_createCSint(0, 2)};
  check.vars = v;
  check.accept = sumIs3;
  post(check);
  EXPECT_TRUE(cs_searchCriteria(v.data(), 2, firstFreeIndex, highFirst));
  EXPECT_EQ(check.seen, (std::vector<std::vector<int>>{{2, 2}, {2, 1}}));
  EXPECT_EQ(cs_getNbChoicePoints(), 3);
  EXPECT_EQ(cs_getNbFails(), 1);
  EXPECT_EQ(contexts(), 2);
}

std::vector<std::pair<int, int>> scored;  // (index, value) per criteria call
int scoreTable(int index, int value) {
  scored.emplace_back(index, value);
  return value == 5 ? 0 : value == 9 ? 1 : 2;
}

TEST_F(Search, CriteriaSeeThePositionAndOnlyValuesOfTheDomain) {
  scored.clear();
  CSint *x = domainOf({2, 5, 9});
  std::vector<CSint *> v = {CSINT(0), x};
  check.vars = {x};
  check.accept = never;
  post(check);
  EXPECT_FALSE(cs_searchCriteria(v.data(), 2, firstFreeIndex, scoreTable));
  EXPECT_EQ(check.seen, (std::vector<std::vector<int>>{{5}, {9}, {2}}));
  // Untried values are scored again before each choice.
  EXPECT_EQ(scored,
            (std::vector<std::pair<int, int>>{{1, 2}, {1, 5}, {1, 9}, {1, 2}, {1, 9}, {1, 2}}));
  EXPECT_EQ(cs_getNbFails(), 3);
  EXPECT_EQ(contexts(), 0);
}

TEST_F(Search, ValuesScoringTheMaximumAreNeverPosted) {
  struct {
    int lo, hi;
  } cases[] = {{3, 5}, {INT_MIN, INT_MIN + 1}};
  Check checks[2];  // alive until cs_end, which releases their records
  for (int k = 0; k < 2; ++k) {
    const auto &c = cases[k];
    CSint *x = cs_createCSint(c.lo, c.hi);
    checks[k] = {{x}, always, {}};
    post(checks[k]);
    EXPECT_FALSE(cs_searchCriteria(&x, 1, firstFreeIndex, neverTried));
    EXPECT_TRUE(checks[k].seen.empty());
    EXPECT_EQ(cs_getNbFails(), c.hi - c.lo + 1);
    EXPECT_EQ(cs_getNbChoicePoints(), c.hi - c.lo + 1);
    EXPECT_EQ(contexts(), 0);
    EXPECT_EQ(x->_min, c.lo);
    EXPECT_EQ(x->_max, c.hi);
  }
}

TEST_F(Search, ScoredSearchReportsNoMemoryForItsTriedSet) {
  installCountingNoMemoryHandler();
  CSint *x = cs_createCSint(0, 3);
  failAllocationAt(1);
  EXPECT_FALSE(cs_searchCriteria(&x, 1, firstFreeIndex, sameScore));
  stopFailingAllocations();
  EXPECT_EQ(noMemoryCalls(), 1);
  EXPECT_EQ(contexts(), 0);
  EXPECT_EQ(dom(x), "{0..3}");
}

// Matrix [[a, b], [c, d]] over [0, 1], ones first; accepted: three ones with d = 1.
std::vector<std::pair<int, int>> cells;  // first criteria call per cell
int onesFirst(int row, int col, int value) {
  if (cells.empty() || cells.back() != std::make_pair(row, col)) cells.emplace_back(row, col);
  return -value;
}

TEST_F(Search, MatrixSearchWalksRowsThenColumns) {
  cells.clear();
  std::vector<CSint *> r0 = {cs_createCSint(0, 1), cs_createCSint(0, 1)};
  std::vector<CSint *> r1 = {cs_createCSint(0, 1), cs_createCSint(0, 1)};
  CSint **rows[] = {r0.data(), r1.data()};
  check.vars = {r0[0], r0[1], r1[0], r1[1]};
  check.accept = [](const std::vector<int> &v) {
    return v[0] + v[1] + v[2] + v[3] == 3 && v[3] == 1;
  };
  post(check);
  // (1,1,1,1) and (1,1,1,0) fail, d's level is exhausted, then c = 0, d = 1.
  EXPECT_TRUE(cs_searchMatrix(rows, 2, 2, firstFreeRow, firstFreeCol, onesFirst));
  EXPECT_EQ(check.seen, (std::vector<std::vector<int>>{{1, 1, 1, 1}, {1, 1, 1, 0}, {1, 1, 0, 1}}));
  EXPECT_EQ(cs_getNbChoicePoints(), 7);
  EXPECT_EQ(cs_getNbFails(), 2);
  EXPECT_EQ(contexts(), 4);
  // d's level is entered twice, under c = 1 and under c = 0.
  EXPECT_EQ(cells,
            (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 1}}));
}

// The free row with the most free variables, ties to the first.
int mostFreeRow(CSint ***matrix, int nbRows, int nbCols) {
  int best = -1, bestFree = 0;
  for (int r = 0; r < nbRows; ++r) {
    int free = 0;
    for (int c = 0; c < nbCols; ++c) free += !rcsIsFixed(matrix[r][c]);
    if (free > bestFree) {
      best = r;
      bestFree = free;
    }
  }
  return best;
}

TEST_F(Search, MatrixLevelTakesTheRowChosenAfterItsDecision) {
  cells.clear();
  std::vector<CSint *> r0 = {cs_createCSint(0, 1), cs_createCSint(0, 1)};
  std::vector<CSint *> r1 = {cs_createCSint(0, 1), cs_createCSint(0, 1)};
  CSint **rows[] = {r0.data(), r1.data()};
  EXPECT_TRUE(cs_searchMatrix(rows, 2, 2, mostFreeRow, firstFreeCol, onesFirst));
  // After (0, 0) is fixed, row 1 has more free cells, and so on.
  EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  EXPECT_EQ(cs_getNbChoicePoints(), 4);
}

int rowCalls;
// Answers the complete row 0 on its first call.
int staleFirstRow(CSint ***matrix, int nbRows, int nbCols) {
  return rowCalls++ == 0 ? 0 : firstFreeRow(matrix, nbRows, nbCols);
}

TEST_F(Search, MatrixLevelAsksAgainWhenItsRowIsComplete) {
  rowCalls = 0;
  CSint *x = cs_createCSint(0, 1);
  std::vector<CSint *> r0 = {CSINT(1), CSINT(2)};
  std::vector<CSint *> r1 = {x, CSINT(3)};
  CSint **rows[] = {r0.data(), r1.data()};
  EXPECT_TRUE(cs_searchMatrix(rows, 2, 2, staleFirstRow, firstFreeCol, sameMatrixScore));
  EXPECT_EQ(rowCalls, 3);
  EXPECT_EQ(dom(x), "0");
  EXPECT_EQ(cs_getNbChoicePoints(), 1);
  EXPECT_EQ(contexts(), 1);
}

TEST_F(Search, MatrixLevelWithoutRowIsSolved) {
  CSint *x = cs_createCSint(0, 1);
  CSint **rows[] = {&x};
  EXPECT_TRUE(_searchMatrixFail(rows, 1, 1, -1, firstFreeRow, firstFreeCol, sameMatrixScore, 0));
  EXPECT_EQ(dom(x), "{0, 1}");
  EXPECT_EQ(contexts(), 0);
}

// ---- Variable selection ---------------------------------------------------------------------

struct VarSpec {
  std::vector<int> values;
  int constraints;  // observers attached
};

struct SelectionCase {
  const char *name;
  FindFreeVarFunc select;
  std::vector<VarSpec> vars;
  int expected;  // position, -1 for none
};

const SelectionCase selectionCases[] = {
    {"free_first_free", cs_findFreeVar, {{{3}, 0}, {{1, 2}, 0}, {{0, 9}, 0}}, 1},
    {"free_none", cs_findFreeVar, {{{3}, 2}, {{4}, 0}}, -1},
    {"free_empty", cs_findFreeVar, {}, -1},
    {"nb_fewest", cs_findFreeVarNbElements, {{{1, 2, 3}, 0}, {{7}, 0}, {{4, 6}, 0}}, 2},
    {"nb_tie_first", cs_findFreeVarNbElements, {{{1, 2, 3}, 0}, {{8, 9}, 0}, {{4, 6}, 0}}, 1},
    {"nb_tie_first_wide", cs_findFreeVarNbElements, {{{7}, 0}, {{1, 2, 3}, 0}, {{4, 5, 6}, 0}}, 1},
    {"nb_none", cs_findFreeVarNbElements, {{{1}, 0}, {{2}, 0}}, -1},
    {"nbmin_smaller_min",
     cs_findFreeVarNbElementsMin,
     {{{5, 6, 7}, 0}, {{7, 8}, 0}, {{4, 5}, 0}},
     2},
    {"nbmin_fewest_first", cs_findFreeVarNbElementsMin, {{{0, 1, 2}, 0}, {{7, 8}, 0}}, 1},
    {"nbmin_tie_first", cs_findFreeVarNbElementsMin, {{{4, 9}, 0}, {{4, 5}, 0}}, 0},
    {"nbc_most", cs_findFreeVarNbConstraints, {{{0, 1}, 1}, {{0, 1}, 3}, {{0, 1}, 2}}, 1},
    {"nbc_tie_first", cs_findFreeVarNbConstraints, {{{0, 1}, 2}, {{0, 5}, 2}}, 0},
    {"nbc_skips_fixed", cs_findFreeVarNbConstraints, {{{0}, 5}, {{0, 1}, 0}}, 1},
    {"nbc_all_fixed", cs_findFreeVarNbConstraints, {{{0}, 5}, {{1}, 3}}, -1},
};

void PrintTo(const SelectionCase &c, std::ostream *os) { *os << c.name; }

struct Selection : Solver, ::testing::WithParamInterface<SelectionCase> {};

TEST_P(Selection, ChoosesAsItsRuleSays) {
  const SelectionCase &c = GetParam();
  std::vector<CSint *> vars;
  Observer obs;
  for (const VarSpec &s : c.vars) {
    CSint *v = domainOf(s.values);
    for (int k = 0; k < s.constraints; ++k) postObserver(&obs, {v});
    vars.push_back(v);
  }
  CSint *chosen = c.select(vars.data(), static_cast<int>(vars.size()));
  EXPECT_EQ(chosen, c.expected < 0 ? nullptr : vars[c.expected]);
}

INSTANTIATE_TEST_SUITE_P(Rules, Selection, ::testing::ValuesIn(selectionCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Statistics ------------------------------------------------------------------------------

TEST_F(Search, StatisticsPrintTheLastSearchAndTheTrailCapacity) {
  std::vector<CSint *> v = {cs_createCSint(0, 2), cs_createCSint(0, 2)};
  check.vars = v;
  check.accept = sumIs3;
  post(check);
  ASSERT_TRUE(cs_search(v.data(), 2, cs_findFreeVar));  // 5 fails, 8 choice points
  ASSERT_EQ(_rcsEventHeapSize(), RCS_CHUNK_CAPACITY);
  const std::string expected = "\nNb Fails = 5\nNb Choice Points = 8\nHeap Size = 1024\n";
  EXPECT_EQ(printed([](FILE *f) { cs_fprintStats(f); }), expected);
  testing::internal::CaptureStdout();
  cs_printStats();
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

// ---- Steady state: the ascending searches allocate nothing ----------------------------------

int solutionCount;
void countSolution(CSint **, int) { ++solutionCount; }
void countImprovement(CSint **, int, CSint *) { ++solutionCount; }

struct SteadyCase {
  const char *name;
  int nbVars, max;  // pairwise different variables over [0, max]
  bool (*run)(std::vector<CSint *> &vars);
};

const SteadyCase steadyCases[] = {
    // Five pigeons in four holes: exhausted after many fails.
    {"search_exhausted", 5, 3,
     [](std::vector<CSint *> &v) { return cs_search(v.data(), 5, cs_findFreeVarNbElements); }},
    // The 24 permutations of four values.
    {"findAll", 4, 3,
     [](std::vector<CSint *> &v) {
       return cs_findAll(v.data(), 4, cs_findFreeVar, countSolution);
     }},
    // Minimising the last of four: costs 3, 2, 1, 0 in turn.
    {"minimize", 4, 3,
     [](std::vector<CSint *> &v) {
       return cs_minimize(v.data(), 4, cs_findFreeVar, v[3], countImprovement);
     }},
};

void PrintTo(const SteadyCase &c, std::ostream *os) { *os << c.name; }

struct SteadyState : Search, ::testing::WithParamInterface<SteadyCase> {};

TEST_P(SteadyState, SecondIdenticalSearchAllocatesNothing) {
  const SteadyCase &c = GetParam();
  std::vector<CSint *> v;
  for (int i = 0; i < c.nbVars; ++i) v.push_back(cs_createCSint(0, c.max));
  for (int i = 0; i < c.nbVars; ++i)
    for (int j = i + 1; j < c.nbVars; ++j) ASSERT_TRUE(cs_Neq(v[i], v[j]));
  // The first run grows the pools and makes the variables' bit vectors; the
  // second walks the same tree from the same state.
  const int base = cs_saveContext();
  solutionCount = 0;
  const bool first = c.run(v);
  const int firstSolutions = solutionCount;
  const int choicePoints = cs_getNbChoicePoints();
  cs_restoreContextUntil(base);
  cs_saveContext();
  solutionCount = 0;
  failAllocationAt(0);
  const bool second = c.run(v);
  const long allocations = allocationsMade();
  stopFailingAllocations();
  EXPECT_EQ(second, first);
  EXPECT_EQ(solutionCount, firstSolutions);
  ASSERT_EQ(cs_getNbChoicePoints(), choicePoints);
  ASSERT_GT(choicePoints, 2 * c.nbVars);  // well beyond the first descent
  EXPECT_EQ(allocations, 0) << "over " << choicePoints << " choice points";
}

INSTANTIATE_TEST_SUITE_P(Drivers, SteadyState, ::testing::ValuesIn(steadyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Traces: the ascending drivers against their level algorithm ---------------------------
//
// Queens with the offset variables q_i + i and q_i - i, as hosts write it,
// and a tracer constraint on all 3n variables that records every event it
// is woken with, together with the number of saved contexts and the trail
// height at that moment. Each driver must leave the same record, counts,
// solutions and final state as the level algorithm written out below, which
// runs the public selection over the whole array at every level and the
// public context calls.

namespace trace {

struct Wake {
  int var, kind, oldValue, newValue, contexts, height;
  bool operator==(const Wake &) const = default;
};
std::vector<Wake> wakes;

void PrintTo(const Wake &w, std::ostream *os) {
  *os << "var " << w.var << " kind " << w.kind << " " << w.oldValue << "->" << w.newValue
      << " contexts " << w.contexts << " trail " << w.height;
}

template <int Kind> bool Ptraced(CSint *, ConstraintLink *link, int oldValue, int newValue) {
  wakes.push_back({link->_index, Kind, oldValue, newValue, _c._used, _e._used});
  return true;
}
const EventHandlerTable Ptracer = {Ptraced<NewMin>, Ptraced<NewMax>, Ptraced<NewMinEq>,
                                   Ptraced<NewMaxEq>, Ptraced<Eq>,     Ptraced<Neq>};

std::vector<std::vector<int>> found;
void onSolution(CSint **array, int size) {
  std::vector<int> s;
  for (int i = 0; i < size; ++i) s.push_back(cs_getValue(array[i]));
  found.push_back(s);
}
void onImprovement(CSint **array, int size, CSint *) { onSolution(array, size); }

// The ascending level, step by step as documented.
struct Reference {
  CSint **q;
  int n;
  FindFreeVarFunc select;
  int maxFails;
  bool all;
  int choicePoints = 0, fails = 0;

  bool level() {
    CSint *v = select(q, n);
    if (!v) {
      if (all) onSolution(q, n);
      return !all;
    }
    const int hi = cs_getMax(v);
    cs_saveContext();
    for (int w = cs_getMin(v);; ++w) {
      while (!cs_isIn(v, w)) ++w;
      ++choicePoints;
      if (cs_EQ(v, w)) {
        if (level()) return true;
      } else {
        ++fails;
      }
      if (maxFails > 0 && fails >= maxFails) return false;
      cs_restoreAndSaveContext();
      if (w == hi) {
        cs_acceptContext();
        return false;
      }
    }
  }

  bool minimize(CSint *cost) {
    const int c = cs_saveContext();
    if (!level()) return false;
    for (;;) {
      const int b = cs_getMin(cost);
      onSolution(q, n);
      cs_restoreContextUntil(c);
      if (!cs_LT(cost, b)) return true;
      if (!level()) return true;
    }
  }
};

// The scored searches with equal scores walk the ascending tree.
enum class Kind { FindAll, Search, SearchFail, Minimize, Criteria };

struct Case {
  const char *name;
  Kind kind;
  int maxFails;
  FindFreeVarFunc select = cs_findFreeVar;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

struct Outcome {
  bool result;
  int choicePoints, fails, contexts;
  std::vector<Wake> wakes;
  std::vector<std::vector<int>> found;
  std::vector<std::string> queens;  // domains afterwards

  bool operator==(const Outcome &) const = default;
};

// Builds n queens with the tracer in a fresh session and runs either the
// driver of c or the reference.
Outcome run(const Case &c, int n, bool reference) {
  cs_end();
  cs_init();
  wakes.clear();
  found.clear();
  static std::vector<CSint *> up, down, all;  // kept by the constraints
  CSint **q = cs_createCSintArray(n, 0, n - 1);
  up.assign(n, nullptr);
  down.assign(n, nullptr);
  for (int i = 0; i < n; ++i) {
    up[i] = cs_Add(q[i], CSINT(i));
    down[i] = cs_Sub(q[i], CSINT(i));
  }
  all.assign(q, q + n);
  all.insert(all.end(), up.begin(), up.end());
  all.insert(all.end(), down.begin(), down.end());
  EXPECT_TRUE(cs_AllNeq(q, n) && cs_AllNeq(up.data(), n) && cs_AllNeq(down.data(), n));
  EXPECT_NE(ConstraintPosting("tracer").post(std::malloc(1), &Ptracer, all.data(), 3 * n,
                                              RCS_POSITIONS),
            nullptr);
  wakes.clear();
  Outcome o;
  CSint *cost = q[n - 1];
  Reference ref{q, n, c.select, c.maxFails, c.kind == Kind::FindAll};
  if (reference) {
    o.result = c.kind == Kind::Minimize ? ref.minimize(cost) : ref.level();
    if (c.kind == Kind::FindAll) o.result = !found.empty();
    o.choicePoints = ref.choicePoints;
    o.fails = ref.fails;
  } else {
    switch (c.kind) {
      case Kind::FindAll: o.result = cs_findAll(q, n, c.select, onSolution); break;
      case Kind::Search: o.result = cs_search(q, n, c.select); break;
      case Kind::SearchFail: o.result = cs_searchFail(q, n, c.select, c.maxFails); break;
      case Kind::Minimize: o.result = cs_minimize(q, n, c.select, cost, onImprovement); break;
      case Kind::Criteria:
        o.result = cs_searchCriteriaFail(q, n, firstFreeIndex, sameScore, c.maxFails);
        break;
    }
    o.choicePoints = cs_getNbChoicePoints();
    o.fails = cs_getNbFails();
  }
  o.contexts = _c._used;
  o.wakes = wakes;
  o.found = found;
  for (int i = 0; i < n; ++i) o.queens.push_back(dom(q[i]));
  return o;
}

const Case cases[] = {
    {"findAll", Kind::FindAll, 0},
    {"search", Kind::Search, 0},
    {"searchFail_3", Kind::SearchFail, 3},
    {"searchFail_25", Kind::SearchFail, 25},
    {"minimize", Kind::Minimize, 0},
    {"searchCriteria", Kind::Criteria, 0},
    {"searchCriteriaFail_25", Kind::Criteria, 25},
    {"findAll_fewestValues", Kind::FindAll, 0, cs_findFreeVarNbElements},
    {"findAll_fewestValuesThenLowest", Kind::FindAll, 0, cs_findFreeVarNbElementsMin},
    {"findAll_mostConstraints", Kind::FindAll, 0, cs_findFreeVarNbConstraints},
    {"searchFail_fewestValues_25", Kind::SearchFail, 25, cs_findFreeVarNbElements},
    {"minimize_fewestValues", Kind::Minimize, 0, cs_findFreeVarNbElements},
};

}  // namespace trace

struct Traces : Search, ::testing::WithParamInterface<std::tuple<trace::Case, int>> {};

TEST_P(Traces, DriverWakesTheConstraintsAsTheLevelAlgorithmDoes) {
  const auto &[c, n] = GetParam();
  const trace::Outcome expected = trace::run(c, n, true);
  const trace::Outcome got = trace::run(c, n, false);
  ASSERT_GT(expected.wakes.size(), 20u);
  EXPECT_EQ(got.result, expected.result);
  EXPECT_EQ(got.choicePoints, expected.choicePoints);
  EXPECT_EQ(got.fails, expected.fails);
  EXPECT_EQ(got.contexts, expected.contexts);
  EXPECT_EQ(got.found, expected.found);
  EXPECT_EQ(got.queens, expected.queens);
  ASSERT_EQ(got.wakes.size(), expected.wakes.size());
  for (size_t k = 0; k < got.wakes.size(); ++k)
    ASSERT_EQ(got.wakes[k], expected.wakes[k]) << "wake " << k;
}

INSTANTIATE_TEST_SUITE_P(Queens, Traces,
                         ::testing::Combine(::testing::ValuesIn(trace::cases),
                                            ::testing::Values(4, 5, 6, 7)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// ---- A whole model: Sudoku ---------------------------------------------------------------------

TEST_F(Search, SolvesSudokuWithAllDifferentUnits) {
  // Propagation alone leaves most cells open: the search has to branch.
  const char *puzzle =
      "8..........36......7..9.2...5...7.......457.....1...3...1....68..85...1..9....4..";
  const char *solution =
      "812753649943682175675491283154237896369845721287169534521974368438526917796318452";
  CSint *cell[81];
  for (auto &c : cell) c = cs_createCSint(1, 9);
  static CSint *units[27][9];  // kept by the constraints
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) {
      units[i][j] = cell[9 * i + j];
      units[9 + i][j] = cell[9 * j + i];
      units[18 + i][j] = cell[9 * (3 * (i / 3) + j / 3) + 3 * (i % 3) + j % 3];
    }
  for (auto &u : units) ASSERT_TRUE(cs_AllNeq(u, 9));
  for (int k = 0; k < 81; ++k)
    if (puzzle[k] != '.') {
      ASSERT_TRUE(cs_EQ(cell[k], puzzle[k] - '0'));
    }
  ASSERT_TRUE(cs_search(cell, 81, cs_findFreeVarNbElements));
  EXPECT_GT(cs_getNbFails(), 0);
  std::string found;
  for (CSint *c : cell) found += static_cast<char>('0' + cs_getValue(c));
  EXPECT_EQ(found, solution);
}

}  // namespace

// ---- Depth bounded by memory, not by the thread's stack -----------------------------------
//
// Problem: n variables over [0, 1] with no constraint; every driver fixes them
// one per level (the first value always propagates), so its first descent is n
// levels deep. The selections keep a cursor so that a level costs O(1).

namespace deep {

int cursor;
int nextFree(CSint **array, int size) {
  while (cursor < size && !cs_isFree(array[cursor])) ++cursor;
  return cursor < size ? cursor : -1;
}
CSint *nextFreeVar(CSint **array, int size) {
  int i = nextFree(array, size);
  return i < 0 ? nullptr : array[i];
}
int byValue(int, int value) { return value; }
int row0(CSint ***m, int, int nbCols) { return nextFree(m[0], nbCols) < 0 ? -1 : 0; }
int inRow(int, CSint **row, int nbCols) { return nextFree(row, nbCols); }
int byCell(int, int, int value) { return value; }
void cancelAtFirst(CSint **, int) { cs_cancelSearch(); }
void noCost(CSint **, int, CSint *) {}
int growing(void *) { return 1000; }

struct DeepDriver {
  const char *name;
  bool (*run)(std::vector<CSint *> &v);
  bool result;
  bool keeps;  // the first solution stays in the variables
};

// One ascending selector per variable, made with the variables.
std::vector<CSvalueSelector *> selectors;

const DeepDriver deepDrivers[] = {
    {"search", [](auto &v) { return cs_search(v.data(), (int)v.size(), nextFreeVar); }, true, true},
    {"searchFail", [](auto &v) { return cs_searchFail(v.data(), (int)v.size(), nextFreeVar, 5); }, true, true},
    // The first solution cancels the search: each level then returns at its
    // next choice point, past the solution.
    {"findAll", [](auto &v) { return cs_findAll(v.data(), (int)v.size(), nextFreeVar, cancelAtFirst); },
     true, false},
    // Cost x0 = 0 at the first solution: no better one, and the solution is
    // undone.
    {"minimize",
     [](auto &v) { return cs_minimize(v.data(), (int)v.size(), nextFreeVar, v[0], noCost); }, true,
     false},
    {"searchCriteria",
     [](auto &v) { return cs_searchCriteria(v.data(), (int)v.size(), nextFree, byValue); }, true,
     true},
    {"searchMatrix",
     [](auto &v) {
       CSint **rows[1] = {v.data()};
       return cs_searchMatrix(rows, 1, (int)v.size(), row0, inRow, byCell);
     },
     true, true},
    {"searchValueSelectorFail",
     [](auto &v) {
       return cs_searchValueSelectorFail(v.data(), selectors.data(), (int)v.size(), nextFree, 0, nullptr);
     },
     true, true},
    {"searchValueSelectorRestartNG",
     [](auto &v) {
       return cs_searchValueSelectorRestartNG(v.data(), selectors.data(), (int)v.size(), nextFree, growing,
                                              nullptr, 0, nullptr, nullptr);
     },
     true, true},
};

void PrintTo(const DeepDriver &d, std::ostream *os) { *os << d.name; }

std::vector<CSint *> freeVariables(int n) {
  selectors.assign(n, cs_getValueSelector(CS_VALUE_SELECTOR_MIN_TO_MAX));
  std::vector<CSint *> v(n);
  for (CSint *&x : v) x = cs_createCSint(0, 1);
  return v;
}

bool allFixedAt(const std::vector<CSint *> &v, int value) {
  for (CSint *x : v)
    if (cs_getMin(x) != value || cs_getMax(x) != value) return false;
  return true;
}

bool allFixed(const std::vector<CSint *> &v) {
  for (CSint *x : v)
    if (cs_isFree(x)) return false;
  return true;
}

bool allFree(const std::vector<CSint *> &v) {
  for (CSint *x : v)
    if (!cs_isFree(x)) return false;
  return true;
}

}  // namespace deep

struct DeepSearch : Search, ::testing::WithParamInterface<deep::DeepDriver> {};

// 200,000 levels: far more than a thread's stack held one call per level.
// Run in a child process so that an overflow fails this case alone.
TEST_P(DeepSearch, TwoHundredThousandLevelsDeepNeedNoThreadStack) {
  const deep::DeepDriver &d = GetParam();
  EXPECT_EXIT(
      {
        std::vector<CSint *> v = deep::freeVariables(200000);
        deep::cursor = 0;
        const bool r = d.run(v);
        bool ok = r == d.result && (!d.keeps || deep::allFixedAt(v, 0));
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// With levels spanning several blocks of the stack, each allocation of the
// stack that fails is reported once, and the driver returns false with the
// state as before the call (its contexts restored). Other failures (a
// scored level's tried set) end only their level, as documented.
TEST_P(DeepSearch, AStackThatCannotGrowFailsTheCallAndRestoresTheState) {
  const deep::DeepDriver &d = GetParam();
  std::vector<CSint *> v;
  int contexts = 0;
  long points = sweepAllocationFailures(
      Session::PerRun,
      [&] {
        v = deep::freeVariables(700);
        deep::cursor = 0;
        contexts = _c._used;
      },
      [&] { return d.run(v); },
      [&](bool r, bool failed) {
        if (!failed) {
          EXPECT_EQ(r, d.result);
          return;
        }
        if (r) {
          // A tried set that failed made its level's parent try value 1.
          if (d.keeps) {
            EXPECT_TRUE(deep::allFixed(v));
          }
        } else {
          EXPECT_EQ(_c._used, contexts) << "contexts left behind";
          EXPECT_TRUE(deep::allFree(v));
        }
      });
  EXPECT_GE(points, 3) << "the stack grows over three blocks";
}

INSTANTIATE_TEST_SUITE_P(Drivers, DeepSearch, ::testing::ValuesIn(deep::deepDrivers),
                         [](const auto &info) { return std::string(info.param.name); });
