// The registry of FlatZinc builtins: every row complete and found by its
// name, every predicate the solver's MiniZinc library leaves to the solver
// registered, each checker rejecting wrong solutions on its own, and poster
// and checker agreeing on fixed arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fzn_ast.h"
#include "fzn_builtins.h"
#include "fzn_model.h"
#include "fzn_verify.h"

namespace {

TEST(BuiltinRegistry, EveryRowIsCompleteAndFoundByItsName) {
  std::set<std::pair<std::string, int>> seen;
  for (const fzn::Builtin &row : fzn::builtinRows()) {
    SCOPED_TRACE(row.name);
    EXPECT_NE(row.post, nullptr);
    EXPECT_NE(row.check, nullptr);
    ASSERT_EQ((int)std::strlen(row.types), row.arity);
    EXPECT_EQ(std::strspn(row.types, "ibIB."), std::strlen(row.types));
    EXPECT_TRUE(seen.insert({row.name, row.arity}).second) << "listed twice";
    bool named = false;
    EXPECT_EQ(fzn::findBuiltin(row.name, row.arity, named), &row);
    EXPECT_TRUE(named);
  }
}

TEST(BuiltinRegistry, LookupTellsAnUnknownNameFromAWrongArity) {
  struct Case {
    const char *name;
    int arity;
    bool found, named;
  } cases[] = {
      {"bool_xor", 2, true, true},  {"bool_xor", 3, true, true},    {"bool_xor", 4, false, true},
      {"int_eq", 3, false, true},   {"int_eq_", 2, false, false},   {"int_e", 2, false, false},
      {"", 0, false, false},        {"zzz", 1, false, false},       {"array_bool_and", 2, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + std::to_string(c.arity));
    bool named = !c.named;
    const fzn::Builtin *row = fzn::findBuiltin(c.name, c.arity, named);
    EXPECT_EQ(row != nullptr, c.found);
    EXPECT_EQ(named, c.named);
    if (row) {
      EXPECT_STREQ(row->name, c.name);
    }
  }
}

// The predicates declared without a body in the solver's MiniZinc library,
// with their numbers of parameters: MiniZinc leaves them to the solver.
std::vector<std::pair<std::string, int>> nativePredicates() {
  std::vector<std::pair<std::string, int>> out;
  DIR *dir = opendir(QORV_MZNLIB_DIR);
  if (!dir) return out;
  std::vector<std::string> files;
  while (dirent *e = readdir(dir))
    if (std::strstr(e->d_name, ".mzn")) files.push_back(std::string(QORV_MZNLIB_DIR) + "/" + e->d_name);
  closedir(dir);
  for (const std::string &file : files) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string s;  // the text without its comments
    for (std::string line; std::getline(text, line);) s += line.substr(0, line.find('%')) + "\n";
    for (size_t at = s.find("predicate "); at != std::string::npos; at = s.find("predicate ", at + 1)) {
      size_t open = s.find('(', at), depth = 0, close = open;
      int params = 1;
      for (; close < s.size(); ++close) {
        if (s[close] == '(' || s[close] == '[') ++depth;
        if (s[close] == ')' || s[close] == ']') --depth;
        if (depth == 0) break;
        if (depth == 1 && s[close] == ',') ++params;
      }
      if (s.find_first_not_of(" \t\n", close + 1) == s.find(';', close)) {
        std::string name = s.substr(at + 10, open - at - 10);
        out.push_back({name.substr(0, name.find_last_not_of(" ") + 1), params});
      }
    }
  }
  return out;
}

TEST(BuiltinRegistry, EveryPredicateTheMiniZincLibraryLeavesToTheSolverHasARow) {
  auto natives = nativePredicates();
  // The library has native globals of every family: the scan is no no-op.
  ASSERT_GE(natives.size(), 15u);
  for (const auto &[name, arity] : natives) {
    bool named;
    EXPECT_NE(fzn::findBuiltin(name, arity, named), nullptr) << name << " with " << arity << " parameters";
  }
}

// Declarations fixing the variables, then one constraint: the model's text.
fzn::Model parsed(const std::string &text) {
  fzn::Model model;
  fzn::Error error;
  EXPECT_TRUE(fzn::parse(text + "\nsolve satisfy;\n", model, error)) << error.message << "\n" << text;
  return model;
}

