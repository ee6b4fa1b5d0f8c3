/*
 * Instances of the globals' benchmarks, the same on both engines:
 * permutation problems over interval domains, small travelling-salesman
 * tours, random tables, balanced sequences, random 3-SAT and runs of equal
 * values in a long array. Drawn from a fixed generator by plain modulo, so that every
 * platform draws the same numbers.
 */
#ifndef BENCH_GLOBALS_INSTANCES_H
#define BENCH_GLOBALS_INSTANCES_H

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace bench {

/* A permutation problem: n variables, variable i over [lo[i], hi[i]] within
   0 .. n-1, the intervals drawn around a hidden permutation (1 to 6 values
   wide), so that there is a solution and the intervals overlap unevenly:
   bounds reasoning finds Hall intervals and domain reasoning the holes they
   leave. */
struct Permutation {
  std::vector<int> lo, hi;
};

inline Permutation makePermutation(int n) {
  std::mt19937 rng(20250 + n);
  std::vector<int> p(n);
  for (int i = 0; i < n; ++i) p[i] = i;
  for (int i = n - 1; i > 0; --i) std::swap(p[i], p[rng() % (unsigned)(i + 1)]);
  Permutation m;
  for (int i = 0; i < n; ++i) {
    int below = (int)(rng() % 4), above = (int)(rng() % 3);
    m.lo.push_back(p[i] - below < 0 ? 0 : p[i] - below);
    m.hi.push_back(p[i] + above > n - 1 ? n - 1 : p[i] + above);
  }
  return m;
}

/* n towns at random points of a 100 x 100 map; distances[i][j] is the
   Euclidean distance, rounded. */
inline std::vector<std::vector<int>> makeTour(int n) {
  std::mt19937 rng(7000 + n);
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = (double)(rng() % 101);
    y[i] = (double)(rng() % 101);
  }
  std::vector<std::vector<int>> d(n, std::vector<int>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) d[i][j] = (int)std::lround(std::hypot(x[i] - x[j], y[i] - y[j]));
  return d;
}

/* A random table model: n variables over 0 .. TABLE_VALUES-1 and n ternary
   tables, table i over variables scope[i] = (i, i+1, i+3) modulo n, each
   keeping a quarter of the 216 tuples, drawn independently (row-major in
   rows[i], arity 3). About 1.5^n solutions. */
constexpr int TABLE_VALUES = 6;

struct Tables {
  std::vector<std::vector<int>> scope, rows;
};

inline Tables makeTables(int n) {
  std::mt19937 rng(31000 + n);
  Tables t;
  for (int i = 0; i < n; ++i) {
    t.scope.push_back({i, (i + 1) % n, (i + 3) % n});
    std::vector<int> rows;
    for (int a = 0; a < TABLE_VALUES; ++a)
      for (int b = 0; b < TABLE_VALUES; ++b)
        for (int c = 0; c < TABLE_VALUES; ++c)
          if (rng() % 4 == 0) rows.insert(rows.end(), {a, b, c});
    t.rows.push_back(rows);
  }
  return t;
}

/* A balanced sequence: n variables over 0 .. GCC_VALUES-1, each missing one
   drawn value half of the time (missing[i], -1 for none); every value taken
   n / GCC_VALUES - 1 to n / GCC_VALUES + 1 times (a global cardinality) and
   no two neighbours equal. */
constexpr int GCC_VALUES = 4;

inline std::vector<int> makeSequenceHoles(int n) {
  std::mt19937 rng(41000 + n);
  std::vector<int> missing(n);
  for (int i = 0; i < n; ++i) missing[i] = rng() % 2 == 0 ? (int)(rng() % GCC_VALUES) : -1;
  return missing;
}

/* Random 3-SAT near the threshold: round(4.26 n) clauses over n variables,
   each of three distinct variables, each literal negative half of the time.
   clause[k] holds three literals: variable v as v + 1, its negation as
   -(v + 1). */
inline std::vector<std::vector<int>> makeSat(int n) {
  std::mt19937 rng(51000 + n);
  int m = (int)std::lround(4.26 * n);
  std::vector<std::vector<int>> clauses;
  while ((int)clauses.size() < m) {
    int a = (int)(rng() % n), b = (int)(rng() % n), c = (int)(rng() % n);
    if (a == b || a == c || b == c) continue;
    std::vector<int> clause;
    for (int v : {a, b, c}) clause.push_back(rng() % 2 == 0 ? v + 1 : -(v + 1));
    clauses.push_back(clause);
  }
  return clauses;
}

/* A long constant array of n values drawn from 0 .. n/2 - 1 (each value
   about twice): the element model looks for every three positions
   i < j < k holding the same value. */
inline std::vector<int> makeArray(int n) {
  std::mt19937 rng(61000 + n);
  std::vector<int> a(n);
  for (int &v : a) v = (int)(rng() % (unsigned)(n / 2 > 0 ? n / 2 : 1));
  return a;
}

/* The models both runners know, for their usage line. */
constexpr const char *GLOBALS_MODELS = "perm-dom|perm-bnd|perm-neq|tsp|table|gcc|sat|element";

/* The all-different variant a permutation model name asks for: "perm-dom",
   "perm-bnd" or "perm-neq" (value propagation); -1 for another name. */
inline int permutationStrength(const std::string &model) {
  if (model == "perm-dom") return 0;
  if (model == "perm-bnd") return 1;
  if (model == "perm-neq") return 2;
  return -1;
}

}  // namespace bench

#endif  // BENCH_GLOBALS_INSTANCES_H
