#include "model.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "consistency.h"
#include "invariants.h"

namespace rel {

uint64_t Random::next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int Random::between(int lo, int hi) {
  return lo + (int)(next() % (uint64_t)((long long)hi - lo + 1));
}

bool Random::chance(int percent) { return between(1, 100) <= percent; }

// ---- Generation -------------------------------------------------------------------

namespace {

constexpr int MAX_ASSIGNMENTS = 4000;

std::vector<int> randomDomain(Random &rnd) {
  int lo = rnd.between(-6, 6);
  int size = rnd.between(1, 7);
  std::vector<int> values;
  for (int x = lo; x < lo + size; ++x) values.push_back(x);
  // Holes, but never an empty domain.
  if (size > 2 && rnd.chance(60)) {
    int holes = rnd.between(1, size - 2);
    for (int h = 0; h < holes && values.size() > 1; ++h)
      values.erase(values.begin() + rnd.between(0, (int)values.size() - 1));
  }
  return values;
}

Operand randomOperand(Random &rnd, int nbVars, int constantPercent) {
  if (rnd.chance(constantPercent)) return {true, rnd.between(-4, 5)};
  return {false, rnd.between(0, nbVars - 1)};
}

std::string operandText(const Operand &o) {
  if (o.constant) return std::to_string(o.value);
  std::string s = "x";
  s += std::to_string(o.value);
  return s;
}

// Where a moved model's values start: the generator's decision values lie in
// [-6, 12].
const int edgeOffsets[] = {INT_MIN + 6, INT_MAX - 12, 46341 - 3, -46341 - 3, 1 << 30, -(1 << 30)};

// Moves the decision values and constant targets by offset (the offsets
// keep every decision value inside the int range). A quotient's constant 0
// becomes 1: 0 = q * 0 admits every quotient, which only small targets are
// sure to meet.
void moveToEdge(Model &m, int offset) {
  m.offset = offset;
  for (std::vector<int> &d : m.domains)
    for (int &x : d) x += offset;
  for (ModelConstraint &c : m.constraints) {
    if (std::strstr(constraintKinds[c.kind].name, "Div"))
      for (Operand &o : c.operands)
        if (o.constant && o.value == 0) o.value = 1;
    if (c.target.constant) {
      long long v = (long long)c.target.value + offset;
      c.target.value = (int)std::clamp<long long>(v, INT_MIN, INT_MAX);
    }
  }
}

}  // namespace

Model generateModel(uint64_t seed, int wholeRangePercent) {
  Random rnd(seed);
  Model m;
  int nbVars = rnd.between(1, 4);
  long long assignments = 1;
  for (int i = 0; i < nbVars; ++i) {
    std::vector<int> d = randomDomain(rnd);
    if (assignments * (long long)d.size() > MAX_ASSIGNMENTS) d.resize(1);
    assignments *= (long long)d.size();
    m.domains.push_back(d);
    m.holesByRemoval.push_back(rnd.chance(50));
  }
  int nbConstraints = rnd.between(1, 4);
  for (int c = 0; c < nbConstraints; ++c) {
    ModelConstraint mc;
    mc.kind = rnd.between(0, nbConstraintKinds - 1);
    const ConstraintKind &kind = constraintKinds[mc.kind];
    int arity = rnd.between(kind.minArity, kind.maxArity);
    for (int i = 0; i < arity; ++i) mc.operands.push_back(randomOperand(rnd, nbVars, 15));
    if (kind.ints == Ints::Constant) mc.ints.push_back(rnd.between(-7, 8));
    if (kind.ints == Ints::PerOperand)
      for (int i = 0; i < arity; ++i) mc.ints.push_back(rnd.between(-3, 3));
    if (kind.ints == Ints::Automaton)
      mc.ints = randomAutomaton([&](int lo, int hi) { return rnd.between(lo, hi); });
    if (kind.ints == Ints::Rows) mc.ints = randomRows([&](int lo, int hi) { return rnd.between(lo, hi); });
    mc.tie = rnd.between(0, NB_TIES - 1);
    mc.target = randomOperand(rnd, nbVars, 30);
    // Drawn whatever the percentage, so that a seed makes the same model
    // but for this flag.
    mc.wholeRange = rnd.between(1, 100) <= wholeRangePercent;
    m.constraints.push_back(mc);
  }
  // Drawn apart, so that a seed makes the same model wherever it lies.
  Random edge(seed ^ 0xED6E5ull);
  if (edge.chance(25)) moveToEdge(m, edgeOffsets[edge.between(0, 5)]);
  return m;
}

std::string Model::describe() const {
  std::string s;
  if (offset) s += "  (moved by " + std::to_string(offset) + ")\n";
  for (size_t i = 0; i < domains.size(); ++i) {
    // Pieces are appended one by one: a literal + a temporary string makes
    // g++ 12 -O3 warn of an overlapping copy that cannot happen.
    s += "  x";
    s += std::to_string(i);
    s += " in {";
    for (size_t j = 0; j < domains[i].size(); ++j) {
      if (j) s += ", ";
      s += std::to_string(domains[i][j]);
    }
    s += holesByRemoval[i] ? "} (an interval, holes made by cs_NEQ)\n" : "} (cs_createCSintFromDomain)\n";
  }
  for (const ModelConstraint &c : constraints) {
    const ConstraintKind &kind = constraintKinds[c.kind];
    s += "  ";
    s += kind.name;
    s += "(";
    for (size_t i = 0; i < c.operands.size(); ++i) {
      if (i) s += ", ";
      s += operandText(c.operands[i]);
    }
    if (!c.ints.empty()) {
      s += c.operands.empty() ? "ints" : "; ints";
      for (int k : c.ints) {
        s += " ";
        s += std::to_string(k);
      }
    }
    s += ")";
    if (kind.postFunction) {
      if (c.wholeRange) s += " over its whole range";
      s += " ";
      s += tieName(c.tie);
      s += " ";
      s += operandText(c.target);
    }
    s += "\n";
  }
  return s;
}

// ---- Meaning -------------------------------------------------------------------------

namespace {

int operandValue(const Operand &o, const std::vector<int> &values) {
  return o.constant ? o.value : values[o.value];
}

bool constraintHolds(const ModelConstraint &c, const std::vector<int> &values) {
  const ConstraintKind &kind = constraintKinds[c.kind];
  int x[8];
  for (size_t i = 0; i < c.operands.size(); ++i) x[i] = operandValue(c.operands[i], values);
  int n = (int)c.operands.size();
  if (kind.holds) return kind.holds(x, n, c.ints.data());
  Outcome r = kind.evaluate(x, n, c.ints.data());
  if (r.kind == Outcome::None) return false;
  if (r.kind == Outcome::Any) return true;  // a value exists for every tie to a small target
  return tieHolds(c.tie, r.value, operandValue(c.target, values));
}

}  // namespace

bool satisfies(const Model &m, const std::vector<int> &values) {
  for (const ModelConstraint &c : m.constraints)
    if (!constraintHolds(c, values)) return false;
  return true;
}

std::vector<std::vector<int>> bruteForce(const Model &m) {
  std::vector<std::vector<int>> solutions;
  size_t n = m.domains.size();
  std::vector<size_t> at(n, 0);
  std::vector<int> values(n);
  for (;;) {
    for (size_t i = 0; i < n; ++i) values[i] = m.domains[i][at[i]];
    if (satisfies(m, values)) solutions.push_back(values);
    size_t i = n;
    while (i > 0 && ++at[i - 1] == m.domains[i - 1].size()) at[--i] = 0;
    if (i == 0) break;
  }
  return solutions;
}

// ---- The library's side -----------------------------------------------------------------

namespace {

struct Built {
  std::vector<CSint *> vars;
  std::vector<std::vector<CSint *>> operandArrays;  // constraints may keep them
  std::vector<std::vector<int>> intArrays;
  std::vector<CSint *> results;  // per function constraint, else null
  bool consistent = true;        // every posting succeeded
  bool refused = false;          // a relation refused operands past 32 bits
  std::string error;
};

std::string valuesText(const std::vector<int> &v) {
  std::string s = "(";
  for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
  return s + ")";
}

void build(const Model &m, Built &b) {
  for (size_t i = 0; i < m.domains.size(); ++i) {
    const std::vector<int> &d = m.domains[i];
    CSint *v;
    if (m.holesByRemoval[i]) {
      v = cs_createCSint(d.front(), d.back());
      for (long long x = d.front(); v && x <= d.back(); ++x)
        if (!std::binary_search(d.begin(), d.end(), (int)x) && !cs_NEQ(v, (int)x))
          b.error = "cs_NEQ failed on a free variable";
    } else {
      v = cs_createCSintFromDomain(const_cast<int *>(d.data()), (int)d.size());
    }
    if (!v) b.error = "a decision variable could not be created";
    b.vars.push_back(v);
  }
  if (!b.error.empty()) return;
  b.operandArrays.reserve(m.constraints.size());
  b.intArrays.reserve(m.constraints.size());
  for (const ModelConstraint &c : m.constraints) {
    const ConstraintKind &kind = constraintKinds[c.kind];
    std::vector<CSint *> &x = b.operandArrays.emplace_back();
    for (const Operand &o : c.operands) x.push_back(o.constant ? CSINT(o.value) : b.vars[o.value]);
    std::vector<int> &k = b.intArrays.emplace_back(c.ints);
    x.push_back(nullptr);  // data() is never null, even with no operand
    k.push_back(0);
    int n = (int)c.operands.size();
    if (kind.postRelation) {
      b.results.push_back(nullptr);
      cs_initErr();
      if (!kind.postRelation(x.data(), n, k.data())) {
        // Scheduling refuses tasks whose times leave 32 bits, as documented:
        // not a verdict on the model.
        b.refused = cs_getErr() == CS_ERR_OVERFLOW;
        b.consistent = false;
        return;
      }
      continue;
    }
    CSint *r = kind.postFunction(x.data(), n, k.data());
    b.results.push_back(r);
    if (!r) {
      if (kind.nullWhenEmpty && cs_getErr() != CS_ERR_NO_MEMORY) {
        b.consistent = false;
      } else {
        b.error = std::string(kind.name) + " returned NULL (error code " + std::to_string(cs_getErr()) + ")";
      }
      return;
    }
    // A quotient whose divisor may be 0 spans the whole int range, and a
    // value removed from it (by a != tie) makes a bit vector over that range:
    // 512 MiB. Every value the result can take on these operands lies inside
    // the window, and where any value fits (0 = Q * 0) one inside it meets
    // every tie to the small targets: narrowing to it first changes no
    // solution.
    // A moved model makes no such quotient (its decision variables exclude 0
    // and no constant divisor is 0), and its results lie near the edges.
    if (!c.wholeRange && m.offset == 0 && (long long)r->_max - r->_min >= RESULT_WINDOW &&
        !(cs_GE(r, -RESULT_WINDOW / 2) && cs_LE(r, RESULT_WINDOW / 2))) {
      b.consistent = false;
      return;
    }
    bool tied = c.target.constant ? postTieConstant(c.tie, r, c.target.value)
                                  : postTie(c.tie, r, b.vars[c.target.value]);
    if (!tied) {
      b.consistent = false;
      return;
    }
  }
}

std::vector<DomainImage> images(const std::vector<CSint *> &vars) {
  std::vector<DomainImage> out;
  for (CSint *v : vars) out.push_back(imageOf(v));
  return out;
}

// Every variable the model made: decision variables and results.
std::vector<CSint *> allVariables(const Built &b) {
  std::vector<CSint *> vars = b.vars;
  for (CSint *r : b.results)
    if (r) vars.push_back(r);
  return vars;
}

std::vector<int> currentValues(const Built &b) {
  std::vector<int> values;
  for (CSint *v : b.vars) values.push_back(v->_min);
  return values;
}

// With every decision variable fixed, each result that has one value must
// be able to take it. (It need not be fixed: with one variable in two
// places, bounds reasoning may leave it wider.)
std::string checkResults(const Model &m, const Built &b) {
  std::vector<int> values = currentValues(b);
  for (size_t c = 0; c < m.constraints.size(); ++c) {
    const ModelConstraint &mc = m.constraints[c];
    const ConstraintKind &kind = constraintKinds[mc.kind];
    if (!kind.evaluate) continue;
    int x[8];
    for (size_t i = 0; i < mc.operands.size(); ++i) x[i] = operandValue(mc.operands[i], values);
    Outcome r = kind.evaluate(x, (int)mc.operands.size(), mc.ints.data());
    if (r.kind != Outcome::Value) continue;
    CSint *res = b.results[c];
    bool takes = valueIn(res, r.value);
    if (takes && res->_min != res->_max) {
      cs_saveContext();
      takes = cs_EQ(res, (int)r.value);
      cs_restoreContext();
    }
    if (!takes)
      return std::string(kind.name) + " at " + valuesText(values) + ": the result [" +
             std::to_string(res->_min) + ", " + std::to_string(res->_max) + "] cannot take " +
             std::to_string(r.value);
  }
  return "";
}

// Enumerates by saving a context, fixing the first free decision variable
// to each value of its domain and restoring: the library's propagation
// decides every leaf.
void enumerate(const Model &m, Built &b, std::vector<std::vector<int>> &found, std::string &error) {
  CSint *v = nullptr;
  for (CSint *d : b.vars)
    if (d->_min != d->_max) {
      v = d;
      break;
    }
  if (!v) {
    found.push_back(currentValues(b));
    if (error.empty()) error = checkResults(m, b);
    return;
  }
  std::vector<int> values;
  for (long long x = v->_min; x <= v->_max; ++x)
    if (valueIn(v, x)) values.push_back((int)x);
  for (int w : values) {
    cs_saveContext();
    if (cs_EQ(v, w)) enumerate(m, b, found, error);
    cs_restoreContext();
  }
}

// Every constraint of the model keeps the consistency its entry states.
std::string checkConsistencies(const Model &m, const Built &b, const std::string &when) {
  for (size_t c = 0; c < m.constraints.size(); ++c) {
    const ModelConstraint &mc = m.constraints[c];
    PostedConstraint posted{&constraintKinds[mc.kind], b.operandArrays[c].data(), (int)mc.operands.size(),
                            b.intArrays[c].data(), b.results[c]};
    if (std::string e = checkConsistency(posted); !e.empty()) return when + ": " + e;
  }
  return "";
}

// A random descent, as a search makes one: each step fixes a free decision
// variable to one of its values or removes that value, and every constraint
// must keep its consistency after each step that propagates. The context
// is restored at the end.
std::string descendChecking(const Model &m, Built &b, Random &rnd) {
  int label = cs_saveContext();
  std::string error;
  for (int step = 1; error.empty(); ++step) {
    std::vector<CSint *> free;
    for (CSint *v : b.vars)
      if (v->_min != v->_max) free.push_back(v);
    if (free.empty()) break;
    CSint *v = free[rnd.between(0, (int)free.size() - 1)];
    std::vector<int> values;
    for (long long x = v->_min; x <= v->_max; ++x)
      if (valueIn(v, x)) values.push_back((int)x);
    int w = values[rnd.between(0, (int)values.size() - 1)];
    bool fix = rnd.chance(50);
    if (!(fix ? cs_EQ(v, w) : cs_NEQ(v, w))) break;
    error = checkConsistencies(m, b, "step " + std::to_string(step) + " (" + (fix ? "= " : "!= ") +
                                         std::to_string(w) + ")");
  }
  cs_restoreContextUntil(label);
  return error;
}

std::string listText(const std::vector<std::vector<int>> &list) {
  std::string s;
  for (size_t i = 0; i < list.size() && i < 6; ++i) {
    s += " ";
    s += valuesText(list[i]);
  }
  if (list.size() > 6) s += " ...";
  return s;
}

// Compares a found list with the brute-force solutions.
std::string compareSolutions(const char *who, std::vector<std::vector<int>> found,
                             const std::vector<std::vector<int>> &expected) {
  std::sort(found.begin(), found.end());
  for (size_t i = 1; i < found.size(); ++i)
    if (found[i] == found[i - 1]) return std::string(who) + " reported twice " + valuesText(found[i]);
  std::vector<std::vector<int>> missed, extra;
  std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(), std::back_inserter(missed));
  std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  if (missed.empty() && extra.empty()) return "";
  std::string s = std::string(who) + ": " + std::to_string(found.size()) + " solutions for " +
                  std::to_string(expected.size());
  if (!missed.empty()) s += "; missed" + listText(missed);
  if (!extra.empty()) s += "; not solutions" + listText(extra);
  return s;
}

// ---- The library's searches ----------------------------------------------------------

// What the search callbacks see of the running comparison.
struct SearchWatch {
  const Model *model;
  const Built *built;
  std::vector<std::vector<int>> found;
  std::vector<long long> costs;
  std::string error;
  uint64_t salt;
};
SearchWatch *watch;

// A solution reported by a search: every decision variable fixed, every
// constraint satisfied.
void checkReported(const char *who) {
  for (CSint *v : watch->built->vars)
    if (v->_min != v->_max && watch->error.empty())
      watch->error = std::string(who) + " reported a solution with a free variable";
  std::vector<int> values = currentValues(*watch->built);
  if (!satisfies(*watch->model, values) && watch->error.empty())
    watch->error = std::string(who) + " reported " + valuesText(values) + ", which is not a solution";
}

void collect(CSint **, int) {
  checkReported("cs_findAll");
  watch->found.push_back(currentValues(*watch->built));
}

void collectCost(CSint **, int, CSint *cost) {
  checkReported("cs_minimize");
  watch->costs.push_back(cost->_min);
}

int firstFreeIndex(CSint **array, int size) {
  for (int i = 0; i < size; ++i)
    if (array[i]->_min != array[i]->_max) return i;
  return -1;
}

// A fixed pseudo-random score per (position, value).
int score(int index, int value) {
  uint64_t h = watch->salt ^ ((uint64_t)(unsigned)index << 32) ^ (uint64_t)(unsigned)value;
  h *= 0x9E3779B97F4A7C15ull;
  return (int)((h >> 40) % 7);
}

// found callback of the value-selector searches: collects and rejects
// every solution, so that the search enumerates them all.
bool collectAndReject(int, CSint **, int, void *) {
  checkReported("cs_searchValueSelectorFail");
  watch->found.push_back(currentValues(*watch->built));
  return false;
}

// Luby limits, 1 1 2 1 1 2 4 ..., growing without bound.
int lubyLimit(void *ext) {
  int i = ++*static_cast<int *>(ext);
  for (int k = 1;; ++k) {
    if (i == (1 << k) - 1) return 1 << (k - 1);
    if (i < (1 << k) - 1) i -= (1 << (k - 1)) - 1, k = 0;
  }
}

const FindFreeVarFunc selectors[] = {cs_findFreeVar, cs_findFreeVarNbElements,
                                     cs_findFreeVarNbElementsMin, cs_findFreeVarNbConstraints};
const char *const selectorNames[] = {"cs_findFreeVar", "cs_findFreeVarNbElements",
                                     "cs_findFreeVarNbElementsMin", "cs_findFreeVarNbConstraints"};

std::string compareSearches(const Model &m, Built &b, const std::vector<std::vector<int>> &solutions,
                            uint64_t seed) {
  Random rnd(seed ^ 0x5EA4C4ull);
  SearchWatch w{&m, &b, {}, {}, "", rnd.next()};
  watch = &w;
  std::vector<CSint *> all = allVariables(b);
  std::vector<DomainImage> before = images(all);
  int contexts = _c._used;
  CSint **vars = b.vars.data();
  int n = (int)b.vars.size();
  int sel = rnd.between(0, 3);
  std::string with = std::string(" with ") + selectorNames[sel];
  bool exists = !solutions.empty();
  auto restored = [&](const char *who) -> std::string {
    if (images(all) != before || _c._used != contexts)
      return std::string(who) + with + " did not leave the domains and contexts as before";
    return "";
  };

  // Every solution, once each.
  bool any = cs_findAll(vars, n, selectors[sel], collect);
  if (!w.error.empty()) return w.error + with;
  if (any != exists) return std::string("cs_findAll") + with + " returned " + (any ? "true" : "false");
  if (std::string e = compareSolutions("cs_findAll", w.found, solutions); !e.empty()) return e + with;
  if (std::string e = restored("cs_findAll"); !e.empty()) return e;

  // One solution, exactly when one exists.
  int label = cs_saveContext();
  bool found = cs_search(vars, n, selectors[sel]);
  if (found != exists) return std::string("cs_search") + with + " returned " + (found ? "true" : "false");
  if (found) {
    checkReported("cs_search");
    if (!w.error.empty()) return w.error + with;
    if (std::string e = checkResults(m, b); !e.empty()) return "cs_search: " + e;
  }
  cs_restoreContextUntil(label);
  if (std::string e = restored("cs_search"); !e.empty()) return e;

  // The same with scored values and with a fail limit.
  label = cs_saveContext();
  found = cs_searchCriteria(vars, n, firstFreeIndex, score);
  if (found != exists) return std::string("cs_searchCriteria returned ") + (found ? "true" : "false");
  if (found) checkReported("cs_searchCriteria");
  if (!w.error.empty()) return w.error;
  cs_restoreContextUntil(label);
  if (std::string e = restored("cs_searchCriteria"); !e.empty()) return e;

  label = cs_saveContext();
  found = cs_searchFail(vars, n, selectors[sel], rnd.between(1, 3));
  if (found && !exists) return "cs_searchFail" + with + " found a solution where none exists";
  if (found) checkReported("cs_searchFail");
  if (!w.error.empty()) return w.error + with;
  cs_restoreContextUntil(label);
  if (std::string e = restored("cs_searchFail"); !e.empty()) return e;

  // Value selectors, one drawn per variable: rejecting every solution
  // enumerates them all; without found, one solution exactly when one exists;
  // restarts learning no-goods into a set made (and released) inside a context.
  std::vector<CSvalueSelector *> vs;
  std::string picked = " with selectors";
  for (int i = 0; i < n; ++i) {
    int id = rnd.between(0, 4);
    vs.push_back(cs_getValueSelector(id));
    picked += " " + std::to_string(id);
  }
  CSsearchNotify rejecting = {};
  rejecting.found = collectAndReject;
  w.found.clear();
  found = cs_searchValueSelectorFail(vars, vs.data(), n, firstFreeIndex, 0, &rejecting);
  if (!w.error.empty()) return w.error + picked;
  if (found) return "cs_searchValueSelectorFail" + picked + " accepted a rejected solution";
  if (std::string e = compareSolutions("cs_searchValueSelectorFail", w.found, solutions); !e.empty())
    return e + picked;
  if (std::string e = restored("cs_searchValueSelectorFail"); !e.empty()) return e + picked;

  label = cs_saveContext();
  found = cs_searchValueSelectorFail(vars, vs.data(), n, firstFreeIndex, 0, nullptr);
  if (found != exists)
    return "cs_searchValueSelectorFail" + picked + " returned " + (found ? "true" : "false");
  if (found) checkReported("cs_searchValueSelectorFail");
  if (!w.error.empty()) return w.error + picked;
  cs_restoreContextUntil(label);
  if (std::string e = restored("cs_searchValueSelectorFail"); !e.empty()) return e + picked;

  label = cs_saveContext();
  CSnoGoodSet *ngs = cs_createNoGoodSet(vars, n, nullptr, rnd.between(0, 3), nullptr, nullptr);
  if (!ngs) return "cs_createNoGoodSet failed";
  int runs = 0;
  found = cs_searchValueSelectorRestartNG(vars, vs.data(), n, firstFreeIndex, lubyLimit, &runs, 0,
                                          ngs, nullptr);
  if (found != exists)
    return "cs_searchValueSelectorRestartNG" + picked + " returned " + (found ? "true" : "false");
  if (found) checkReported("cs_searchValueSelectorRestartNG");
  if (!w.error.empty()) return w.error + picked;
  cs_restoreContextUntil(label);
  if (std::string e = restored("cs_searchValueSelectorRestartNG"); !e.empty()) return e + picked;

  // The least value of a decision variable over the solutions.
  int c = rnd.between(0, n - 1);
  label = cs_saveContext();
  bool minimized = cs_minimize(vars, n, selectors[sel], vars[c], collectCost);
  cs_restoreContextUntil(label);
  if (!w.error.empty()) return w.error + with;
  if (minimized != exists) return std::string("cs_minimize") + with + " returned " + (minimized ? "true" : "false");
  if (exists) {
    int best = solutions[0][c];
    for (const std::vector<int> &s : solutions) best = s[c] < best ? s[c] : best;
    for (size_t i = 1; i < w.costs.size(); ++i)
      if (w.costs[i] >= w.costs[i - 1]) return "cs_minimize" + with + ": the costs did not decrease";
    if (w.costs.empty()) return "cs_minimize" + with + " succeeded without reporting a solution";
    if (w.costs.back() != best)
      return "cs_minimize of x" + std::to_string(c) + with + " ended at " + std::to_string(w.costs.back()) +
             ", the least is " + std::to_string(best);
  }
  if (std::string e = restored("cs_minimize"); !e.empty()) return e;
  watch = nullptr;
  return "";
}

}  // namespace