// Whether --verify accepts the declared values under the constraint, which
// is checked only: posting sees the declarations alone, as when a poster's
// fault lets a wrong solution through.
bool verified(const std::string &decls, const std::string &constraint) {
  fzn::Model full = parsed(decls + "\nconstraint " + constraint + ";");
  fzn::Model bare = parsed(decls);
  cs_init();
  fzn::Builder builder(fzn::BuildOptions{});
  fzn::Error error;
  bool consistent = false;
  EXPECT_TRUE(builder.build(bare, error, consistent)) << error.message;
  EXPECT_TRUE(consistent);
  bool ok = fzn::Verifier(full, builder).check();
  cs_end();
  return ok;
}

TEST(BuiltinCheckers, RejectWrongSolutionsThatPostingLetThrough) {
  const std::string vars =
      "var 1..1: a; var 2..2: b; var 3..3: c; var 0..0: z; var bool: t = true; var bool: f = false;\n"
      "array [1..3] of var int: xs = [a, b, c];\n";
  struct Case {
    const char *constraint;
    bool holds;
  } cases[] = {
      {"int_lin_le([1, 1], [a, b], 3)", true},
      {"int_lin_le([1, 1], [a, b], 2)", false},
      {"int_lin_eq([4294967296, -1], [a, b], 4294967294)", true},  // past 32 bits, exactly
      {"int_lin_eq([4294967296, -1], [a, b], 4294967295)", false},
      {"int_lin_ne_reif([1, 1], [a, b], 3, t)", false},
      {"int_div(c, b, a)", true},
      {"int_div(-3, b, a)", false},  // truncating: -1
      {"int_mod(-3, b, -1)", true},
      {"int_pow(b, -1, z)", true},
      {"int_pow(b, 40, z)", false},  // past 32 bits
      {"bool_clause([f], [t])", false},
      {"bool_clause_reif([f], [f], t)", true},
      {"array_bool_xor([t, t, f])", false},
      {"array_bool_or([f, f], t)", false},
      {"set_in(b, {1, 3})", false},
      {"array_int_element(c, [5, 6, 7], 7)", true},
      {"array_int_element(c, [5, 6], 6)", false},  // index past the array
      {"fzn_regular(xs, 3, 3, [2, 0, 0, 0, 3, 0, 0, 0, 3], 1, {3})", true},
      {"fzn_regular(xs, 3, 3, [2, 0, 0, 0, 3, 0, 0, 0, 3], 1, {2})", false},
      {"fzn_regular(xs, 3, 3, [2, 0, 0, 0, 3, 0, 0, 0, 4], 1, {3, 4})", false},  // no state 4
      {"qorv_table_int(xs, [1, 2, 3, 3, 2, 1], 2)", true},
      {"qorv_table_int(xs, [1, 2, 2, 3, 2, 1], 2)", false},
      {"qorv_table_bool([t, f], [false, true, true, true], 2)", false},
      {"qorv_table_bool([t, f], [false, true, true, false], 2)", true},
      {"qorv_circuit([b, c, a], 1)", true},
      {"qorv_circuit([b, a, c], 1)", false},  // two circuits
      {"qorv_subcircuit([b, a, c], 1)", true},
      {"qorv_circuit([], 1)", true},
      {"qorv_circuit([a], 1)", false},
      {"qorv_subcircuit([a], 1)", true},
      {"qorv_inverse([b, a, c], 1, [b, a, c], 1)", true},
      {"qorv_inverse([b, c, a], 1, [b, c, a], 1)", false},
      {"fzn_cumulative([a, a], [b, b], [a, a], 1)", false},
      {"fzn_cumulative([a, c], [b, b], [a, a], 1)", true},
      {"fzn_cumulative([a, c], [b, -1], [a, a], 1)", false},  // a negative duration
      {"fzn_cumulative([a, c], [b, b], [a, -1], 1)", false},  // a negative resource
      {"fzn_cumulative([a], [z], [a], -1)", false},           // a negative capacity
      {"qorv_disjunctive([a, b], [b, a])", false},
      {"qorv_disjunctive([a, b], [a, a])", true},
      {"qorv_disjunctive([a, b], [a, -1])", false},
      {"qorv_diffn([a, b], [a, a], [b, a], [a, a])", false},
      {"qorv_global_cardinality(xs, [1, 2], [a, z])", false},
      {"qorv_global_cardinality_closed(xs, [1, 2], [a, a])", false},  // 3 outside the cover
      {"qorv_global_cardinality(xs, [1, 2], [a, a])", true},
      {"qorv_lex_less([a, b], [a, b])", false},
      {"qorv_lex_lesseq([a, b], [a, b, c])", true},
      {"qorv_alldifferent_except_0([z, z, a])", true},
      {"fzn_all_different_int([a, b, a])", false},
      {"qorv_count_eq(xs, 2, a)", true},
      {"qorv_count_eq(xs, 2, b)", false},
  };
  for (const Case &c : cases) EXPECT_EQ(verified(vars, c.constraint), c.holds) << c.constraint;
}

