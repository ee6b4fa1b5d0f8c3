// Depth-first search with chronological backtracking, the ready-made
// variable selections, and the search statistics.
//
// A level chooses a variable, saves one context and posts one value after
// another with cs_EQ, recursing after each that propagates. Between values it
// restores the context and saves it again, so every value is tried against
// the state the level was entered with. A level that runs out of values
// accepts its (by then empty) context and returns false. A level that finds a
// solution, reaches the fail limit or sees a cancel request returns at once
// and keeps its context: the solution, or the branch that was being explored,
// stays in the variables.
//
// The ascending searches allocate nothing; the scored searches keep one bit
// vector per level recording the values already tried.
#include "qorv_internal.h"

#include <cstdarg>
#include <cstdlib>

// ---- Search state ----------------------------------------------------------------
//
// Shared by every driver of this module. A driver resets the counters and the
// cancel flag when it starts; they keep their values after it returns, so the
// statistics describe the last search.

namespace {

int rcsNbFails;
int rcsNbChoicePoints;
bool rcsCancelSearch;
bool succeed;  // cs_findAll: a solution was reported

void startSearch() {
  rcsNbFails = 0;
  rcsNbChoicePoints = 0;
  rcsCancelSearch = false;
}

inline bool failLimitReached(int maxFails) { return maxFails > 0 && rcsNbFails >= maxFails; }

}  // namespace

void cs_cancelSearch(void) { rcsCancelSearch = true; }
int cs_getNbFails(void) { return rcsNbFails; }
int cs_getNbChoicePoints(void) { return rcsNbChoicePoints; }

// ---- Variable selection ------------------------------------------------------------

CSint *cs_findFreeVar(CSint **array, int size) {
  for (int i = 0; i < size; ++i)
    if (array[i]->_min < array[i]->_max) return array[i];
  return nullptr;
}

CSint *cs_findFreeVarNbElements(CSint **array, int size) {
  CSint *best = nullptr;
  for (int i = 0; i < size; ++i) {
    CSint *v = array[i];
    if (v->_nbElements > 1 && (!best || v->_nbElements < best->_nbElements)) {
      best = v;
      if (best->_nbElements == 2) break;  // no free variable has fewer
    }
  }
  return best;
}

CSint *cs_findFreeVarNbElementsMin(CSint **array, int size) {
  CSint *best = nullptr;
  for (int i = 0; i < size; ++i) {
    CSint *v = array[i];
    if (v->_nbElements > 1 &&
        (!best || v->_nbElements < best->_nbElements ||
         (v->_nbElements == best->_nbElements && v->_min < best->_min)))
      best = v;
  }
  return best;
}

CSint *cs_findFreeVarNbConstraints(CSint **array, int size) {
  CSint *best = nullptr;
  for (int i = 0; i < size; ++i) {
    CSint *v = array[i];
    if (v->_nbElements > 1 && (!best || v->_nbConstraints > best->_nbConstraints)) best = v;
  }
  return best;
}

// ---- Ascending search ---------------------------------------------------------------

namespace {

// What every level of one ascending search shares.
struct AscendingSearch {
  CSint **array;
  int size;
  FindFreeVarFunc select;
  int maxFails;  // <= 0: no limit
  bool all;      // enumerate: report each solution to found and go on
  void (*found)(CSint **array, int size);
};

// One decision level; true when a solution was found (never when enumerating).
// A context that cannot be saved (no memory) ends the level like an exhausted
// one, with nothing of its own left on the stack.
bool ascendingLevel(const AscendingSearch &s) {
  CSint *v = s.select(s.array, s.size);
  if (!v) {
    if (!s.all) return true;
    s.found(s.array, s.size);
    succeed = true;
    return false;
  }
  const int lo = v->_min;
  const int hi = v->_max;
  // Each restore brings these bits back to their state at entry, and hi is
  // always among them, which ends the skipping loop.
  const Domain *const d = v->_domain;
  if (cs_saveContext() == 0) return false;
  for (int w = lo;; ++w) {
    while (d && !rcsBitIsOn(d, w)) ++w;
    ++rcsNbChoicePoints;
    if (rcsCancelSearch) return false;
    if (cs_EQ(v, w)) {
      if (ascendingLevel(s)) return true;
    } else {
      ++rcsNbFails;  // an exhausted subtree below is not counted again
    }
    if (failLimitReached(s.maxFails)) return false;
    if (cs_restoreAndSaveContext() == 0) return false;
    if (w == hi) {
      cs_acceptContext();
      return false;
    }
  }
}

}  // namespace