std::string compareWithLibrary(const Model &m, uint64_t seed, size_t *nbSolutions) {
  std::vector<std::vector<int>> solutions = bruteForce(m);
  if (nbSolutions) *nbSolutions = solutions.size();
  Built b;
  build(m, b);
  if (!b.error.empty()) return b.error;
  if (b.refused) return "";
  if (!b.consistent) {
    if (!solutions.empty())
      return "posting failed although " + std::to_string(solutions.size()) + " solutions exist:" +
             listText(solutions);
    return "";
  }
  char why[300];
  if (!checkAllVariables(why, sizeof why)) return std::string("after posting: ") + why;
  for (const std::vector<int> &s : solutions)
    for (size_t i = 0; i < s.size(); ++i)
      if (!valueIn(b.vars[i], s[i]))
        return "posting removed " + std::to_string(s[i]) + " from x" + std::to_string(i) +
               ", which solution " + valuesText(s) + " needs";

  std::vector<CSint *> all = allVariables(b);
  std::vector<DomainImage> before = images(all);
  int contexts = _c._used;

  if (std::string e = checkConsistencies(m, b, "after posting"); !e.empty()) return e;
  Random rnd(seed ^ 0xC0515Eull);
  if (std::string e = descendChecking(m, b, rnd); !e.empty()) return e;

  std::vector<std::vector<int>> found;
  std::string error;
  enumerate(m, b, found, error);
  if (!error.empty()) return "enumeration: " + error;
  if (std::string e = compareSolutions("enumeration by cs_EQ", found, solutions); !e.empty()) return e;
  if (images(all) != before || _c._used != contexts) return "enumeration did not restore the domains";
  if (!checkAllVariables(why, sizeof why)) return std::string("after enumeration: ") + why;
  return compareSearches(m, b, solutions, seed);
}

}  // namespace rel
