// Depth-first search with chronological backtracking, the ready-made
// variable selections, and the search statistics.
//
// A level chooses a variable, saves one context and posts one value after
// another with cs_EQ, going one level down after each that propagates.
// Between values it restores the context and saves it again, so every value
// is tried against the state the level was entered with. A level that runs
// out of values returns false and its context goes: the first level of a
// run restores it, any other merges it into the context of the level above,
// whose restore comes next and undoes both branches at once. A level that
// finds a solution, reaches the fail limit or sees a cancel request returns
// at once and keeps its context: the solution, or the branch that was being
// explored, stays in the variables.
//
// Levels are frames on an explicit stack (below), not calls: the depth of a
// search is bounded by memory. The ascending searches allocate nothing once
// the stack has grown; the scored searches keep one bit vector per level
// recording the values already tried.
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

namespace {

// The built-in selections scan from position from, before which every
// variable is fixed, and move it to the first free variable they meet (size
// when none is free).
using Scan = CSint *(*)(CSint **array, int size, int &from);

CSint *firstFreeVar(CSint **array, int size, int &from) {
  int i = from;
  while (i < size && array[i]->_min == array[i]->_max) ++i;
  from = i;
  return i < size ? array[i] : nullptr;
}

CSint *fewestValues(CSint **array, int size, int &from) {
  CSint *best = firstFreeVar(array, size, from);
  // No free variable has fewer than 2 values.
  for (int i = from + 1; i < size && best->_nbElements > 2; ++i) {
    CSint *v = array[i];
    if (v->_nbElements > 1 && v->_nbElements < best->_nbElements) best = v;
  }
  return best;
}

CSint *fewestValuesThenLowest(CSint **array, int size, int &from) {
  CSint *best = firstFreeVar(array, size, from);
  for (int i = from + 1; i < size; ++i) {
    CSint *v = array[i];
    if (v->_nbElements > 1 && (v->_nbElements < best->_nbElements ||
                               (v->_nbElements == best->_nbElements && v->_min < best->_min)))
      best = v;
  }
  return best;
}

CSint *mostConstraints(CSint **array, int size, int &from) {
  CSint *best = firstFreeVar(array, size, from);
  for (int i = from + 1; i < size; ++i) {
    CSint *v = array[i];
    if (v->_nbElements > 1 && v->_nbConstraints > best->_nbConstraints) best = v;
  }
  return best;
}

// A driver checks its array once: at each level it runs the scan of a
// built-in selection (null for a host's) without the public call's check.
Scan builtInScan(FindFreeVarFunc select) {
  if (select == cs_findFreeVar) return firstFreeVar;
  if (select == cs_findFreeVarNbElements) return fewestValues;
  if (select == cs_findFreeVarNbElementsMin) return fewestValuesThenLowest;
  if (select == cs_findFreeVarNbConstraints) return mostConstraints;
  return nullptr;
}

// A selection over an array that is not one of variables (or while the
// library is not initialised) finds nothing.
template <Scan scan> CSint *selectChecked(CSint **array, int size) {
  int from = 0;
  return rcsValidArray(array, size) ? scan(array, size, from) : nullptr;
}

}  // namespace

CSint *cs_findFreeVar(CSint **array, int size) { return selectChecked<firstFreeVar>(array, size); }

CSint *cs_findFreeVarNbElements(CSint **array, int size) {
  return selectChecked<fewestValues>(array, size);
}

CSint *cs_findFreeVarNbElementsMin(CSint **array, int size) {
  return selectChecked<fewestValuesThenLowest>(array, size);
}

CSint *cs_findFreeVarNbConstraints(CSint **array, int size) {
  return selectChecked<mostConstraints>(array, size);
}

// ---- The stack of decision levels ------------------------------------------------------
//
// A search keeps its levels in blocks of frames taken from the library's
// allocator, so its depth is bounded by memory and not by the thread's stack.
// Frames never move: a level may hand the addresses of its fields to host
// callbacks, and a search started from a callback stacks its levels above
// the running one's. The blocks are kept for the next search, so a steady
// search allocates nothing; cs_end keeps only the first of each stack.

