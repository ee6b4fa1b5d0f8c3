// The FlatZinc model as read from a file: expressions, declarations,
// constraints and the solve item, each with the place it was read from.
#pragma once

#include <string>
#include <vector>

namespace fzn {

// A place in the input, for messages.
struct Loc {
  int line = 0, col = 0;
};

struct Expr {
  enum Kind { Int, Bool, Float, String, Ident, Set, Range, Array, Call, Access } kind = Int;
  long long i = 0;          // Int, Bool (0/1); Range: lower end; Access: the index
  long long hi = 0;         // Range: upper end
  double f = 0;             // Float
  std::string s;            // String, Ident, Call, Access (the array's name)
  std::vector<Expr> elems;  // Set (Int elements), Array, Call (arguments)
  Loc loc;
};

struct Type {
  enum Base { Int, Bool, Float, SetOfInt } base = Int;
  bool isVar = false;
  bool isArray = false;
  long long arrayLo = 1, arrayHi = 0;  // index set 1..n
  bool hasDomain = false;
  Expr domain;  // Range or Set of the element's values
};

struct Decl {
  Type type;
  std::string name;
  std::vector<Expr> anns;
  bool hasValue = false;
  Expr value;
  Loc loc;
};

struct ConstraintItem {
  std::string name;
  std::vector<Expr> args;
  std::vector<Expr> anns;
  Loc loc;
};

struct SolveItem {
  enum Goal { Satisfy, Minimize, Maximize } goal = Satisfy;
  Expr objective;
  std::vector<Expr> anns;
  Loc loc;
};

struct Model {
  std::vector<Decl> decls;
  std::vector<ConstraintItem> constraints;
  SolveItem solve;
  bool hasSolve = false;
  bool stopped = false;  // the parse ended early, asked to stop
};

// A syntax or model error: where, and what.
struct Error {
  Loc loc;
  std::string message;
};

// Parses text (named file in messages); false with *error set on the first
// error. stop, when given, is asked before each item: when it returns true
// the parse ends there, true with model.stopped set.
bool parse(const std::string &text, Model &model, Error &error, bool (*stop)() = nullptr);

// Whether anns holds an annotation (atom or call) named name; its arguments
// in *args when given.
const Expr *findAnnotation(const std::vector<Expr> &anns, const char *name);

}  // namespace fzn
