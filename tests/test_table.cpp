// Table constraints against brute force on random small models (domains
// with holes, values at the 32-bit edges, a variable met twice, rows
// outside the domains and repeated): after posting and after every step of
// a search walk each domain is exactly the set of values some solution
// uses (domain consistency, nothing supported lost), and cs_findAll gives
// the solutions. Also the edge arguments and running out of memory.
#include <algorithm>
#include <climits>
#include <random>

#include "brute_force.h"

namespace {

using brute::Tuple;

struct TableModel {
  std::vector<std::vector<int>> domains;  // of the distinct variables
  std::vector<int> scope;                 // per position: its variable
  std::vector<int> rows;                  // row-major, scope.size() ints a row
  bool negative = false;

  int arity() const { return (int)scope.size(); }
  int nbRows() const { return arity() ? (int)(rows.size() / (size_t)arity()) : 0; }
  bool listed(const Tuple &t) const {
    for (int r = 0; r < nbRows(); ++r) {
      bool same = true;
      for (int k = 0; k < arity() && same; ++k) same = rows[(size_t)r * arity() + k] == t[scope[k]];
      if (same) return true;
    }
    return false;
  }
  bool holds(const Tuple &t) const { return listed(t) != negative; }
};

// Values near base, with holes; base at an edge of the 32-bit range, near 0.
TableModel randomModel(std::mt19937 &rng) {
  static const long long bases[] = {0, -3, INT_MAX - 5, INT_MIN};
  TableModel m;
  long long base = bases[rng() % 4];
  int nbVars = 1 + (int)(rng() % 4);
  for (int i = 0; i < nbVars; ++i) {
    std::vector<int> d;
    for (long long w = base; w <= base + 5; ++w)
      if (rng() % 3) d.push_back((int)std::min<long long>(w, INT_MAX));
    if (d.empty()) d.push_back((int)base);
    m.domains.push_back(d);
  }
  int arity = nbVars + (int)(rng() % 2);  // one variable met twice, at times
  for (int k = 0; k < arity; ++k) m.scope.push_back(k < nbVars ? k : (int)(rng() % nbVars));
  std::shuffle(m.scope.begin(), m.scope.end(), rng);
  int nbRows = (int)(rng() % 40);
  // Now and then a value beside the domains.
  for (int r = 0; r < nbRows * arity; ++r)
    m.rows.push_back((int)std::clamp<long long>(base + (long long)(rng() % 7) - (rng() % 8 == 0), INT_MIN, INT_MAX));
  m.negative = rng() % 2;
  return m;
}

struct Posted {
  std::vector<CSint *> vars;   // the distinct variables
  std::vector<CSint *> scope;  // per position
  bool posted;
};

Posted post(const TableModel &m) {
  Posted p;
  for (const auto &d : m.domains) p.vars.push_back(brute::create(d));
  for (int i : m.scope) p.scope.push_back(p.vars[i]);
  auto call = m.negative ? cs_NotInTable : cs_Table;
  p.posted = call(p.scope.data(), m.arity(), m.rows.data(), m.nbRows());
  return p;
}

std::vector<std::vector<int>> currentDomains(const std::vector<CSint *> &vars) {
  std::vector<std::vector<int>> d;
  for (CSint *v : vars) d.push_back(valuesOf(v));
  return d;
}

// Each domain is the set of values the solutions within the current domains
// use; false (with a failure reported) otherwise.
bool domainConsistent(const TableModel &m, const std::vector<CSint *> &vars) {
  auto sols = brute::solutions(currentDomains(vars), [&](const Tuple &t) { return m.holds(t); });
  for (size_t i = 0; i < vars.size(); ++i) {
    std::set<int> used;
    for (const Tuple &t : sols) used.insert(t[i]);
    std::vector<int> expected(used.begin(), used.end());
    if (valuesOf(vars[i]) != expected) {
      ADD_FAILURE() << "variable " << i << " holds " << brute::show(valuesOf(vars[i])) << ", solutions use "
                    << brute::show(expected);
      return false;
    }
  }
  return true;
}

// Below each node: the first variable not fixed taken to a value, then that
// value removed, each step checked; nodes counts the steps left.
void walk(const TableModel &m, const std::vector<CSint *> &vars, std::mt19937 &rng, int &nodes) {
  auto free = std::find_if(vars.begin(), vars.end(), [](CSint *v) { return !rcsIsFixed(v); });
  if (free == vars.end() || nodes <= 0) return;
  std::vector<int> values = valuesOf(*free);
  int value = values[rng() % values.size()];
  for (bool fix : {true, false}) {
    --nodes;
    cs_saveContext();
    bool narrowed = fix ? cs_EQ(*free, value) : cs_NEQ(*free, value);
    // Every value left has a solution, and another value is left.
    EXPECT_TRUE(narrowed);
    if (narrowed && domainConsistent(m, vars)) walk(m, vars, rng, nodes);
    cs_restoreContext();
  }
}

class Tables : public Solver {};

TEST_F(Tables, RandomModelsAreDomainConsistentAlongSearchAndFindTheSolutions) {
  std::mt19937 rng(2016);
  for (int round = 0; round < 600; ++round) {
    cs_end();
    cs_init();
    TableModel m = randomModel(rng);
    SCOPED_TRACE(::testing::Message() << "round " << round << (m.negative ? " negative" : " positive"));
    auto sols = brute::solutions(m.domains, [&](const Tuple &t) { return m.holds(t); });
    cs_saveContext();
    Posted p = post(m);
    ASSERT_EQ(p.posted, !sols.empty());
    if (!p.posted) continue;
    ASSERT_TRUE(domainConsistent(m, p.vars));
    int nodes = 60;
    walk(m, p.vars, rng, nodes);
    ASSERT_TRUE(domainConsistent(m, p.vars)) << "restoring brought the domains back";
    EXPECT_EQ(brute::findAll(p.vars), sols);
    cs_restoreContext();
    for (CSint *v : p.vars) EXPECT_EQ(v->_constraints, nullptr);
  }
}

// Tables wider than a word of tuples, where the update clears the removed
// values' supports or keeps the supports of those left.
TEST_F(Tables, ManyRowsOverWideDomainsAlongSearch) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    cs_end();
    cs_init();
    TableModel m;
    for (int i = 0; i < 3; ++i) m.domains.push_back(brute::randomDomain(rng, -10, 10));
    m.scope = {0, 1, 2};
    for (int r = 0; r < 700; ++r)
      for (int k = 0; k < 3; ++k) m.rows.push_back((int)(rng() % 21) - 10);
    m.negative = round % 2;
    SCOPED_TRACE(::testing::Message() << "round " << round);
    auto sols = brute::solutions(m.domains, [&](const Tuple &t) { return m.holds(t); });
    Posted p = post(m);
    ASSERT_EQ(p.posted, !sols.empty());
    if (!p.posted) continue;
    ASSERT_TRUE(domainConsistent(m, p.vars));
    int nodes = 80;
    walk(m, p.vars, rng, nodes);
    EXPECT_EQ(brute::findAll(p.vars), sols);
  }
}

