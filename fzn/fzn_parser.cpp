// A hand-written lexer and recursive-descent parser for FlatZinc. Items may
// come in any order; predicate declarations are skipped. Every error stops
// the parse with its place and a message.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fzn_ast.h"

namespace fzn {

namespace {

// One unit of input, starting at loc. kind says which field counts: text for Ident, String and
// Punct, i for Int, f for Float. Numbers carry no sign here: '-' comes as a Punct of its own, and
// number() joins the two.
struct Token {
  enum Kind { End, Ident, Int, Float, String, Punct } kind = End;
  std::string text;  // Ident, String, Punct
  long long i = 0;
  double f = 0;
  Loc loc;
};

// Thrown nowhere: the parser keeps its first error and unwinds by returning
// false from every step.
class Parser {
 public:
  // Reading the first token at once sets up the one-token lookahead that every step relies on. A
  // constructor cannot return false, so a lexical error in that token shows only in error, which
  // parse() tests before it calls model(). The text is held by reference and must outlive the
  // parser.
  explicit Parser(const std::string &text) : text_(text) { next(); }

  // At the top of the loop tok_ is the first token of an item. The stop test runs between items,
  // so a stop leaves whole items in m and returns true; m.stopped then tells parse() not to demand
  // a solve item.
  bool model(Model &m, bool (*stop)()) {
    while (tok_.kind != Token::End) {
      if (stop && stop()) {
        m.stopped = true;
        return true;
      }
      if (!item(m)) return false;
    }
    return true;
  }

  // An empty message means that nothing has failed.
  Error error;

 private:
  const std::string &text_;
  size_t pos_ = 0;
  int line_ = 1, col_ = 1;
  Token tok_;
  bool failed_ = false;

  // ---- Lexer -------------------------------------------------------------

