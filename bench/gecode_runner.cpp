/*
 * The benchmark models on Gecode, in two styles chosen by the first option.
 *
 * --style=mirror (the default) writes them as the Qorv runner writes them:
 * the same variables in the same order, the same constraints, values tried
 * in ascending order one alternative per value (INT_VALUES_MIN, as Qorv's
 * search posts x = v for each value of the domain noted at the choice
 * point), and minimisation by restarting the search with a tighter bound,
 * as cs_minimize does.
 *
 * Propagation is the closest Gecode offers to Qorv's: distinct with value
 * propagation (IPL_VAL) for cs_AllNeq, bounds propagation (IPL_BND) for
 * sums, scalar products and differences of two variables, domain
 * propagation (IPL_DOM) for an equality x + c = y with a constant c, which
 * Qorv keeps on bounds and holes.
 *
 * --style=idiomatic writes them as a Gecode user would: offsets inside
 * distinct instead of offset variables, linear against a constant instead
 * of a sum variable fixed afterwards, and beside each distinct a span check
 * (the n values must fit between the smallest minimum and the largest
 * maximum), which is the pigeonhole test of cs_AllNeq, so that the search
 * trees are Qorv's. --style=bab is the idiomatic model with Gecode's branch
 * and bound for the optimisation models (what its users run; a different
 * tree).
 *
 * Usage: gecode_runner [--style=S] MODEL SIZE [FILE]; prints one RESULT line.
 */
#include <gecode/int.hh>
#include <gecode/minimodel.hh>
#include <gecode/search.hh>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "instances.h"

using namespace Gecode;

namespace {

enum class Style { Mirror, Idiomatic, BranchAndBound };
Style style = Style::Mirror;
bool idiomatic() { return style != Style::Mirror; }

/* Fails when the values x[i] + c[i] cannot all differ because their span
   (largest maximum - smallest minimum + 1) is below their number. Narrows
   nothing, so it is at a fixpoint after each run. */
class SpanCheck : public NaryPropagator<Int::OffsetView, Int::PC_INT_BND> {
  using Base = NaryPropagator<Int::OffsetView, Int::PC_INT_BND>;
  SpanCheck(Home home, ViewArray<Int::OffsetView> &x) : Base(home, x) {}
  SpanCheck(Space &home, SpanCheck &p) : Base(home, p) {}

 public:
  Propagator *copy(Space &home) override { return new (home) SpanCheck(home, *this); }
  ExecStatus propagate(Space &, const ModEventDelta &) override {
    int lo = x[0].min(), hi = x[0].max();
    for (int i = 1; i < x.size(); ++i) {
      lo = std::min(lo, x[i].min());
      hi = std::max(hi, x[i].max());
    }
    return (long long)hi - lo + 1 < x.size() ? ES_FAILED : ES_FIX;
  }
  static void post(Home home, const IntArgs &c, const IntVarArgs &v) {
    if (home.failed()) return;
    ViewArray<Int::OffsetView> x(home, v.size());
    for (int i = 0; i < v.size(); ++i) x[i] = Int::OffsetView(v[i], c[i]);
    (void)new (home) SpanCheck(home, x);
  }
};

/* The all-different a Gecode user posts for cs_AllNeq over x[i] + c[i]:
   value propagation and the span check. */
void allDifferent(Space &home, const IntArgs &c, const IntVarArgs &x) {
  distinct(home, c, x, IPL_VAL);
  SpanCheck::post(home, c, x);
}
void allDifferent(Space &home, const IntVarArgs &x) {
  allDifferent(home, IntArgs::create(x.size(), 0, 0), x);
}

class Model : public Space {
 public:
  IntVarArray vars;  // branching variables, in branching order
  IntVar cost;       // minimised when optimising
  bool hasCost = false;

