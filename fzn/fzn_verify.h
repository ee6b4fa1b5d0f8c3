// A plain evaluator of the FlatZinc builtins on the values of a solution:
// the check behind --verify, independent of how the builtins are posted.
#pragma once

#include "fzn_ast.h"
#include "fzn_model.h"

namespace fzn {

class Verifier {
 public:
  Verifier(const Model &model, Builder &builder) : model_(model), builder_(builder) {}
  // Whether the variables' current (fixed) values satisfy every constraint;
  // prints the first violated one on stderr.
  bool check();

 private:
  const Model &model_;
  Builder &builder_;
};

}  // namespace fzn
