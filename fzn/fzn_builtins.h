// The registry of the FlatZinc builtins the front end knows: one row per
// builtin and number of arguments, with the poster that builds it on the
// library's constraints and the checker that --verify runs on a solution.
#pragma once

#include <span>
#include <string_view>

namespace fzn {

struct Builtins;  // a constraint being posted (fzn_model.cpp)
struct Check;     // a constraint being checked (fzn_verify.h)

struct Builtin {
  const char *name;
  int arity;
  const char *types;  // per argument: i int, b bool, I and B arrays of them, . unchecked
  // False on a model error; an inconsistent model is no error.
  bool (*post)(Builtins &);
  // Whether the arguments' fixed values satisfy the builtin.
  bool (*check)(Check &);
};

// Every row, in no particular order.
std::span<const Builtin> builtinRows();

// The row of name with arity arguments; null when there is none, with named
// telling whether some row has that name.
const Builtin *findBuiltin(std::string_view name, int arity, bool &named);

}  // namespace fzn
