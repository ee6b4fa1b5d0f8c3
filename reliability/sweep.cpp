// Allocation-failure sweep. A scenario is a sequence of library calls; it
// first runs without failure, counting the allocations it makes, and then
// once for every k from 1 to that count with the k-th allocation failing
// and a host no-memory handler that returns. Each call must then behave as
// documented: the call that ran out of memory returns its failure value
// with cs_getErr() at -3, the calls before it return what they returned
// without failure, every variable keeps its invariants, and cs_end releases
// every block the library allocated (a fresh cs_init/cs_end must work too).
//
// A scenario is a name and a function; every constraint of the table in
// constraints.cpp gets one without further code.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "alloc_track.h"
#include "constraints.h"
#include "invariants.h"

namespace {

int noMemoryReports;
void countingNoMemory(CSint *, void *) { ++noMemoryReports; }

bool initialised() { return _rcsIntHeapSize() > 0; }

// One run of a scenario, calibrating (no failure) or with one failure point.
class ScenarioRun {
 public:
  ScenarioRun(bool calibrating, const std::vector<bool> *expected)
      : calibrating_(calibrating), expected_(expected) {}

  // After a call: succeeded says whether it returned what it returns without
  // failure, failedProperly whether it returned its documented failure value.
  // False: the no-memory handler ran during the call and the scenario stops.
  bool step(const char *what, bool succeeded, bool failedProperly) {
    return check(what, succeeded, failedProperly, noMemoryReports - reportsSeen_);
  }
  bool step(const char *what, bool succeeded) { return step(what, succeeded, !succeeded); }
  // For calls that may absorb a failed allocation and still succeed (a
  // search tries the next value when a narrowing fails).
  bool recoverable(const char *what, bool succeeded) { return step(what, succeeded, true); }
  // For cs_init, whose failure is seen in the error code: the host handler
  // is not installed yet.
  bool initStep(bool succeeded, bool failedProperly) {
    return check("cs_init", succeeded, failedProperly, cs_getErr() == CS_ERR_NO_MEMORY ? 1 : 0);
  }

  void problem(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    if (problems_.size() > 4000) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    problems_ += text;
    problems_ += '\n';
  }

  bool stopped() const { return stopped_; }
  const std::vector<bool> &results() const { return results_; }
  const std::string &problems() const { return problems_; }

 private:
  // reports: calls of the no-memory handler during the call. The one
  // failure injected is reported exactly once, as the unit tests require.
  bool check(const char *what, bool succeeded, bool failedProperly, int reports) {
    bool reported = reports > 0;
    reportsSeen_ = noMemoryReports;
    if (reports > 1) problem("%s reported one failed allocation %d times", what, reports);
    size_t index = results_.size();
    results_.push_back(succeeded);
    if (calibrating_) {
      if (reported) problem("%s reported no memory without an injected failure", what);
      return true;
    }
    if (reported) {
      if (!failedProperly) problem("%s did not return its failure value after running out of memory", what);
      if (cs_getErr() != CS_ERR_NO_MEMORY)
        problem("%s ran out of memory but cs_getErr() is %d", what, cs_getErr());
      stopped_ = true;
      return false;
    }
    if (rel::failurePointReached() && !rel::failurePointWasSymbolisation()) {
      problem("%s: a failed allocation was not reported", what);
      stopped_ = true;
      return false;
    }
    if (index >= expected_->size() || (*expected_)[index] != succeeded)
      problem("%s returned %s without running out of memory, unlike the run without failure", what,
              succeeded ? "success" : "failure");
    return true;
  }