  char peekChar(size_t ahead = 0) const {
    // Past the end this gives '\0', so lookahead needs no bounds test. A NUL byte inside the text
    // looks the same, which is why next() compares pos_ with the size to detect the end.
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  // Callers have already seen a character at pos_, so there is no bounds test here.
  void advance() {
    if (text_[pos_] == '\n') {
      ++line_;
      col_ = 1;
    } else {
      ++col_;
    }
    ++pos_;
  }
  // Moves past the characters for which in() holds, none of them a newline.
  template <class In>
  void advanceWhile(In in) {
    size_t end = pos_;
    while (end < text_.size() && in(text_[end])) ++end;
    // Only the column moves, so a newline passed here would put every later line number out.
    col_ += (int)(end - pos_);
    pos_ = end;
  }

  // Later failures met while unwinding do not replace the first one, which lies nearest the cause.
  // The constant false lets a step end with return fail(...).
  bool fail(Loc loc, const std::string &message) {
    if (!failed_) {
      failed_ = true;
      error = {loc, message};
    }
    return false;
  }
  bool fail(const std::string &message) { return fail(tok_.loc, message); }

  void skipBlanks() {
    for (;;) {
      char c = peekChar();
      if (c == '%') {
        // The comment's newline is left for the next turn of the loop, where advance() counts the
        // line.
        advanceWhile([](char x) { return x != '\n'; });
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        advance();
      } else {
        return;
      }
    }
  }

  static bool identStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  static bool identPart(char c) { return identStart(c) || (c >= '0' && c <= '9'); }
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // Finds the extent of the number first, then converts that stretch of text. "1..5" stops after
  // the 1, since the character after the first '.' is no digit, and so gives an Int followed by
  // "..".
  bool lexNumber(Token &t) {
    size_t start = pos_;
    int base = 10;
    if (peekChar() == '0' && (peekChar(1) == 'x' || peekChar(1) == 'o')) {
      base = peekChar(1) == 'x' ? 16 : 8;
      advance();
      advance();
      // std::from_chars does not accept a 0x or 0o prefix, so the digits must start after it.
      start = pos_;
      auto ok = [base](char c) {
        // strchr also matches the terminator of its string, so without the test of c a NUL would
        // count as a hexadecimal digit.
        return base == 16 ? std::strchr("0123456789abcdefABCDEF", c) != nullptr && c
                          : c >= '0' && c <= '7';
      };
      advanceWhile(ok);
      if (pos_ == start) return fail(t.loc, "malformed number");
    } else {
      advanceWhile(digit);
      // A '.' followed by a digit makes a float; ".." is a range.
      if (peekChar() == '.' && digit(peekChar(1))) {
        advance();
        advanceWhile(digit);
        if (peekChar() == 'e' || peekChar() == 'E') {
          advance();
          if (peekChar() == '+' || peekChar() == '-') advance();
          if (!digit(peekChar())) return fail(t.loc, "malformed number");
          advanceWhile(digit);
        }
        t.kind = Token::Float;
        // The copy gives strtod a terminated string holding just the characters scanned.
        t.f = std::strtod(text_.substr(start, pos_ - start).c_str(), nullptr);
        return true;
      }
    }
    unsigned long long v = 0;
    std::from_chars_result read = std::from_chars(text_.data() + start, text_.data() + pos_, v, base);
    // On overflow from_chars leaves v at 0, so its error code needs a test of its own. The cap of
    // 2^62, itself accepted, keeps both the cast below and the negation in number() within long
    // long.
    if (read.ec == std::errc::result_out_of_range || v > (1ull << 62))
      return fail(t.loc, "integer out of range");
    t.kind = Token::Int;
    t.i = (long long)v;
    // Refuses "12ab", which would otherwise read as the number 12 followed by the name ab.
    if (identPart(peekChar())) return fail(t.loc, "malformed number");
    return true;
  }

  // Reads the next token into tok_, whose text keeps its storage from one
  // token to the next.
  bool next() {
    skipBlanks();
    Token &t = tok_;
    t.loc = {line_, col_};
    // i and f are not reset and may hold an older token's value. After a false return kind may be
    // old too, so callers must stop there.
    t.text.clear();
    char c = peekChar();
    if (pos_ >= text_.size()) {
      t.kind = Token::End;
    } else if (identStart(c)) {
      size_t start = pos_;
      advanceWhile(identPart);
      t.kind = Token::Ident;
      t.text.assign(text_, start, pos_ - start);
    } else if (digit(c)) {
      if (!lexNumber(t)) return false;
    } else if (c == '"') {
      advance();
      while (pos_ < text_.size() && peekChar() != '"' && peekChar() != '\n') {
        // The backslash is dropped and the character after it is taken as it stands, so an escaped
        // quote does not end the string.
        if (peekChar() == '\\' && pos_ + 1 < text_.size()) advance();
        t.text += peekChar();
        advance();
      }
      if (peekChar() != '"') return fail(t.loc, "unterminated string");
      advance();
      t.kind = Token::String;
    } else {
      // "::" and ".." first, then the single characters.
      size_t n = 0;
      // A single ':' is a token but a single '.' is not. '\0' is excluded because strchr would
      // find it as the terminator.
      if ((c == ':' || c == '.') && peekChar(1) == c)
        n = 2;
      else if (c != '.' && c != '\0' && std::strchr(":;,[](){}=-+", c))
        n = 1;
      if (n == 0) {
        std::string shown = c >= 32 && c < 127 ? std::string(1, c) : "\\x" + hex(c);
        return fail(t.loc, "unexpected character '" + shown + "'");
      }
      t.kind = Token::Punct;
      t.text.assign(n, c);
      for (size_t k = 0; k < n; ++k) advance();
    }
    return true;
  }

  static std::string hex(char c) {
    static const char digits[] = "0123456789abcdef";
    // Through unsigned char, a negative char gives an index from 0 to 15 for each half: byte 0xC3
    // becomes "c3".
    unsigned u = (unsigned char)c;
    return std::string{digits[u >> 4], digits[u & 15]};
  }

  // The kind must match as well as the text, or the quoted string "(" would pass for a bracket.
  bool isPunct(const char *p) const { return tok_.kind == Token::Punct && tok_.text == p; }
  // The lexer has no keywords: they are ordinary identifiers, recognised only where the grammar
  // asks for them.
  bool isKeyword(const char *k) const { return tok_.kind == Token::Ident && tok_.text == k; }

  // Consumes the token when it matches; otherwise the error points at the token found instead.
  bool expect(const char *p) {
    if (!isPunct(p)) return fail(std::string("expected '") + p + "'" + found());
    return next();
  }
  bool expectKeyword(const char *k) {
    if (!isKeyword(k)) return fail(std::string("expected '") + k + "'" + found());
    return next();
  }
  std::string found() const {
    switch (tok_.kind) {
      case Token::End: return ", found the end of the file";
      case Token::Ident: return ", found '" + tok_.text + "'";
      case Token::Punct: return ", found '" + tok_.text + "'";
      case Token::String: return ", found a string";
      default: return ", found a number";
    }
  }

  // ---- Items -------------------------------------------------------------

  bool item(Model &m) {
    if (isKeyword("predicate")) return predicate();
    if (isKeyword("constraint")) return constraint(m);
    if (isKeyword("solve")) return solve(m);
    // Anything else must begin with a type, so a misspelt keyword is reported by type().
    return declaration(m);
  }

  // predicate name(...); skipped, brackets balanced.
  bool predicate() {
    if (!next()) return false;
    int depth = 0;
    while (!(depth == 0 && isPunct(";"))) {
      // At the end of the text next() keeps succeeding with End, so without this test the loop
      // would not finish.
      if (tok_.kind == Token::End) return fail("unterminated predicate declaration");
      if (isPunct("(") || isPunct("[") || isPunct("{")) ++depth;
      if (isPunct(")") || isPunct("]") || isPunct("}")) --depth;
      if (!next()) return false;
    }
    return next();
  }

  bool constraint(Model &m) {
    ConstraintItem c;
    c.loc = tok_.loc;
    if (!next()) return false;
    if (tok_.kind != Token::Ident) return fail("expected a constraint name" + found());
    c.name = tok_.text;
    if (!next() || !expect("(")) return false;
    if (!exprList(")", c.args) || !annotations(c.anns) || !expect(";")) return false;
    // Added only once its ';' is read, so a failed constraint leaves nothing behind in the model.
    m.constraints.push_back(std::move(c));
    return true;
  }

  bool solve(Model &m) {
    if (m.hasSolve) return fail("a second solve item");
    m.hasSolve = true;
    m.solve.loc = tok_.loc;
    if (!next() || !annotations(m.solve.anns)) return false;
    if (isKeyword("satisfy")) {
      m.solve.goal = SolveItem::Satisfy;
      if (!next()) return false;
    } else if (isKeyword("minimize") || isKeyword("maximize")) {
      m.solve.goal = isKeyword("minimize") ? SolveItem::Minimize : SolveItem::Maximize;
      if (!next() || !expr(m.solve.objective)) return false;
    } else {
      return fail("expected 'satisfy', 'minimize' or 'maximize'" + found());
    }
    return expect(";");
  }

  // Reads type, ':', name, annotations and an optional value. The value is stored as parsed,
  // without being compared with the type here.
  bool declaration(Model &m) {
    Decl d;
    d.loc = tok_.loc;
    if (!type(d.type)) return false;
    if (!expect(":")) return false;
    if (tok_.kind != Token::Ident) return fail("expected a name" + found());
    d.name = tok_.text;
    if (!next() || !annotations(d.anns)) return false;
    if (isPunct("=")) {
      d.hasValue = true;
      if (!next() || !expr(d.value)) return false;
    }
    if (!expect(";")) return false;
    m.decls.push_back(std::move(d));
    return true;
  }

  bool type(Type &t) {
    if (isKeyword("array")) {
      t.isArray = true;
      if (!next() || !expect("[")) return false;
      if (isKeyword("int")) {
        if (!next()) return false;
        t.arrayHi = -1;  // unknown: from the value
      } else {
        Expr r;
        if (!expr(r)) return false;
        // The range 1..0 passes and gives arrayHi 0, an empty array.
        if (r.kind != Expr::Range || r.i != 1) return fail(r.loc, "array index set must be 1..n");
        t.arrayHi = r.hi;
      }
      if (!expect("]") || !expectKeyword("of")) return false;
    }
    if (isKeyword("var")) {
      t.isVar = true;
      if (!next()) return false;
    } else if (isKeyword("par")) {
      if (!next()) return false;
    }
    if (isKeyword("int") || isKeyword("bool") || isKeyword("float")) {
      t.base = isKeyword("int") ? Type::Int : isKeyword("bool") ? Type::Bool : Type::Float;
      return next();
    }
    if (isKeyword("set")) {
      if (!next() || !expectKeyword("of")) return false;
      t.base = Type::SetOfInt;
      if (isKeyword("int")) return next();
      t.hasDomain = true;
      return expr(t.domain);
    }
    // A domain: lo..hi or {v, ...}.
    Expr e;
    // Kept because expr() moves tok_ on, and the error should point at the start of the type.
    Loc at = tok_.loc;
    if (!expr(e)) return false;
    if (e.kind == Expr::Range || e.kind == Expr::Set) {
      t.base = Type::Int;
    } else if (e.kind == Expr::Call && e.s == "..float") {
      t.base = Type::Float;
    } else {
      return fail(at, "expected a type");
    }
    t.hasDomain = true;
    t.domain = std::move(e);
    return true;
  }

  // Appends one expression per "::", so ":: a :: b" adds two, and none at all is also valid.
  bool annotations(std::vector<Expr> &anns) {
    while (isPunct("::")) {
      Expr a;
      if (!next() || !expr(a)) return false;
      anns.push_back(std::move(a));
    }
    return true;
  }

  // ---- Expressions ------------------------------------------------------------

  bool exprList(const char *close, std::vector<Expr> &out) {
    // The caller has consumed the opening bracket; this consumes the closing one, also when the
    // list is empty.
    if (isPunct(close)) return next();
    for (;;) {
      Expr e;
      if (!expr(e)) return false;
      out.push_back(std::move(e));
      if (isPunct(close)) return next();
      if (!expect(",")) return false;
    }
  }

  bool number(Expr &e) {
    bool negative = false;
    e.loc = tok_.loc;
    if (isPunct("-") || isPunct("+")) {
      negative = isPunct("-");
      if (!next()) return false;
    }
    if (tok_.kind == Token::Int) {
      e.kind = Expr::Int;
      e.i = negative ? -tok_.i : tok_.i;
    } else if (tok_.kind == Token::Float) {
      e.kind = Expr::Float;
      e.f = negative ? -tok_.f : tok_.f;
    } else {
      return fail("expected a number" + found());
    }
    return next();
  }

  // Nesting deeper than this is refused, so that no input can exhaust the
  // stack.
  static constexpr int MAX_DEPTH = 256;
  // Counts the expr() calls now open: "[[1]]" reaches 3. Siblings do not add up, since each call
  // takes its own count back.
  int depth_ = 0;

  // Lists, call arguments and indices all recurse through here rather than through exprAt(), so
  // the limit covers each of them.
  bool expr(Expr &e) {
    if (depth_ >= MAX_DEPTH) return fail("expressions nested too deeply");
    ++depth_;
    bool ok = exprAt(e);
    --depth_;
    return ok;
  }

  bool exprAt(Expr &e) {
    e.loc = tok_.loc;
    if (tok_.kind == Token::Int || tok_.kind == Token::Float || isPunct("-") || isPunct("+")) {
      if (!number(e)) return false;
      if (!isPunct("..")) return true;
      Expr hi;
      if (!next() || !number(hi)) return false;
      if (e.kind == Expr::Int && hi.kind == Expr::Int) {
        // e.i already holds the lower bound. The order of the bounds is not tested, so 5..3 is a
        // Range too.
        e.kind = Expr::Range;
        e.hi = hi.i;
        return true;
      }
      // A float range is only ever a float variable's domain.
      Expr lo = e;
      e = Expr{};
      e.kind = Expr::Call;
      // No call in the text can have this name, since an identifier starts with a letter or '_'.
      // type() recognises the domain by it.
      e.s = "..float";
      e.loc = lo.loc;
      // Each bound keeps its own kind: 0..1.5 holds an Int and a Float.
      e.elems = {lo, hi};
      return true;
    }
    if (tok_.kind == Token::String) {
      e.kind = Expr::String;
      e.s = tok_.text;
      return next();
    }
    if (isPunct("[")) {
      e.kind = Expr::Array;
      return next() && exprList("]", e.elems);
    }
    if (isPunct("{")) {
      e.kind = Expr::Set;
      if (!next() || !exprList("}", e.elems)) return false;
      // Negative numbers pass, as number() has folded in the sign, but a range such as {1..3} is
      // refused.
      for (const Expr &x : e.elems)
        if (x.kind != Expr::Int) return fail(x.loc, "set elements must be integers");
      return true;
    }
    if (tok_.kind == Token::Ident) {
      if (tok_.text == "true" || tok_.text == "false") {
        e.kind = Expr::Bool;
        e.i = tok_.text == "true";
        return next();
      }
      // Saved before next() overwrites the token; what follows decides between call, array access
      // and plain name.
      e.s = tok_.text;
      if (!next()) return false;
      if (isPunct("(")) {
        e.kind = Expr::Call;
        return next() && exprList(")", e.elems);
      }
      if (isPunct("[")) {
        Expr index;
        if (!next() || !expr(index)) return false;
        if (index.kind != Expr::Int) return fail(index.loc, "array index must be an integer");
        e.kind = Expr::Access;
        e.i = index.i;
        return expect("]");
      }
      e.kind = Expr::Ident;
      return true;
    }
    return fail("expected an expression" + found());
  }
};

}  // namespace

bool parse(const std::string &text, Model &model, Error &error, bool (*stop)()) {
  Parser p(text);
  if (p.error.message.empty() && p.model(model, stop) && p.error.message.empty()) {
    if (!model.hasSolve && !model.stopped) {
      error = {{1, 1}, "no solve item"};
      return false;
    }
    return true;
  }
  error = p.error;
  return false;
}

// Matches both the bare form and the call form of the name; with duplicates the first wins. The
// pointer refers into anns and is valid only while that vector is unchanged; null means there is
// none.
const Expr *findAnnotation(const std::vector<Expr> &anns, const char *name) {
  for (const Expr &a : anns)
    if ((a.kind == Expr::Ident || a.kind == Expr::Call) && a.s == name) return &a;
  return nullptr;
}

}  // namespace fzn
