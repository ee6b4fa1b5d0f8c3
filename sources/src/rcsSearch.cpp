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