namespace {

// What a level does next: go one level down (its alternative propagated), or
// return false or true to the level above.
enum class Step : unsigned char { Descend, False, True };

template <typename Frame> class LevelStack {
 public:
  int depth() const { return depth_; }
  Frame &top() { return current_->frames[used_ - 1]; }

  // A new top frame, or null when memory ran out (the no-memory handler has run).
  Frame *push() {
    if (!current_ || used_ == kFrames) [[unlikely]] {
      if (!nextBlock()) return nullptr;
    }
    ++depth_;
    return &current_->frames[used_++];
  }

  void pop() {
    --depth_;
    if (--used_ == 0 && current_->prev) {
      current_ = current_->prev;
      used_ = kFrames;
    }
  }

  // Releases the blocks after the first (keep) or all of them; only while
  // no search uses them.
  void release(bool keepFirst) {
    if (depth_ != 0 || !first_) return;
    Block *b = keepFirst ? first_->next : first_;
    while (b) {
      Block *next = b->next;
      std::free(b);
      b = next;
    }
    if (keepFirst) {
      first_->next = nullptr;
    } else {
      first_ = nullptr;
    }
    current_ = first_;
    used_ = 0;
  }

 private:
  static constexpr int kFrames = 256;
  struct Block {
    Block *prev, *next;
    Frame frames[kFrames];
  };

  bool nextBlock() {
    Block *b = current_ ? current_->next : first_;
    if (!b) {
      b = static_cast<Block *>(rcsAllocate(sizeof(Block)));
      if (!b) return false;
      b->prev = current_;
      b->next = nullptr;
      (current_ ? current_->next : first_) = b;
    }
    current_ = b;
    used_ = 0;
    return true;
  }

  Block *first_ = nullptr, *current_ = nullptr;
  int used_ = 0;  // frames in use in current_
  int depth_ = 0;
};

template <typename Frame> LevelStack<Frame> levelStack;

// Ends a level that tried all its values: its state at entry comes back.
// The level above restores its own context next, which undoes this level's
// last branch with it, so only the first level of a run restores its
// context; the others merge theirs into the one above.
inline void endExhausted(bool first) {
  if (first)
    cs_restoreContext();
  else
    cs_forgetSaveContext();
}

// Runs search s from a new level at the top of its stack until that level
// returns. s.open(frame, parent, level) starts a level; s.resume(frame,
// below) goes on once the level below returned below; s.close(frame)
// releases what a level holds when it returns. When the stack cannot grow,
// every level of this run is closed, the contexts saved since the call are
// restored, s.outOfMemory is set and the result is false.
template <typename Search> bool runLevels(Search &s) {
  using Frame = typename Search::Frame;
  LevelStack<Frame> &stack = levelStack<Frame>;
  const int base = stack.depth();
  const int label = _c._used + 1;
  for (;;) {
    Frame *parent = stack.depth() > base ? &stack.top() : nullptr;
    Frame *f = stack.push();
    if (!f) [[unlikely]] {
      while (stack.depth() > base) {
        s.close(stack.top());
        stack.pop();
      }
      cs_restoreContextUntil(label);
      s.outOfMemory = true;
      return false;
    }
    Step step = s.open(*f, parent, stack.depth() - base - 1);
    while (step != Step::Descend) {
      s.close(stack.top());
      stack.pop();
      if (stack.depth() == base) return step == Step::True;
      step = s.resume(stack.top(), step == Step::True);
    }
  }
}

}  // namespace

// ---- Ascending search ---------------------------------------------------------------

