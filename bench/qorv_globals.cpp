/*
 * The globals' benchmark models on Qorv (gecode_globals.cpp builds
 * the same ones on Gecode):
 *
 *   perm-dom N, perm-bnd N, perm-neq N   every solution of the permutation
 *       problem of globals_instances.h under cs_AllDifferentDom,
 *       cs_AllDifferentBounds or cs_AllNeq, the variables in order, values
 *       ascending;
 *   tsp N   the shortest tour of N towns: successors under cs_Circuit, each
 *       leg cs_Element over its town's row, cs_minimize on their cs_Sigma,
 *       fewest successors first;
 *   table N   every solution of the random table model, one cs_Table a
 *       table;
 *   gcc N   every balanced sequence: cs_GlobalCardinality with count
 *       variables, cs_Neq between neighbours;
 *   sat N   every model of the random 3-SAT formula, one cs_Clause a clause;
 *   element N   every three positions i < j < k of the long array holding
 *       the same value: three cs_ElementDom, cs_Eq on their values, cs_Lt on
 *       the positions.
 * Every search takes the variables in order, values ascending.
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

/* Every solution over x, variables in order. */
void findAll(std::vector<CSint *> &x, bool ok, bench::Result &r) {
  if (ok) cs_findAll(x.data(), (int)x.size(), cs_findFreeVar, onSolution);
  addStats(r);
}

void permutation(int strength, int n, bench::Result &r) {
  bench::Permutation p = bench::makePermutation(n);
  std::vector<CSint *> x(n);
  for (int i = 0; i < n; ++i) x[i] = cs_createCSint(p.lo[i], p.hi[i]);
  bool ok = strength == 0   ? cs_AllDifferentDom(x.data(), n)
            : strength == 1 ? cs_AllDifferentBounds(x.data(), n)
                            : cs_AllNeq(x.data(), n);
  findAll(x, ok, r);
}

void tables(int n, bench::Result &r) {
  bench::Tables t = bench::makeTables(n);
  std::vector<CSint *> x(n);
  for (CSint *&v : x) v = cs_createCSint(0, bench::TABLE_VALUES - 1);
  bool ok = true;
  for (int i = 0; ok && i < n; ++i) {
    CSint *scope[3] = {x[t.scope[i][0]], x[t.scope[i][1]], x[t.scope[i][2]]};
    ok = cs_Table(scope, 3, t.rows[i].data(), (int)t.rows[i].size() / 3);
  }
  findAll(x, ok, r);
}

void sequence(int n, bench::Result &r) {
  std::vector<int> missing = bench::makeSequenceHoles(n);
  std::vector<CSint *> x(n), counts(bench::GCC_VALUES);
  int values[bench::GCC_VALUES];
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    x[i] = cs_createCSint(0, bench::GCC_VALUES - 1);
    if (missing[i] >= 0) ok = ok && cs_NEQ(x[i], missing[i]);
  }
  for (int j = 0; j < bench::GCC_VALUES; ++j) {
    values[j] = j;
    counts[j] = cs_createCSint(n / bench::GCC_VALUES - 1, n / bench::GCC_VALUES + 1);
  }
  ok = ok && cs_GlobalCardinality(x.data(), n, values, counts.data(), bench::GCC_VALUES);
  for (int i = 0; ok && i + 1 < n; ++i) ok = cs_Neq(x[i], x[i + 1]);
  findAll(x, ok, r);
}

void sat(int n, bench::Result &r) {
  std::vector<std::vector<int>> clauses = bench::makeSat(n);
  std::vector<CSint *> x(n);
  for (CSint *&v : x) v = cs_createCSint(0, 1);
  bool ok = true;
  for (size_t k = 0; ok && k < clauses.size(); ++k) {
    CSint *pos[3], *neg[3];
    int nPos = 0, nNeg = 0;
    for (int literal : clauses[k])
      if (literal > 0)
        pos[nPos++] = x[literal - 1];
      else
        neg[nNeg++] = x[-literal - 1];
    ok = cs_Clause(pos, nPos, neg, nNeg);
  }
  findAll(x, ok, r);
}

void equalRuns(int n, bench::Result &r) {
  std::vector<int> a = bench::makeArray(n);
  std::vector<CSint *> x(3);
  CSint *y[3];
  bool ok = true;
  for (int j = 0; ok && j < 3; ++j) {
    x[j] = cs_createCSint(0, n - 1);
    ok = (y[j] = cs_ElementDom(x[j], a.data(), n)) != nullptr;
  }
  for (int j = 0; ok && j < 2; ++j) ok = cs_Eq(y[j], y[j + 1]) && cs_Lt(x[j], x[j + 1]);
  findAll(x, ok, r);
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
    std::fprintf(stderr, "usage: qorv_globals %s N\n", bench::GLOBALS_MODELS);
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
  current = &r;
  bench::Stopwatch clock;
  cs_init();
  if (strength >= 0)
    permutation(strength, n, r);
  else
    run(n, r);
  cs_end();
  r.ms = clock.ms();
  bench::printResult("qorv", model, size, r);
  return 0;
}
