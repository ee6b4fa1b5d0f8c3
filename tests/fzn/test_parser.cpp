// The FlatZinc lexer through parse(): tokens at their edges, and errors
// reported at the line and column where the offending token starts.
#include <gtest/gtest.h>

#include <string>

#include "fzn_ast.h"

namespace {

struct Case {
  std::string text;
  const char *error;  // a part of the message; null when the text parses
  int line, col;      // of the error
};

TEST(FlatZincLexer, TokensAtTheirEdgesAndErrorsWhereTheyStart) {
  const Case cases[] = {
      {"var 0x1F..0o17: x;\nsolve satisfy;", nullptr, 0, 0},
      {"var 0..4611686018427387904: x;\nsolve satisfy;", nullptr, 0, 0},  // 2^62
      {"var 0..4611686018427387905: x;\nsolve satisfy;", "integer out of range", 1, 8},
      {"var 0..99999999999999999999: x;\nsolve satisfy;", "integer out of range", 1, 8},
      {"var 0x..1: x;\nsolve satisfy;", "malformed number", 1, 5},
      {"var 1..2x: x;\nsolve satisfy;", "malformed number", 1, 8},
      {"var 1.5e..2.0: x;\nsolve satisfy;", "malformed number", 1, 5},
      {"var -1.5e+2..2.0: x;\nsolve satisfy;", nullptr, 0, 0},
      {"var 1..2: x;\nconstraint int_le(x, 3) . ;\nsolve satisfy;", "unexpected character '.'", 2, 25},
      {std::string("var 1..2: x;\0", 13), "unexpected character '\\x00'", 1, 13},
      // Columns count every character of a long name and of a comment.
      {"% note\nvar 1..2: a_very_long_name_of_a_variable_1; a", "expected", 2, 45},
      {"var bool: b = true;  % the last line ends without a newline\nsolve satisfy; % end", nullptr, 0, 0},
      {"var bool: b = truex;\nsolve satisfy;", nullptr, 0, 0},  // a name, not the literal
      {"solve satisfy;\nconstraint int_le(1, 2) :: ann(\"a\\\"b\") ;", nullptr, 0, 0},
      {"array [1..2] of int: a = [1,2];\nconstraint int_le(a[1], a[2]);\nsolve satisfy;", nullptr, 0, 0},
      {"var 1..2: x;\nconstraint int_le(x, x)::a::b(1..2, {1, 2}, [], 1.5);\nsolve satisfy;", nullptr, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.c_str());
    fzn::Model model;
    fzn::Error error;
    bool parsed = fzn::parse(c.text, model, error);
    if (!c.error) {
      EXPECT_TRUE(parsed) << error.message;
      continue;
    }
    ASSERT_FALSE(parsed);
    EXPECT_NE(error.message.find(c.error), std::string::npos) << error.message;
    EXPECT_EQ(error.loc.line, c.line);
    EXPECT_EQ(error.loc.col, c.col);
  }
}

}  // namespace
