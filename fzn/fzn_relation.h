// Relations between two integers, numbered as the library numbers its value
// selections, and how the front end posts and evaluates each of them.
#pragma once

#include "qorv.h"

namespace fzn {

enum class Rel : int {
  Eq = CS_VALUE_SELECTION_EQ,
  Ne = CS_VALUE_SELECTION_NEQ,
  Le = CS_VALUE_SELECTION_LE,
  Lt = CS_VALUE_SELECTION_LT,
  Ge = CS_VALUE_SELECTION_GE,
  Gt = CS_VALUE_SELECTION_GT,
};

// x r y.
template <class T>
constexpr bool holds(Rel r, T x, T y) {
  switch (r) {
    case Rel::Eq: return x == y;
    case Rel::Ne: return x != y;
    case Rel::Le: return x <= y;
    case Rel::Lt: return x < y;
    case Rel::Ge: return x >= y;
    case Rel::Gt: return x > y;
  }
  return false;
}

// The relation with its operands swapped: x r y exactly when y converse(r) x.
constexpr Rel converse(Rel r) {
  switch (r) {
    case Rel::Le: return Rel::Ge;
    case Rel::Lt: return Rel::Gt;
    case Rel::Ge: return Rel::Le;
    case Rel::Gt: return Rel::Lt;
    default: return r;
  }
}

// Posts x r c; false on inconsistency.
inline bool postConst(CSint *x, Rel r, int c) {
  switch (r) {
    case Rel::Eq: return cs_EQ(x, c);
    case Rel::Ne: return cs_NEQ(x, c);
    case Rel::Le: return cs_LE(x, c);
    case Rel::Lt: return cs_LT(x, c);
    case Rel::Ge: return cs_GE(x, c);
    case Rel::Gt: return cs_GT(x, c);
  }
  return false;
}

// Posts x r y; false on inconsistency.
inline bool postVars(CSint *x, Rel r, CSint *y) {
  switch (r) {
    case Rel::Eq: return cs_Eq(x, y);
    case Rel::Ne: return cs_Neq(x, y);
    case Rel::Le: return cs_Le(x, y);
    case Rel::Lt: return cs_Lt(x, y);
    case Rel::Ge: return cs_Le(y, x);
    case Rel::Gt: return cs_Lt(y, x);
  }
  return false;
}

// The truth variable of x r c; null on no memory.
inline CSint *reifConst(CSint *x, Rel r, int c) {
  switch (r) {
    case Rel::Eq: return cs_ReifEQ(x, c);
    case Rel::Ne: return cs_ReifNEQ(x, c);
    case Rel::Le: return cs_ReifLE(x, c);
    case Rel::Lt: return cs_ReifLT(x, c);
    case Rel::Ge: return cs_ReifGE(x, c);
    case Rel::Gt: return cs_ReifGT(x, c);
  }
  return nullptr;
}

// The truth variable of x r y; null on no memory.
inline CSint *reifVars(CSint *x, Rel r, CSint *y) {
  switch (r) {
    case Rel::Eq: return cs_ReifEq(x, y);
    case Rel::Ne: return cs_ReifNeq(x, y);
    case Rel::Le: return cs_ReifLe(x, y);
    case Rel::Lt: return cs_ReifLt(x, y);
    case Rel::Ge: return cs_ReifGe(x, y);
    case Rel::Gt: return cs_ReifGt(x, y);
  }
  return nullptr;
}

}  // namespace fzn
