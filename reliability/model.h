// Small random models over the constraints of constraints.h, their
// solutions by brute-force enumeration, and their comparison with what the
// library finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "constraints.h"

namespace rel {

// A small deterministic generator (splitmix64), the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next();
  int between(int lo, int hi);  // uniform in [lo, hi]
  bool chance(int percent);

 private:
  uint64_t state_;
};

// A constraint operand: a decision variable or a constant (posted as CSINT).
struct Operand {
  bool constant;
  int value;  // the variable's index, or the constant
};

struct ModelConstraint {
  int kind;  // index into constraintKinds
  std::vector<Operand> operands;
  std::vector<int> ints;
  // A function's result is tied back: result <tie> target.
  int tie;
  Operand target;
  // Whether a result wider than RESULT_WINDOW values keeps its whole range
  // (see build in model.cpp); in the other models it is first narrowed.
  bool wholeRange;
};

// The values a function's result can take on the generator's small operands
// lie inside [-RESULT_WINDOW / 2, RESULT_WINDOW / 2] (products reach 12^4).
constexpr int RESULT_WINDOW = 1 << 16;

struct Model {
  // Added to every decision value and constant target: 0, or a model moved
  // to an edge of the int range or of its products (see generateModel).
  int offset = 0;
  std::vector<std::vector<int>> domains;  // the decision variables' values, increasing
  std::vector<bool> holesByRemoval;       // made by cs_NEQ rather than from a list
  std::vector<ModelConstraint> constraints;
  std::string describe() const;
};

// One model in four is moved to an edge: next to -2^31 or 2^31 - 1, around
// +-46341 (whose square passes 2^31) or +-2^30 (twice which does), with the
// same holes; constant operands stay small, so that they reach past the edge.
// Each function constraint keeps a wide result over its whole range with
// the given chance. Such a model can take seconds (a hole in a result over
// the whole int range is a 512 MiB bit vector, and counting it visits every
// byte), so the fixed seeds of the unit test use none.
Model generateModel(uint64_t seed, int wholeRangePercent = 0);

// Whether the decision values satisfy every constraint.
bool satisfies(const Model &m, const std::vector<int> &values);
// Every solution, in increasing lexicographic order.
std::vector<std::vector<int>> bruteForce(const Model &m);

// Runs every comparison on a freshly initialised library (the caller calls
// cs_init and cs_end around it). Returns an empty text when the library
// agrees with brute force, else what went wrong.
std::string compareWithLibrary(const Model &m, uint64_t seed, size_t *nbSolutions = nullptr);

}  // namespace rel