namespace {

struct AscendingFrame {
  CSint *v;
  // Each restore brings these bits back to their state at entry, and hi is
  // always among them, which ends the skipping loop.
  const Domain *d;
  int w;  // the value being tried
  int hi;
  int from;    // with a built-in selection: where the level below starts
  bool first;  // the run's first level
};

// One ascending search: its levels choose a variable and try its values in
// increasing order. A context that cannot be saved (no memory) ends the level
// like an exhausted one, with nothing of its own left on the stack.
struct AscendingSearch {
  using Frame = AscendingFrame;
  CSint **array;
  int size;
  FindFreeVarFunc select;
  Scan scan;     // select's scan when it is built in, else null
  int maxFails;  // <= 0: no limit
  bool all;      // enumerate: report each solution to found and go on
  void (*found)(CSint **array, int size);
  bool outOfMemory = false;

  Step open(Frame &f, Frame *parent, int) {
    // A built-in selection starts from the first variable the level above
    // found free: those before it were fixed then and stay fixed below it,
    // and so does the variable it chose.
    int from = parent ? parent->from : 0;
    CSint *v = scan == firstFreeVar ? firstFreeVar(array, size, from)
               : scan               ? scan(array, size, from)
                                    : select(array, size);
    if (!v) {
      if (!all) return Step::True;
      found(array, size);
      succeed = true;
      return Step::False;
    }
    if (scan && array[from] == v) ++from;
    f = {v, v->_domain, v->_min, v->_max, from, !parent};
    if (cs_saveContext() == 0) return Step::False;
    return tryFrom(f);
  }

  Step resume(Frame &f, bool below) {
    if (below) return Step::True;
    return moveOn(f) ? tryFrom(f) : Step::False;
  }

  void close(Frame &) {}

  // Tries f.w and the values after it until one propagates.
  Step tryFrom(Frame &f) {
    for (;;) {
      while (f.d && !rcsBitIsOn(f.d, f.w)) ++f.w;
      ++rcsNbChoicePoints;
      if (rcsCancelSearch) return Step::False;
      if (cs_EQ(f.v, f.w)) return Step::Descend;
      ++rcsNbFails;  // an exhausted subtree below is not counted again
      if (!moveOn(f)) return Step::False;
    }
  }

  // Undoes the value just tried and moves past it; false when the level ends.
  bool moveOn(Frame &f) {
    if (failLimitReached(maxFails)) return false;
    if (f.w == f.hi) {
      endExhausted(f.first);
      return false;
    }
    if (cs_restoreAndSaveContext() == 0) return false;
    ++f.w;
    return true;
  }
};

}  // namespace

bool cs_searchFail(CSint **array, int size, FindFreeVarFunc select, int maxFails) {
  if (!rcsValidArray(array, size) || !select) return false;
  startSearch();
  AscendingSearch s = {array, size, select, builtInScan(select), maxFails, false, nullptr};
  return runLevels(s);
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
  if (!rcsValidArray(array, size) || !select || !found) return false;
  startSearch();
  succeed = false;
  AscendingSearch s = {array, size, select, builtInScan(select), 0, true, found};
  runLevels(s);
  return succeed && !s.outOfMemory;
}

// Each new search runs at the caller's level under every bound posted so far,
// so the solutions reported improve strictly.
bool cs_minimize(CSint **array, int size, FindFreeVarFunc select, CSint *cost,
                 void (*found)(CSint **array, int size, CSint *cost)) {
  if (!rcsValidArray(array, size) || !rcsValidCall(cost) || !select || !found) return false;
  startSearch();
  const int c = cs_saveContext();
  if (c == 0) return false;
  AscendingSearch s = {array, size, select, builtInScan(select), 0, false, nullptr};
  if (!runLevels(s)) {
    if (s.outOfMemory) cs_restoreContextUntil(c);
    return false;
  }
  for (;;) {
    const int b = cost->_min;
    found(array, size, cost);
    cs_restoreContextUntil(c);
    if (!cs_LT(cost, b)) return true;
    if (!runLevels(s)) return !s.outOfMemory;
  }
}

// ---- Scored search ----------------------------------------------------------------

