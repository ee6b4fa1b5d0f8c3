// The constraints the reliability tools know: one table entry each, read by
// the allocation-failure sweep, the random model generator and the fuzzer.
//
// An entry gives the number of variable operands, what ints go with them, a
// poster, the constraint's meaning on values and the consistency its
// propagation keeps. A relation is posted as a constraint and returns its
// flag; a function returns a new result variable (or an operand itself),
// whose meaning is the value it must take. An entry is one struct literal
// with designated fields; fields left out take their defaults.
#pragma once

#include <vector>

#include "qorv_internal.h"

namespace rel {

// The ints that go with the operands.
enum class Ints {
  None,      // no ints
  Constant,  // one constant (the unary relations)
  PerOperand, // one coefficient per operand
  Automaton,  // an automaton (randomAutomaton)
  Rows        // the rows of a table (randomRows)
};

// The value a function's result must take for given operand values.
struct Outcome {
  enum Kind { Value, None, Any } kind;  // one value; no value exists; every value fits
  long long value;
};

// What propagation keeps, once the queue is empty, between the operands (each
// position on its own) and the result. A support of a value is an assignment
// of the other positions that satisfies the constraint.
enum class Consistency {
  Domain,           // every value left has a support among the others' values
  Bounds,           // both bounds have a support among the values between the others' bounds
  DecidesWhenFixed  // once every operand is fixed, every value left has a support
};

using PostRelation = bool (*)(CSint **x, int n, int *k);
using PostFunction = CSint *(*)(CSint **x, int n, int *k);
using Holds = bool (*)(const int *x, int n, const int *k);
using Evaluate = Outcome (*)(const int *x, int n, const int *k);

// x and k stay alive and unchanged until cs_end: constraints may keep them.
struct ConstraintKind {
  const char *name;
  int minArity, maxArity;
  Ints ints = Ints::None;
  PostRelation postRelation = nullptr;  // relations: one of these two pairs is set
  Holds holds = nullptr;
  PostFunction postFunction = nullptr;  // functions
  Evaluate evaluate = nullptr;
  // Returns null only for lack of memory, or also when no 32-bit value exists
  // (Outcome::None for the operands' whole domains).
  bool nullWhenEmpty = false;
  Consistency consistency = Consistency::DecidesWhenFixed;
};

// The entry named name (a public function's name), or null.
const ConstraintKind *findConstraintKind(const char *name);

extern const ConstraintKind constraintKinds[];
extern const int nbConstraintKinds;

// The ints of cs_Regular's automaton: nbStates, nbValues, start, nbFinals,
// the final states (some outside the states, which are ignored), then the
// nbStates * nbValues transitions (q on v at q * nbValues + v; -1 for none).
// A random one over at most 4 states and 4 values, drawn by between(lo, hi).
template <typename Between> std::vector<int> randomAutomaton(Between between) {
  int nbStates = between(1, 4), nbValues = between(1, 4);
  std::vector<int> k = {nbStates, nbValues, between(0, nbStates - 1), between(1, 3)};
  for (int f = 0; f < k[3]; ++f) k.push_back(between(-1, nbStates));
  for (int t = 0; t < nbStates * nbValues; ++t)
    k.push_back(between(0, 5) == 0 ? -1 : between(0, nbStates - 1));
  return k;
}

// The ints of a table: nbRows, then nbRows rows of TABLE_WIDTH values (an
// operand i reads column i). A random one of at most 12 rows over -3..3,
// drawn by between(lo, hi).
constexpr int TABLE_WIDTH = 5;
template <typename Between> std::vector<int> randomRows(Between between) {
  std::vector<int> k = {between(0, 12)};
  for (int v = 0; v < k[0] * TABLE_WIDTH; ++v) k.push_back(between(-3, 3));
  return k;
}

// The binary relations used to tie a function's result back to a decision
// variable or a constant: code 0 =, 1 !=, 2 <=, 3 <, 4 >=, 5 >.
constexpr int NB_TIES = 6;
bool postTie(int code, CSint *result, CSint *target);
bool postTieConstant(int code, CSint *result, int c);
bool tieHolds(int code, long long a, long long b);
const char *tieName(int code);

}  // namespace rel