bool cs_searchFail(CSint **array, int size, FindFreeVarFunc select, int maxFails) {
  if (!rcsValidArray(array, size)) return false;
  startSearch();
  return ascendingLevel({array, size, select, maxFails, false, nullptr});
}

bool cs_search(CSint **array, int size, FindFreeVarFunc select) {
  return cs_searchFail(array, size, select, 0);
}

bool cs_Vsearch(int size, CSint *first, ...) {
  if (size < 1 || !rcsValidCall(first)) return false;
  va_list ap;
  va_start(ap, first);
  bool valid = rcsValidList(size - 1, ap);
  va_end(ap);
  if (!valid) return false;
  auto **array = static_cast<CSint **>(rcsAllocate(sizeof(CSint *) * (size_t)size));
  if (!array) return false;
  va_start(ap, first);
  array[0] = first;
  for (int i = 1; i < size; ++i) array[i] = va_arg(ap, CSint *);
  FindFreeVarFunc select = va_arg(ap, FindFreeVarFunc);
  va_end(ap);
  bool result = cs_search(array, size, select);
  std::free(array);
  return result;
}

bool cs_findAll(CSint **array, int size, FindFreeVarFunc select,
                void (*found)(CSint **array, int size)) {
  if (!rcsValidArray(array, size)) return false;
  startSearch();
  succeed = false;
  ascendingLevel({array, size, select, 0, true, found});
  return succeed;
}

// Each new search runs at the caller's level under every bound posted so far,
// so the solutions reported improve strictly.
bool cs_minimize(CSint **array, int size, FindFreeVarFunc select, CSint *cost,
                 void (*found)(CSint **array, int size, CSint *cost)) {
  if (!rcsValidArray(array, size) || !cost) return false;
  startSearch();
  const int c = cs_saveContext();
  if (c == 0) return false;
  const AscendingSearch s = {array, size, select, 0, false, nullptr};
  if (!ascendingLevel(s)) return false;
  for (;;) {
    const int b = cost->_min;
    found(array, size, cost);
    cs_restoreContextUntil(c);
    if (!cs_LT(cost, b) || !ascendingLevel(s)) return true;
  }
}

// ---- Scored search ----------------------------------------------------------------

namespace {

// The values a scored level has tried, over the variable's initial interval;
// released on every way out of the level.
struct TriedSet {
  Domain *set;
  explicit TriedSet(const CSint *v) : set(rcsCreateDomain(v->_initMin, v->_initMax)) {}
  ~TriedSet() {
    if (set) rcsDeleteDomain(set);
  }
  TriedSet(const TriedSet &) = delete;
  TriedSet &operator=(const TriedSet &) = delete;
};

// One decision level on v: tries its values by increasing score(w), ties to
// the smaller value, and calls descend() after each that propagates.
template <typename Score, typename Descend>
bool scoredLevel(CSint *v, int maxFails, Score score, Descend descend) {
  const int lo = v->_min;
  const int hi = v->_max;
  const Domain *const d = v->_domain;
  TriedSet tried(v);
  if (!tried.set) return false;
  // The count at entry. Read again after a restore it would be the same,
  // except after a cancel below, when the restore undid only the deeper
  // level's context and v is still fixed.
  const int count = v->_nbElements;
  if (cs_saveContext() == 0) return false;
  for (int n = 0; n < count; ++n) {
    // When no untried value scores below the maximum, lo - 1 is posted and
    // fails. For lo = INT_MIN it wraps to INT_MAX, which v cannot hold: a
    // variable with a tried set spans less than the whole range.
    int best = static_cast<int>(static_cast<unsigned>(lo) - 1u);
    int bestScore = INT_MAX;
    for (int w = lo;; ++w) {
      if (rcsBitIsOn(tried.set, w) && (!d || rcsBitIsOn(d, w))) {
        const int s = score(w);
        if (s < bestScore) {
          best = w;
          bestScore = s;
        }
      }
      if (w == hi) break;
    }
    rcsDomainOff(tried.set, best);
    ++rcsNbChoicePoints;
    if (rcsCancelSearch) return false;
    if (cs_EQ(v, best)) {
      if (descend()) return true;
    } else {
      ++rcsNbFails;
    }
    if (failLimitReached(maxFails)) return false;
    if (cs_restoreAndSaveContext() == 0) return false;
  }
  cs_acceptContext();
  return false;
}

struct CriteriaSearch {
  CSint **array;
  int size;
  FindFreeVarIndexFunc select;
  CriteriaFunc criteria;
  int maxFails;
};

bool criteriaLevel(const CriteriaSearch &s) {
  const int i = s.select(s.array, s.size);
  if (i < 0) return true;
  return scoredLevel(
      s.array[i], s.maxFails, [&s, i](int w) { return s.criteria(i, w); },
      [&s] { return criteriaLevel(s); });
}

}  // namespace

