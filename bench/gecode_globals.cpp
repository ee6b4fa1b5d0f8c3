/*
 * The globals' benchmark models on Gecode, as qorv_globals.cpp
 * builds them on Qorv: the same variables in the same order, one
 * alternative per value in ascending order (INT_VALUES_MIN, as Qorv's
 * search), minimisation by a fresh search under a tighter bound after each
 * solution (as cs_minimize).
 *
 *   perm-dom N, perm-bnd N, perm-neq N   distinct with IPL_DOM, IPL_BND or
 *       IPL_VAL over the permutation problem, every solution;
 *   tsp N   circuit (IPL_DOM) over the successors, element per town,
 *       linear (IPL_BND) for the length, INT_VAR_SIZE_MIN;
 *   table N   extensional over a TupleSet a table;
 *   gcc N   count with count variables and IntArgs values (IPL_DOM), rel
 *       IRT_NQ between neighbours;
 *   sat N   clause (BOT_OR) over Boolean variables a clause;
 *   element N   element over IntArgs per position (IPL_DOM), rel IRT_EQ
 *       (IPL_DOM) on the values and IRT_LE on the positions;
 * every solution of each, the variables in order (INT_VAR_NONE).
 *
 * Usage: gecode_globals MODEL N; prints one RESULT line (instances.h).
 */
#include <gecode/int.hh>
#include <gecode/minimodel.hh>
#include <gecode/search.hh>

#include <cstdio>
#include <string>
#include <vector>

#include "globals_instances.h"
#include "instances.h"

using namespace Gecode;

namespace {

class Model : public Space {
 public:
  IntVarArray vars;
  BoolVarArray bools;  // the variables of the Boolean models instead of vars
  IntVar cost;
  bool hasCost = false;

  Model() = default;
  Model(Model &other) : Space(other), hasCost(other.hasCost) {
    vars.update(*this, other.vars);
    bools.update(*this, other.bools);
    if (hasCost) cost.update(*this, other.cost);
  }
  Space *copy() override { return new Model(*this); }