  bool calibrating_;
  const std::vector<bool> *expected_;
  std::vector<bool> results_;
  std::string problems_;
  int reportsSeen_ = noMemoryReports;
  bool stopped_ = false;
};

struct Scenario {
  std::string name;
  void (*run)(ScenarioRun &r, int arg);
  int arg;
  bool ownsInit;  // the scenario calls cs_init itself
};

void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

// ---- Core scenarios -------------------------------------------------------------

void lifecycle(ScenarioRun &r, int) {
  cs_init();
  if (!r.initStep(initialised() && cs_getErr() == 0, !initialised())) return;
  cs_setErrHandler(CS_ERR_NO_MEMORY, countingNoMemory, nullptr);
  CSint *x = cs_createCSint(0, 10);
  if (!r.step("cs_createCSint", x != nullptr)) return;
  if (!r.step("cs_NEQ", cs_NEQ(x, 5))) return;
  cs_end();
  cs_init();
  if (!r.initStep(initialised() && cs_getErr() == 0, !initialised())) return;
  cs_setErrHandler(CS_ERR_NO_MEMORY, countingNoMemory, nullptr);
  x = cs_createCSint(0, 10);
  r.step("cs_createCSint", x != nullptr);
}

void variables(ScenarioRun &r, int) {
  if (!r.step("cs_createCSint", cs_createCSint(0, 10) != nullptr)) return;
  if (!r.step("CSINT", CSINT(5) != nullptr)) return;
  CSint *named = cs_createNamedCSint(0, 5, "x");
  // A name that cannot be stored leaves the variable nameless.
  if (!r.step("cs_createNamedCSint", named && named->_name && !std::strcmp(named->_name, "x"),
              !named || !named->_name))
    return;
  cs_setName(named, "a longer name");
  if (!r.step("cs_setName", named->_name && !std::strcmp(named->_name, "a longer name"),
              !named->_name))
    return;
  cs_setName(named, "ab");
  if (!r.step("cs_setName", named->_name && !std::strcmp(named->_name, "ab"), !named->_name)) return;
  if (!r.step("cs_createCSintArray", cs_createCSintArray(5, 0, 3) != nullptr)) return;
  int values[] = {7, 3, 3, 9};
  CSint *holes = cs_createCSintFromDomain(values, 4);
  if (!r.step("cs_createCSintFromDomain", holes && holes->_nbElements == 3)) return;
  int *domain = cs_getDomain(holes);
  bool gotDomain = domain && domain[0] == 3 && domain[1] == 7 && domain[2] == 9;
  cs_freeDomain(domain);
  if (!r.step("cs_getDomain", gotDomain, !domain)) return;
  CSint *wide = cs_createCSint(-100, 100);
  if (!r.step("cs_createCSint", wide != nullptr)) return;
  if (!r.step("rcsRemoveValue", rcsRemoveValue(wide, 7))) return;  // makes the bit vector
  // Past the first chunk of the variable pool.
  for (int i = 0; i < RCS_CHUNK_CAPACITY + 10; ++i)
    if (!r.step("cs_createCSint", cs_createCSint(0, i) != nullptr)) return;
  r.step("cs_createCSintArray", cs_createCSintArray(RCS_CHUNK_CAPACITY + 10, -1, 1) != nullptr);
}

int undone;
void countUndo(void *object, int value) { undone += (object == &undone && value == 7) ? 1 : 1000; }
void countUndoExt(void *object, void *value) {
  undone += (object == &undone && value == &undone) ? 1 : 1000;
}

void contexts(ScenarioRun &r, int) {
  undone = 0;
  int pushed = 0;
  // Past the first chunks of the context and trail pools.
  for (int i = 1; i <= RCS_CHUNK_CAPACITY + 10; ++i) {
    int label = cs_saveContext();
    if (!r.step("cs_saveContext", label == i, label == 0)) return;
    int height = _e._used;
    if (i % 2) cs_backtrack(&undone, 7, countUndo);
    else cs_backtrackExt(&undone, &undone, countUndoExt);
    if (!r.step("cs_backtrack", _e._used == height + 1, _e._used == height)) return;
    ++pushed;
  }
  cs_restoreContextUntil(RCS_CHUNK_CAPACITY / 2);
  cs_restoreAll();
  if (undone != pushed) r.problem("%d undo callbacks called for %d registered", undone, pushed);
  // Arrays dropped by accepting stay until cs_end, on a list that grows.
  for (int i = 0; i < 200; ++i) {
    cs_saveContext();
    CSint **a = cs_createCSintArray(2, 0, 1);
    cs_acceptContext();
    if (!r.step("cs_createCSintArray", a != nullptr)) return;
  }
  CSint *x = cs_createCSint(0, 3 * RCS_CHUNK_CAPACITY);
  cs_saveContext();
  for (int i = 1; i < 2 * RCS_CHUNK_CAPACITY; i += 2)
    if (!r.step("rcsRemoveValue", rcsRemoveValue(x, i))) return;
  cs_restoreContext();
  if (x->_nbElements != 3 * RCS_CHUNK_CAPACITY + 1) r.problem("restore left %d values", x->_nbElements);
}

void printing(ScenarioRun &r, int) {
  CSint *x = cs_createNamedCSint(0, 9, "x");
  CSint *y = cs_createCSint(3, 3);
  if (!r.step("cs_createNamedCSint", x && y && x->_name)) return;
  if (!r.step("rcsRemoveValue", rcsRemoveValue(x, 4))) return;
  CSint *vars[] = {x, y};
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  cs_fprintf(f, "a=%d b=%D %5s %T [%A] %x%%", 1, x, "s", y, vars, 2, 255);
  std::fclose(f);
  std::string out(buf, len);
  std::free(buf);
  const std::string full = "a=1 b={0..3, 5..9}     s 3 [x: {0..3, 5..9}, 3] ff%";
  // A piece that cannot be copied is not printed.
  if (!r.step("cs_fprintf", out == full, out.size() < full.size())) return;
  cs_printf("%s", "");
  r.step("cs_printf", true, true);
}

unsigned hashInt(const void *key) { return (unsigned)*static_cast<const int *>(key); }
int compareInt(const void *a, const void *b) {
  return *static_cast<const int *>(a) != *static_cast<const int *>(b);
}

void hashTable(ScenarioRun &r, int) {
  static int keys[150];
  HashTable *t = rcsCreateHashTable(hashInt, compareInt, sizeof(int));
  if (!r.step("rcsCreateHashTable", t != nullptr)) return;
  for (int i = 0; i < 150; ++i) {
    keys[i] = i;
    size_t count = t->_count;
    int value = 3 * i;
    rcsHashTableSet(t, &keys[i], &value);
    int got = -1;
    bool stored = t->_count == count + 1 && rcsHashTableGet(t, &keys[i], &got) && got == 3 * i;
    bool unchanged = t->_count == count && !rcsHashTableGet(t, &keys[i], nullptr);
    if (!r.step("rcsHashTableSet", stored, unchanged)) {
      rcsDeleteHashTable(t);
      return;
    }
  }
  HashTableIterator *it = rcsHashTableGetIterator(t);
  if (r.step("rcsHashTableGetIterator", it != nullptr)) {
    int seen = 0;
    while (rcsHashTableIteratorNext(it)) ++seen;
    rcsDeleteHashTableIterator(it);
    if (seen != 150) r.problem("iteration saw %d entries of 150", seen);
  }
  rcsDeleteHashTable(t);
}

// More than a chunk of propagation cells queued at once: fixing one
// variable of an all-different removes its value from all the others.
void propagationQueue(ScenarioRun &r, int) {
  static CSint *vars[RCS_CHUNK_CAPACITY + 10];
  const int n = RCS_CHUNK_CAPACITY + 10;
  for (int i = 0; i < n; ++i)
    if (!r.step("cs_createCSint", (vars[i] = cs_createCSint(0, 2 * n)) != nullptr)) return;
  if (!r.step("cs_AllNeq", cs_AllNeq(vars, n))) return;
  cs_saveContext();
  if (!r.step("cs_EQ", cs_EQ(vars[0], 5))) return;
  cs_restoreContext();
  r.step("cs_EQ", cs_EQ(vars[1], 7));
}

// ---- Search drivers ----------------------------------------------------------------

// Six variables over [0, 6], all different, with v0 < v1 and v4 < v5:
// 1260 solutions, found by removing interior values (which makes bit
// vectors). The trail is filled close to the end of its first chunk first,
// so that the search grows it.
constexpr int NB_SEARCH_VARS = 6;
constexpr int NB_SEARCH_SOLUTIONS = 1260;
CSint *searchVars[NB_SEARCH_VARS];

void noUndo(void *, int) {}

bool buildSearchModel(ScenarioRun &r) {
  for (int i = 0; i < NB_SEARCH_VARS; ++i)
    if (!r.step("cs_createCSint", (searchVars[i] = cs_createCSint(0, NB_SEARCH_VARS)) != nullptr))
      return false;
  if (!r.step("cs_AllNeq", cs_AllNeq(searchVars, NB_SEARCH_VARS))) return false;
  if (!r.step("cs_Lt", cs_Lt(searchVars[0], searchVars[1]))) return false;
  if (!r.step("cs_Lt", cs_Lt(searchVars[4], searchVars[5]))) return false;
  while (_e._used < RCS_CHUNK_CAPACITY - 10) cs_backtrack(nullptr, 0, noUndo);
  return true;
}

// A solution left by a search must be one.
void checkSolution(ScenarioRun &r, const char *who) {
  for (int i = 0; i < NB_SEARCH_VARS; ++i) {
    CSint *v = searchVars[i];
    bool differs = true;
    for (int j = 0; j < i; ++j) differs = differs && searchVars[j]->_min != v->_min;
    if (v->_min != v->_max || !differs) {
      r.problem("%s left a state that is not a solution", who);
      return;
    }
  }
  if (searchVars[0]->_min >= searchVars[1]->_min || searchVars[4]->_min >= searchVars[5]->_min)
    r.problem("%s left a state that is not a solution", who);
}

int solutionsSeen;
void countSolution(CSint **, int) { ++solutionsSeen; }
void countCost(CSint **, int, CSint *) { ++solutionsSeen; }
int firstFree(CSint **array, int size) {
  for (int i = 0; i < size; ++i)
    if (array[i]->_min != array[i]->_max) return i;
  return -1;
}
int preferHigh(int, int value) { return -value; }
CSint **searchRows[2];
int firstFreeRow(CSint ***matrix, int nbRows, int nbCols) {
  for (int row = 0; row < nbRows; ++row)
    if (firstFree(matrix[row], nbCols) >= 0) return row;
  return -1;
}
int firstFreeInRow(int, CSint **rowVars, int nbCols) { return firstFree(rowVars, nbCols); }
int matrixScore(int row, int col, int value) { return (row + col + value) % 3; }

void searchScenario(ScenarioRun &r, int driver) {
  if (!buildSearchModel(r)) return;
  CSint **v = searchVars;
  const int n = NB_SEARCH_VARS;
  for (int row = 0; row < 2; ++row) searchRows[row] = v + 3 * row;
  cs_saveContext();
  solutionsSeen = 0;
  bool found = false;
  const char *name = "";
  switch (driver) {
    case 0: name = "cs_search"; found = cs_search(v, n, cs_findFreeVar); break;
    case 1: name = "cs_searchFail"; found = cs_searchFail(v, n, cs_findFreeVarNbElements, 50); break;
    case 2:
      name = "cs_Vsearch";
      found = cs_Vsearch(n, v[0], v[1], v[2], v[3], v[4], v[5], cs_findFreeVarNbElementsMin);
      break;
    case 3: name = "cs_findAll"; found = cs_findAll(v, n, cs_findFreeVar, countSolution); break;
    case 4: name = "cs_minimize"; found = cs_minimize(v, n, cs_findFreeVar, v[n - 1], countCost); break;
    case 5: name = "cs_searchCriteria"; found = cs_searchCriteria(v, n, firstFree, preferHigh); break;
    case 6:
      name = "cs_searchCriteriaFail";
      found = cs_searchCriteriaFail(v, n, firstFree, preferHigh, 50);
      break;
    case 7:
      name = "cs_searchMatrix";
      found = cs_searchMatrix(searchRows, 2, 3, firstFreeRow, firstFreeInRow, matrixScore);
      break;
    default:
      name = "cs_searchMatrixFail";
      found = cs_searchMatrixFail(searchRows, 2, 3, firstFreeRow, firstFreeInRow, matrixScore, 50);
      break;
  }
  bool leavesSolution = driver != 3 && driver != 4;
  if (found && leavesSolution) checkSolution(r, name);
  if (!r.recoverable(name, found)) return;
  if (driver == 3 && solutionsSeen != NB_SEARCH_SOLUTIONS)
    r.problem("cs_findAll reported %d solutions of %d", solutionsSeen, NB_SEARCH_SOLUTIONS);
  cs_restoreAll();
}

// ---- Value selectors, notify records, no-good sets and restarts -----------------------

bool rejectOdd(int, CSint **vars, int, void *) { return vars[0]->_min % 2 == 0; }
int doublingLimit(void *ext) { return *static_cast<int *>(ext) *= 2; }

// Host records, then the value-selector search with a notify record that
// rejects some solutions.
void selectorScenario(ScenarioRun &r, int) {
  CSvalueSelector *vs = cs_createValueSelector(nullptr, cs_getValueSelector(0)->next, nullptr);
  if (!r.step("cs_createValueSelector", vs != nullptr)) return;
  CSsearchNotify *notify = cs_createSearchNotify(nullptr);
  if (!r.step("cs_createSearchNotify", notify != nullptr)) {
    cs_freeValueSelector(vs);
    return;
  }
  cs_searchNotifySetFound(notify, rejectOdd);
  if (buildSearchModel(r)) {
    CSvalueSelector *sels[NB_SEARCH_VARS];
    for (int i = 0; i < NB_SEARCH_VARS; ++i) sels[i] = i == 0 ? vs : cs_getValueSelector(i % 5);
    cs_saveContext();
    bool found = cs_searchValueSelectorFail(searchVars, sels, NB_SEARCH_VARS, firstFree, 0, notify);
    if (found) checkSolution(r, "cs_searchValueSelectorFail");
    r.recoverable("cs_searchValueSelectorFail", found);
    cs_restoreAll();
  }
  cs_freeSearchNotify(notify);
  cs_freeValueSelector(vs);
}

// A no-good set made inside a context: storing, propagation, reduction, and
// its release by the restore.
void noGoodScenario(ScenarioRun &r, int) {
  static CSint *vars[3];
  for (auto &v : vars)
    if (!r.step("cs_createCSint", (v = cs_createCSint(0, 5)) != nullptr)) return;
  cs_saveContext();
  CSnoGoodSet *set = cs_createNoGoodSet(vars, 3, nullptr, 2, nullptr, nullptr);
  if (!r.step("cs_createNoGoodSet", set != nullptr)) return;
  int indices[] = {0, 1, 2};
  CSvalueSelection sels[] = {{CS_VALUE_SELECTION_EQ, 1}, {CS_VALUE_SELECTION_LE, 2}, {CS_VALUE_SELECTION_GT, 3}};
  // The third one evicts the first: the capacity is 2.
  for (int len = 1; len <= 3; ++len) {
    const int before = cs_getNbNoGoods(set);
    const CSnoGood *head = set->head;
    cs_addNoGood(set, indices + 3 - len, sels + 3 - len, len);
    const int expected = len < 3 ? len : 2;
    if (!r.step("cs_addNoGood", cs_getNbNoGoods(set) == expected && set->head != head,
                cs_getNbNoGoods(set) == before && set->head == head))
      return;
  }
  NoGoodElement e[] = {{CS_VALUE_SELECTION_NEQ, 4, 1}, {CS_VALUE_SELECTION_EQ, 0, 0}};
  if (!r.step("rcsAddNewNoGood", rcsAddNewNoGood(set, e, 2))) return;
  rcsReduceNoGood(set);
  cs_saveContext();
  r.recoverable("cs_EQ", cs_EQ(vars[1], 4));
  cs_restoreAll();
}

// Restarts on five pigeons in four holes: every run learns, the last one
// proves there is no solution.
void restartScenario(ScenarioRun &r, int) {
  static CSint *vars[5];
  for (auto &v : vars)
    if (!r.step("cs_createCSint", (v = cs_createCSint(0, 3)) != nullptr)) return;
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j)
      if (!r.step("cs_Neq", cs_Neq(vars[i], vars[j]))) return;
  CSnoGoodSet *set = cs_createNoGoodSet(vars, 5, nullptr, 0, nullptr, nullptr);
  if (!r.step("cs_createNoGoodSet", set != nullptr)) return;
  CSvalueSelector *sels[5];
  for (int i = 0; i < 5; ++i) sels[i] = cs_getValueSelector(i % 2 ? 4 : 0);
  int limit = 1;
  bool found = cs_searchValueSelectorRestartNG(vars, sels, 5, firstFree, doublingLimit, &limit, 0, set, nullptr);
  if (found) r.problem("cs_searchValueSelectorRestartNG solved five pigeons in four holes");
  r.recoverable("cs_searchValueSelectorRestartNG", found);
}