bool cs_searchCriteriaFail(CSint **array, int size, FindFreeVarIndexFunc select,
                           CriteriaFunc criteria, int maxFails) {
  if (!rcsValidArray(array, size)) return false;
  startSearch();
  return criteriaLevel({array, size, select, criteria, maxFails});
}

bool cs_searchCriteria(CSint **array, int size, FindFreeVarIndexFunc select,
                       CriteriaFunc criteria) {
  return cs_searchCriteriaFail(array, size, select, criteria, 0);
}

namespace {

// The library is initialised and matrix holds nbRows rows of nbCols
// variables.
bool validMatrix(CSint *const *const *matrix, int nbRows, int nbCols) {
  if (!rcsIsInitialised() || (nbRows > 0 && !matrix)) return false;
  for (int r = 0; r < nbRows; ++r)
    if (!rcsValidArray(matrix[r], nbCols)) return false;
  return true;
}

}  // namespace

// The row handed down is asked for right after the decision propagated; a
// row found complete sends the level back to findFreeRow.
bool _searchMatrixFail(CSint ***matrix, int nbRows, int nbCols, int row,
                       FindFreeRowFunc findFreeRow, FindFreeVarInRowFunc findFreeVarInRow,
                       MatrixCriteriaFunc criteria, int maxFails) {
  if (row < 0) return true;
  int col = findFreeVarInRow(row, matrix[row], nbCols);
  while (col < 0) {
    row = findFreeRow(matrix, nbRows, nbCols);
    if (row < 0) return true;
    col = findFreeVarInRow(row, matrix[row], nbCols);
  }
  return scoredLevel(
      matrix[row][col], maxFails, [=](int w) { return criteria(row, col, w); },
      [=] {
        return _searchMatrixFail(matrix, nbRows, nbCols, findFreeRow(matrix, nbRows, nbCols),
                                 findFreeRow, findFreeVarInRow, criteria, maxFails);
      });
}

bool cs_searchMatrixFail(CSint ***matrix, int nbRows, int nbCols, FindFreeRowFunc findFreeRow,
                         FindFreeVarInRowFunc findFreeVarInRow, MatrixCriteriaFunc criteria,
                         int maxFails) {
  if (!validMatrix(matrix, nbRows, nbCols)) return false;
  startSearch();
  return _searchMatrixFail(matrix, nbRows, nbCols, findFreeRow(matrix, nbRows, nbCols),
                           findFreeRow, findFreeVarInRow, criteria, maxFails);
}

bool cs_searchMatrix(CSint ***matrix, int nbRows, int nbCols, FindFreeRowFunc findFreeRow,
                     FindFreeVarInRowFunc findFreeVarInRow, MatrixCriteriaFunc criteria) {
  return cs_searchMatrixFail(matrix, nbRows, nbCols, findFreeRow, findFreeVarInRow, criteria, 0);
}

// ---- Statistics ------------------------------------------------------------------

void cs_fprintStats(FILE *stream) {
  std::fprintf(stream, "\nNb Fails = %d\n", rcsNbFails);
  std::fprintf(stream, "Nb Choice Points = %d\n", rcsNbChoicePoints);
  std::fprintf(stream, "Heap Size = %d\n", _rcsEventHeapSize());
}

void cs_printStats(void) { cs_fprintStats(stdout); }

// ---- Value selectors ---------------------------------------------------------------
//
// A built-in selector reads its variable afresh at every call and keeps its
// cursor in the int that ext points to: a value for the one-per-value
// selectors, the number of alternatives given for the two-way ones. The
// search calls them only in the level's entry state.

