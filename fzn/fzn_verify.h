// A plain evaluator of the FlatZinc builtins on the values of a solution:
// the check behind --verify, independent of how the builtins are posted.
#pragma once

#include <vector>

#include "fzn_ast.h"
#include "fzn_model.h"
#include "fzn_relation.h"

namespace fzn {

using Values = std::vector<long long>;

// One constraint's arguments as values (every variable fixed), and the
// evaluations several builtins share. Each builtin's checker in the
// registry is built from these.
struct Check {
  Builder &b;
  const ConstraintItem &c;

  long long s(int k);
  bool truth(int k) { return s(k) != 0; }
  Values a(int k);
  Values set(int k);
  long long count(int k, long long v);  // of the elements of a(k) equal to v

  bool relation(Rel r) { return holds(r, s(0), s(1)); }
  bool reified(Rel r) { return relation(r) == truth(2); }
  bool linear(Rel r);  // sum(a(0)[j] * a(1)[j]) r s(2), exactly
  bool linearReified(Rel r) { return linear(r) == truth(3); }
  bool element();  // a(1)[s(0)] = s(2), from index 1
  bool power();    // s(0)^s(1) = s(2), a negative power truncated
  bool arrayMinMax(bool isMax);
  bool cumulative();
  bool disjunctive();
  bool regular();
  bool allDifferent(bool except0);
  bool circuit(bool all);
  bool inverse();
  bool table();
  bool lex(bool strict);
  bool cardinality(bool closed);
  bool diffn();
  bool member();  // s(0) in set(1)
};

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