  Model() = default;
  Model(Model &other) : Space(other), hasCost(other.hasCost) {
    vars.update(*this, other.vars);
    if (hasCost) cost.update(*this, other.cost);
  }
  Space *copy() override { return new Model(*this); }

  std::vector<int> values() const {
    std::vector<int> v;
    for (int i = 0; i < vars.size(); ++i) v.push_back(vars[i].val());
    return v;
  }
};

void addStats(bench::Result &r, const Search::Statistics &s) {
  r.nodes += (long long)s.node;
  r.fails += (long long)s.fail;
}

/* Counts s as a solution of r and frees it. */
void record(bench::Result &r, Model *s) {
  ++r.solutions;
  r.check += bench::solutionHash(s->values());
  delete s;
}

/* The first solution of the search engine e, if any, and its statistics. */
template <class Engine>
void takeFirst(Engine &e, bench::Result &r) {
  if (Model *s = e.next()) record(r, s);
  addStats(r, e.statistics());
}

void allSolutions(Model *m, bench::Result &r) {
  DFS<Model> e(m);
  delete m;
  while (Model *s = e.next()) record(r, s);
  addStats(r, e.statistics());
}

void firstSolution(Model *m, bench::Result &r) {
  DFS<Model> e(m);
  delete m;
  takeFirst(e, r);
}

/* The time limit of a minimisation (BENCH_TIME_LIMIT), from its start; the
   options of its searches stop there. */
struct TimeLimit {
  double ms = bench::timeLimitMs();
  Search::TimeStop stop{(unsigned long)ms};
  Search::Options options() {
    Search::Options o;
    if (ms > 0) o.stop = &stop;
    return o;
  }
};

/* A fresh depth-first search for a solution cheaper than the last one, until
   none is left: the same sequence of searches as cs_minimize. */
void minimizeByRestarts(Model *root, bench::Result &r) {
  r.optimising = true;
  TimeLimit limit;
  while (root->status() != SS_FAILED) {
    DFS<Model> e(root, limit.options());
    Model *s = e.next();
    addStats(r, e.statistics());
    r.stopped = r.stopped || e.stopped();
    if (!s) break;
    int best = s->cost.val();
    r.objective = best;
    record(r, s);
    rel(*root, root->cost, IRT_LE, best);
  }
  delete root;
}

/* Gecode's branch and bound: each solution constrains the rest of the
   search to a cheaper one, no restart. */
class CostModel : public Model {
 public:
  CostModel() = default;
  CostModel(CostModel &other) : Model(other) {}
  Space *copy() override { return new CostModel(*this); }
  void constrain(const Space &best) override {
    rel(*this, cost, IRT_LE, static_cast<const CostModel &>(best).cost.val());
  }
};

void minimizeByBranchAndBound(CostModel *root, bench::Result &r) {
  r.optimising = true;
  TimeLimit limit;
  BAB<CostModel> e(root, limit.options());
  delete root;
  while (CostModel *s = e.next()) {
    r.objective = s->cost.val();
    record(r, s);
  }
  addStats(r, e.statistics());
  r.stopped = e.stopped();
}

void minimize(CostModel *root, bench::Result &r) {
  if (style == Style::BranchAndBound)
    minimizeByBranchAndBound(root, r);
  else
    minimizeByRestarts(root, r);
}

/* ---- Models ------------------------------------------------------------- */

/* The queens with Qorv's offset variables: q_i + i and q_i - i as
   variables of their own, three distinct constraints. */
void postMirrorQueens(Model &m, int n) {
  IntVarArgs up(n), down(n);
  for (int i = 0; i < n; ++i) {
    up[i] = IntVar(m, i, n - 1 + i);
    linear(m, IntArgs({1, -1}), IntVarArgs({up[i], m.vars[i]}), IRT_EQ, i, IPL_DOM);
    down[i] = IntVar(m, -i, n - 1 - i);
    linear(m, IntArgs({1, -1}), IntVarArgs({down[i], m.vars[i]}), IRT_EQ, -i, IPL_DOM);
  }
  distinct(m, m.vars, IPL_VAL);
  distinct(m, up, IPL_VAL);
  distinct(m, down, IPL_VAL);
}

void queens(int n, bench::Result &r) {
  Model *m = new Model;
  m->vars = IntVarArray(*m, n, 0, n - 1);
  if (idiomatic()) {
    IntArgs plus(n), minus(n);
    for (int i = 0; i < n; ++i) {
      plus[i] = i;
      minus[i] = -i;
    }
    allDifferent(*m, m->vars);
    allDifferent(*m, plus, m->vars);
    allDifferent(*m, minus, m->vars);
    branch(*m, m->vars, INT_VAR_NONE(), INT_VALUES_MIN());
    allSolutions(m, r);
    return;
  }
  postMirrorQueens(*m, n);
  branch(*m, m->vars, INT_VAR_NONE(), INT_VALUES_MIN());
  allSolutions(m, r);
}

void cryptarithm(const bench::Cryptarithm &c, bench::Result &r) {
  int k = (int)c.letters.size();
  Model *m = new Model;
  m->vars = IntVarArray(*m, k, 0, 9);
  if (idiomatic()) {
    allDifferent(*m, m->vars);
    for (int l : c.leading) rel(*m, m->vars[l], IRT_NQ, 0);
    linear(*m, IntArgs(c.coeffs), m->vars, IRT_EQ, 0, IPL_BND);
    branch(*m, m->vars, INT_VAR_NONE(), INT_VALUES_MIN());
    allSolutions(m, r);
    return;
  }
  distinct(*m, m->vars, IPL_VAL);
  for (int l : c.leading) rel(*m, m->vars[l], IRT_NQ, 0);
  long long lo = 0, hi = 0;
  for (int a : c.coeffs) (a > 0 ? hi : lo) += 9LL * a;
  IntVar sum(*m, (int)lo, (int)hi);
  linear(*m, IntArgs(c.coeffs), m->vars, IRT_EQ, sum, IPL_BND);
  rel(*m, sum, IRT_EQ, 0);
  branch(*m, m->vars, INT_VAR_NONE(), INT_VALUES_MIN());
  allSolutions(m, r);
}

void magicSquare(int n, bench::Result &r) {
  int nn = n * n, magic = n * (nn + 1) / 2;
  Model *m = new Model;
  m->vars = IntVarArray(*m, nn, 1, nn);
  if (idiomatic())
    allDifferent(*m, m->vars);
  else
    distinct(*m, m->vars, IPL_VAL);
  std::vector<IntVarArgs> lines;
  for (int i = 0; i < n; ++i) {
    IntVarArgs row(n), col(n);
    for (int j = 0; j < n; ++j) {
      row[j] = m->vars[i * n + j];
      col[j] = m->vars[j * n + i];
    }
    lines.push_back(row);
    lines.push_back(col);
  }
  IntVarArgs diag(n), anti(n);
  for (int i = 0; i < n; ++i) {
    diag[i] = m->vars[i * n + i];
    anti[i] = m->vars[i * n + n - 1 - i];
  }
  lines.push_back(diag);
  lines.push_back(anti);
  for (const IntVarArgs &line : lines) {
    if (idiomatic()) {
      linear(*m, line, IRT_EQ, magic, IPL_BND);
      continue;
    }
    IntVar sum(*m, n, n * nn);
    linear(*m, line, IRT_EQ, sum, IPL_BND);
    rel(*m, sum, IRT_EQ, magic);
  }
  branch(*m, m->vars, INT_VAR_NONE(), INT_VALUES_MIN());
  firstSolution(m, r);
}

void golomb(int k, bench::Result &r) {
  CostModel *m = new CostModel;
  m->vars = IntVarArray(*m, k, 0, k * k);
  rel(*m, m->vars[0], IRT_EQ, 0);
  for (int i = 0; i + 1 < k; ++i) rel(*m, m->vars[i], IRT_LE, m->vars[i + 1]);
  (void)m->status();  // the difference variables start from the propagated bounds
  IntVarArgs diffs;
  IntVar first, last;
  for (int i = 0; i < k; ++i)
    for (int j = i + 1; j < k; ++j) {
      IntVar a = m->vars[j], b = m->vars[i];
      IntVar d(*m, a.min() - b.max(), a.max() - b.min());
      linear(*m, IntArgs({1, -1, -1}), IntVarArgs({a, b, d}), IRT_EQ, 0, IPL_BND);
      rel(*m, d, IRT_GQ, (j - i) * (j - i + 1) / 2);
      diffs << d;
      if (i == 0 && j == 1) first = d;
      if (i == k - 2 && j == k - 1) last = d;
    }
  if (idiomatic())
    allDifferent(*m, diffs);
  else
    distinct(*m, diffs, IPL_VAL);
  rel(*m, first, IRT_LE, last);
  m->cost = m->vars[k - 1];
  m->hasCost = true;
  branch(*m, m->vars, INT_VAR_NONE(), INT_VALUES_MIN());
  minimize(m, r);
}

void knapsack(int n, bench::Result &r) {
  bench::Knapsack data = bench::makeKnapsack(n);
  CostModel *m = new CostModel;
  m->vars = IntVarArray(*m, n, 0, 1);
  int totalWeight = 0, totalValue = 0;
  std::vector<int> negValues;
  for (int i = 0; i < n; ++i) {
    totalWeight += data.weights[i];
    totalValue += data.values[i];
    negValues.push_back(-data.values[i]);
  }
  if (idiomatic()) {
    linear(*m, IntArgs(data.weights), m->vars, IRT_LQ, data.capacity, IPL_BND);
  } else {
    IntVar weight(*m, 0, totalWeight);
    linear(*m, IntArgs(data.weights), m->vars, IRT_EQ, weight, IPL_BND);
    rel(*m, weight, IRT_LQ, data.capacity);
  }
  IntVar negValue(*m, -totalValue, 0);
  linear(*m, IntArgs(negValues), m->vars, IRT_EQ, negValue, IPL_BND);
  m->cost = negValue;
  m->hasCost = true;
  branch(*m, m->vars, INT_VAR_NONE(), INT_VALUES_MIN());
  minimize(m, r);
  r.objective = -r.objective;  // the value packed
}

/* The Qorv model: |pos a - pos b| as a variable, reified equality with 1. */
void photo(int n, bench::Result &r) {
  auto wishes = bench::makePhotoWishes(n);
  CostModel *m = new CostModel;
  m->vars = IntVarArray(*m, n, 0, n - 1);
  if (idiomatic())
    allDifferent(*m, m->vars);
  else
    distinct(*m, m->vars, IPL_VAL);
  BoolVarArgs met;
  for (auto &w : wishes) {
    IntVar a = m->vars[w.first], b = m->vars[w.second];
    IntVar d(*m, -(n - 1), n - 1), g(*m, 0, n - 1);
    linear(*m, IntArgs({1, -1, -1}), IntVarArgs({a, b, d}), IRT_EQ, 0, IPL_BND);
    abs(*m, d, g, IPL_BND);
    BoolVar t(*m, 0, 1);
    rel(*m, g, IRT_EQ, 1, t);
    met << t;
  }
  rel(*m, m->vars[0], IRT_LE, m->vars[1]);
  IntVar total(*m, 0, (int)wishes.size());
  linear(*m, met, IRT_EQ, total);
  m->cost = IntVar(*m, 0, (int)wishes.size());
  rel(*m, m->cost == (int)wishes.size() - total);
  m->hasCost = true;
  branch(*m, m->vars, INT_VAR_NONE(), INT_VALUES_MIN());
  minimize(m, r);
}

void series(int n, bench::Result &r) {
  Model *m = new Model;
  m->vars = IntVarArray(*m, n, 0, n);
  IntArgs weights(n);
  for (int i = 0; i < n; ++i) weights[i] = i;
  linear(*m, m->vars, IRT_EQ, n, IPL_BND);
  linear(*m, weights, m->vars, IRT_EQ, n, IPL_BND);
  for (int i = 0; i < n; ++i) count(*m, m->vars, i, IRT_EQ, m->vars[i]);
  branch(*m, m->vars, INT_VAR_NONE(), INT_VALUES_MIN());
  firstSolution(m, r);
}

void assignment(int n, bench::Result &r) {
  std::vector<std::vector<int>> cost = bench::makeAssignment(n);
  Model *m = new Model;
  m->vars = IntVarArray(*m, n, 0, n - 1);
  distinct(*m, m->vars, IPL_VAL);
  IntVarArgs paid(n);
  for (int i = 0; i < n; ++i) {
    paid[i] = IntVar(*m, 1, 100);
    element(*m, IntArgs(cost[i]), m->vars[i], paid[i]);
  }
  m->cost = IntVar(*m, n, 100 * n);
  m->hasCost = true;
  linear(*m, paid, IRT_EQ, m->cost, IPL_BND);
  branch(*m, m->vars, INT_VAR_NONE(), INT_VALUES_MIN());
  minimizeByRestarts(m, r);
}

void involutions(int n, bench::Result &r) {
  Model *m = new Model;
  m->vars = IntVarArray(*m, n, 0, n - 1);
  IntVarArgs q(*m, n, 0, n - 1);
  for (int i = 0; i < n; ++i) {
    element(*m, q, m->vars[i], i, IPL_DOM);
    rel(*m, m->vars[i], IRT_EQ, q[i]);
  }
  branch(*m, m->vars, INT_VAR_NONE(), INT_VALUES_MIN());
  allSolutions(m, r);
}

void sudoku(int count, const std::string &file, bench::Result &r) {
  for (const std::string &p : bench::sudokuBatch(file, count)) {
    Model *m = new Model;
    m->vars = IntVarArray(*m, 81, 1, 9);
    for (int i = 0; i < 9; ++i) {
      IntVarArgs row(9), col(9), box(9);
      for (int j = 0; j < 9; ++j) {
        row[j] = m->vars[i * 9 + j];
        col[j] = m->vars[j * 9 + i];
        box[j] = m->vars[(i / 3 * 3 + j / 3) * 9 + i % 3 * 3 + j % 3];
      }
      for (const IntVarArgs *g : {&row, &col, &box})
        if (idiomatic())
          allDifferent(*m, *g);
        else
          distinct(*m, *g, IPL_VAL);
    }
    for (int i = 0; i < 81; ++i)
      if (p[i] != '0') rel(*m, m->vars[i], IRT_EQ, p[i] - '0');
    branch(*m, m->vars, INT_VAR_SIZE_MIN(), INT_VALUES_MIN());
    allSolutions(m, r);
  }
}

/* n queens, first solution, by restart-based search with a Luby cutoff
   (scale 50) and Gecode's no-goods from restarts; the queens in row order,
   a random column first (x = v, then x != v). */
void queensRestarts(int n, bench::Result &r) {
  Model *m = new Model;
  m->vars = IntVarArray(*m, n, 0, n - 1);
  postMirrorQueens(*m, n);
  branch(*m, m->vars, INT_VAR_NONE(), INT_VAL_RND(Rnd(1U)));
  Search::Options o;
  o.cutoff = Search::Cutoff::luby(50);
  o.nogoods_limit = 128;
  RBS<Model, DFS> e(m, o);
  delete m;
  takeFirst(e, r);
}

/* All words of length n of the sequence automaton: one extensional over the
   same DFA. */
void sequence(int n, bench::Result &r) {
  bench::Automaton a = bench::sequenceAutomaton();
  std::vector<DFA::Transition> t;
  for (int q = 0; q < a.nbStates; ++q)
    for (int v = 0; v < a.nbValues; ++v)
      if (a.transitions[q * a.nbValues + v] >= 0)
        t.push_back({q, v, a.transitions[q * a.nbValues + v]});
  t.push_back({-1, 0, 0});
  std::vector<int> finals(a.finals);
  finals.push_back(-1);
  DFA dfa(a.start, t.data(), finals.data());
  Model *m = new Model;
  m->vars = IntVarArray(*m, n, 0, 1);
  extensional(*m, m->vars, dfa);
  branch(*m, m->vars, INT_VAR_NONE(), INT_VALUES_MIN());
  allSolutions(m, r);
}

/* The first solution of one all-different over n variables over [0, n-1],
   fewest values first: the cost of removals at scale. */
void allDifferentScale(int n, bench::Result &r) {
  Model *m = new Model;
  m->vars = IntVarArray(*m, n, 0, n - 1);
  if (idiomatic())
    allDifferent(*m, m->vars);
  else
    distinct(*m, m->vars, IPL_VAL);
  branch(*m, m->vars, INT_VAR_SIZE_MIN(), INT_VALUES_MIN());
  firstSolution(m, r);
}

/* The job shop as the Qorv runner writes it: unary per machine (for both
   of its constraints). */
void jobShop(const std::string &size, bench::Result &r) {
  bool byEst = false;
  std::string name = bench::schedulingInstance(size, byEst);
  bench::JobShop js;
  if (!bench::makeJobShop(name, js)) {
    std::fprintf(stderr, "unknown job shop '%s'\n", name.c_str());
    std::exit(2);
  }
  int m = js.machines, n = js.jobs * m, horizon = js.horizon();
  CostModel *root = new CostModel;
  root->vars = IntVarArray(*root, n);
  for (int i = 0; i < n; ++i) root->vars[i] = IntVar(*root, 0, horizon - js.duration[i]);
  IntVarArgs ends;
  for (int j = 0; j < js.jobs; ++j) {
    for (int k = 0; k + 1 < m; ++k)
      linear(*root, IntArgs({1, -1}), IntVarArgs({root->vars[j * m + k], root->vars[j * m + k + 1]}),
             IRT_LQ, -js.duration[j * m + k], IPL_BND);
    IntVar last = root->vars[j * m + m - 1];
    IntVar end(*root, last.min() + js.duration[j * m + m - 1], last.max() + js.duration[j * m + m - 1]);
    linear(*root, IntArgs({1, -1}), IntVarArgs({end, last}), IRT_EQ, js.duration[j * m + m - 1], IPL_BND);
    ends << end;
  }
  for (int k = 0; k < m; ++k) {
    IntVarArgs s;
    IntArgs d;
    for (int i = 0; i < n; ++i)
      if (js.machine[i] == k) {
        s << root->vars[i];
        d << js.duration[i];
      }
    unary(*root, s, d);
  }
  root->cost = IntVar(*root, 0, horizon);
  root->hasCost = true;
  max(*root, ends, root->cost);
  branch(*root, root->vars, byEst ? INT_VAR_MIN_MIN() : INT_VAR_NONE(), INT_VALUES_MIN());
  if (name != "rand10") {
    minimize(root, r);
    return;
  }
  // Restarts under a tighter bound, each search with its own fail limit.
  r.optimising = true;
  while (root->status() != SS_FAILED) {
    Search::Options o;
    o.stop = Search::Stop::fail(20000);
    DFS<Model> e(root, o);
    Model *s = e.next();
    addStats(r, e.statistics());
    if (!s) break;
    r.objective = s->cost.val();
    rel(*root, root->cost, IRT_LE, s->cost.val());
    record(r, s);
  }
  delete root;
}

/* A project as the Qorv runner writes it: cumulative per resource (for both
   of its constraints), the project's end the largest end. */
void project(const std::string &size, bench::Result &r) {
  bool byEst = false;
  std::string name = bench::schedulingInstance(size, byEst);
  bench::Project p;
  if (!bench::makeProject(name, p)) {
    std::fprintf(stderr, "unknown project '%s'\n", name.c_str());
    std::exit(2);
  }
  int n = (int)p.duration.size(), horizon = p.horizon();
  CostModel *root = new CostModel;
  root->vars = IntVarArray(*root, n);
  IntVarArgs ends;
  for (int i = 0; i < n; ++i) {
    root->vars[i] = IntVar(*root, 0, horizon - p.duration[i]);
    IntVar end(*root, p.duration[i], horizon);
    linear(*root, IntArgs({1, -1}), IntVarArgs({end, root->vars[i]}), IRT_EQ, p.duration[i], IPL_BND);
    ends << end;
  }
  for (auto [before, after] : p.precedence)
    linear(*root, IntArgs({1, -1}), IntVarArgs({root->vars[before], root->vars[after]}), IRT_LQ,
           -p.duration[before], IPL_BND);
  for (size_t k = 0; k < p.capacity.size(); ++k)
    cumulative(*root, p.capacity[k], root->vars, IntArgs(p.duration), IntArgs(p.use[k]));
  root->cost = IntVar(*root, 0, horizon);
  root->hasCost = true;
  max(*root, ends, root->cost);
  branch(*root, root->vars, byEst ? INT_VAR_MIN_MIN() : INT_VAR_NONE(), INT_VALUES_MIN());
  minimize(root, r);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::strncmp(argv[1], "--style=", 8) == 0) {
    std::string s = argv[1] + 8;
    if (s == "mirror")
      style = Style::Mirror;
    else if (s == "idiomatic")
      style = Style::Idiomatic;
    else if (s == "bab")
      style = Style::BranchAndBound;
    else {
      std::fprintf(stderr, "unknown style '%s'\n", s.c_str());
      return 2;
    }
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s [--style=mirror|idiomatic|bab] MODEL SIZE [FILE]\n", argv[0]);
    return 2;
  }
  std::string model = argv[1], size = argv[2];
  bench::Result r;
  bench::Stopwatch clock;
  if (model == "queens")
    queens(bench::sizeArg(size), r);
  else if (model == "crypto") {
    bench::Cryptarithm c;
    int times = bench::cryptarithmArg(size, c);
    for (int t = 0; t < times; ++t) cryptarithm(c, r);
  } else if (model == "alldiff")
    allDifferentScale(bench::sizeArg(size), r);
  else if (model == "magic")
    magicSquare(bench::sizeArg(size), r);
  else if (model == "jobshop" || model == "jobshop-unary")
    jobShop(size, r);
  else if (model == "rcpsp" || model == "rcpsp-strong")
    project(size, r);
  else if (model == "golomb")
    golomb(bench::sizeArg(size, 2), r);
  else if (model == "knapsack")
    knapsack(bench::sizeArg(size), r);
  else if (model == "series")
    series(bench::sizeArg(size), r);
  else if (model == "assign")
    assignment(bench::sizeArg(size), r);
  else if (model == "involution")
    involutions(bench::sizeArg(size), r);
  else if (model == "sequence")
    sequence(bench::sizeArg(size), r);
  else if (model == "sudoku")
    sudoku(bench::sizeArg(size), argc > 3 ? argv[3] : "sudoku.txt", r);
  else if (model == "restart")
    queensRestarts(bench::sizeArg(size), r);
  else if (model == "photo")
    photo(bench::sizeArg(size, 2), r);
  else {
    std::fprintf(stderr, "unknown model '%s'\n", model.c_str());
    return 2;
  }
  r.ms = clock.ms();
  bench::printResult("gecode", model, size, r);
  return 0;
}