namespace {

inline int &cursor(void *ext) { return *static_cast<int *>(ext); }

// The lower middle of x's bounds.
inline int middle(const CSint *x) {
  return static_cast<int>(x->_min + ((long long)x->_max - x->_min) / 2);
}

bool minToMaxInit(int index, CSint **array, int, void *ext) {
  cursor(ext) = array[index]->_min;
  return true;
}

// The first value at or above the cursor. Past INT_MAX the cursor wraps to
// INT_MIN, which ends the values unless INT_MIN is one of them (a domain of
// every int, which no search enumerates).
bool minToMaxNext(CSvalueSelection *result, int index, CSint **array, int, void *ext) {
  CSint *x = array[index];
  int &c = cursor(ext);
  if (c == INT_MIN && x->_min > INT_MIN) return false;
  int w = c > x->_min ? c : x->_min;
  if (w > x->_max) return false;
  if (!rcsIsIn(x, w)) w = cs_getNextValue(x, w);  // w < _max here: _max is in
  *result = {CS_VALUE_SELECTION_EQ, w};
  c = static_cast<int>(static_cast<unsigned>(w) + 1u);
  return true;
}

bool maxToMinInit(int index, CSint **array, int, void *ext) {
  cursor(ext) = array[index]->_max;
  return true;
}

// The mirror image: past INT_MIN the cursor wraps to INT_MAX.
bool maxToMinNext(CSvalueSelection *result, int index, CSint **array, int, void *ext) {
  CSint *x = array[index];
  int &c = cursor(ext);
  if (c == INT_MAX && x->_max < INT_MAX) return false;
  int w = c < x->_max ? c : x->_max;
  if (w < x->_min) return false;
  if (!rcsIsIn(x, w)) w = cs_getPreviousValue(x, w);
  *result = {CS_VALUE_SELECTION_EQ, w};
  c = static_cast<int>(static_cast<unsigned>(w) - 1u);
  return true;
}

bool twoWayInit(int, CSint **, int, void *ext) {
  cursor(ext) = 0;
  return true;
}

bool lowerAndUpperNext(CSvalueSelection *result, int index, CSint **array, int, void *ext) {
  const CSint *x = array[index];
  int &c = cursor(ext);
  if (c > 1) return false;
  const int mid = middle(x);
  result->value = mid;
  if (c == 0) {
    result->method = CS_VALUE_SELECTION_LE;
    c = 1;
    return true;
  }
  result->method = CS_VALUE_SELECTION_GT;
  if (x->_max <= mid) return false;
  c = 2;
  return true;
}

// The upper part starts above _min, so it is never the whole domain.
bool upperAndLowerNext(CSvalueSelection *result, int index, CSint **array, int, void *ext) {
  const CSint *x = array[index];
  int &c = cursor(ext);
  if (c > 1) return false;
  int mid = middle(x);
  if (x->_nbElements >= 2 && mid == x->_min) ++mid;
  result->value = mid;
  if (c == 0) {
    result->method = CS_VALUE_SELECTION_GE;
    c = 1;
    return true;
  }
  result->method = CS_VALUE_SELECTION_LT;
  if (x->_min >= mid) return false;
  c = 2;
  return true;
}

// The ceil(n/2)-th smallest value.
int median(const CSint *x) {
  const int n = x->_nbElements;
  int w = x->_min;
  if (n <= 2) return w;
  for (int step = (n + 1) / 2 - 1; step > 0; --step) w = cs_getNextValue(const_cast<CSint *>(x), w);
  return w;
}

bool medianAndRestNext(CSvalueSelection *result, int index, CSint **array, int, void *ext) {
  const CSint *x = array[index];
  int &c = cursor(ext);
  if (c > 1) return false;
  result->value = median(x);
  if (c == 0) {
    result->method = CS_VALUE_SELECTION_EQ;
    c = 1;
    return true;
  }
  if (x->_nbElements < 2) return false;
  result->method = CS_VALUE_SELECTION_NEQ;
  c = 2;
  return true;
}

CSvalueSelector rcsVSMinToMax = {minToMaxInit, minToMaxNext, nullptr};
CSvalueSelector rcsVSMaxToMin = {maxToMinInit, maxToMinNext, nullptr};
CSvalueSelector rcsVSLowerAndUpper = {twoWayInit, lowerAndUpperNext, nullptr};
CSvalueSelector rcsVSUpperAndLower = {twoWayInit, upperAndLowerNext, nullptr};
CSvalueSelector rcsVSMedianAndRest = {twoWayInit, medianAndRestNext, nullptr};

CSvalueSelector *const builtInSelectors[] = {&rcsVSMinToMax, &rcsVSMaxToMin, &rcsVSLowerAndUpper,
                                             &rcsVSUpperAndLower, &rcsVSMedianAndRest};

}  // namespace

