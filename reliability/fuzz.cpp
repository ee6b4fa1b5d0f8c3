// Invariant fuzzer (libFuzzer). The input bytes are read as a sequence of
// library calls: create variables, narrow them, post constraints of the
// table in constraints.cpp, save, restore, accept and forget contexts,
// register undo callbacks and search with fail limits. After every call:
//
// - every variable has _initMin <= _min <= _max <= _initMax, both bounds in
//   its domain, and _nbElements equal to the number of values;
// - restoring a context gives every variable that existed when it was saved
//   exactly the domain it had then (unless a context inside it was accepted,
//   whose changes no enclosing context undoes);
// - undo callbacks run exactly once on the restore that undoes them, never
//   after an accept;
// - a search that succeeds leaves values that satisfy every constraint whose
//   variables are all fixed, and restoring brings the state back.
//
// A violation prints what happened and aborts, so that libFuzzer keeps the
// input.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <climits>
#include <deque>
#include <vector>

#include "constraints.h"
#include "invariants.h"

namespace {

class Input {
 public:
  Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  int between(int lo, int hi) { return lo + byte() % (hi - lo + 1); }
  int32_t word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = (w << 8) | byte();
    return (int32_t)w;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t at_ = 0;
};

[[noreturn]] void fault(const char *what, const char *detail) {
  std::fprintf(stderr, "\nINVARIANT VIOLATED: %s: %s\n", what, detail);
  std::abort();
}

struct Posted {
  int level;       // the context it was posted in (0: none)
  bool detached;   // a restore undid it
  int kind;
  std::vector<CSint *> operands;  // constraints may keep it: never resized after posting
  std::vector<int> ints;
  CSint *result;
};

struct Snapshot {
  int label;
  size_t nbVars;  // variables of the pool when saved
  std::vector<rel::DomainImage> images;
  bool exact;  // false once a context inside it was accepted
};

// An undo callback: level is the context it belongs to (0: none).
struct Undo {
  int level;
  int calls;
  enum State { Pending, Undone, Dropped } state;
};

// An event constraint's host side: the variables it watches (kept by the
// constraint, never resized) and what its callbacks do.
struct EventHost {
  std::vector<CSint *> vars;
  const char *name;  // the constructor's, which CurrentCI must carry
  uint8_t behaviour; // bit 0: fail, bit 1: narrow target, bit 2: inside a context of its own
  CSint *target;
  int value;
};

struct State {
  std::vector<CSint *> vars;  // the variables the input names
  std::deque<Posted> posted;
  std::vector<Snapshot> snapshots;
  std::deque<Undo> undos;
  std::deque<EventHost> eventHosts;
  std::vector<Profiler *> profilers;
  long nodes;  // selection calls in the running search
  // failed[l]: a narrowing or a post failed in context level l, or in one
  // that was merged into l. Propagation stopped there, so the state is not
  // a consistent one until that level is restored: solutions are not
  // checked meanwhile. A failed level that is accepted becomes level 0's
  // failure, as no restore undoes its changes any more.
  std::vector<bool> failed = std::vector<bool>(1, false);
  bool consistent() const {
    for (bool f : failed)
      if (f) return false;
    return true;
  }
};

State *st;
bool tracing;  // REL_FUZZ_TRACE set: each call is printed

void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char *format, ...) {
  if (!tracing) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

// The index of v in the input's variables, for traces.
int nameOf(const CSint *v) {
  for (size_t i = 0; i < st->vars.size(); ++i)
    if (st->vars[i] == v) return (int)i;
  return -1;
}

// Records the result of a narrowing or a post.
bool noteResult(bool ok) {
  if (!ok) st->failed[st->snapshots.size()] = true;
  return ok;
}

void countUndo(void *object, int) { ++static_cast<Undo *>(object)->calls; }

// Bounds propagation around a cycle (x < y and y < x) moves each bound one
// value per event, so over wide domains it converges only after as many
// events as there are values: billions over the int range, 2^16 within the
// windows of narrowWideVariables. That is how bounds propagation works, not
// a fault. A watch constraint on every variable fails propagation once an
// operation has handled too many events, so that every input runs quickly;
// the failure is an ordinary one and the checks stay valid.
constexpr long EVENT_BUDGET = 20000;
long eventsHandled;

bool PwatchEvent(CSint *, ConstraintLink *, int, int) { return ++eventsHandled <= EVENT_BUDGET; }
const EventHandlerTable Pwatch = {PwatchEvent, PwatchEvent, PwatchEvent,
                                  PwatchEvent, PwatchEvent, PwatchEvent};

bool watched(const CSint *v) {
  for (const ConstraintLink *l = v->_constraints; l; l = l->_next)
    if (l->_constraint->_handlers == &Pwatch) return true;
  return false;
}

// Watches every variable of the pool (restoring detaches watches posted
// inside the context).
void watchAll() {
  for (CSint *v : rel::poolVariables()) {
    if (watched(v)) continue;
    void *data = std::malloc(1);
    if (!ConstraintPosting("watch").post(data, &Pwatch, &v, 1))
      fault("watching a variable", "no memory");
  }
}

void checkAll(const char *after) {
  char why[300];
  if (!rel::checkAllVariables(why, sizeof why)) fault(after, why);
  for (const Undo &u : st->undos) {
    int expected = u.state == Undo::Undone ? 1 : 0;
    if (u.calls != expected) {
      std::snprintf(why, sizeof why, "an undo callback of level %d was called %d times, not %d", u.level,
                    u.calls, expected);
      fault(after, why);
    }
  }
}

Snapshot takeSnapshot(int label) {
  std::vector<CSint *> pool = rel::poolVariables();
  Snapshot s{label, pool.size(), {}, true};
  for (CSint *v : pool) s.images.push_back(rel::imageOf(v));
  return s;
}

void compareWithSnapshot(const Snapshot &s, const char *after) {
  if (!s.exact) return;
  std::vector<CSint *> pool = rel::poolVariables();
  for (size_t i = 0; i < s.nbVars; ++i) {
    rel::DomainImage now = rel::imageOf(pool[i]);
    if (!(now == s.images[i])) {
      char why[300];
      std::snprintf(why, sizeof why,
                    "variable %zu of the pool is [%d, %d] with %d values and %zu holes, was [%d, %d] "
                    "with %d values and %zu holes when context %d was saved",
                    i, now.min, now.max, now.nbElements, now.holes.size(), s.images[i].min, s.images[i].max,
                    s.images[i].nbElements, s.images[i].holes.size(), s.label);
      fault(after, why);
    }
  }
}

// Bookkeeping for contexts popped down to label - 1 remaining.
enum class Pop { Restore, Accept, Forget };
void popContexts(int label, Pop how, const char *after) {
  trace("%s (to label %d)\n", after, label);
  bool failedAbove = false;
  for (size_t l = label; l < st->failed.size(); ++l) failedAbove = failedAbove || st->failed[l];
  st->failed.resize(label);
  if (failedAbove && how != Pop::Restore) st->failed[how == Pop::Accept ? 0 : label - 1] = true;
  for (Posted &p : st->posted) {
    if (p.detached || p.level < label) continue;
    if (how == Pop::Restore) p.detached = true;
    else p.level = label - 1;
  }
  for (Undo &u : st->undos) {
    if (u.state != Undo::Pending || u.level < label) continue;
    if (how == Pop::Restore) u.state = Undo::Undone;
    if (how == Pop::Accept) u.state = Undo::Dropped;
    if (how == Pop::Forget) u.level = label - 1;
  }
  Snapshot outer = st->snapshots[label - 1];
  st->snapshots.resize(label - 1);
  if (how == Pop::Restore) compareWithSnapshot(outer, after);
  if (how == Pop::Accept)
    for (Snapshot &s : st->snapshots) s.exact = false;
  // Forgetting keeps the enclosing snapshot exact: its restore undoes both.
}

CSint *pickVar(Input &in) {
  if (st->vars.empty()) return nullptr;
  return st->vars[in.byte() % st->vars.size()];
}

// ---- Operations ------------------------------------------------------------------

void createVariable(Input &in) {
  if (st->vars.size() >= 40) return;
  CSint *v = nullptr;
  switch (in.byte() % 6) {
    case 0:
    case 1: {
      int lo = in.between(-20, 20);
      v = cs_createCSint(lo, lo + in.between(0, 15));
      break;
    }
    case 2: {
      int values[8];
      int n = in.between(1, 8);
      for (int i = 0; i < n; ++i) values[i] = in.between(-12, 12);
      v = cs_createCSintFromDomain(values, n);
      break;
    }
    case 3: v = CSINT(in.between(-10, 10)); break;
    case 4: {
      // Near the ends of the int range, where bounds arithmetic clamps.
      static const int ends[][2] = {{INT_MIN, INT_MIN + 3}, {INT_MAX - 3, INT_MAX}, {INT_MIN, INT_MIN},
                                    {INT_MAX, INT_MAX}};
      const int *e = ends[in.byte() % 4];
      v = cs_createCSint(e[0], e[1]);
      break;
    }
    default: {
      int lo = in.between(-300, 300);
      v = cs_createCSint(lo, lo + in.between(16, 200));
      break;
    }
  }
  if (!v) fault("variable creation", "returned NULL");
  st->vars.push_back(v);
  trace("v%zu = [%d, %d] (%d values)\n", st->vars.size() - 1, v->_min, v->_max, v->_nbElements);
}

void narrow(Input &in) {
  CSint *v = pickVar(in);
  if (!v) return;
  int kind = in.byte() % 6;
  // A hole in a variable created millions of values wide costs a bit vector
  // over its creation interval, of up to 256 MiB: its bounds move instead.
  // Variables created wider than RCS_WIDE_DOMAIN_SPAN get theirs over their
  // current bounds, inside the window of narrowWideVariables: they keep it.
  long long created = (long long)v->_initMax - v->_initMin;
  if (kind == 1 && !v->_domain && created > (1 << 20) && created <= RCS_WIDE_DOMAIN_SPAN) kind = 2;
  int delta = in.between(-3, 12);
  // Values near the bounds, inside and outside.
  long long base = in.byte() % 2 ? v->_min : v->_max;
  long long x = base + (in.byte() % 2 ? delta : -delta);
  int c = (int)(x < INT_MIN ? INT_MIN : x > INT_MAX ? INT_MAX : x);
  static const char *const names[] = {"cs_EQ", "cs_NEQ", "cs_LE", "cs_GE", "cs_LT", "cs_GT"};
  trace("%s(v%d, %d)\n", names[kind], nameOf(v), c);
  switch (kind) {
    case 0: noteResult(cs_EQ(v, c)); break;
    case 1: noteResult(cs_NEQ(v, c)); break;
    case 2: noteResult(cs_LE(v, c)); break;
    case 3: noteResult(cs_GE(v, c)); break;
    case 4: noteResult(cs_LT(v, c)); break;
    default: noteResult(cs_GT(v, c)); break;
  }
}

void post(Input &in) {
  if (st->vars.empty() || st->posted.size() >= 30) return;
  int kind = in.byte() % rel::nbConstraintKinds;
  const rel::ConstraintKind &s = rel::constraintKinds[kind];
  Posted &p = st->posted.emplace_back();
  p.level = (int)st->snapshots.size();
  p.detached = false;
  p.kind = kind;
  int n = in.between(s.minArity, s.maxArity);
  for (int i = 0; i < n; ++i) p.operands.push_back(pickVar(in));
  int nbInts = s.ints == rel::Ints::Constant ? 1 : s.ints == rel::Ints::PerOperand ? n : 0;
  for (int i = 0; i < nbInts; ++i)
    p.ints.push_back(in.byte() % 8 == 0 ? in.word() : in.between(-6, 6));
  if (s.ints == rel::Ints::Automaton) {
    p.ints = rel::randomAutomaton([&](int lo, int hi) { return in.between(lo, hi); });
    nbInts = (int)p.ints.size();
  }
  if (s.ints == rel::Ints::Rows) {
    p.ints = rel::randomRows([&](int lo, int hi) { return in.between(lo, hi); });
    nbInts = (int)p.ints.size();
  }
  if (tracing) {
    trace("%s(", s.name);
    for (int i = 0; i < n; ++i) trace("%sv%d", i ? ", " : "", nameOf(p.operands[i]));
    for (int i = 0; i < nbInts; ++i) trace("%s%d", i || n ? ", " : "", p.ints[i]);
    trace(")\n");
  }
  p.operands.push_back(nullptr);  // data() is never null
  p.ints.push_back(0);
  if (s.postRelation) {
    p.result = nullptr;
    noteResult(s.postRelation(p.operands.data(), n, p.ints.data()));
  } else {
    p.result = s.postFunction(p.operands.data(), n, p.ints.data());
    noteResult(p.result != nullptr);
    if (p.result && st->vars.size() < 60) {
      st->vars.push_back(p.result);
      trace("  = v%zu [%d, %d]\n", st->vars.size() - 1, p.result->_min, p.result->_max);
    }
  }
  p.operands.pop_back();
  p.ints.pop_back();
}

void save() {
  int label = cs_saveContext();
  if (label != (int)st->snapshots.size() + 1) fault("cs_saveContext", "unexpected label");
  st->snapshots.push_back(takeSnapshot(label));
  st->failed.push_back(false);
  trace("cs_saveContext() = %d\n", label);
}

void popTop(Input &in) {
  if (st->snapshots.empty()) return;
  int top = (int)st->snapshots.size();
  switch (in.byte() % 3) {
    case 0:
      cs_restoreContext();
      popContexts(top, Pop::Restore, "cs_restoreContext");
      break;
    case 1:
      cs_acceptContext();
      popContexts(top, Pop::Accept, "cs_acceptContext");
      break;
    default:
      cs_forgetSaveContext();
      popContexts(top, Pop::Forget, "cs_forgetSaveContext");
      break;
  }
}

void popUntil(Input &in) {
  if (st->snapshots.empty()) return;
  int label = 1 + in.byte() % st->snapshots.size();
  switch (in.byte() % 3) {
    case 0:
      cs_restoreContextUntil(label);
      popContexts(label, Pop::Restore, "cs_restoreContextUntil");
      break;
    case 1:
      cs_acceptContextUntil(label);
      popContexts(label, Pop::Accept, "cs_acceptContextUntil");
      break;
    default:
      cs_forgetSaveContextUntil(label);
      popContexts(label, Pop::Forget, "cs_forgetSaveContextUntil");
      break;
  }
}

void registerUndo() {
  if (st->undos.size() >= 200) return;
  Undo &u = st->undos.emplace_back(Undo{(int)st->snapshots.size(), 0, Undo::Pending});
  trace("cs_backtrack at level %d\n", u.level);
  cs_backtrack(&u, 0, countUndo);
}

// Wide variables arise from quotients, clamped products and sums near the
// ends of the int range. Over them the library's work grows with the width:
// a hole costs a bit vector over the current bounds (512 MiB for the whole
// int range), linear passes (copying holes, rcsAnd) and the checks here
// visit every value, and an absolute value fixed at w removes the 2w - 1
// values inside (-w, w) one at a time. So, at every step, each variable is
// narrowed to a window of 2^16 values, near 0 or near the bound closest to
// it, before any operation reads it. A bound move is made before it
// propagates, so each narrowing below moves a bound even when propagation
// fails, and at most two of them bring a variable inside the window: no
// operand is ever wider.
void narrowWideVariables() {
  const int window = 1 << 16;
  for (CSint *v : rel::poolVariables()) {
    while ((long long)v->_max - v->_min > window) {
      eventsHandled = 0;
      if (v->_min > 0)
        noteResult(cs_LE(v, v->_min + window));
      else if (v->_max < 0)
        noteResult(cs_GE(v, v->_max - window));
      else if (v->_min < -window / 2)
        noteResult(cs_GE(v, -window / 2));
      else
        noteResult(cs_LE(v, window / 2));
    }
  }
}

// ---- Searches --------------------------------------------------------------------

const FindFreeVarFunc selectors[] = {cs_findFreeVar, cs_findFreeVarNbElements,
                                     cs_findFreeVarNbElementsMin, cs_findFreeVarNbConstraints};
FindFreeVarFunc selector;
constexpr long NODE_BUDGET = 3000;

// The chosen selection, cancelling a search that runs too long.
CSint *budgetedSelect(CSint **array, int size) {
  if (++st->nodes == NODE_BUDGET) cs_cancelSearch();
  return selector(array, size);
}

// With every variable of a constraint fixed, it must hold; a result is exact
// (operands whose result leaves the int range have none).
void checkConstraints(const char *who) {
  if (!st->consistent()) return;
  for (const Posted &p : st->posted) {
    if (p.detached) continue;
    const rel::ConstraintKind &s = rel::constraintKinds[p.kind];
    int x[8];
    int n = (int)p.operands.size();
    bool fixed = true;
    for (int i = 0; i < n; ++i) {
      fixed = fixed && p.operands[i]->_min == p.operands[i]->_max;
      x[i] = p.operands[i]->_min;
    }
    if (!fixed) continue;
    char why[200];
    if (s.holds) {
      if (!s.holds(x, n, p.ints.data())) {
        std::snprintf(why, sizeof why, "%s does not hold on the fixed values", s.name);
        fault(who, why);
      }
      continue;
    }
    if (!p.result || p.result->_min != p.result->_max) continue;
    rel::Outcome r = s.evaluate(x, n, p.ints.data());
    if (r.kind == rel::Outcome::Any) continue;
    if (r.kind == rel::Outcome::None || r.value != p.result->_min) {
      std::snprintf(why, sizeof why, "%s is fixed at %d on fixed operands that give %s%lld", s.name,
                    p.result->_min, r.kind == rel::Outcome::None ? "no value, not " : "", r.value);
      fault(who, why);
    }
  }
}

// The value-selector searches choose the first free variable.
int budgetedIndex(CSint **array, int size) {
  if (++st->nodes == NODE_BUDGET) cs_cancelSearch();
  for (int i = 0; i < size; ++i)
    if (array[i]->_min != array[i]->_max) return i;
  return -1;
}

int lubyLimit(void *ext) {
  int i = ++*static_cast<int *>(ext);
  int k = 1;
  while ((1 << k) - 1 < i) ++k;
  while (i != (1 << k) - 1) {  // luby(i) = luby(i - 2^(k-1) + 1)
    i -= (1 << (k - 1)) - 1;
    k = 1;
    while ((1 << k) - 1 < i) ++k;
  }
  return 1 << (k - 1);
}

// A no-good set over vars with a few no-goods from the input, some of them
// malformed (they must be refused), then a restart search learning into it.
// The set is made inside the search's context and goes with it.
bool restartSearch(Input &in, CSint **vars, int n, int maxFails) {
  CSvalueSelector *vs[6];
  for (int i = 0; i < n; ++i) vs[i] = cs_getValueSelector(in.between(0, 4));
  CSnoGoodSet *ngs = n > 0 ? cs_createNoGoodSet(vars, n, nullptr, in.between(0, 4), nullptr, nullptr)
                           : nullptr;
  if (ngs) {
    for (int g = in.between(0, 3); g > 0; --g) {
      int indices[3];
      CSvalueSelection sels[3];
      int len = in.between(0, 3);
      for (int k = 0; k < len; ++k) {
        indices[k] = in.between(-1, n);
        sels[k] = {in.between(-1, 6), in.between(-10, 10)};
      }
      cs_addNoGood(ngs, indices, sels, len);
      trace("cs_addNoGood of %d elements: %d stored\n", len, cs_getNbNoGoods(ngs));
    }
  }
  int runs = 0;
  return cs_searchValueSelectorRestartNG(vars, vs, n, budgetedIndex, lubyLimit, &runs, maxFails, ngs,
                                         nullptr);
}

bool selectorSearch(Input &in, CSint **vars, int n, int maxFails) {
  CSvalueSelector *vs[6];
  for (int i = 0; i < n; ++i) vs[i] = cs_getValueSelector(in.between(0, 4));
  return cs_searchValueSelectorFail(vars, vs, n, budgetedIndex, maxFails, nullptr);
}

void findAllSolution(CSint **, int) {
  checkConstraints("a solution of cs_findAll");
  if (++st->nodes >= NODE_BUDGET / 10) cs_cancelSearch();
}

// Searches over up to six variables with small domains, inside a context of
// their own, then restores it.
void search(Input &in) {
  CSint *vars[6];
  int n = 0;
  for (int i = in.between(0, 5); i > 0; --i) {
    CSint *v = pickVar(in);
    if (v && v->_nbElements <= 16) vars[n++] = v;
  }
  selector = selectors[in.byte() % 4];
  bool all = in.byte() % 3 == 0;
  int maxFails = in.between(0, 30);
  save();
  int label = (int)st->snapshots.size();
  st->nodes = 0;
  if (tracing) {
    trace("%s over {", all ? "cs_findAll" : "search");
    for (int i = 0; i < n; ++i) trace("%sv%d", i ? ", " : "", nameOf(vars[i]));
    trace("}, selection %d, fail limit %d\n", (int)(selector == selectors[1]) + 2 * (selector == selectors[2]) +
                                                  3 * (selector == selectors[3]), maxFails);
  }
  const int driver = in.byte() % 3;  // ascending, value selectors, restarts with no-goods
  const char *name = driver == 0 ? "cs_searchFail"
                     : driver == 1 ? "cs_searchValueSelectorFail"
                                   : "cs_searchValueSelectorRestartNG";
  if (all) {
    cs_findAll(vars, n, budgetedSelect, findAllSolution);
  } else if (driver == 0 ? cs_searchFail(vars, n, budgetedSelect, maxFails)
             : driver == 1 ? selectorSearch(in, vars, n, maxFails)
                           : restartSearch(in, vars, n, maxFails)) {
    for (int i = 0; i < n; ++i)
      if (vars[i]->_min != vars[i]->_max) fault(name, "a variable is free in the solution");
    checkConstraints(name);
  }
  if (tracing)
    for (size_t i = 0; i < st->vars.size(); ++i)
      trace("  v%zu [%d, %d] %d values\n", i, st->vars[i]->_min, st->vars[i]->_max, st->vars[i]->_nbElements);
  checkAll("searching");
  if (_c._used < label) fault("searching", "the search popped a context it did not save");
  cs_restoreContextUntil(label);
  popContexts(label, Pop::Restore, "restoring after a search");
}

// ---- Event constraints and profilers ------------------------------------------------
//
// Callbacks check what they are given and the current info, then do what
// the input chose: narrow another variable (a unary relation, charged to the
// event constraint while profiling), do so inside a context of their own
// that they restore, and answer true or false.

bool eventCallback(EventHost &h, CSint **vars, int size) {
  if (vars != h.vars.data() || size != (int)h.vars.size()) fault(h.name, "the callback got another array");
  if (!CurrentCI || std::strcmp(CurrentCI->_name, h.name) != 0)
    fault(h.name, "CurrentCI does not name the running event constraint");
  ConstraintInfo *mine = CurrentCI;
  bool ok = true;
  if (h.behaviour & 4) {
    cs_saveContext();
    rel::DomainImage before = rel::imageOf(h.target);
    rcsSetMin(h.target, h.value);
    cs_restoreContext();
    if (!(rel::imageOf(h.target) == before)) fault(h.name, "a callback's own context was not undone");
  }
  if (h.behaviour & 2) ok = cs_NEQ(h.target, h.value) && cs_GE(h.target, h.value - 8);
  if (CurrentCI != mine) fault(h.name, "CurrentCI changed across the callback's own calls");
  return ok && !(h.behaviour & 1);
}

EventHost &hostOf(void *extra) { return *static_cast<EventHost *>(extra); }

bool onAllKnown(CSint **vars, int size, void *extra) {
  for (int i = 0; i < size; ++i)
    if (vars[i]->_min != vars[i]->_max) fault("cs_eventAllKnown", "called with a free variable");
  return eventCallback(hostOf(extra), vars, size);
}

bool onKnown(int value, int index, CSint **vars, int size, void *extra) {
  if (index < 0 || index >= size || vars[index]->_min != value || vars[index]->_max != value)
    fault("cs_eventKnown", "the variable at index is not instantiated to value");
  return eventCallback(hostOf(extra), vars, size);
}

bool onChange(CSint *v, int index, int value, CSint **vars, int size, void *extra) {
  EventHost &h = hostOf(extra);
  if (index < 0 || index >= size || vars[index] != v) fault(h.name, "index does not name the variable");
  // Earlier handlers of the same event may have moved a bound past it since.
  if (std::strcmp(h.name, "cs_eventNeq") == 0 && rel::valueIn(v, value))
    fault(h.name, "the value is still in the domain");
  return eventCallback(h, vars, size);
}

// Runs on the failure path: its result is ignored and it narrows nothing.
bool onConflict(CSint *, int index, CSvalueSelection *s, CSint **, int size, void *extra) {
  EventHost &h = hostOf(extra);
  if (index < 0 || index >= size || s->method < 0 || s->method > 4 || s->method == 3)
    fault(h.name, "an index or relation out of range");
  if (!CurrentCI || std::strcmp(CurrentCI->_name, h.name) != 0)
    fault(h.name, "CurrentCI does not name the running event constraint");
  return !(h.behaviour & 1);
}

void postEvent(Input &in) {
  if (st->vars.empty() || st->eventHosts.size() >= 12) return;
  static const char *const names[] = {"cs_eventAllKnown", "cs_eventKnown", "cs_eventNewMin",
                                      "cs_eventNewMax",   "cs_eventNeq",   "cs_eventConflict"};
  int kind = in.byte() % 6;
  EventHost &h = st->eventHosts.emplace_back();
  h.name = names[kind];
  for (int n = in.between(1, 4); n > 0; --n) h.vars.push_back(pickVar(in));
  h.behaviour = in.byte();
  // Failing callbacks make most propagation fail: one in four.
  if (h.behaviour & 8 || h.behaviour & 16) h.behaviour &= ~1;
  h.target = pickVar(in);
  // Kept 8 inside the int range: the callbacks also ask for value - 8.
  h.value = (int)std::max<long long>(INT_MIN + 8LL, std::min<long long>(INT_MAX, (long long)h.target->_min + in.between(0, 6)));
  if (tracing) {
    trace("%s(", h.name);
    for (size_t i = 0; i < h.vars.size(); ++i) trace("%sv%d", i ? ", " : "", nameOf(h.vars[i]));
    trace(") acting %d on v%d with %d\n", h.behaviour & 7, nameOf(h.target), h.value);
  }
  CSint **x = h.vars.data();
  int n = (int)h.vars.size();
  switch (kind) {
    case 0: noteResult(cs_eventAllKnown(x, n, onAllKnown, &h)); break;
    case 1: noteResult(cs_eventKnown(x, n, onKnown, &h)); break;
    case 2: cs_eventNewMin(x, n, onChange, &h); break;
    case 3: cs_eventNewMax(x, n, onChange, &h); break;
    case 4: cs_eventNeq(x, n, onChange, &h); break;
    default: cs_eventConflict(x, n, onConflict, &h); break;
  }
}

// Checks the profile text: the fixed header, "__DATA__", then lines of four
// tab-separated fields with no more failures than calls.
void checkProfile(Profiler *p) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  cs_profilerWrite(p, f);
  std::fclose(f);
  const char *head = "Qorv Profiler: Constraint 1.0\nQorv Version: 3.8.0\n";
  char *data = std::strstr(buf, "\n__DATA__\n");
  if (std::strncmp(buf, head, std::strlen(head)) != 0 || !data) fault("cs_profilerWrite", "a wrong header");
  if ((p->_startTime != 0) != (std::strstr(buf, "\nstart_time: ") != nullptr))
    fault("cs_profilerWrite", "a start time line without enabling, or none after it");
  for (char *line = data + 10; *line;) {
    char *end = std::strchr(line, '\n');
    if (!end) fault("cs_profilerWrite", "an unterminated line");
    *end = '\0';
    char *fields[3];  // fails, calls, name: the call site is what is left
    for (char *&field : fields) {
      if (!(field = std::strrchr(line, '\t'))) fault("cs_profilerWrite", "a data line without four fields");
      *field++ = '\0';
    }
    if (std::strtoul(fields[0], nullptr, 10) > std::strtoul(fields[1], nullptr, 10))
      fault("cs_profilerWrite", "a data line with more failures than calls");
    line = end + 1;
  }
  std::free(buf);
}

