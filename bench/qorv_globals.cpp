/*
 * The graph-constraint benchmark models on Qorv (gecode_globals.cpp builds
 * the same ones on Gecode):
 *
 *   perm-dom N, perm-bnd N, perm-neq N   every solution of the permutation
 *       problem of globals_instances.h under cs_AllDifferentDom,
 *       cs_AllDifferentBounds or cs_AllNeq, the variables in order, values
 *       ascending;
 *   tsp N   the shortest tour of N towns: successors under cs_Circuit, each
 *       leg cs_Element over its town's row, cs_minimize on their cs_Sigma,
 *       fewest successors first.
 *
 * Usage: qorv_globals MODEL N; prints one RESULT line (instances.h).
 */
#include <cstdio>
#include <string>
#include <vector>

#include "globals_instances.h"
#include "instances.h"
#include "qorv.h"

namespace {

bench::Result *current;

void onSolution(CSint **x, int n) {
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[i] = cs_getValue(x[i]);
  ++current->solutions;
  current->check += bench::solutionHash(v);
}

void onImprovement(CSint **x, int n, CSint *cost) {
  onSolution(x, n);
  current->objective = cs_getValue(cost);
}

void addStats(bench::Result &r) {
  r.fails += cs_getNbFails();
  r.nodes += cs_getNbChoicePoints();
}

void permutation(int strength, int n, bench::Result &r) {
  bench::Permutation p = bench::makePermutation(n);
  std::vector<CSint *> x(n);
  for (int i = 0; i < n; ++i) x[i] = cs_createCSint(p.lo[i], p.hi[i]);
  bool ok = strength == 0   ? cs_AllDifferentDom(x.data(), n)
            : strength == 1 ? cs_AllDifferentBounds(x.data(), n)
                            : cs_AllNeq(x.data(), n);
  if (ok) cs_findAll(x.data(), n, cs_findFreeVar, onSolution);
  addStats(r);
}

void tour(int n, bench::Result &r) {
  // cs_Element keeps the rows and cs_Sigma the legs until cs_end.
  static std::vector<std::vector<int>> d;
  static std::vector<CSint *> next, legs;
  d = bench::makeTour(n);
  next.assign(n, nullptr);
  legs.assign(n, nullptr);
  r.optimising = true;
  for (int i = 0; i < n; ++i) next[i] = cs_createCSint(0, n - 1);
  bool ok = cs_Circuit(next.data(), n, 0);
  for (int i = 0; ok && i < n; ++i) ok = (legs[i] = cs_Element(next[i], d[i].data(), n)) != nullptr;
  CSint *length = ok ? cs_Sigma(legs.data(), n) : nullptr;
  if (length) cs_minimize(next.data(), n, cs_findFreeVarNbElements, length, onImprovement);
  addStats(r);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qorv_globals perm-dom|perm-bnd|perm-neq|tsp N\n");
    return 2;
  }
  std::string model = argv[1], size = argv[2];
  int n = bench::sizeArg(size, 2), strength = bench::permutationStrength(model);
  if (strength < 0 && model != "tsp") {
    std::fprintf(stderr, "unknown model '%s'\n", model.c_str());
    return 2;
  }
  bench::Result r;
  current = &r;
  bench::Stopwatch clock;
  cs_init();
  if (strength >= 0)
    permutation(strength, n, r);
  else
    tour(n, r);
  cs_end();
  r.ms = clock.ms();
  bench::printResult("qorv", model, size, r);
  return 0;
}