CSvalueSelector *cs_createValueSelector(CSvalueSelectorInitFunc init, CSvalueSelectorNextFunc next,
                                        CSvalueSelectorEndFunc end) {
  auto *vs = static_cast<CSvalueSelector *>(rcsAllocate(sizeof(CSvalueSelector)));
  if (vs) *vs = {init, next, end};
  return vs;
}

void cs_freeValueSelector(CSvalueSelector *vs) { std::free(vs); }

CSvalueSelector *cs_getValueSelector(int id) {
  if (id < 0 || id >= static_cast<int>(sizeof builtInSelectors / sizeof builtInSelectors[0]))
    return nullptr;
  return builtInSelectors[id];
}

bool cs_initValueSelector(CSvalueSelector *vs, int index, CSint **array, int size, void *ext) {
  return !vs->init || vs->init(index, array, size, ext);
}

bool cs_selectNextValue(CSvalueSelection *result, CSvalueSelector *vs, int index, CSint **array,
                        int size, void *ext) {
  return vs->next(result, index, array, size, ext);
}

bool cs_endValueSelector(CSvalueSelector *vs, int index, CSint **array, int size, void *ext) {
  return !vs->end || vs->end(index, array, size, ext);
}

bool cs_selectValue(CSint *x, const CSvalueSelection *selection) {
  if (!rcsValidCall(x, selection)) return false;
  const int v = selection->value;
  switch (selection->method) {
    case CS_VALUE_SELECTION_EQ: return cs_EQ(x, v);
    case CS_VALUE_SELECTION_NEQ: return cs_NEQ(x, v);
    case CS_VALUE_SELECTION_LE: return cs_LE(x, v);
    case CS_VALUE_SELECTION_LT: return cs_LT(x, v);
    case CS_VALUE_SELECTION_GE: return cs_GE(x, v);
    case CS_VALUE_SELECTION_GT: return cs_GT(x, v);
    default: return false;
  }
}

// ---- Search with value selectors ------------------------------------------------------
//
// A level asks its selector for every alternative in the level's entry state,
// one ahead of the one it tries, so that it knows whether the alternative
// being tried is the last. Each alternative has a context of its own, undone
// before the next. A run that reaches its fail limit at a failed posting
// turns the branch into no-goods: the decisions that were not last
// alternatives lead to failure, and so does the negation of a last
// alternative together with the decisions above it.