// ---- One scenario per constraint ---------------------------------------------------

// Operands with holes, a fixed one and plain intervals.
CSint *makeOperand(int i) {
  static int withHoles[] = {-3, -1, 0, 2, 4};
  static int otherHoles[] = {-1, 1, 3};
  switch (i) {
    case 0: return cs_createCSintFromDomain(withHoles, 5);
    case 1: return CSINT(2);
    case 2: return cs_createCSint(-2, 3);
    case 3: return cs_createCSintFromDomain(otherHoles, 3);
    default: return cs_createCSint(0, 2);
  }
}

// Posts kind over operands made for it; false when the scenario stops.
bool postOnce(ScenarioRun &r, const rel::ConstraintKind &kind, CSint **x, int *k, int n, bool alias,
              CSint **result) {
  for (int i = 0; i < n; ++i) {
    x[i] = alias && i > 0 ? x[0] : makeOperand(i);
    if (!r.step("operand", x[i] != nullptr)) return false;
  }
  static const int ints[] = {2, -1, 3, 1, -2};
  for (int i = 0; i < n || i < 1; ++i) k[i] = ints[i];
  // Even parity over 0 .. 3 where 3 is barred after an odd value: accepts
  // words over these operands and prunes some values.
  static const int automaton[] = {2, 4, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, -1};
  if (kind.ints == rel::Ints::Automaton)
    for (size_t i = 0; i < sizeof automaton / sizeof automaton[0]; ++i) k[i] = automaton[i];
  // Three rows that fit these operands' domains.
  static const int rows[] = {3, 2, 2, 3, 3, 0, 0, 2, -2, 1, 1, 4, 2, 3, -1, 2};
  if (kind.ints == rel::Ints::Rows)
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) k[i] = rows[i];
  if (kind.postRelation) {
    *result = nullptr;
    return r.step(kind.name, kind.postRelation(x, n, k));
  }
  *result = kind.postFunction(x, n, k);
  return r.step(kind.name, *result != nullptr);
}