namespace {

struct ScoredFrame {
  CSint *v;
  const Domain *d;
  // The values the level has tried, over the variable's initial interval;
  // released when the level returns.
  Domain *tried;
  int lo, hi;
  int n, count;  // alternatives tried; the number of values at entry
  int row, col;  // the variable's position (row only: in an array)
  bool first;    // the run's first level
};

// One scored search: its levels choose a variable (Choice::choose fills the
// frame's position, null when every variable is instantiated) and try its
// values by increasing Choice::score, ties to the smaller value.
template <typename Choice> struct ScoredSearch : Choice {
  using Frame = ScoredFrame;
  int maxFails;
  bool outOfMemory = false;

  ScoredSearch(Choice choice, int limit) : Choice(choice), maxFails(limit) {}

  Step open(Frame &f, Frame *parent, int) {
    f.tried = nullptr;
    CSint *v = this->choose(f);
    if (!v) return Step::True;
    f.v = v;
    f.first = !parent;
    f.lo = v->_min;
    f.hi = v->_max;
    f.d = v->_domain;
    f.tried = rcsCreateDomain(v->_initMin, v->_initMax);
    if (!f.tried) return Step::False;
    // The count at entry. Read again after a restore it would be the same,
    // except after a cancel below, when the restore undid only the deeper
    // level's context and v is still fixed.
    f.count = v->_nbElements;
    f.n = 0;
    if (cs_saveContext() == 0) return Step::False;
    return tryBest(f);
  }

  Step resume(Frame &f, bool below) {
    if (below) return Step::True;
    return moveOn(f) ? tryBest(f) : Step::False;
  }

  void close(Frame &f) {
    if (f.tried) rcsDeleteDomain(f.tried);
  }

  // Tries the best untried value, and the next best after each that fails,
  // until one propagates.
  Step tryBest(Frame &f) {
    for (;;) {
      // When no untried value scores below the maximum, lo - 1 is posted and
      // fails. For lo = INT_MIN it wraps to INT_MAX, which v cannot hold: a
      // variable with a tried set spans less than the whole range.
      int best = static_cast<int>(static_cast<unsigned>(f.lo) - 1u);
      int bestScore = INT_MAX;
      for (int w = f.lo;; ++w) {
        if (rcsBitIsOn(f.tried, w) && (!f.d || rcsBitIsOn(f.d, w))) {
          const int s = this->score(f, w);
          if (s < bestScore) {
            best = w;
            bestScore = s;
          }
        }
        if (w == f.hi) break;
      }
      rcsDomainOff(f.tried, best);
      ++rcsNbChoicePoints;
      if (rcsCancelSearch) return Step::False;
      if (cs_EQ(f.v, best)) {
        this->descending();
        return Step::Descend;
      }
      ++rcsNbFails;
      if (!moveOn(f)) return Step::False;
    }
  }

  // Undoes the value just tried; false when the level ends.
  bool moveOn(Frame &f) {
    if (failLimitReached(maxFails)) return false;
    if (++f.n == f.count) {
      endExhausted(f.first);
      return false;
    }
    return cs_restoreAndSaveContext() != 0;
  }
};

struct ArrayChoice {
  CSint **array;
  int size;
  FindFreeVarIndexFunc select;
  CriteriaFunc criteria;

  CSint *choose(ScoredFrame &f) {
    const int i = select(array, size);
    if (i < 0) return nullptr;
    f.row = i;
    return array[i];
  }
  int score(const ScoredFrame &f, int w) { return criteria(f.row, w); }
  void descending() {}
};

// The row handed down is asked for right after the decision propagated; a
// row found complete sends the level back to findFreeRow.
struct MatrixChoice {
  CSint ***matrix;
  int nbRows, nbCols;
  int row;  // the row the next level starts from
  FindFreeRowFunc findFreeRow;
  FindFreeVarInRowFunc findFreeVarInRow;
  MatrixCriteriaFunc criteria;

