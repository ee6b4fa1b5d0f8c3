// Soak run of the differential test: random seeds for a given time.
//
//   rel_soak SECONDS        compares models from random seeds for that long
//   rel_soak --seed SEED    compares the model of one seed and prints it
//
// Prints the seed of every model on which the library and brute force
// disagree; exits with 1 when there was one.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "model.h"

namespace {

// One function constraint in a hundred keeps a wide result over its whole
// range (see generateModel): a few such models take more of a soak's time
// than all the others.
constexpr int WHOLE_RANGE_PERCENT = 1;

bool compare(uint64_t seed, bool verbose) {
  rel::Model m = rel::generateModel(seed, WHOLE_RANGE_PERCENT);
  cs_init();
  std::string error = rel::compareWithLibrary(m, seed);
  cs_end();
  if (verbose || !error.empty()) std::printf("seed %llu:\n%s", (unsigned long long)seed, m.describe().c_str());
  if (!error.empty()) std::printf("  FAILED: %s\n", error.c_str());
  std::fflush(stdout);
  return error.empty();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && !std::strcmp(argv[1], "--seed")) {
    bool ok = compare(std::strtoull(argv[2], nullptr, 10), true);
    std::printf("%s\n", ok ? "agrees with brute force" : "disagrees with brute force");
    return ok ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SECONDS | --seed SEED\n", argv[0]);
    return 2;
  }
  double seconds = std::atof(argv[1]);
  std::mt19937_64 seeds(std::random_device{}());
  auto start = std::chrono::steady_clock::now();
  long compared = 0, failed = 0;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
    if (!compare(seeds(), false)) ++failed;
    ++compared;
  }
  std::printf("soak: %ld models compared, %ld failed\n", compared, failed);
  return failed ? 1 : 0;
}