  uint64_t hash() const {
    std::vector<int> v;
    for (int i = 0; i < vars.size(); ++i) v.push_back(vars[i].val());
    for (int i = 0; i < bools.size(); ++i) v.push_back(bools[i].val());
    return bench::solutionHash(v);
  }
};

void addStats(bench::Result &r, const Search::Statistics &s) {
  r.nodes += (long long)s.node;
  r.fails += (long long)s.fail;
}

/* Every solution of m (which it takes), the variables in order, values ascending. */
void findAll(Model *m, bench::Result &r) {
  branch(*m, m->vars, INT_VAR_NONE(), INT_VALUES_MIN());
  branch(*m, m->bools, BOOL_VAR_NONE(), BOOL_VAL_MIN());
  DFS<Model> e(m);
  delete m;
  while (Model *s = e.next()) {
    ++r.solutions;
    r.check += s->hash();
    delete s;
  }
  addStats(r, e.statistics());
}

void permutation(int strength, int n, bench::Result &r) {
  bench::Permutation p = bench::makePermutation(n);
  Model *m = new Model;
  m->vars = IntVarArray(*m, n);
  for (int i = 0; i < n; ++i) m->vars[i] = IntVar(*m, p.lo[i], p.hi[i]);
  static const IntPropLevel levels[] = {IPL_DOM, IPL_BND, IPL_VAL};
  distinct(*m, m->vars, levels[strength]);
  findAll(m, r);
}

void tables(int n, bench::Result &r) {
  bench::Tables t = bench::makeTables(n);
  Model *m = new Model;
  m->vars = IntVarArray(*m, n, 0, bench::TABLE_VALUES - 1);
  for (int i = 0; i < n; ++i) {
    TupleSet rows(3);
    for (size_t k = 0; k < t.rows[i].size(); k += 3)
      rows.add(IntArgs({t.rows[i][k], t.rows[i][k + 1], t.rows[i][k + 2]}));
    rows.finalize();
    IntVarArgs scope({m->vars[t.scope[i][0]], m->vars[t.scope[i][1]], m->vars[t.scope[i][2]]});
    extensional(*m, scope, rows);
  }
  findAll(m, r);
}

void sequence(int n, bench::Result &r) {
  std::vector<int> missing = bench::makeSequenceHoles(n);
  Model *m = new Model;
  m->vars = IntVarArray(*m, n, 0, bench::GCC_VALUES - 1);
  for (int i = 0; i < n; ++i)
    if (missing[i] >= 0) rel(*m, m->vars[i], IRT_NQ, missing[i]);
  IntVarArgs counts(bench::GCC_VALUES);
  IntArgs values(bench::GCC_VALUES);
  for (int j = 0; j < bench::GCC_VALUES; ++j) {
    values[j] = j;
    counts[j] = IntVar(*m, n / bench::GCC_VALUES - 1, n / bench::GCC_VALUES + 1);
  }
  count(*m, m->vars, counts, values, IPL_DOM);
  for (int i = 0; i + 1 < n; ++i) rel(*m, m->vars[i], IRT_NQ, m->vars[i + 1]);
  findAll(m, r);
}

void sat(int n, bench::Result &r) {
  std::vector<std::vector<int>> clauses = bench::makeSat(n);
  Model *m = new Model;
  m->bools = BoolVarArray(*m, n, 0, 1);
  for (const std::vector<int> &c : clauses) {
    BoolVarArgs pos, neg;
    for (int literal : c)
      if (literal > 0)
        pos << m->bools[literal - 1];
      else
        neg << m->bools[-literal - 1];
    clause(*m, BOT_OR, pos, neg, 1);
  }
  findAll(m, r);
}

void equalRuns(int n, bench::Result &r) {
  std::vector<int> a = bench::makeArray(n);
  Model *m = new Model;
  m->vars = IntVarArray(*m, 3, 0, n - 1);
  IntArgs array(a);
  IntVarArgs y(3);
  for (int j = 0; j < 3; ++j) {
    y[j] = IntVar(*m, 0, n);
    element(*m, array, m->vars[j], y[j], IPL_DOM);
  }
  for (int j = 0; j < 2; ++j) {
    rel(*m, y[j], IRT_EQ, y[j + 1], IPL_DOM);
    rel(*m, m->vars[j], IRT_LE, m->vars[j + 1]);
  }
  findAll(m, r);
}

void tour(int n, bench::Result &r) {
  std::vector<std::vector<int>> d = bench::makeTour(n);
  Model *root = new Model;
  root->vars = IntVarArray(*root, n, 0, n - 1);
  circuit(*root, root->vars, IPL_DOM);
  IntVarArgs legs(n);
  for (int i = 0; i < n; ++i) {
    legs[i] = IntVar(*root, 0, 200);
    element(*root, IntArgs(d[i]), root->vars[i], legs[i]);
  }
  root->cost = IntVar(*root, 0, 200 * n);
  root->hasCost = true;
  linear(*root, legs, IRT_EQ, root->cost, IPL_BND);
  branch(*root, root->vars, INT_VAR_SIZE_MIN(), INT_VALUES_MIN());
  r.optimising = true;
  while (root->status() != SS_FAILED) {
    DFS<Model> e(root);
    Model *s = e.next();
    addStats(r, e.statistics());
    if (!s) break;
    r.objective = s->cost.val();
    ++r.solutions;
    r.check += s->hash();
    delete s;
    rel(*root, root->cost, IRT_LE, (int)r.objective);
  }
  delete root;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gecode_globals %s N\n", bench::GLOBALS_MODELS);
    return 2;
  }
  std::string model = argv[1], size = argv[2];
  int n = bench::sizeArg(size, 4), strength = bench::permutationStrength(model);
  static const struct {
    const char *name;
    void (*run)(int n, bench::Result &r);
  } others[] = {{"tsp", tour}, {"table", tables}, {"gcc", sequence}, {"sat", sat},
                {"element", equalRuns}};
  void (*run)(int, bench::Result &) = nullptr;
  for (const auto &o : others)
    if (model == o.name) run = o.run;
  if (strength < 0 && !run) {
    std::fprintf(stderr, "unknown model '%s'\n", model.c_str());
    return 2;
  }
  bench::Result r;
  bench::Stopwatch clock;
  if (strength >= 0)
    permutation(strength, n, r);
  else
    run(n, r);
  r.ms = clock.ms();
  bench::printResult("gecode", model, size, r);
  return 0;
}
