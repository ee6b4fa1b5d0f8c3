/*
 * Instances of the graph-constraint benchmarks, the same on both engines:
 * permutation problems over interval domains and small travelling-salesman
 * tours. Drawn from a fixed generator by plain modulo, so that every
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