// Narrows every operand: removes an interior value, then fixes the first.
bool narrowOperands(ScenarioRun &r, CSint **x, int n) {
  for (int i = 0; i < n; ++i) {
    CSint *v = x[i];
    if (v->_max - v->_min >= 2 && !r.step("cs_NEQ", cs_NEQ(v, v->_min + 1))) return false;
  }
  if (n > 0 && !r.step("cs_EQ", cs_EQ(x[0], x[0]->_max))) return false;
  return true;
}

void constraintScenario(ScenarioRun &r, int index) {
  const rel::ConstraintKind &kind = rel::constraintKinds[index];
  // Operand storage the constraints may keep until cs_end.
  static CSint *operands[8][5];
  static int ints[8][16];
  int lo = kind.minArity, hi = kind.maxArity < 3 ? kind.maxArity : 3;
  int round = 0;
  for (int n = lo; n <= hi; n += (hi > lo ? hi - lo : 1)) {
    CSint *result;
    // Posted with no context saved: it lives until cs_end.
    if (!postOnce(r, kind, operands[round], ints[round], n, false, &result)) return;
    ++round;
    // Posted, propagated into and undone by restoring.
    cs_saveContext();
    if (!postOnce(r, kind, operands[round], ints[round], n, false, &result)) return;
    if (!narrowOperands(r, operands[round], n)) return;
    cs_restoreContext();
    ++round;
    // Posted and kept by accepting, with one variable in every position.
    cs_saveContext();
    if (!postOnce(r, kind, operands[round], ints[round], n, true, &result)) return;
    if (!narrowOperands(r, operands[round], n > 0 ? 1 : 0)) return;
    cs_acceptContext();
    ++round;
    if (hi == lo) break;
  }
}