struct EdgeCase {
  const char *name;
  bool negative;
  int arity;
  std::vector<int> rows;
  bool posted;
  const char *x;  // x's domain after the call ("" when not looked at)
};

const EdgeCase edgeCases[] = {
    {"no variable and a row holds", false, 0, {7}, true, ""},
    {"no variable and no row fails", false, 0, {}, false, ""},
    {"no variable and a forbidden row fails", true, 0, {7}, false, ""},
    {"no variable and nothing forbidden holds", true, 0, {}, true, ""},
    {"no row fits: fails with nothing changed", false, 1, {20, 30}, false, "{0..9}"},
    {"no row fits a forbidding table: nothing posted", true, 1, {20, 30}, true, "{0..9}"},
    {"rows narrow the variable", false, 1, {3, 5, 3, 40}, true, "{3, 5}"},
    {"forbidden rows go", true, 1, {3, 5, 3, 40}, true, "{0..2, 4, 6..9}"},
};

class TableEdges : public Solver, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(TableEdges, PostingOutcome) {
  const EdgeCase &c = GetParam();
  CSint *x = cs_createCSint(0, 9);
  CSint *scope[1] = {x};
  auto call = c.negative ? cs_NotInTable : cs_Table;
  int nbRows = c.arity ? (int)c.rows.size() / c.arity : (int)c.rows.size();
  EXPECT_EQ(call(scope, c.arity, c.rows.data(), nbRows), c.posted);
  if (*c.x) {
    EXPECT_EQ(dom(x), c.x);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TableEdges, ::testing::ValuesIn(edgeCases), CaseName());

TEST_F(Tables, BadArgumentsFailAndChangeNothing) {
  CSint *x = cs_createCSint(0, 9);
  CSint *scope[1] = {x};
  const int row[1] = {3};
  for (auto call : {cs_Table, cs_NotInTable}) {
    EXPECT_FALSE(call(scope, -1, row, 1));
    EXPECT_FALSE(call(scope, 1, row, -1));
    EXPECT_FALSE(call(scope, 1, nullptr, 1));
    EXPECT_FALSE(call(nullptr, 1, row, 1));
  }
  EXPECT_EQ(dom(x), "{0..9}");
  EXPECT_EQ(cs_getNbConstraints(x), 0);
}

TEST(TableNoMemory, EveryAllocationFailureAtPostingFailsTheConstructor) {
  // Rows over two words, x and y met twice.
  std::vector<int> rows;
  for (int r = 0; r < 100; ++r) rows.insert(rows.end(), {r % 10, r % 7, r % 10});
  for (bool negative : {false, true}) {
    SCOPED_TRACE(negative ? "negative" : "positive");
    brute::sweepAllocations(
        [](std::vector<CSint *> &vars) { vars = {cs_createCSint(0, 9), cs_createCSint(0, 9)}; },
        [&](std::vector<CSint *> &vars) {
          CSint *scope[3] = {vars[0], vars[1], vars[0]};
          return (negative ? cs_NotInTable : cs_Table)(scope, 3, rows.data(), 100);
        },
        [&](std::vector<CSint *> &vars) {
          EXPECT_EQ(dom(vars[1]), negative ? "{7..9}" : "{0..6}");
          EXPECT_TRUE(cs_EQ(vars[0], 3));
          EXPECT_EQ(dom(vars[1]), negative ? "{7..9}" : "{0..6}");
        });
  }
}

}  // namespace
