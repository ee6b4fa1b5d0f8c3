/*
 * The graph-constraint benchmark models on Gecode, as qorv_globals.cpp
 * builds them on Qorv: the same variables in the same order, one
 * alternative per value in ascending order (INT_VALUES_MIN, as Qorv's
 * search), minimisation by a fresh search under a tighter bound after each
 * solution (as cs_minimize).
 *
 *   perm-dom N, perm-bnd N, perm-neq N   distinct with IPL_DOM, IPL_BND or
 *       IPL_VAL over the permutation problem, every solution;
 *   tsp N   circuit (IPL_DOM) over the successors, element per town,
 *       linear (IPL_BND) for the length, INT_VAR_SIZE_MIN.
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
  IntVar cost;
  bool hasCost = false;

  Model() = default;
  Model(Model &other) : Space(other), hasCost(other.hasCost) {
    vars.update(*this, other.vars);
    if (hasCost) cost.update(*this, other.cost);
  }
  Space *copy() override { return new Model(*this); }

  uint64_t hash() const {
    std::vector<int> v;
    for (int i = 0; i < vars.size(); ++i) v.push_back(vars[i].val());
    return bench::solutionHash(v);
  }
};

void addStats(bench::Result &r, const Search::Statistics &s) {
  r.nodes += (long long)s.node;
  r.fails += (long long)s.fail;
}

void permutation(int strength, int n, bench::Result &r) {
  bench::Permutation p = bench::makePermutation(n);
  Model *m = new Model;
  m->vars = IntVarArray(*m, n);
  for (int i = 0; i < n; ++i) m->vars[i] = IntVar(*m, p.lo[i], p.hi[i]);
  static const IntPropLevel levels[] = {IPL_DOM, IPL_BND, IPL_VAL};
  distinct(*m, m->vars, levels[strength]);
  branch(*m, m->vars, INT_VAR_NONE(), INT_VALUES_MIN());
  DFS<Model> e(m);
  delete m;
  while (Model *s = e.next()) {
    ++r.solutions;
    r.check += s->hash();
    delete s;
  }
  addStats(r, e.statistics());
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
    std::fprintf(stderr, "usage: gecode_globals perm-dom|perm-bnd|perm-neq|tsp N\n");
    return 2;
  }
  std::string model = argv[1], size = argv[2];
  int n = bench::sizeArg(size, 2), strength = bench::permutationStrength(model);
  if (strength < 0 && model != "tsp") {
    std::fprintf(stderr, "unknown model '%s'\n", model.c_str());
    return 2;
  }
  bench::Result r;
  bench::Stopwatch clock;
  if (strength >= 0)
    permutation(strength, n, r);
  else
    tour(n, r);
  r.ms = clock.ms();
  bench::printResult("gecode", model, size, r);
  return 0;
}