  CSint *choose(ScoredFrame &f) {
    int r = row;
    if (r < 0) return nullptr;
    int c = findFreeVarInRow(r, matrix[r], nbCols);
    while (c < 0) {
      r = findFreeRow(matrix, nbRows, nbCols);
      if (r < 0) return nullptr;
      c = findFreeVarInRow(r, matrix[r], nbCols);
    }
    f.row = r;
    f.col = c;
    return matrix[r][c];
  }
  int score(const ScoredFrame &f, int w) { return criteria(f.row, f.col, w); }
  void descending() { row = findFreeRow(matrix, nbRows, nbCols); }
};

}  // namespace

bool cs_searchCriteriaFail(CSint **array, int size, FindFreeVarIndexFunc select,
                           CriteriaFunc criteria, int maxFails) {
  if (!rcsValidArray(array, size) || !select || !criteria) return false;
  startSearch();
  ScoredSearch<ArrayChoice> s({array, size, select, criteria}, maxFails);
  return runLevels(s);
}

bool cs_searchCriteria(CSint **array, int size, FindFreeVarIndexFunc select,
                       CriteriaFunc criteria) {
  return cs_searchCriteriaFail(array, size, select, criteria, 0);
}

namespace {

// The library is initialised, matrix holds nbRows rows of nbCols variables
// and the three functions are given.
bool validMatrixSearch(CSint *const *const *matrix, int nbRows, int nbCols, FindFreeRowFunc findFreeRow,
                       FindFreeVarInRowFunc findFreeVarInRow, MatrixCriteriaFunc criteria) {
  if (!rcsIsInitialised() || (nbRows > 0 && !matrix)) return false;
  if (!findFreeRow || !findFreeVarInRow || !criteria) return false;
  for (int r = 0; r < nbRows; ++r)
    if (!rcsValidArray(matrix[r], nbCols)) return false;
  return true;
}

}  // namespace

bool _searchMatrixFail(CSint ***matrix, int nbRows, int nbCols, int row,
                       FindFreeRowFunc findFreeRow, FindFreeVarInRowFunc findFreeVarInRow,
                       MatrixCriteriaFunc criteria, int maxFails) {
  ScoredSearch<MatrixChoice> s({matrix, nbRows, nbCols, row, findFreeRow, findFreeVarInRow, criteria},
                               maxFails);
  return runLevels(s);
}