// A random argument of type t for a constraint whose arrays have n elements:
// literals or variables fixed by their declarations (added to decls).
class Arguments {
 public:
  explicit Arguments(unsigned seed) : rng_(seed) {}

  std::string of(char t, int n) {
    switch (t) {
      case 'i': return scalar(false);
      case 'b': return scalar(true);
      case 'I':
      case 'B': {
        bool constants = pick(2) == 0;
        int length = pick(4) ? n : pick(5);  // mostly the length the others share
        std::string s = "[";
        for (int j = 0; j < length; ++j)
          s += (j ? ", " : "") + (constants ? literal(t == 'B') : scalar(t == 'B'));
        return s + "]";
      }
      default: {
        int lo = pick(5) - 2;
        return pick(2) ? std::to_string(lo) + ".." + std::to_string(lo + pick(3))
                       : "{" + std::to_string(lo) + ", " + std::to_string(lo + 1 + pick(3)) + "}";
      }
    }
  }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string decls;

 private:
  std::mt19937 rng_;
  int vars_ = 0;

  std::string literal(bool isBool) {
    return isBool ? (pick(2) ? "true" : "false") : std::to_string(pick(6) - 2);
  }
  std::string scalar(bool isBool) {
    std::string v = literal(isBool);
    if (pick(2)) return v;
    std::string name = "v" + std::to_string(vars_++);
    decls += isBool ? "var bool: " + name + " = " + v + ";\n" : "var " + v + ".." + v + ": " + name + ";\n";
    return name;
  }
};

// With every argument fixed, posting a builtin finds the model consistent
// exactly when its checker accepts the values: a fault in either shows.
TEST(BuiltinRegistry, PosterAndCheckerAgreeOnFixedArguments) {
  for (const fzn::Builtin &row : fzn::builtinRows()) {
    int verdicts[2] = {0, 0};  // inconsistent, consistent
    // Until both verdicts are common, for a builtin whose arguments are seldom
    // well formed at random (an automaton) too.
    for (unsigned trial = 0; trial < 50000 && (verdicts[0] < 40 || verdicts[1] < 40); ++trial) {
      Arguments args(trial * 7919u + row.arity);
      int n = args.pick(4);
      std::string call = std::string(row.name) + "(";
      for (int k = 0; k < row.arity; ++k) call += (k ? ", " : "") + args.of(row.types[k], n);
      call += ")";
      std::string text = args.decls + "constraint " + call + ";\nsolve satisfy;\n";
      fzn::Model model;
      fzn::Error error;
      ASSERT_TRUE(fzn::parse(text, model, error)) << error.message << "\n" << text;
      cs_init();
      fzn::Builder builder(fzn::BuildOptions{});
      bool consistent = false;
      if (builder.build(model, error, consistent)) {  // else arguments the builtin refuses
        ++verdicts[consistent];
        EXPECT_EQ(consistent, fzn::Verifier(model, builder).check()) << text;
      }
      cs_end();
    }
    // Both verdicts met, or the trials did not test the pair.
    EXPECT_GT(verdicts[0], 0) << row.name << ": no trial was inconsistent";
    EXPECT_GT(verdicts[1], 0) << row.name << ": no trial was consistent";
  }
}

}  // namespace