namespace {

CSsearchNotify emptyNotify;

// Scratch space for building no-goods; released when the restart driver returns.
NoGoodElement *rcsTmpOp;
int rcsTmpOpSize;

void releaseTmpOp() {
  std::free(rcsTmpOp);
  rcsTmpOp = nullptr;
  rcsTmpOpSize = 0;
}

struct SearchNode {
  SearchNode *parent;
  int index;
  CSvalueSelection *_pVS;  // the alternative being tried
  CSvalueSelection *_nVS;  // the first alternative, once it has failed
  bool last;               // _pVS is the level's last alternative
};

// What every level of one run shares.
struct SelectorRun {
  CSint **vars;
  CSvalueSelector **selectors;
  int nbVars;
  FindFreeVarIndexFunc select;
  CSsearchNotify *notify;
  int maxFails;  // of this run; <= 0: no limit
  CSnoGoodSet *ngs;
  int fails;  // counted in this run
};

inline bool runLimitReached(const SelectorRun &r) { return r.maxFails > 0 && r.fails >= r.maxFails; }

inline NoGoodElement elementOf(const CSvalueSelection &s, int index) {
  return {s.method, s.value, index};
}

// Writes the selections of the positive nodes from n to the root, root
// first, at the start of rcsTmpOp; returns how many.
int positivePath(const SearchNode *n) {
  int count = 0;
  for (const SearchNode *p = n; p; p = p->parent) count += !p->last;
  int k = count;
  for (const SearchNode *p = n; p; p = p->parent)
    if (!p->last) rcsTmpOp[--k] = elementOf(*p->_pVS, p->index);
  return count;
}

// The no-goods of the branch ending at node (at depth level), whose posting
// failed; false when memory ran out.
bool extractNoGood(SearchNode *node, int level, CSnoGoodSet *ngs) {
  const int need = level + 1;
  if (rcsTmpOpSize < need) {
    releaseTmpOp();
    rcsTmpOp = static_cast<NoGoodElement *>(rcsAllocate(sizeof(NoGoodElement) * (size_t)need));
    if (!rcsTmpOp) return false;
    rcsTmpOpSize = need;
  }
  const SearchNode *lowest = node;
  while (lowest && lowest->last) lowest = lowest->parent;
  if (!lowest) return false;  // no positive decision: nothing to learn
  if (!rcsAddNewNoGood(ngs, rcsTmpOp, positivePath(node))) return false;
  // A last alternative is reached only after its siblings failed, so the
  // decisions above it refute its negation.
  for (const SearchNode *v = lowest->parent; v; v = v->parent) {
    if (!v->last) continue;
    const int len = positivePath(v->parent);
    const CSvalueSelection &s = *v->_pVS;
    rcsTmpOp[len] = {rcsNegateMethod(s.method), s.value, v->index};
    if (!rcsAddNewNoGood(ngs, rcsTmpOp, len + 1)) return false;
  }
  const SearchNode *past = nullptr;  // nearest the root past its first alternative
  for (const SearchNode *p = node; p; p = p->parent)
    if (!p->last && p->_nVS) past = p;
  if (past) {
    const int len = positivePath(past->parent);
    rcsTmpOp[len] = elementOf(*past->_nVS, past->index);
    rcsAddNewNoGood(ngs, rcsTmpOp, len + 1);
  }
  return false;
}

// The arrays of a value-selector search hold a variable and a selector each.
bool validSelectorSearch(CSint **vars, CSvalueSelector **selectors, int nbVars) {
  if (!rcsValidArray(vars, nbVars) || (nbVars > 0 && !selectors)) return false;
  for (int i = 0; i < nbVars; ++i)
    if (!selectors[i] || !selectors[i]->next) return false;
  return true;
}

bool selectorLevel(SelectorRun &r, int level, SearchNode *parent) {
  CSsearchNotify *nt = r.notify;
  const int i = r.select(r.vars, r.nbVars);
  if (i < 0) {
    if (!nt->found || nt->found(level - 1, r.vars, r.nbVars, nt->ext)) return true;
    ++rcsNbFails;
    ++r.fails;
    return false;
  }
  if (nt->enter) nt->enter(level, i, r.vars, r.nbVars, nt->ext);
  CSvalueSelection tried, first, ahead;
  SearchNode node = {parent, i, &tried, nullptr, false};
  int state = 0;
  CSvalueSelector *s = r.selectors[i];
  CSint *x = r.vars[i];
  auto end = [&] { return !s->end || s->end(i, r.vars, r.nbVars, &state); };
  if (s->init && !s->init(i, r.vars, r.nbVars, &state)) return false;
  if (s->next(&tried, i, r.vars, r.nbVars, &state)) {
    for (;;) {
      const bool ok = s->next(&ahead, i, r.vars, r.nbVars, &state);
      node.last = !ok;
      // Without a context (no memory) the alternative could not be undone.
      if (cs_saveContext() == 0) break;
      ++rcsNbChoicePoints;
      if (nt->beforeValueSelection)
        nt->beforeValueSelection(level, i, &tried, r.vars, r.nbVars, nt->ext);
      if (rcsCancelSearch) return false;
      if (!cs_selectValue(x, &tried)) {
        ++rcsNbFails;
        ++r.fails;
        if (nt->afterValueSelection)
          nt->afterValueSelection(0, level, i, &tried, r.vars, r.nbVars, nt->ext);
        if (runLimitReached(r)) {
          if (!end()) return false;
          if (r.fails == r.maxFails && r.ngs) extractNoGood(&node, level, r.ngs);
          return false;
        }
      } else {
        if (nt->afterValueSelection)
          nt->afterValueSelection(1, level, i, &tried, r.vars, r.nbVars, nt->ext);
        if (selectorLevel(r, level + 1, &node)) return end();
        if (runLimitReached(r)) {
          end();
          return false;
        }
      }
      cs_restoreContext();
      if (!node._nVS) {
        first = tried;
        node._nVS = &first;
      }
      tried = ahead;
      if (!ok) break;
    }
  }
  if (!end() || runLimitReached(r)) return false;
  if (nt->leave) nt->leave(level, i, r.vars, r.nbVars, nt->ext);
  return false;
}

}  // namespace