bool cs_searchMatrixFail(CSint ***matrix, int nbRows, int nbCols, FindFreeRowFunc findFreeRow,
                         FindFreeVarInRowFunc findFreeVarInRow, MatrixCriteriaFunc criteria,
                         int maxFails) {
  if (!validMatrixSearch(matrix, nbRows, nbCols, findFreeRow, findFreeVarInRow, criteria)) return false;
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
  if (!rcsValidCall(stream)) return;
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
  if (!rcsIsInitialised() || !next) return nullptr;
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

namespace {

// A selector with its next function, asked about the variable array[index].
bool validSelection(const CSvalueSelector *vs, int index, CSint **array, int size) {
  return rcsValidCall(vs, array) && vs->next && index >= 0 && index < size && array[index];
}

}  // namespace

bool cs_initValueSelector(CSvalueSelector *vs, int index, CSint **array, int size, void *ext) {
  if (!validSelection(vs, index, array, size)) return false;
  return !vs->init || vs->init(index, array, size, ext);
}

bool cs_selectNextValue(CSvalueSelection *result, CSvalueSelector *vs, int index, CSint **array,
                        int size, void *ext) {
  if (!result || !validSelection(vs, index, array, size)) return false;
  return vs->next(result, index, array, size, ext);
}

bool cs_endValueSelector(CSvalueSelector *vs, int index, CSint **array, int size, void *ext) {
  if (!validSelection(vs, index, array, size)) return false;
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

// The arrays of a value-selector search hold a variable and a selector each,
// and the search has its variable selection.
bool validSelectorSearch(CSint **vars, CSvalueSelector **selectors, int nbVars,
                         FindFreeVarIndexFunc select) {
  if (!rcsValidArray(vars, nbVars) || (nbVars > 0 && !selectors) || !select) return false;
  for (int i = 0; i < nbVars; ++i)
    if (!selectors[i] || !selectors[i]->next) return false;
  return true;
}

struct SelectorFrame {
  SearchNode node;  // node.parent: the level above's node
  CSvalueSelector *s;
  CSint *x;
  int level;
  int state;  // the selector's state area
  bool ok;    // ahead holds a further alternative
  CSvalueSelection tried, first, ahead;
};

// One run of the value-selector search. A level asks its selector for every
// alternative in the level's entry state, one ahead of the one it tries.
struct SelectorRun {
  using Frame = SelectorFrame;
  CSint **vars;
  CSvalueSelector **selectors;
  int nbVars;
  FindFreeVarIndexFunc select;
  CSsearchNotify *notify;
  int maxFails;  // of this run; <= 0: no limit
  CSnoGoodSet *ngs;
  int fails = 0;  // counted in this run
  bool outOfMemory = false;

  bool limitReached() const { return maxFails > 0 && fails >= maxFails; }
  bool end(Frame &f) { return !f.s->end || f.s->end(f.node.index, vars, nbVars, &f.state); }

  Step open(Frame &f, Frame *parent, int level) {
    CSsearchNotify *nt = notify;
    const int i = select(vars, nbVars);
    if (i < 0) {
      if (!nt->found || nt->found(level - 1, vars, nbVars, nt->ext)) return Step::True;
      ++rcsNbFails;
      ++fails;
      return Step::False;
    }
    if (nt->enter) nt->enter(level, i, vars, nbVars, nt->ext);
    f.node = {parent ? &parent->node : nullptr, i, &f.tried, nullptr, false};
    f.level = level;
    f.state = 0;
    f.s = selectors[i];
    f.x = vars[i];
    if (f.s->init && !f.s->init(i, vars, nbVars, &f.state)) return Step::False;
    if (!f.s->next(&f.tried, i, vars, nbVars, &f.state)) return leave(f);
    return tryFrom(f);
  }

  Step resume(Frame &f, bool below) {
    if (below) return end(f) ? Step::True : Step::False;
    if (limitReached()) {
      end(f);
      return Step::False;
    }
    return moveOn(f) ? tryFrom(f) : leave(f);
  }

  void close(Frame &) {}

  // Tries the alternative in f.tried and those after it until one propagates.
  Step tryFrom(Frame &f) {
    CSsearchNotify *nt = notify;
    const int i = f.node.index;
    for (;;) {
      f.ok = f.s->next(&f.ahead, i, vars, nbVars, &f.state);
      f.node.last = !f.ok;
      // Without a context (no memory) the alternative could not be undone.
      if (cs_saveContext() == 0) return leave(f);
      ++rcsNbChoicePoints;
      if (nt->beforeValueSelection)
        nt->beforeValueSelection(f.level, i, &f.tried, vars, nbVars, nt->ext);
      if (rcsCancelSearch) return Step::False;
      if (cs_selectValue(f.x, &f.tried)) {
        if (nt->afterValueSelection)
          nt->afterValueSelection(1, f.level, i, &f.tried, vars, nbVars, nt->ext);
        return Step::Descend;
      }
      ++rcsNbFails;
      ++fails;
      if (nt->afterValueSelection)
        nt->afterValueSelection(0, f.level, i, &f.tried, vars, nbVars, nt->ext);
      if (limitReached()) {
        if (!end(f)) return Step::False;
        if (fails == maxFails && ngs) extractNoGood(&f.node, f.level, ngs);
        return Step::False;
      }
      if (!moveOn(f)) return leave(f);
    }
  }

  // Undoes the alternative just tried and moves to the next; false when none
  // is left.
  bool moveOn(Frame &f) {
    cs_restoreContext();
    if (!f.node._nVS) {
      f.first = f.tried;
      f.node._nVS = &f.first;
    }
    f.tried = f.ahead;
    return f.ok;
  }

  // The level ran out of alternatives.
  Step leave(Frame &f) {
    if (!end(f) || limitReached()) return Step::False;
    if (notify->leave) notify->leave(f.level, f.node.index, vars, nbVars, notify->ext);
    return Step::False;
  }
};

}  // namespace

CSsearchNotify *cs_createSearchNotify(void *ext) {
  if (!rcsIsInitialised()) return nullptr;
  auto *n = static_cast<CSsearchNotify *>(rcsAllocateZeroed(1, sizeof(CSsearchNotify)));
  if (n) n->ext = ext;
  return n;
}

void cs_freeSearchNotify(CSsearchNotify *notify) { std::free(notify); }

void cs_searchNotifySetSearchStart(CSsearchNotify *notify,
                                   void (*f)(int, CSint **, int, void *)) {
  if (notify) notify->searchStart = f;
}
void cs_searchNotifySetSearchEnd(CSsearchNotify *notify,
                                 void (*f)(int, int, int, CSint **, int, void *)) {
  if (notify) notify->searchEnd = f;
}
void cs_searchNotifySetBeforeValueSelection(
    CSsearchNotify *notify, void (*f)(int, int, CSvalueSelection *, CSint **, int, void *)) {
  if (notify) notify->beforeValueSelection = f;
}
void cs_searchNotifySetAfterValueSelection(
    CSsearchNotify *notify, void (*f)(int, int, int, CSvalueSelection *, CSint **, int, void *)) {
  if (notify) notify->afterValueSelection = f;
}
void cs_searchNotifySetEnter(CSsearchNotify *notify, void (*f)(int, int, CSint **, int, void *)) {
  if (notify) notify->enter = f;
}
void cs_searchNotifySetLeave(CSsearchNotify *notify, void (*f)(int, int, CSint **, int, void *)) {
  if (notify) notify->leave = f;
}
void cs_searchNotifySetFound(CSsearchNotify *notify, bool (*f)(int, CSint **, int, void *)) {
  if (notify) notify->found = f;
}

bool cs_searchValueSelectorFail(CSint **vars, CSvalueSelector **selectors, int nbVars,
                                FindFreeVarIndexFunc select, int maxFails,
                                CSsearchNotify *notify) {
  if (!validSelectorSearch(vars, selectors, nbVars, select)) return false;
  if (!notify) notify = &emptyNotify;
  startSearch();
  if (notify->searchStart) notify->searchStart(maxFails, vars, nbVars, notify->ext);
  SelectorRun run = {vars, selectors, nbVars, select, notify, maxFails, nullptr};
  const bool r = runLevels(run);
  if (notify->searchEnd) notify->searchEnd(r, rcsNbFails, maxFails, vars, nbVars, notify->ext);
  return r;
}

// A schedule's limit of 0 or less gives its run no limit but the overall one;
// such a run, like any run that ends short of its limit, ends the driver.
bool cs_searchValueSelectorRestartNG(CSint **vars, CSvalueSelector **selectors, int nbVars,
                                     FindFreeVarIndexFunc select, NextFailLimitFunc nextLimit,
                                     void *limitExt, int maxFails, CSnoGoodSet *ngs,
                                     CSsearchNotify *notify) {
  if (!validSelectorSearch(vars, selectors, nbVars, select) || !nextLimit) return false;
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
    SelectorRun run = {vars, selectors, nbVars, select, notify, runLimit, ngs};
    const bool r = runLevels(run);
    if (notify->searchEnd) notify->searchEnd(r, run.fails, runLimit, vars, nbVars, notify->ext);
    if (r) {
      result = true;
      break;
    }
    result = false;
    if (failLimitReached(maxFails) && !run.outOfMemory) break;
    cs_restoreContextUntil(base);
    if (runLimit <= 0 || run.fails < runLimit || rcsCancelSearch || run.outOfMemory) break;
    limit = nextLimit(limitExt);
    if (ngs) rcsReduceNoGood(ngs);
  }
  releaseTmpOp();
  return result;
}

void rcsReleaseSearchStorage(bool keepFirst) {
  levelStack<AscendingFrame>.release(keepFirst);
  levelStack<ScoredFrame>.release(keepFirst);
  levelStack<SelectorFrame>.release(keepFirst);
}
