// Builds a Qorv model from a parsed FlatZinc model: variables, the
// constraints through the library's own constraints (or sound
// decompositions where it has none), the output items and the search
// annotations.
#pragma once

#include <deque>
#include <unordered_map>
#include <string>
#include <vector>

#include "fzn_ast.h"
#include "qorv.h"

namespace fzn {

// One element of the model: a variable, or a constant when var is null.
struct Item {
  CSint *var = nullptr;
  long long value = 0;
};

struct Symbol {
  Type type;
  Item item;                              // scalars
  std::vector<Item> items;                // arrays
  std::vector<long long> set;             // set parameters, sorted
  std::vector<std::vector<long long>> sets;  // arrays of set parameters
  bool introduced = false;                // var_is_introduced or is_defined_var
};

// What one solution prints: a scalar or an array with its index ranges.
struct Output {
  std::string name;
  bool isBool = false;
  bool isArray = false;
  std::vector<std::pair<long long, long long>> dims;
  std::vector<Item> items;
};

// One search phase of the solve annotations.
struct Phase {
  std::vector<CSint *> vars;
  std::string varChoice = "input_order";
  std::string valChoice = "indomain_min";
};

struct Restart {
  std::string kind;  // "" (not annotated), "none", "constant", "linear", "geometric", "luby"
  double base = 0;
  double scale = 0;  // as written: the search clamps it to a fail count
};

struct BuildOptions {
  long long defaultRange = 1 << 24;  // |bound| of an unbounded var int
  // Asked before each declaration and constraint: true stops the building.
  bool (*stop)() = nullptr;
};

class Builder {
 public:
  explicit Builder(const BuildOptions &options) : options_(options) {}

  // Builds the model into the initialised library; false on a model error
  // (*error set). *consistent is false when posting found the model
  // unsatisfiable. When options.stop asks to stop, returns true at once with
  // stopped set and the model partly built.
  bool build(const Model &model, Error &error, bool &consistent);

  std::vector<Output> outputs;
  std::vector<Phase> phases;            // from the solve annotations
  std::vector<CSint *> ownVars;         // declared, not introduced
  std::vector<CSint *> introducedVars;  // the rest
  CSint *objective = nullptr;
  SolveItem::Goal goal = SolveItem::Satisfy;
  Restart restart;
  std::vector<std::string> warnings;
  bool defaultRanged = false;  // some variable has the default range
  bool stopped = false;        // options.stop ended the building

 private:
  friend struct Builtins;
  BuildOptions options_;
  std::unordered_map<std::string, Symbol> symbols_;
  // Arrays the library keeps by reference: they live as long as the model.
  std::deque<std::vector<CSint *>> keptVars_;
  std::deque<std::vector<int>> keptInts_;
  Error *error_ = nullptr;
  bool unsatisfiable_ = false;

  bool fail(Loc loc, const std::string &message);
  bool declare(const Decl &d);
  bool declareVariable(const Decl &d, Symbol &s);
  bool restrict(CSint *v, const Type &t, Loc loc, bool &consistent);

 public:
  bool within(CSint *v, const std::vector<long long> &set);

 private:
  bool annotateSearch(const std::vector<Expr> &anns);
  bool ofBase(const Expr &e, Type::Base base);
  bool phase(const Expr &search);

 public:
  // Conversions used by the builtins; false with the error set.
  bool item(const Expr &e, Item &out);
  // Wide: constants need not fit in 32 bits (linear coefficients and sums).
  bool wideItem(const Expr &e, Item &out);
  bool items(const Expr &e, std::vector<Item> &out, bool wide = false);
  bool intConst(const Expr &e, long long &out);
  bool wideConst(const Expr &e, long long &out);
  bool wideConsts(const Expr &e, std::vector<long long> &out);
  bool intConsts(const Expr &e, std::vector<int> &out);
  bool setConst(const Expr &e, std::vector<long long> &out);
  CSint *var(const Item &i);
  std::vector<CSint *> *keep(std::vector<CSint *> vars);
  std::vector<int> *keep(std::vector<int> ints);
};

}  // namespace fzn