// ---- Event constraints and profilers ---------------------------------------------------

CSint *eventVars[4];

// Each instantiation of eventVars[0..3) removes its value from eventVars[3]
// (a unary relation, charged to the event constraint while profiling) and
// posts eventVars[3] <= the instantiated variable.
bool narrowAndPost(int value, int index, CSint **vars, int, void *) {
  return cs_NEQ(eventVars[3], value) && cs_Le(eventVars[3], vars[index]);
}
bool allKnown(CSint **, int, void *) { return cs_GE(eventVars[3], 0); }
bool changed(CSint *, int, int value, CSint **, int, void *) { return cs_NEQ(eventVars[3], value + 20); }
bool conflicted(CSint *, int, CSvalueSelection *, CSint **, int, void *) { return true; }

// Whether the newest links of vars[0..n) belong to one record named name.
bool attached(CSint **vars, int n, const char *name) {
  for (int i = 0; i < n; ++i)
    if (!vars[i]->_constraints || std::strcmp(vars[i]->_constraints->_constraint->_info->_name, name))
      return false;
  return true;
}

// The profile text, and how many data lines it has (-1: "error" instead).
std::string writtenProfile(Profiler *p, int *dataLines) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  cs_profilerWrite(p, f);
  std::fclose(f);
  std::string text(buf, len);
  std::free(buf);
  size_t at = text.find("__DATA__\n");
  *dataLines = at == std::string::npos || text.compare(at + 9, std::string::npos, "error\n") == 0 ? -1 : 0;
  for (size_t i = at + 9; *dataLines >= 0 && i < text.size(); ++i) *dataLines += text[i] == '\n';
  return text;
}

