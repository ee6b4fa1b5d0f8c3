// Checks that a posted constraint of the table is as consistent as its entry
// promises, against its meaning on values: after posting, and after every
// narrowing the search makes, each time the propagation queue is empty.
#pragma once

#include <string>

#include "constraints.h"

namespace rel {

// One posted constraint: its operands (constants as CSINT variables), the
// ints that went with them and, for a function, its result.
struct PostedConstraint {
  const ConstraintKind *kind;
  CSint *const *operands;
  int n;
  const int *ints;
  CSint *result;  // null for a relation
};

// Empty when c keeps its entry's consistency in the current domains, else a
// text naming an unsupported value. Not checked (the text stays empty): a
// constraint with a variable in two positions, whose handlers apply the
// rule of one position per event, and operands with more than maxTuples
// tuples. A function whose result, or a partial result of its chain, may
// leave the 32-bit range is held only to deciding when fixed: such a
// variable's bounds may be clamped ones, which the operands follow only once
// an event wakes the constraint.
std::string checkConsistency(const PostedConstraint &c, long maxTuples = 20000);

const char *consistencyName(Consistency c);

}  // namespace rel