void useProfiler(Input &in) {
  std::vector<Profiler *> &ps = st->profilers;
  int op = in.byte() % 5;
  if (op == 0 || ps.empty()) {
    if (ps.size() >= 3) return;
    Profiler *p = cs_createProfiler(in.byte() % 8 == 0 ? 1 : CS_PROFILER_CONSTRAINT);
    if (p) ps.push_back(p);
    trace("cs_createProfiler = %s\n", p ? "a profiler" : "NULL");
    return;
  }
  size_t i = in.byte() % ps.size();
  trace("profiler %zu: %s\n", i, op == 1 ? "enable" : op == 2 ? "disable" : op == 3 ? "delete" : "write");
  switch (op) {
    case 1: cs_enableProfiler(ps[i]); break;
    case 2: cs_disableProfiler(ps[i]); break;
    case 3:
      cs_deleteProfiler(ps[i]);
      ps.erase(ps.begin() + (long)i);
      break;
    default: checkProfile(ps[i]); break;
  }
  bool anyEnabled = false;
  for (Profiler *p : ps) anyEnabled = anyEnabled || p->_enabled;
  if (rcsIsProfilerEnabled() != anyEnabled) fault("profiling", "the switch does not follow the enabled profilers");
}

void step(Input &in) {
  watchAll();
  narrowWideVariables();
  checkAll("narrowing a wide variable");
  eventsHandled = 0;
  switch (in.byte() % 11) {
    case 0: createVariable(in); checkAll("variable creation"); break;
    case 8: search(in); checkAll("a search"); break;
    case 9: postEvent(in); checkAll("posting an event constraint"); break;
    case 10: useProfiler(in); checkAll("using a profiler"); break;
    case 1:
    case 2: narrow(in); checkAll("narrowing"); break;
    case 3: post(in); checkAll("posting a constraint"); break;
    case 4: save(); checkAll("cs_saveContext"); break;
    case 5: popTop(in); checkAll("popping a context"); break;
    case 6: popUntil(in); checkAll("popping contexts"); break;
    default: registerUndo(); checkAll("cs_backtrack"); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool traceChecked = false;
  if (!traceChecked) {
    tracing = std::getenv("REL_FUZZ_TRACE") != nullptr;
    traceChecked = true;
  }
  Input in(data, size);
  State state;
  st = &state;
  cs_init();
  for (int steps = 0; !in.empty() && steps < 300; ++steps) step(in);
  if (!state.snapshots.empty()) {
    cs_restoreAll();
    popContexts(1, Pop::Restore, "cs_restoreAll");
    checkAll("cs_restoreAll");
  }
  cs_end();
  st = nullptr;
  return 0;
}