CSsearchNotify *cs_createSearchNotify(void *ext) {
  auto *n = static_cast<CSsearchNotify *>(rcsAllocateZeroed(1, sizeof(CSsearchNotify)));
  if (n) n->ext = ext;
  return n;
}

void cs_freeSearchNotify(CSsearchNotify *notify) { std::free(notify); }

void cs_searchNotifySetSearchStart(CSsearchNotify *notify,
                                   void (*f)(int, CSint **, int, void *)) {
  notify->searchStart = f;
}
void cs_searchNotifySetSearchEnd(CSsearchNotify *notify,
                                 void (*f)(int, int, int, CSint **, int, void *)) {
  notify->searchEnd = f;
}
void cs_searchNotifySetBeforeValueSelection(
    CSsearchNotify *notify, void (*f)(int, int, CSvalueSelection *, CSint **, int, void *)) {
  notify->beforeValueSelection = f;
}
void cs_searchNotifySetAfterValueSelection(
    CSsearchNotify *notify, void (*f)(int, int, int, CSvalueSelection *, CSint **, int, void *)) {
  notify->afterValueSelection = f;
}
void cs_searchNotifySetEnter(CSsearchNotify *notify, void (*f)(int, int, CSint **, int, void *)) {
  notify->enter = f;
}
void cs_searchNotifySetLeave(CSsearchNotify *notify, void (*f)(int, int, CSint **, int, void *)) {
  notify->leave = f;
}
void cs_searchNotifySetFound(CSsearchNotify *notify, bool (*f)(int, CSint **, int, void *)) {
  notify->found = f;
}

bool cs_searchValueSelectorFail(CSint **vars, CSvalueSelector **selectors, int nbVars,
                                FindFreeVarIndexFunc select, int maxFails,
                                CSsearchNotify *notify) {
  if (!validSelectorSearch(vars, selectors, nbVars)) return false;
  if (!notify) notify = &emptyNotify;
  startSearch();
  if (notify->searchStart) notify->searchStart(maxFails, vars, nbVars, notify->ext);
  SelectorRun run = {vars, selectors, nbVars, select, notify, maxFails, nullptr, 0};
  const bool r = selectorLevel(run, 0, nullptr);
  if (notify->searchEnd) notify->searchEnd(r, rcsNbFails, maxFails, vars, nbVars, notify->ext);
  return r;
}

// A schedule's limit of 0 or less gives its run no limit but the overall one;
// such a run, like any run that ends short of its limit, ends the driver.
bool cs_searchValueSelectorRestartNG(CSint **vars, CSvalueSelector **selectors, int nbVars,
                                     FindFreeVarIndexFunc select, NextFailLimitFunc nextLimit,
                                     void *limitExt, int maxFails, CSnoGoodSet *ngs,
                                     CSsearchNotify *notify) {
  if (!validSelectorSearch(vars, selectors, nbVars) || !nextLimit) return false;
  int limit = nextLimit(limitExt);
  startSearch();
  const int base = cs_saveContext();
  if (base == 0) return false;
  if (!notify) notify = &emptyNotify;
  bool result;
  for (;;) {
    int runLimit = limit;
    if (maxFails > 0) {
      const int left = maxFails - rcsNbFails;
      if (runLimit <= 0 || left < runLimit) runLimit = left;
    }
    if (notify->searchStart) notify->searchStart(runLimit, vars, nbVars, notify->ext);
    SelectorRun run = {vars, selectors, nbVars, select, notify, runLimit, ngs, 0};
    const bool r = selectorLevel(run, 0, nullptr);
    if (notify->searchEnd) notify->searchEnd(r, run.fails, runLimit, vars, nbVars, notify->ext);
    if (r) {
      result = true;
      break;
    }
    result = false;
    if (failLimitReached(maxFails)) break;
    cs_restoreContextUntil(base);
    if (runLimit <= 0 || run.fails < runLimit || rcsCancelSearch) break;
    limit = nextLimit(limitExt);
    if (ngs) rcsReduceNoGood(ngs);
  }
  releaseTmpOp();
  return result;
}