// Two profilers count a small model's propagation; one is written to a
// stream and to a file, one deleted, the rest released by cs_end.
void profilers(ScenarioRun &r, int) {
  Profiler *a = cs_createProfiler(CS_PROFILER_CONSTRAINT);
  if (!r.step("cs_createProfiler", a != nullptr)) return;
  Profiler *b = cs_createProfiler(CS_PROFILER_CONSTRAINT);
  if (!r.step("cs_createProfiler", b != nullptr)) return;
  cs_enableProfiler(a);
  cs_enableProfiler(b);
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9), *z = cs_createCSint(0, 9);
  if (!r.step("cs_createCSint", x && y && z)) return;
  if (!r.step("cs_Le", cs_Le(x, y))) return;
  if (!r.step("cs_Neq", cs_Neq(y, z))) return;
  // A report without memory for its counter entry is lost: the narrowing
  // itself succeeds.
  if (!r.recoverable("rcsSetMin", rcsSetMin(x, 2))) return;
  cs_saveContext();
  if (!r.recoverable("rcsSetValue", rcsSetValue(z, 5))) return;
  if (!r.recoverable("rcsSetValue", rcsSetValue(y, 5))) return;
  cs_restoreContext();
  cs_disableProfiler(a);
  int lines;
  writtenProfile(b, &lines);
  if (!r.step("cs_profilerWrite", lines == 2, lines == -1)) return;
  char path[] = "/tmp/qorv_sweep_XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  bool written = fd >= 0 && cs_profilerWriteFile(b, path);
  std::remove(path);
  if (!r.step("cs_profilerWriteFile", written, written)) return;
  cs_deleteProfiler(a);
}

