// Checks of the library's state that hold after every public call, written
// against the records' fields without the library's own queries.
#pragma once

#include <cstddef>
#include <vector>

#include "qorv_internal.h"

namespace rel {

// Whether x is in v's domain, read from the fields.
bool valueIn(const CSint *v, long long x);

// Checks _initMin <= _min <= _max <= _initMax, both bounds in the domain and
// _nbElements equal to the number of values; on failure writes why and
// returns false.
bool checkVariable(const CSint *v, char *why, size_t size);

// Every variable in the variable pool, in creation order.
std::vector<CSint *> poolVariables();

// Checks every pool variable; on failure writes which and why.
bool checkAllVariables(char *why, size_t size);

// A variable's domain exactly: its bounds, its count and its holes.
struct DomainImage {
  int min, max, nbElements;
  std::vector<int> holes;  // absent values strictly between the bounds
  bool operator==(const DomainImage &) const = default;
};
DomainImage imageOf(const CSint *v);

}  // namespace rel
