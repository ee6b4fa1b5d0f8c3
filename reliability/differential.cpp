// Differential testing: random small models over every constraint of the
// table, solved by the library and by brute-force enumeration of the
// decision variables, must have the same solutions. A fixed sequence of
// seeds runs here; soak.cpp runs random seeds for a given time.
#include <gtest/gtest.h>

#include <cstdio>

#include "model.h"

namespace {

std::string compareSeed(uint64_t seed, size_t *nbSolutions) {
  rel::Model m = rel::generateModel(seed);
  cs_init();
  std::string error = rel::compareWithLibrary(m, seed, nbSolutions);
  cs_end();
  if (error.empty()) return "";
  return "seed " + std::to_string(seed) + ": " + error + "\n" + m.describe();
}

TEST(Differential, RandomModelsAgreeWithBruteForce) {
  const uint64_t firstSeed = 1;
  const int nbModels = 30000;
  int compared = 0, failed = 0, solvable = 0;
  for (int i = 0; i < nbModels && failed < 5; ++i, ++compared) {
    size_t nbSolutions = 0;
    std::string error = compareSeed(firstSeed + (uint64_t)i, &nbSolutions);
    solvable += nbSolutions > 0;
    if (!error.empty()) {
      ADD_FAILURE() << error;
      ++failed;
    }
  }
  std::printf("differential: %d models compared, %d of them with solutions\n", compared, solvable);
}

}  // namespace