// Every event constructor, with callbacks that narrow (through unary
// relations, charged while profiling) and post from inside propagation.
void eventConstraints(ScenarioRun &r, int) {
  Profiler *p = cs_createProfiler(CS_PROFILER_CONSTRAINT);
  if (!r.step("cs_createProfiler", p != nullptr)) return;
  cs_enableProfiler(p);
  for (CSint *&v : eventVars)
    if (!r.step("cs_createCSint", (v = cs_createCSint(0, 9)) != nullptr)) return;
  CSint **x = eventVars;
  if (!r.step("cs_eventKnown", cs_eventKnown(x, 3, narrowAndPost, nullptr))) return;
  if (!r.step("cs_eventAllKnown", cs_eventAllKnown(x, 3, allKnown, nullptr))) return;
  // The constructors without a result post nothing, or part of the links,
  // when memory runs out.
  cs_eventNewMin(x, 3, changed, nullptr);
  if (!r.step("cs_eventNewMin", attached(x, 3, "cs_eventNewMin"), true)) return;
  cs_eventNewMax(x, 3, changed, nullptr);
  if (!r.step("cs_eventNewMax", attached(x, 3, "cs_eventNewMax"), true)) return;
  cs_eventNeq(x, 3, changed, nullptr);
  if (!r.step("cs_eventNeq", attached(x, 3, "cs_eventNeq"), true)) return;
  cs_eventConflict(x, 4, conflicted, nullptr);
  if (!r.step("cs_eventConflict", attached(x, 4, "cs_eventConflict"), true)) return;
  cs_saveContext();
  // A lookup of the unary relations' info that runs out of memory leaves
  // the relation unprofiled: the narrowing succeeds all the same.
  if (!r.recoverable("rcsSetMin", rcsSetMin(x[0], 3))) return;
  if (!r.recoverable("rcsRemoveValue", rcsRemoveValue(x[1], 5))) return;
  if (!r.recoverable("rcsSetValue", rcsSetValue(x[0], 7))) return;
  if (!r.recoverable("rcsSetValue", rcsSetValue(x[1], 8))) return;
  if (!r.recoverable("rcsSetValue", rcsSetValue(x[2], 9))) return;
  cs_restoreContext();
  cs_saveContext();
  if (!r.recoverable("rcsSetValue", rcsSetValue(x[1], 2))) return;
  r.recoverable("rcsSetValue", rcsSetValue(x[3], 4));  // below x[1]: fails
  cs_restoreContext();
  // Nothing to wait for: the callback runs at once, and its relation's
  // lookup may run out of memory as in propagation.
  r.recoverable("cs_eventAllKnown", cs_eventAllKnown(x, 0, allKnown, nullptr));
}

std::vector<Scenario> scenarios() {
  std::vector<Scenario> list = {
      {"lifecycle", lifecycle, 0, true},
      {"variables", variables, 0, false},
      {"contexts_and_undo", contexts, 0, false},
      {"printing", printing, 0, false},
      {"hash_table", hashTable, 0, false},
      {"propagation_queue", propagationQueue, 0, false},
      {"profilers", profilers, 0, false},
      {"event_constraints", eventConstraints, 0, false},
  };
  static const char *const drivers[] = {"cs_search",         "cs_searchFail",         "cs_Vsearch",
                                        "cs_findAll",        "cs_minimize",           "cs_searchCriteria",
                                        "cs_searchCriteriaFail", "cs_searchMatrix", "cs_searchMatrixFail"};
  for (int i = 0; i < 9; ++i) list.push_back({std::string("search_") + drivers[i], searchScenario, i, false});
  list.push_back({"value_selector_search", selectorScenario, 0, false});
  list.push_back({"no_good_set", noGoodScenario, 0, false});
  list.push_back({"restart_search_with_no_goods", restartScenario, 0, false});
  for (int i = 0; i < rel::nbConstraintKinds; ++i)
    list.push_back({std::string("post_") + rel::constraintKinds[i].name, constraintScenario, i, false});
  return list;
}

// ---- The sweep ------------------------------------------------------------------------

long sweptTotal;

// Ends a run: invariants, restore, cs_end, and every tracked block released.
void finish(ScenarioRun &r, const char *when) {
  char why[300];
  if (initialised()) {
    if (!rel::checkAllVariables(why, sizeof why)) r.problem("%s: %s", when, why);
    cs_restoreAll();
    if (!rel::checkAllVariables(why, sizeof why)) r.problem("%s, after cs_restoreAll: %s", when, why);
  }
  cs_end();
  // Call-site texts and the storage kept for the next session outlive
  // cs_end; dropped so that they count as released and the next run
  // symbolises and allocates the same way.
  rcsForgetCallSites();
  rcsReleaseKeptStorage();
  long numbers[8];
  long live = rel::liveBlocks(numbers, 8);
  if (live) {
    std::string list;
    for (long i = 0; i < live && i < 8; ++i) list += " #" + std::to_string(numbers[i]);
    r.problem("%s: %ld blocks still allocated after cs_end (allocations%s)", when, live, list.c_str());
  }
  rel::stopTracking();
}

// Runs a scenario once; k = 0 is the run without failure.
ScenarioRun runOnce(const Scenario &s, long k, const std::vector<bool> *expected, long *allocations) {
  ScenarioRun r(k == 0, expected);
  rcsForgetCallSites();
  rcsReleaseKeptStorage();
  rel::startTracking();
  if (!s.ownsInit) {
    cs_init();
    cs_setErrHandler(CS_ERR_NO_MEMORY, countingNoMemory, nullptr);
  }
  long before = rel::allocationsCounted();
  rel::failAllocationAt(k);
  s.run(r, s.arg);
  bool reached = rel::failurePointReached();
  rel::failAllocationAt(0);
  if (allocations) *allocations = rel::allocationsCounted() - before;
  if (k > 0 && !reached) r.problem("allocation %ld was never made: the scenario is not repeatable", k);
  char when[64];
  std::snprintf(when, sizeof when, "failing allocation %ld", k);
  finish(r, when);
  // The library starts afresh.
  rel::startTracking();
  cs_init();
  if (cs_getErr() != CS_ERR_NONE || !initialised()) r.problem("%s: a fresh cs_init failed", when);
  cs_end();
  rcsReleaseKeptStorage();
  if (rel::liveBlocks()) r.problem("%s: a fresh cs_init/cs_end leaked", when);
  rel::stopTracking();
  return r;
}

class AllocationSweep : public ::testing::TestWithParam<Scenario> {};

TEST_P(AllocationSweep, EveryFailurePointFailsAsDocumentedAndLeaksNothing) {
  const Scenario &s = GetParam();
  long n = 0;
  ScenarioRun calibration = runOnce(s, 0, nullptr, &n);
  ASSERT_EQ(calibration.problems(), "") << "run without failure";
  ASSERT_GT(n, 0) << "the scenario allocates nothing";
  std::string problems;
  for (long k = 1; k <= n && problems.size() < 8000; ++k) {
    ScenarioRun r = runOnce(s, k, &calibration.results(), nullptr);
    problems += r.problems();
  }
  sweptTotal += n;
  std::printf("%s: %ld failure points swept\n", s.name.c_str(), n);
  EXPECT_EQ(problems, "");
}

INSTANTIATE_TEST_SUITE_P(Scenarios, AllocationSweep, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &info) { return info.param.name; });

// cs_init that ran out of memory for the unary constraint-info table
// reported -3 but stayed initialised, with no table. Any failure leaves the
// library uninitialised, as one in the pools does, with everything released.
TEST(CsInitWithoutMemory, StaysUninitialisedAndReleasesWhatItMade) {
  rcsReleaseKeptStorage();  // every cs_init below allocates all it needs
  rel::startTracking();
  cs_init();
  long n = rel::allocationsCounted();
  cs_end();
  rcsReleaseKeptStorage();
  rel::stopTracking();
  for (long k = 1; k <= n; ++k) {
    rel::startTracking();
    rel::failAllocationAt(k);
    cs_init();
    rel::failAllocationAt(0);
    bool nowInitialised = initialised();
    int err = cs_getErr();
    cs_end();
    long live = rel::liveBlocks();
    rel::stopTracking();
    EXPECT_FALSE(nowInitialised) << "allocation " << k << " of " << n << " failed";
    EXPECT_EQ(err, CS_ERR_NO_MEMORY) << "allocation " << k << " of " << n << " failed";
    EXPECT_EQ(live, 0) << "allocation " << k << " of " << n << " failed";
  }
}

class SweepTotal : public ::testing::Environment {
  void TearDown() override { std::printf("allocation sweep: %ld failure points swept\n", sweptTotal); }
};
[[maybe_unused]] ::testing::Environment *const sweepTotal =
    ::testing::AddGlobalTestEnvironment(new SweepTotal);

}  // namespace
