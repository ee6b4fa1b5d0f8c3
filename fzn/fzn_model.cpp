// The FlatZinc builtins on Qorv's constraints. Booleans are 0/1 variables.
// Where the library has no constraint of its own, the builtin is posted as
// a sound decomposition into the library's constraints: truncating division
// and remainder, element over arrays, parity.
#include "fzn_model.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "fzn_builtins.h"
#include "fzn_verify.h"

namespace fzn {

namespace {

using Wide = __int128;  // exact for sums of 64-bit products

bool fitsInt(Wide v) { return v >= INT_MIN && v <= INT_MAX; }

Wide floorDiv(Wide a, Wide b) {
  Wide q = a / b;
  return q * b != a && (a < 0) != (b < 0) ? q - 1 : q;
}

}  // namespace

// Keeps the first message and ignores later ones, so an outer caller cannot overwrite the location
// found deeper down. It returns false either way, which lets callers write "return fail(...)".
// error_ must already point at an Error; build sets it before anything else.
bool Builder::fail(Loc loc, const std::string &message) {
  if (error_->message.empty()) *error_ = {loc, message};
  return false;
}

// Moves an array into the builder so that it outlives the posting function, because the library
// can hold on to the arrays it is given. Callers use several results at once (scheduling holds
// three), so an earlier pointer must survive later calls: the container must not relocate its
// elements as it grows.
std::vector<CSint *> *Builder::keep(std::vector<CSint *> vars) {
  keptVars_.push_back(std::move(vars));
  return &keptVars_.back();
}

std::vector<int> *Builder::keep(std::vector<int> ints) {
  keptInts_.push_back(std::move(ints));
  return &keptInts_.back();
}

// Wraps a constant as a library constant, for calls that take variables. The cast loses nothing
// for constants read by item, which rejects literals outside 32 bits.
CSint *Builder::var(const Item &i) { return i.var ? i.var : CSINT((int)i.value); }

bool Builder::item(const Expr &e, Item &out) {
  if (!wideItem(e, out)) return false;
  if (!out.var && !fitsInt(out.value)) return fail(e.loc, "integer outside the 32-bit range");
  return true;
}

bool Builder::wideItem(const Expr &e, Item &out) {
  switch (e.kind) {
    case Expr::Int:
    case Expr::Bool:
      out = {nullptr, e.i};
      return true;
    case Expr::Ident: {
      auto it = symbols_.find(e.s);
      if (it == symbols_.end()) return fail(e.loc, "unknown identifier '" + e.s + "'");
      const Symbol &s = it->second;
      if (s.type.isArray || s.type.base == Type::SetOfInt || s.type.base == Type::Float)
        return fail(e.loc, "'" + e.s + "' is not an integer or a boolean");
      out = s.item;
      return true;
    }
    case Expr::Access: {
      auto it = symbols_.find(e.s);
      if (it == symbols_.end()) return fail(e.loc, "unknown identifier '" + e.s + "'");
      const Symbol &s = it->second;
      if (!s.type.isArray || s.type.base == Type::SetOfInt)
        return fail(e.loc, "'" + e.s + "' is not an array of integers or booleans");
      if (e.i < 1 || e.i > (long long)s.items.size())
        return fail(e.loc, "index out of the bounds of '" + e.s + "'");
      out = s.items[e.i - 1];
      return true;
    }
    default:
      return fail(e.loc, "expected an integer or boolean expression");
  }
}

bool Builder::items(const Expr &e, std::vector<Item> &out, bool wide) {
  out.clear();
  if (e.kind == Expr::Ident) {
    auto it = symbols_.find(e.s);
    if (it == symbols_.end()) return fail(e.loc, "unknown identifier '" + e.s + "'");
    if (!it->second.type.isArray || it->second.type.base == Type::SetOfInt)
      return fail(e.loc, "'" + e.s + "' is not an array of integers or booleans");
    out = it->second.items;
  } else if (e.kind == Expr::Array) {
    for (const Expr &x : e.elems) {
      Item i;
      if (!wideItem(x, i)) return false;
      out.push_back(i);
    }
  } else {
    return fail(e.loc, "expected an array");
  }
  if (!wide)
    for (const Item &i : out)
      if (!i.var && !fitsInt(i.value)) return fail(e.loc, "integer outside the 32-bit range");
  return true;
}

// Reading through item lets a named parameter or an element of a parameter array serve as well as
// a literal. A variable is refused even when its domain has shrunk to one value, since the test
// looks at var alone.
bool Builder::intConst(const Expr &e, long long &out) {
  Item i;
  if (!item(e, i)) return false;
  if (i.var) return fail(e.loc, "expected a constant");
  out = i.value;
  return true;
}

bool Builder::wideConst(const Expr &e, long long &out) {
  Item i;
  if (!wideItem(e, i)) return false;
  if (i.var) return fail(e.loc, "expected a constant");
  out = i.value;
  return true;
}

bool Builder::wideConsts(const Expr &e, std::vector<long long> &out) {
  std::vector<Item> is;
  if (!items(e, is, true)) return false;
  out.clear();
  for (const Item &i : is) {
    if (i.var) return fail(e.loc, "expected an array of constants");
    out.push_back(i.value);
  }
  return true;
}

bool Builder::intConsts(const Expr &e, std::vector<int> &out) {
  std::vector<Item> is;
  if (!items(e, is)) return false;
  out.clear();
  for (const Item &i : is) {
    if (i.var) return fail(e.loc, "expected an array of constants");
    out.push_back((int)i.value);
  }
  return true;
}

// Values no 32-bit variable can take are left out.
bool Builder::setConst(const Expr &e, std::vector<long long> &out) {
  out.clear();
  if (e.kind == Expr::Range) {
    long long lo = std::max<long long>(e.i, INT_MIN), hi = std::min<long long>(e.hi, INT_MAX);
    if (hi - lo > 1 << 24) return fail(e.loc, "set too large");
    for (long long v = lo; v <= hi; ++v) out.push_back(v);
    return true;
  }
  if (e.kind == Expr::Set) {
    for (const Expr &x : e.elems)
      if (fitsInt(x.i)) out.push_back(x.i);
  } else if (e.kind == Expr::Ident) {
    auto it = symbols_.find(e.s);
    if (it == symbols_.end()) return fail(e.loc, "unknown identifier '" + e.s + "'");
    if (it->second.type.base != Type::SetOfInt || it->second.type.isArray || it->second.type.isVar)
      return fail(e.loc, "'" + e.s + "' is not a set of integers");
    out = it->second.set;
  } else {
    return fail(e.loc, "expected a set of integers");
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
}

// Whether e, or every element of the array e, is of the base type; names
// not yet known pass (their use reports them).
bool Builder::ofBase(const Expr &e, Type::Base base) {
  switch (e.kind) {
    case Expr::Int: return base == Type::Int;
    case Expr::Bool: return base == Type::Bool;
    case Expr::Ident:
    case Expr::Access: {
      auto it = symbols_.find(e.s);
      return it == symbols_.end() || it->second.type.base == base;
    }
    case Expr::Array:
      return std::all_of(e.elems.begin(), e.elems.end(), [&](const Expr &x) { return ofBase(x, base); });
    default: return true;
  }
}

// ---- Builtins -------------------------------------------------------------

struct Builtins {
  // All three members refer to objects that outlive the call; build makes a fresh Builtins for
  // each constraint it posts. Writing ok therefore changes build's own flag.
  Builder &b;
  const ConstraintItem &c;
  bool &ok;  // false once posting found the model inconsistent

  bool fail(const std::string &message) { return b.fail(c.loc, message); }
  // Returns true even when posted is false. A false return from a builtin means an error in the
  // model text, while inconsistency travels through ok. The two must stay apart, because build
  // aborts on the first and carries on after the second. ok is and-ed, so it cannot become true
  // again.
  bool post(bool posted) {
    ok = ok && posted;
    return true;
  }
  // A null from a failed b.item means that the error is already recorded, so callers return false
  // instead of post(false). The pattern "x ? V(1) : nullptr" stops at the first bad argument.
  CSint *V(int k) {
    Item i;
    return b.item(c.args[k], i) ? b.var(i) : nullptr;
  }
  bool I(int k, Item &i) { return b.item(c.args[k], i); }
  bool K(int k, long long &v) { return b.intConst(c.args[k], v); }
  // Constants are wrapped as variables so that the library gets one uniform array. An empty array
  // gives a non-null pointer to an empty vector, so null and empty are separate tests for the
  // callers.
  std::vector<CSint *> *VA(int k) {
    std::vector<Item> is;
    if (!b.items(c.args[k], is)) return nullptr;
    std::vector<CSint *> vs;
    for (const Item &i : is) vs.push_back(b.var(i));
    return b.keep(std::move(vs));
  }
  std::vector<int> *IA(int k) {
    std::vector<int> is;
    return b.intConsts(c.args[k], is) ? b.keep(std::move(is)) : nullptr;
  }

  // t (a truth or value variable the library made) equals the item r.
  bool tie(CSint *t, const Item &r) {
    // A null t is read as "no value is possible" and makes the model inconsistent. Callers can
    // therefore hand over a library result without testing it first.
    if (!t) return post(false);
    return post(r.var ? cs_Eq(t, r.var) : cs_EQ(t, (int)r.value));
  }
  // The argument is read before t is looked at, so a bad expression is reported as an error even
  // when t is null.
  bool tieArg(CSint *t, int k) {
    Item r;
    return I(k, r) && tie(t, r);
  }

  // ---- Relations, plain and reified ----------------------------------------

  // Arguments 0 r 1.
  bool relation(Rel r) {
    Item x, y;
    if (!I(0, x) || !I(1, y)) return false;
    if (!x.var && !y.var) return post(holds(r, x.value, y.value));
    if (!x.var) return post(postConst(y.var, converse(r), (int)x.value));
    return post(!y.var ? postConst(x.var, r, (int)y.value) : postVars(x.var, r, y.var));
  }

  // The truth of arguments 0 r 1 is argument 2.
  bool reified(Rel r) {
    Item x, y;
    if (!I(0, x) || !I(1, y)) return false;
    if (!x.var && !y.var) return tieArg(CSINT(holds(r, x.value, y.value)), 2);
    if (!x.var) return tieArg(reifConst(y.var, converse(r), (int)x.value), 2);
    return tieArg(!y.var ? reifConst(x.var, r, (int)y.value) : reifVars(x.var, r, y.var), 2);
  }

  // ---- Linear ------------------------------------------------------------------

  // sum(coeffs[j] * vars[j]) over distinct variables, 32-bit coefficients,
  // with its exact bounds.
  struct Sum {
    std::vector<int> coeffs;
    std::vector<CSint *> vars;
    Wide lo = 0, hi = 0;
  };

  // The terms of a linear sum, a variable met again merged into its first
  // term (so the order of first appearance is kept).
  struct Terms {
    std::vector<std::pair<Wide, CSint *>> list;
    std::unordered_map<CSint *, size_t> at;

    void add(Wide coeff, CSint *x) {
      auto [it, fresh] = at.try_emplace(x, list.size());
      if (fresh)
        list.push_back({coeff, x});
      else
        list[it->second].first += coeff;
    }
  };

  // Reads sum(a[j] * x[j]) r k (r =, != or <=) from arguments 0 to 2:
  // constants folded into k, every coefficient divided by their gcd (k
  // rounded down for <=). A variable k (bool_lin_eq's may be one, as
  // MiniZinc's set encoding gives) joins the sum as a term -k = 0. truth is
  // 0 or 1 when the bounds decide the relation, -1 otherwise. False on a
  // model error.
  bool readLinear(Rel r, Sum &s, Wide &k, int &truth) {
    std::vector<long long> a;
    std::vector<Item> x;
    Item k0;
    if (!b.wideConsts(c.args[0], a) || !b.items(c.args[1], x) || !b.wideItem(c.args[2], k0))
      return false;
    if (a.size() != x.size())
      return fail(c.name + ": " + std::to_string(a.size()) + " coefficients for " +
                  std::to_string(x.size()) + " variables");
    k = k0.var ? 0 : k0.value;
    Terms merged;
    if (k0.var) {
      a.push_back(-1);
      x.push_back(k0);
    }
    for (size_t j = 0; j < a.size(); ++j) {
      if (x[j].var)
        merged.add(a[j], x[j].var);
      else
        k -= (Wide)a[j] * x[j].value;
    }
    Wide g = 0;
    for (const auto &t : merged.list)
      for (Wide r = t.first < 0 ? -t.first : t.first; r != 0;) {
        Wide m = g % r;
        g = r;
        r = m;
      }
    truth = -1;
    if (g > 1) {
      if (r != Rel::Le && k % g != 0) truth = r == Rel::Ne;
      k = floorDiv(k, g);
    }
    for (const auto &t : merged.list) {
      if (t.first == 0) continue;
      Wide coeff = t.first / g, lo = coeff * cs_getMin(t.second), hi = coeff * cs_getMax(t.second);
      s.lo += std::min(lo, hi);
      s.hi += std::max(lo, hi);
      // A coefficient past 32 bits (from merged terms, say) as a few
      // terms over the same variable.
      Wide parts = fitsInt(coeff) ? 1 : ((coeff < 0 ? -coeff : coeff) + INT_MAX - 1) / INT_MAX;
      if (parts > 4) return fail("integer outside the 32-bit range");
      for (Wide j = 0; j < parts; ++j) {
        s.coeffs.push_back((int)floorDiv(coeff + j, parts));
        s.vars.push_back(t.second);
      }
    }
    if (truth >= 0) return true;
    if (r == Rel::Le) {
      if (s.hi <= k) truth = 1;
      if (s.lo > k) truth = 0;
    } else if (k < s.lo || k > s.hi || s.lo == s.hi) {
      truth = (r == Rel::Ne) != (k == s.lo && k == s.hi);
    }
    return true;
  }

  static constexpr Wide unit = 1 << 30;

  // Adds unit * y for y over [lo, hi] (a constant when equal) as terms over
  // variables whose values fit in 32 bits; the fresh ones go to *fresh
  // (null only for a constant).
  static bool addUnits(Sum &s, Wide lo, Wide hi, std::vector<CSint *> *fresh) {
    Wide most = std::max(lo < 0 ? -lo : lo, hi < 0 ? -hi : hi);
    Wide parts = std::max<Wide>(1, (most + INT_MAX - 1) / INT_MAX);
    for (Wide j = 0; j < parts; ++j) {
      Wide l = floorDiv(lo + j, parts), h = floorDiv(hi + j, parts);
      if (l == 0 && h == 0) continue;
      CSint *x = l == h ? CSINT((int)l) : cs_createCSint((int)l, (int)h);
      if (!x) return false;
      s.coeffs.push_back((int)unit);
      s.vars.push_back(x);
      s.lo += unit * l;
      s.hi += unit * h;
      if (fresh && l != h) fresh->push_back(x);
    }
    return true;
  }

  // Adds the constant v to s as terms over fixed variables.
  static bool addConstant(Sum &s, Wide v) {
    Wide q = floorDiv(v, unit), r = v - q * unit;
    if (!addUnits(s, q, q, nullptr)) return false;
    if (r == 0) return true;
    s.coeffs.push_back((int)r);
    s.vars.push_back(CSINT(1));
    s.lo += r;
    s.hi += r;
    return true;
  }

  // The scalar product of s (its arrays kept), or null, with the error set
  // when the library cannot represent it.
  CSint *scalar(const Sum &s) {
    std::vector<int> *coeffs = b.keep(s.coeffs);
    std::vector<CSint *> *vars = b.keep(s.vars);
    cs_initErr();
    CSint *r = cs_ScalProd(vars->data(), coeffs->data(), (int)vars->size());
    if (!r && cs_getErr() == CS_ERR_OVERFLOW) fail("integer outside the 32-bit range");
    return r;
  }

  // lit -> sum <= k (upper) or sum >= k (!upper), always when lit is null,
  // for a sum whose values need not fit in 32 bits: the sum plus unit * z,
  // z a sum of fresh variables, shifted by a constant, lies in a 32-bit
  // window exactly when some z of the right sign brings it there.
  bool bound(Sum s, Wide k, bool upper, CSint *lit) {
    // The bounds as posting left them, narrower than when read.
    s.lo = s.hi = 0;
    for (size_t j = 0; j < s.vars.size(); ++j) {
      Wide lo = (Wide)s.coeffs[j] * cs_getMin(s.vars[j]), hi = (Wide)s.coeffs[j] * cs_getMax(s.vars[j]);
      s.lo += std::min(lo, hi);
      s.hi += std::max(lo, hi);
    }
    if (upper ? s.hi <= k : s.lo >= k) return true;
    if (upper ? s.lo > k : s.hi < k) return post(lit && cs_EQ(lit, 0));
    constexpr Wide low = -(1 << 30), high = (1 << 30) - 1;
    Wide zlo = upper ? (lit ? floorDiv(k - s.hi, unit) : 0) : -floorDiv(s.hi - k, unit);
    Wide zhi = upper ? floorDiv(k - s.lo, unit) : (lit ? -floorDiv(s.lo - k, unit) : 0);
    std::vector<CSint *> zs;
    if (!addUnits(s, zlo, zhi, &zs) || !addConstant(s, upper ? high - k : low - k))
      return post(false);
    CSint *w = scalar(s);
    if (!w) return error().empty() ? post(false) : false;
    if (!post(cs_GE(w, (int)low) && cs_LE(w, (int)high))) return true;
    for (size_t j = 0; lit && j < zs.size() && ok; ++j) {
      CSint *sign = upper ? cs_ReifGE(zs[j], 0) : cs_ReifLE(zs[j], 0);
      post(sign && cs_Le(lit, sign));
    }
    return true;
  }

  // The truth of sum <= k (upper) or sum >= k, through bound().
  CSint *boundTruth(const Sum &s, Wide k, bool upper) {
    CSint *t = cs_createCSint(0, 1);
    CSint *f = t ? cs_Sub(CSINT(1), t) : nullptr;
    if (!f) return nullptr;
    if (!bound(s, k, upper, t) || !bound(s, upper ? k + 1 : k - 1, !upper, f)) return nullptr;
    return t;
  }

  // x r v, or its truth into argument 3.
  bool compare(CSint *x, Rel r, int v, bool reif) {
    return reif ? tieArg(reifConst(x, r, v), 3) : post(postConst(x, r, v));
  }

  // sum = k over many terms as the library's linear equation, with no
  // variable for the sum, when the terms' contributions fit its range: it
  // runs once the event-driven constraints are at their fixpoint, which pays
  // where a sum variable would rescan its many terms at every event, and
  // costs more rounds with the others below that. False, with nothing
  // posted, otherwise.
  static constexpr size_t manyTerms = 10;

  bool equation(const Sum &s, Wide k) {
    if (s.vars.size() < manyTerms) return false;
    Wide reach = 0;
    for (size_t j = 0; j < s.vars.size(); ++j) {
      Wide a = (Wide)s.coeffs[j] * cs_getMin(s.vars[j]), b = (Wide)s.coeffs[j] * cs_getMax(s.vars[j]);
      reach += std::max(a < 0 ? -a : a, b < 0 ? -b : b);
    }
    if (reach > (Wide)1 << 61) return false;
    return post(cs_LinEQ(s.vars.data(), s.coeffs.data(), (int)s.vars.size(), (long long)k));
  }

  // x + y - z = k (up to sign) as z = x + y - k: one addition, O(1) an event,
  // tied to z. False, with nothing posted, for another shape or when x + y
  // or the shift leaves 32 bits.
  bool unitSum(const Sum &s, Wide k) {
    if (s.vars.size() != 3) return false;
    int negative = 0;
    for (int c : s.coeffs) {
      if (c != 1 && c != -1) return false;
      negative += c < 0;
    }
    if (negative == 0 || negative == 3) return false;
    // The lone sign marks z; the other two are x and y.
    int sign = negative == 1 ? 1 : -1, z = 0;
    while (s.coeffs[z] == sign) ++z;
    CSint *x = s.vars[z == 0 ? 1 : 0], *y = s.vars[z == 2 ? 1 : 2];
    Wide shift = -sign * k, lo = (Wide)cs_getMin(x) + cs_getMin(y), hi = (Wide)cs_getMax(x) + cs_getMax(y);
    if (!fitsInt(lo) || !fitsInt(hi) || !fitsInt(shift) || !fitsInt(lo + shift) || !fitsInt(hi + shift))
      return false;
    CSint *sum = cs_Add(x, y);
    CSint *shifted = sum && shift != 0 ? cs_Add(sum, CSINT((int)shift)) : sum;
    return post(shifted && cs_Eq(s.vars[z], shifted));
  }

  // sum = k (equal) or sum <= k as a count of ones, when every term is a 0/1
  // variable with one unit coefficient, or, for =, all but one variable y
  // with the opposite coefficient: sum of the 0/1 ones = y + shift. The
  // counters cost O(1) an event where a sum rescans its terms. False, with
  // nothing posted, for any other shape.
  bool countOnes(bool equal, const Sum &s, Wide k) {
    std::vector<CSint *> plus, minus;
    for (size_t j = 0; j < s.vars.size(); ++j) {
      if (s.coeffs[j] != 1 && s.coeffs[j] != -1) return false;
      (s.coeffs[j] == 1 ? plus : minus).push_back(s.vars[j]);
    }
    auto zeroOne = [](const std::vector<CSint *> &vs) {
      return vs.size() >= 2 && std::all_of(vs.begin(), vs.end(), [](CSint *v) {
               return cs_getMin(v) >= 0 && cs_getMax(v) <= 1;
             });
    };
    // The constant undecided by the bounds lies within 0..n (up to sign).
    if (minus.empty() && zeroOne(plus))
      return post(equal ? cs_ExactlyK(b.keep(plus)->data(), (int)plus.size(), (int)k)
                        : cs_AtMostK(b.keep(plus)->data(), (int)plus.size(), (int)k));
    if (plus.empty() && zeroOne(minus))
      return post(equal ? cs_ExactlyK(b.keep(minus)->data(), (int)minus.size(), (int)-k)
                        : cs_AtLeastK(b.keep(minus)->data(), (int)minus.size(), (int)-k));
    if (!equal) return false;
    bool onesPlus = minus.size() == 1 && zeroOne(plus);
    if (!onesPlus && !(plus.size() == 1 && zeroOne(minus))) return false;
    std::vector<CSint *> &ones = onesPlus ? plus : minus;
    CSint *y = onesPlus ? minus[0] : plus[0];
    Wide shift = onesPlus ? k : -k;
    if (!fitsInt(shift) || !fitsInt(cs_getMin(y) + shift) || !fitsInt(cs_getMax(y) + shift)) return false;
    CSint *count = shift == 0 ? y : cs_Add(y, CSINT((int)shift));
    return post(count && cs_CountTrue(b.keep(ones)->data(), (int)ones.size(), count));
  }

  // sum(a * x) r k (r =, != or <=) exactly for all 32-bit inputs; reif: the
  // truth goes to argument 3.
  bool linear(Rel r, bool reif) {
    Sum s;
    Wide k;
    int truth;
    if (!readLinear(r, s, k, truth)) return false;
    if (truth >= 0) return reif ? tieArg(CSINT(truth), 3) : post(truth == 1);
    // One unit term: a bound or a value of the variable (undecided, so the
    // value lies within its bounds).
    if (s.vars.size() == 1)
      return s.coeffs[0] == 1 ? compare(s.vars[0], r, (int)k, reif)
                              : compare(s.vars[0], converse(r), (int)-k, reif);
    // x - y (+/-) k, the commonest shape: a difference constraint, one
    // addition when y + k fits, and, reified, the truth of a relation
    // between x and y + k.
    if (s.vars.size() == 2 && (s.coeffs[0] == 1 || s.coeffs[0] == -1) &&
        s.coeffs[1] == -s.coeffs[0]) {
      CSint *p = s.vars[s.coeffs[0] == 1 ? 0 : 1], *q = s.vars[s.coeffs[0] == 1 ? 1 : 0];
      if (!reif && r == Rel::Le && fitsInt(k)) return post(cs_DiffLE(p, q, (int)k));
      if ((reif || r != Rel::Le) && fitsInt(k) && fitsInt(cs_getMin(q) + k) &&
          fitsInt(cs_getMax(q) + k)) {
        CSint *shifted = k == 0 ? q : cs_Add(q, CSINT((int)k));
        if (reif) return tieArg(shifted ? reifVars(p, r, shifted) : nullptr, 3);
        return post(shifted && postVars(p, r, shifted));
      }
    }
    if (!reif && r != Rel::Ne && countOnes(r == Rel::Eq, s, k)) return true;
    if (!reif && r == Rel::Eq && unitSum(s, k)) return true;
    if (!reif && r == Rel::Eq && equation(s, k)) return true;
    // sum <= k as one record, sum = k as two (sum <= k, -sum <= -k), when
    // the library can bound the sums.
    if (!reif && r != Rel::Ne && k > LLONG_MIN && k <= LLONG_MAX &&
        std::find(s.coeffs.begin(), s.coeffs.end(), INT_MIN) == s.coeffs.end()) {
      cs_initErr();
      int n = (int)s.vars.size();
      bool posted = cs_LinLE(s.vars.data(), s.coeffs.data(), n, (long long)k);
      if (posted && r == Rel::Eq) {
        std::vector<int> negated;
        for (int c : s.coeffs) negated.push_back(-c);
        posted = cs_LinLE(s.vars.data(), negated.data(), n, (long long)-k);
      }
      if (posted || cs_getErr() != CS_ERR_OVERFLOW) return post(posted);
    }
    // A sum that spans at most 2^32 values, shifted into the 32-bit range.
    if (s.hi - s.lo <= (Wide)UINT_MAX) {
      Wide shift = s.lo < INT_MIN ? INT_MIN - s.lo : s.hi > INT_MAX ? INT_MAX - s.hi : 0;
      if (!addConstant(s, shift)) return post(false);
      CSint *sum = scalar(s);
      if (!sum) return error().empty() ? (reif ? tieArg(nullptr, 3) : post(false)) : false;
      return compare(sum, r, (int)(k + shift), reif);
    }
    // Wider: bounds through bound(), truths of <= and >= combined.
    if (!reif && r != Rel::Ne)
      return bound(s, k, true, nullptr) && (r == Rel::Le || bound(s, k, false, nullptr));
    CSint *t = boundTruth(s, k, true);
    if (t && r != Rel::Le) {
      CSint *ge = boundTruth(s, k, false);
      std::vector<CSint *> *both = ge ? b.keep(std::vector<CSint *>{t, ge}) : nullptr;
      CSint *eq = both ? cs_Min(both->data(), 2) : nullptr;
      t = eq && r == Rel::Ne ? cs_Sub(CSINT(1), eq) : eq;
    }
    if (!error().empty()) return false;
    return reif ? tieArg(t, 3) : post(t && cs_EQ(t, 1));
  }

  const std::string &error() const { return b.error_->message; }

  // ---- Arithmetic ----------------------------------------------------------------

  bool binary(CSint *(*f)(CSint *, CSint *)) {
    CSint *x = V(0), *y = x ? V(1) : nullptr;
    return y && tieArg(f(x, y), 2);
  }

  // x * y; of two 0/1 variables it is their conjunction, which the clause
  // watches in O(1) where a product divides bounds.
  bool times() {
    CSint *x = V(0), *y = x ? V(1) : nullptr;
    if (!y) return false;
    auto zeroOne = [](CSint *v) { return cs_getMin(v) >= 0 && cs_getMax(v) <= 1; };
    if (!zeroOne(x) || !zeroOne(y) || x == y) return tieArg(cs_Mul(x, y), 2);
    CSint *z = V(2), *pair[2] = {x, y};  // read while posting
    return z && post(cs_ReifConjunction(pair, 2, nullptr, 0, z));
  }

  bool minMax(bool isMax) {
    CSint *x = V(0), *y = x ? V(1) : nullptr;
    if (!y) return false;
    std::vector<CSint *> *pair = b.keep(std::vector<CSint *>{x, y});
    return tieArg(isMax ? cs_MaxBounds(pair->data(), 2) : cs_MinBounds(pair->data(), 2), 2);
  }

  bool arrayMinMax(bool isMax) {
    std::vector<CSint *> *xs = VA(1);
    if (!xs) return false;
    if (xs->empty()) return fail("minimum or maximum of an empty array");
    return tieArg(isMax ? cs_MaxBounds(xs->data(), (int)xs->size()) : cs_MinBounds(xs->data(), (int)xs->size()),
                  0);
  }

  // Truncating division: a = b * q + r, |r| < |b|, r of a's sign or 0. The
  // quotient goes to argument 2 for int_div, the remainder for int_mod.
  bool truncating(bool quotient) {
    CSint *a = V(0), *d = a ? V(1) : nullptr;
    if (!d) return false;
    // The largest |a| bounds both |q| and |r|, and |r| is also at most the largest |d| minus 1.
    // For a in -7..7 and d in 2..3, span is 7 and rs is min(7, 2) = 2, so r starts as -2..2. long
    // long is needed because the absolute value of INT_MIN does not fit an int.
    long long span = std::max(std::llabs(cs_getMin(a)), std::llabs(cs_getMax(a)));
    long long rs = std::min(span, std::max(std::llabs(cs_getMin(d)), std::llabs(cs_getMax(d))) - 1);
    if (rs < 0) return post(false);  // the divisor can only be 0
    CSint *q = cs_createCSint((int)-std::min(span, (long long)INT_MAX), (int)std::min(span, (long long)INT_MAX));
    CSint *r = cs_createCSint((int)-rs, (int)rs);
    if (!q || !r) return post(false);
    CSint *bq = cs_Mul(d, q);
    CSint *sum = bq ? cs_Add(bq, r) : nullptr;
    CSint *absR = cs_Abs(r), *absD = cs_Abs(d);
    if (!post(cs_NEQ(d, 0)) || !sum || !absR || !absD) return post(false);
    // These two conditions alone leave a choice: -7 = 2 * -3 + -1 and -7 = 2 * -4 + 1 both have
    // |r| < 2. The sign rule that follows keeps the first, so the quotient is -3 and the remainder
    // -1.
    post(cs_Eq(a, sum) && cs_Lt(absR, absD));
    // r >= 0 when a > 0, r <= 0 when a < 0.
    CSint *aPos = cs_ReifGT(a, 0), *rPos = cs_ReifGE(r, 0);
    CSint *aNeg = cs_ReifLT(a, 0), *rNeg = cs_ReifLE(r, 0);
    if (!aPos || !rPos || !aNeg || !rNeg) return post(false);
    // On truth values, <= is implication: aPos <= rPos forbids a > 0 together with r < 0. The case
    // a = 0 needs no rule of its own, since b * q = -r with |r| < |b| leaves only q = r = 0.
    post(cs_Le(aPos, rPos) && cs_Le(aNeg, rNeg));
    return tieArg(quotient ? q : r, 2);
  }

  // x^k by a chain of products; null when no 32-bit value is possible.
  static CSint *powerOf(CSint *x, long long k) {
    // k = 0 gives the constant 1 whatever x is, 0 included. k = 1 returns x itself without a
    // product, and k = 3 makes two products. The loop ends at the first null.
    CSint *p = CSINT(1);
    for (long long j = 0; j < k && p; ++j) p = j == 0 ? x : cs_Mul(p, x);
    return p;
  }

  // x^k for a constant k, by cases: past 31 only x in -1..1 has a 32-bit
  // power; a negative k gives 1 / x^-k truncated (x = 0 undefined).
  CSint *constantPower(CSint *x, long long k) {
    if (k >= 0 && k <= 31) return powerOf(x, k);
    bool odd = k % 2 != 0;
    if (k > 31) return cs_GE(x, -1) && cs_LE(x, 1) ? (odd ? x : cs_Abs(x)) : nullptr;
    CSint *a = cs_NEQ(x, 0) ? cs_Abs(x) : nullptr;
    CSint *unit = a ? cs_ReifEQ(a, 1) : nullptr;  // 0 when |x| >= 2
    return odd && unit ? cs_Mul(x, unit) : unit;
  }

  // c = x^e for e >= 0; a variable exponent (from 0 to 31) selects among the
  // powers with the library's variable element.
  bool power() {
    CSint *x = V(0);
    Item exponent;
    if (!x || !I(1, exponent)) return false;
    if (!exponent.var) return tieArg(constantPower(x, exponent.value), 2);
    CSint *e = exponent.var;
    if (cs_getMin(e) < 0 || cs_getMax(e) > 31)
      return fail("int_pow: a variable exponent must lie in 0..31");
    std::vector<CSint *> powers;
    for (int k = 0; k <= cs_getMax(e) && ok; ++k) {
      cs_initErr();
      CSint *p = powerOf(x, k);
      if (!p && cs_getErr() != CS_ERR_OVERFLOW) return post(false);
      // A power with no 32-bit value rules its exponent out.
      if (!p) post(cs_NEQ(e, k));
      powers.push_back(p ? p : CSINT(0));
    }
    if (!ok) return true;
    std::vector<CSint *> *kept = b.keep(std::move(powers));
    return tieArg(cs_VarElementRange(e, kept->data(), (int)kept->size()), 2);
  }

  // ---- Element -------------------------------------------------------------------------

  // From this many constant entries on, element keeps support counts: an
  // event then costs what it removes, not a scan of the entries.
  static constexpr int largeElement = 64;

  // r = items[idx] with idx from 1: the library's element constraints index
  // from 0, so position 0 holds a stand-in that idx >= 1 never selects.
  bool element() {
    Item idx, r;
    std::vector<Item> as;
    if (!I(0, idx) || !b.items(c.args[1], as) || !I(2, r)) return false;
    int n = (int)as.size();
    CSint *index = b.var(idx);
    post(n > 0 && cs_GE(index, 1) && cs_LE(index, n));
    if (!ok) return true;
    bool constants = std::none_of(as.begin(), as.end(), [](const Item &i) { return i.var; });
    CSint *v;
    if (constants) {
      std::vector<int> values{(int)as[0].value};
      for (const Item &i : as) values.push_back((int)i.value);
      // cs_ElementDom reads the entries at posting; cs_Element keeps them.
      v = n >= largeElement ? cs_ElementDom(index, values.data(), n + 1)
                            : cs_Element(index, b.keep(std::move(values))->data(), n + 1);
    } else {
      std::vector<CSint *> vars{CSINT(as[0].var ? cs_getMin(as[0].var) : (int)as[0].value)};
      long long lo = LLONG_MAX, hi = LLONG_MIN;
      for (const Item &i : as) {
        vars.push_back(b.var(i));
        lo = std::min(lo, (long long)cs_getMin(vars.back()));
        hi = std::max(hi, (long long)cs_getMax(vars.back()));
      }
      std::vector<CSint *> *kept = b.keep(std::move(vars));
      // Domain consistency keeps a support entry per value of the span.
      v = hi - lo <= (1 << 16) ? cs_VarElement(index, kept->data(), n + 1)
                               : cs_VarElementRange(index, kept->data(), n + 1);
    }
    return tie(v, r);
  }

  // c = the number of xs equal to the constant y (none when y is past 32
  // bits).
  bool countEq() {
    std::vector<CSint *> *xs = VA(0);
    long long y = 0;
    CSint *count = xs && b.wideConst(c.args[1], y) ? V(2) : nullptr;
    if (!count) return false;
    if (xs->empty() || !fitsInt(y)) return post(cs_EQ(count, 0));
    return post(cs_Occur(count, (int)y, xs->data(), (int)xs->size()) == 1);
  }

  // ---- Booleans -----------------------------------------------------------------------------

  // A pos is 1 or a neg is 0 (the library's clause), or its truth into
  // argument 2.
  bool clause(bool reif) {
    std::vector<CSint *> *pos = VA(0), *neg = pos ? VA(1) : nullptr;
    CSint *r = neg && reif ? V(2) : nullptr;
    if (!neg || (reif && !r)) return false;
    int np = (int)pos->size(), nn = (int)neg->size();
    return post(reif ? cs_ReifClause(pos->data(), np, neg->data(), nn, r)
                     : cs_Clause(pos->data(), np, neg->data(), nn));
  }

  // r = the disjunction or the conjunction of xs.
  bool arrayAndOr(bool isOr) {
    std::vector<CSint *> *xs = VA(0);
    CSint *r = xs ? V(1) : nullptr;
    if (!r) return false;
    return post(isOr ? cs_ReifClause(xs->data(), (int)xs->size(), nullptr, 0, r)
                     : cs_ReifConjunction(xs->data(), (int)xs->size(), nullptr, 0, r));
  }

  // An odd number of xs is true.
  bool arrayXor() {
    std::vector<CSint *> *xs = VA(0);
    return xs && post(cs_Parity(xs->data(), (int)xs->size(), 1));
  }

  // x or y, x and y, or their truth into argument 2.
  bool andOr(bool isOr) {
    CSint *x = V(0), *y = x ? V(1) : nullptr;
    CSint *r = y ? (c.args.size() == 2 ? CSINT(1) : V(2)) : nullptr;
    if (!r) return false;
    CSint *pair[2] = {x, y};  // read while posting
    return post(isOr ? cs_ReifClause(pair, 2, nullptr, 0, r)
                     : cs_ReifConjunction(pair, 2, nullptr, 0, r));
  }

  // ---- Sets ---------------------------------------------------------------------------------------

  bool setIn(bool reif) {
    CSint *x = V(0);
    std::vector<long long> s;
    if (!x || !b.setConst(c.args[1], s)) return false;
    bool range = !s.empty() && s.back() - s.front() + 1 == (long long)s.size();
    if (!reif) return post(b.within(x, s));
    if (s.empty()) return tieArg(CSINT(0), 2);
    if (range) {
      CSint *ge = cs_ReifGE(x, (int)s.front()), *le = cs_ReifLE(x, (int)s.back());
      if (!ge || !le) return post(false);
      std::vector<CSint *> *both = b.keep(std::vector<CSint *>{ge, le});
      return tieArg(cs_Min(both->data(), 2), 2);
    }
    std::vector<CSint *> truths;
    for (long long v : s)
      if (cs_isIn(x, (int)v)) truths.push_back(cs_ReifEQ(x, (int)v));
    for (CSint *t : truths)
      if (!t) return post(false);
    if (truths.empty()) return tieArg(CSINT(0), 2);
    std::vector<CSint *> *kept = b.keep(std::move(truths));
    return tieArg(cs_Max(kept->data(), (int)kept->size()), 2);
  }

  // MiniZinc's automaton (states 1..Q, symbols 1..S, 0 the failing state)
  // on the library's (states and symbols from 0): state 0 and symbol 0 lead
  // nowhere.
  bool regular() {
    std::vector<CSint *> *xs = VA(0);
    long long q, s, q0;
    std::vector<int> *d = xs ? IA(3) : nullptr;
    std::vector<long long> finals;
    if (!d || !K(1, q) || !K(2, s) || !K(4, q0) || !b.setConst(c.args[5], finals)) return false;
    // Comes before the casts and the indexing below. Once q * s equals the length of d, with both
    // at least 1, each row and column read from d lies inside it.
    if (q < 1 || s < 1 || (long long)d->size() != q * s)
      return fail("fzn_regular: the transition table is not Q x S");
    int states = (int)q + 1, symbols = (int)s + 1;
    std::vector<int> next((size_t)states * symbols, -1);
    for (int from = 1; from < states; ++from)
      for (int v = 1; v < symbols; ++v) {
        // d is stored row by row without state 0 or symbol 0, while next has room for both. With Q
        // = 2 and S = 3, state 2 on symbol 1 is read from d[3] and written to next[9]. Targets
        // outside 1..Q become -1, as the untouched row and column 0 already are.
        int to = (*d)[(size_t)(from - 1) * s + (v - 1)];
        next[(size_t)from * symbols + v] = to >= 1 && to <= q ? to : -1;
      }
    std::vector<int> f;
    for (long long x : finals)
      if (x >= 1 && x <= q) f.push_back((int)x);
    // An empty sequence makes no transition, so it is accepted exactly when the start state is
    // itself final.
    if (xs->empty()) return post(q0 >= 1 && q0 <= q && std::count(f.begin(), f.end(), (int)q0) > 0);
    return post(cs_Regular(xs->data(), (int)xs->size(), next.data(), states, symbols, (int)q0,
                           f.data(), (int)f.size()) == 1);
  }

  // Tasks (start, duration[, resource]) on one resource; the library keeps
  // the arrays.
  bool scheduling(bool cumulative) {
    std::vector<CSint *> *st = VA(0), *du = st ? VA(1) : nullptr;
    std::vector<CSint *> *re = du && cumulative ? VA(2) : nullptr;
    CSint *limit = re ? V(3) : nullptr;
    if (!du || (cumulative && !limit)) return false;
    if (st->size() != du->size() || (re && re->size() != st->size()))
      return fail(c.name + ": the task arrays differ in length");
    // The profile is 0 where no task runs, so with any task at all the
    // capacity is at least 0.
    if (cumulative && !st->empty() && !post(cs_GE(limit, 0))) return true;
    // A task that surely takes no time (or, cumulative, no resource)
    // constrains nothing else; left out, its times do not widen the horizon.
    size_t kept = 0;
    for (size_t i = 0; i < st->size(); ++i) {
      CSint *d = (*du)[i], *r = re ? (*re)[i] : nullptr;
      bool idle = cs_getMax(d) == 0 || (r && cs_getMax(r) == 0);
      if (cs_getMin(d) >= 0 && (!r || cs_getMin(r) >= 0) && idle) continue;
      (*st)[kept] = (*st)[i];
      (*du)[kept] = d;
      if (r) (*re)[kept] = r;
      ++kept;
    }
    st->resize(kept);
    du->resize(kept);
    if (re) re->resize(kept);
    cs_initErr();
    int n = (int)st->size();
    bool posted = cumulative ? cs_CumulativeStrong(st->data(), du->data(), re->data(), n, limit)
                             : cs_Unary(st->data(), du->data(), n);
    if (!posted && cs_getErr() == CS_ERR_OVERFLOW)
      return fail(c.name + ": task times leave the 32-bit range");
    return post(posted);
  }

  bool allDifferent() {
    std::vector<CSint *> *xs = VA(0);
    return xs && post(cs_AllNeq(xs->data(), (int)xs->size()));
  }

  // ---- Graph globals ------------------------------------------------------------------------

  // all_different by its annotation: domain consistent, bounds consistent,
  // or else cs_AllNeq, as strong as the reference solver's default and the
  // cheapest. Bounds reasoning alone leaves a fixed value inside the others'
  // bounds, so cs_AllNeq goes with it (as a bounds-consistent all-different
  // usually removes fixed values too).
  bool allDifferentAnnotated() {
    std::vector<CSint *> *xs = VA(0);
    if (!xs) return false;
    int n = (int)xs->size();
    if (findAnnotation(c.anns, "domain") || findAnnotation(c.anns, "domain_propagation"))
      return post(cs_AllDifferentDom(xs->data(), n));
    if (findAnnotation(c.anns, "bounds") || findAnnotation(c.anns, "bounds_propagation"))
      return post(cs_AllNeq(xs->data(), n) && cs_AllDifferentBounds(xs->data(), n));
    return post(cs_AllNeq(xs->data(), n));
  }

  bool allDifferentExcept0() {
    std::vector<CSint *> *xs = VA(0);
    return xs && post(cs_AllDifferentExceptDom(xs->data(), (int)xs->size(), 0));
  }

  // Successors valued from the array's first index, given as argument 1.
  bool circuit(bool all) {
    std::vector<CSint *> *xs = VA(0);
    long long offset;
    if (!xs || !K(1, offset)) return false;
    if (!fitsInt(offset)) return fail(c.name + ": index set outside the 32-bit range");
    cs_initErr();
    int n = (int)xs->size();
    bool posted = all ? cs_Circuit(xs->data(), n, (int)offset) : cs_Subcircuit(xs->data(), n, (int)offset);
    if (!posted && cs_getErr() == CS_ERR_OVERFLOW)
      return fail(c.name + ": index set outside the 32-bit range");
    return post(posted);
  }

  // f, its first index, g, its first index.
  bool inverse() {
    std::vector<CSint *> *f = VA(0), *g = f ? VA(2) : nullptr;
    long long fBase, gBase;
    if (!g || !K(1, fBase) || !K(3, gBase)) return false;
    if (!fitsInt(fBase) || !fitsInt(gBase)) return fail(c.name + ": index set outside the 32-bit range");
    if (f->size() != g->size()) return post(false);  // no bijection
    cs_initErr();
    bool posted = cs_Inverse(f->data(), (int)fBase, g->data(), (int)gBase, (int)f->size());
    if (!posted && cs_getErr() == CS_ERR_OVERFLOW)
      return fail(c.name + ": index set outside the 32-bit range");
    return post(posted);
  }

  // ---- Table and element over large arrays -----------------------------------------------

  // xs is one of the rows of the table, flattened row by row (argument 1),
  // of argument 2 rows; the library reads the rows at posting.
  bool table() {
    std::vector<CSint *> *xs = VA(0);
    std::vector<int> *t = xs ? IA(1) : nullptr;
    long long rows;
    if (!t || !K(2, rows)) return false;
    if ((long long)t->size() != rows * (long long)xs->size())
      return fail(c.name + ": the table is not rows x " + std::to_string(xs->size()));
    return post(cs_Table(xs->data(), (int)xs->size(), t->data(), (int)rows));
  }

  // ---- Strong globals: lexicographic ordering ---------------------------------------------

  // x <=lex y or x <lex y over arrays of any lengths: on the common length,
  // strict when x is not shorter than y (for <lex) or longer (for <=lex).
  bool lex(bool strict) {
    std::vector<CSint *> *x = VA(0), *y = x ? VA(1) : nullptr;
    if (!y) return false;
    int nx = (int)x->size(), ny = (int)y->size(), m = std::min(nx, ny);
    bool lt = strict ? nx >= ny : nx > ny;
    return post(lt ? cs_LexLt(x->data(), y->data(), m) : cs_LexLe(x->data(), y->data(), m));
  }

  // counts[j] = the number of xs equal to cover[j]; a value listed again
  // has its count equal to the first one's.
  bool cardinality(bool closed) {
    std::vector<CSint *> *xs = VA(0), *counts = xs ? VA(2) : nullptr;
    std::vector<int> *cover = counts ? IA(1) : nullptr;
    if (!cover) return false;
    if (cover->size() != counts->size())
      return fail("global_cardinality: " + std::to_string(cover->size()) + " values for " +
                  std::to_string(counts->size()) + " counts");
    std::vector<int> values;
    std::vector<CSint *> distinct;
    for (size_t j = 0; j < cover->size(); ++j) {
      auto at = std::find(values.begin(), values.end(), (*cover)[j]);
      if (at != values.end()) {
        post(cs_Eq(distinct[at - values.begin()], (*counts)[j]));
        continue;
      }
      values.push_back((*cover)[j]);
      distinct.push_back((*counts)[j]);
    }
    auto gcc = closed ? cs_GlobalCardinalityClosed : cs_GlobalCardinality;
    return post(ok && gcc(xs->data(), (int)xs->size(), values.data(), distinct.data(), (int)values.size()));
  }

  // Rectangles (x[i], y[i], dx[i], dy[i]) pairwise apart.
  bool diffn() {
    std::vector<CSint *> *v[4];
    for (int k = 0; k < 4; ++k)
      if (!(v[k] = VA(k))) return false;
    size_t n = v[0]->size();
    for (int k = 1; k < 4; ++k)
      if (v[k]->size() != n) return fail("diffn: the four arrays differ in length");
    return post(cs_Diffn(v[0]->data(), v[1]->data(), v[2]->data(), v[3]->data(), (int)n));
  }
};

// Every builtin the front end knows, one row per number of arguments.
const Builtin builtinTable[] = {
    {"int_eq", 2, "ii", [](Builtins &p) { return p.relation(Rel::Eq); },
     [](Check &g) { return g.relation(Rel::Eq); }},
    {"int_ne", 2, "ii", [](Builtins &p) { return p.relation(Rel::Ne); },
     [](Check &g) { return g.relation(Rel::Ne); }},
    {"int_le", 2, "ii", [](Builtins &p) { return p.relation(Rel::Le); },
     [](Check &g) { return g.relation(Rel::Le); }},
    {"int_lt", 2, "ii", [](Builtins &p) { return p.relation(Rel::Lt); },
     [](Check &g) { return g.relation(Rel::Lt); }},
    {"int_eq_reif", 3, "iib", [](Builtins &p) { return p.reified(Rel::Eq); },
     [](Check &g) { return g.reified(Rel::Eq); }},
    {"int_ne_reif", 3, "iib", [](Builtins &p) { return p.reified(Rel::Ne); },
     [](Check &g) { return g.reified(Rel::Ne); }},
    {"int_le_reif", 3, "iib", [](Builtins &p) { return p.reified(Rel::Le); },
     [](Check &g) { return g.reified(Rel::Le); }},
    {"int_lt_reif", 3, "iib", [](Builtins &p) { return p.reified(Rel::Lt); },
     [](Check &g) { return g.reified(Rel::Lt); }},
    {"int_lin_eq", 3, "IIi", [](Builtins &p) { return p.linear(Rel::Eq, false); },
     [](Check &g) { return g.linear(Rel::Eq); }},
    {"int_lin_ne", 3, "IIi", [](Builtins &p) { return p.linear(Rel::Ne, false); },
     [](Check &g) { return g.linear(Rel::Ne); }},
    {"int_lin_le", 3, "IIi", [](Builtins &p) { return p.linear(Rel::Le, false); },
     [](Check &g) { return g.linear(Rel::Le); }},
    {"int_lin_eq_reif", 4, "IIib", [](Builtins &p) { return p.linear(Rel::Eq, true); },
     [](Check &g) { return g.linearReified(Rel::Eq); }},
    {"int_lin_ne_reif", 4, "IIib", [](Builtins &p) { return p.linear(Rel::Ne, true); },
     [](Check &g) { return g.linearReified(Rel::Ne); }},
    {"int_lin_le_reif", 4, "IIib", [](Builtins &p) { return p.linear(Rel::Le, true); },
     [](Check &g) { return g.linearReified(Rel::Le); }},
    {"int_plus", 3, "iii", [](Builtins &p) { return p.binary(cs_Add); },
     [](Check &g) { return g.s(0) + g.s(1) == g.s(2); }},
    {"int_minus", 3, "iii", [](Builtins &p) { return p.binary(cs_Sub); },
     [](Check &g) { return g.s(0) - g.s(1) == g.s(2); }},
    {"int_times", 3, "iii", [](Builtins &p) { return p.times(); },
     [](Check &g) { return g.s(0) * g.s(1) == g.s(2); }},
    {"int_div", 3, "iii", [](Builtins &p) { return p.truncating(true); },
     [](Check &g) { return g.s(1) != 0 && g.s(0) / g.s(1) == g.s(2); }},
    {"int_mod", 3, "iii", [](Builtins &p) { return p.truncating(false); },
     [](Check &g) { return g.s(1) != 0 && g.s(0) % g.s(1) == g.s(2); }},
    {"int_abs", 2, "ii",
     [](Builtins &p) {
       CSint *x = p.V(0);
       return x && p.tieArg(cs_Abs(x), 1);
     },
     [](Check &g) { return std::llabs(g.s(0)) == g.s(1); }},
    {"int_min", 3, "iii", [](Builtins &p) { return p.minMax(false); },
     [](Check &g) { return std::min(g.s(0), g.s(1)) == g.s(2); }},
    {"int_max", 3, "iii", [](Builtins &p) { return p.minMax(true); },
     [](Check &g) { return std::max(g.s(0), g.s(1)) == g.s(2); }},
    {"int_pow", 3, "iii", [](Builtins &p) { return p.power(); },
     [](Check &g) { return g.power(); }},
    {"array_int_minimum", 2, "iI", [](Builtins &p) { return p.arrayMinMax(false); },
     [](Check &g) { return g.arrayMinMax(false); }},
    {"array_int_maximum", 2, "iI", [](Builtins &p) { return p.arrayMinMax(true); },
     [](Check &g) { return g.arrayMinMax(true); }},
    {"array_int_element", 3, "iIi", [](Builtins &p) { return p.element(); },
     [](Check &g) { return g.element(); }},
    {"array_var_int_element", 3, "iIi", [](Builtins &p) { return p.element(); },
     [](Check &g) { return g.element(); }},
    {"array_bool_element", 3, "iBb", [](Builtins &p) { return p.element(); },
     [](Check &g) { return g.element(); }},
    {"array_var_bool_element", 3, "iBb", [](Builtins &p) { return p.element(); },
     [](Check &g) { return g.element(); }},
    {"bool2int", 2, "bi", [](Builtins &p) { return p.relation(Rel::Eq); },
     [](Check &g) { return g.relation(Rel::Eq); }},
    {"bool_eq", 2, "bb", [](Builtins &p) { return p.relation(Rel::Eq); },
     [](Check &g) { return g.relation(Rel::Eq); }},
    {"bool_ne", 2, "bb", [](Builtins &p) { return p.relation(Rel::Ne); },
     [](Check &g) { return g.relation(Rel::Ne); }},
    {"bool_not", 2, "bb", [](Builtins &p) { return p.relation(Rel::Ne); },
     [](Check &g) { return g.relation(Rel::Ne); }},
    {"bool_le", 2, "bb", [](Builtins &p) { return p.relation(Rel::Le); },
     [](Check &g) { return g.relation(Rel::Le); }},
    {"bool_lt", 2, "bb", [](Builtins &p) { return p.relation(Rel::Lt); },
     [](Check &g) { return g.relation(Rel::Lt); }},
    {"bool_eq_reif", 3, "bbb", [](Builtins &p) { return p.reified(Rel::Eq); },
     [](Check &g) { return g.reified(Rel::Eq); }},
    {"bool_ne_reif", 3, "bbb", [](Builtins &p) { return p.reified(Rel::Ne); },
     [](Check &g) { return g.reified(Rel::Ne); }},
    {"bool_xor", 3, "bbb", [](Builtins &p) { return p.reified(Rel::Ne); },
     [](Check &g) { return g.reified(Rel::Ne); }},
    {"bool_xor", 2, "bb", [](Builtins &p) { return p.relation(Rel::Ne); },
     [](Check &g) { return g.relation(Rel::Ne); }},
    {"bool_xor_reif", 3, "bbb", [](Builtins &p) { return p.reified(Rel::Ne); },
     [](Check &g) { return g.reified(Rel::Ne); }},
    {"bool_le_reif", 3, "bbb", [](Builtins &p) { return p.reified(Rel::Le); },
     [](Check &g) { return g.reified(Rel::Le); }},
    {"bool_lt_reif", 3, "bbb", [](Builtins &p) { return p.reified(Rel::Lt); },
     [](Check &g) { return g.reified(Rel::Lt); }},
    {"bool_and", 3, "bbb", [](Builtins &p) { return p.andOr(false); },
     [](Check &g) { return (g.truth(0) && g.truth(1)) == g.truth(2); }},
    {"bool_and", 2, "bb", [](Builtins &p) { return p.andOr(false); },
     [](Check &g) { return g.truth(0) && g.truth(1); }},
    {"bool_and_reif", 3, "bbb", [](Builtins &p) { return p.andOr(false); },
     [](Check &g) { return (g.truth(0) && g.truth(1)) == g.truth(2); }},
    {"bool_or", 3, "bbb", [](Builtins &p) { return p.andOr(true); },
     [](Check &g) { return (g.truth(0) || g.truth(1)) == g.truth(2); }},
    {"bool_or", 2, "bb", [](Builtins &p) { return p.andOr(true); },
     [](Check &g) { return g.truth(0) || g.truth(1); }},
    {"bool_or_reif", 3, "bbb", [](Builtins &p) { return p.andOr(true); },
     [](Check &g) { return (g.truth(0) || g.truth(1)) == g.truth(2); }},
    {"bool_clause", 2, "BB", [](Builtins &p) { return p.clause(false); },
     [](Check &g) { return g.count(0, 1) + g.count(1, 0) > 0; }},
    {"bool_clause_reif", 3, "BBb", [](Builtins &p) { return p.clause(true); },
     [](Check &g) { return (g.count(0, 1) + g.count(1, 0) > 0) == g.truth(2); }},
    {"array_bool_and", 2, "Bb", [](Builtins &p) { return p.arrayAndOr(false); },
     [](Check &g) { return (g.count(0, 0) == 0) == g.truth(1); }},
    {"array_bool_or", 2, "Bb", [](Builtins &p) { return p.arrayAndOr(true); },
     [](Check &g) { return (g.count(0, 1) > 0) == g.truth(1); }},
    {"array_bool_xor", 1, "B", [](Builtins &p) { return p.arrayXor(); },
     [](Check &g) { return g.count(0, 1) % 2 == 1; }},
    {"bool_lin_eq", 3, "IBi", [](Builtins &p) { return p.linear(Rel::Eq, false); },
     [](Check &g) { return g.linear(Rel::Eq); }},
    {"bool_lin_le", 3, "IBi", [](Builtins &p) { return p.linear(Rel::Le, false); },
     [](Check &g) { return g.linear(Rel::Le); }},
    {"set_in", 2, "i.", [](Builtins &p) { return p.setIn(false); },
     [](Check &g) { return g.member(); }},
    {"set_in_reif", 3, "i.b", [](Builtins &p) { return p.setIn(true); },
     [](Check &g) { return g.member() == g.truth(2); }},
    {"fzn_cumulative", 4, "IIIi", [](Builtins &p) { return p.scheduling(true); },
     [](Check &g) { return g.cumulative(); }},
    {"qorv_disjunctive", 2, "II", [](Builtins &p) { return p.scheduling(false); },
     [](Check &g) { return g.disjunctive(); }},
    {"qorv_count_eq", 3, "Iii", [](Builtins &p) { return p.countEq(); },
     [](Check &g) { return g.count(0, g.s(1)) == g.s(2); }},
    {"fzn_regular", 6, "IiiIi.", [](Builtins &p) { return p.regular(); },
     [](Check &g) { return g.regular(); }},
    {"fzn_all_different_int", 1, "I", [](Builtins &p) { return p.allDifferentAnnotated(); },
     [](Check &g) { return g.allDifferent(false); }},
    {"qorv_all_different", 1, "I", [](Builtins &p) { return p.allDifferent(); },
     [](Check &g) { return g.allDifferent(false); }},
    {"qorv_alldifferent_except_0", 1, "I", [](Builtins &p) { return p.allDifferentExcept0(); },
     [](Check &g) { return g.allDifferent(true); }},
    {"qorv_circuit", 2, "Ii", [](Builtins &p) { return p.circuit(true); },
     [](Check &g) { return g.circuit(true); }},
    {"qorv_subcircuit", 2, "Ii", [](Builtins &p) { return p.circuit(false); },
     [](Check &g) { return g.circuit(false); }},
    {"qorv_inverse", 4, "IiIi", [](Builtins &p) { return p.inverse(); },
     [](Check &g) { return g.inverse(); }},
    {"qorv_table_int", 3, "IIi", [](Builtins &p) { return p.table(); },
     [](Check &g) { return g.table(); }},
    {"qorv_table_bool", 3, "BBi", [](Builtins &p) { return p.table(); },
     [](Check &g) { return g.table(); }},
    // Strong globals.
    {"qorv_lex_lesseq", 2, "II", [](Builtins &p) { return p.lex(false); },
     [](Check &g) { return g.lex(false); }},
    {"qorv_lex_less", 2, "II", [](Builtins &p) { return p.lex(true); },
     [](Check &g) { return g.lex(true); }},
    {"qorv_lex_lesseq_bool", 2, "BB", [](Builtins &p) { return p.lex(false); },
     [](Check &g) { return g.lex(false); }},
    {"qorv_lex_less_bool", 2, "BB", [](Builtins &p) { return p.lex(true); },
     [](Check &g) { return g.lex(true); }},
    {"qorv_global_cardinality", 3, "III", [](Builtins &p) { return p.cardinality(false); },
     [](Check &g) { return g.cardinality(false); }},
    {"qorv_global_cardinality_closed", 3, "III", [](Builtins &p) { return p.cardinality(true); },
     [](Check &g) { return g.cardinality(true); }},
    {"qorv_diffn", 4, "IIII", [](Builtins &p) { return p.diffn(); },
     [](Check &g) { return g.diffn(); }},
};

std::span<const Builtin> builtinRows() { return builtinTable; }

// Binary search over the rows sorted by name and arity, sorted once.
const Builtin *findBuiltin(std::string_view name, int arity, bool &named) {
  auto before = [](const Builtin *x, const Builtin *y) {
    int order = std::strcmp(x->name, y->name);
    return order < 0 || (order == 0 && x->arity < y->arity);
  };
  static const std::vector<const Builtin *> sorted = [&] {
    std::vector<const Builtin *> rows;
    for (const Builtin &row : builtinTable) rows.push_back(&row);
    std::sort(rows.begin(), rows.end(), before);
    return rows;
  }();
  auto byName = [](const Builtin *row, std::string_view n) { return row->name < n; };
  auto at = std::lower_bound(sorted.begin(), sorted.end(), name, byName);
  named = at != sorted.end() && (*at)->name == name;
  for (; at != sorted.end() && (*at)->name == name; ++at)
    if ((*at)->arity == arity) return *at;
  return nullptr;
}

// ---- Declarations ----------------------------------------------------------------

bool Builder::restrict(CSint *v, const Type &t, Loc loc, bool &consistent) {
  if (!t.hasDomain) return true;
  std::vector<long long> set;
  if (t.domain.kind == Expr::Range) {
    if (!fitsInt(t.domain.i) || !fitsInt(t.domain.hi))
      return fail(loc, "domain outside the 32-bit range");
    consistent = consistent && cs_GE(v, (int)t.domain.i) && cs_LE(v, (int)t.domain.hi);
    return true;
  }
  if (!setConst(t.domain, set)) return false;
  consistent = consistent && within(v, set);
  return true;
}

// Narrows v to the sorted set: the hull, then the library's intersection
// with the listed values, never a walk over the gaps here. Over a wide span
// v is tied to a variable made from the listed values (one bit vector, no
// removal per value).
bool Builder::within(CSint *v, const std::vector<long long> &set) {
  if (set.empty() || !cs_GE(v, (int)set.front()) || !cs_LE(v, (int)set.back())) return false;
  if (set.back() - set.front() + 1 == (long long)set.size()) return true;
  std::vector<int> values;
  for (long long x : set)
    if (x >= cs_getMin(v) && x <= cs_getMax(v)) values.push_back((int)x);
  if ((long long)cs_getMax(v) - cs_getMin(v) <= 1 << 16)
    return cs_InArray(v, values.data(), (int)values.size()) == 1;
  CSint *listed = cs_createCSintFromDomain(values.data(), (int)values.size());
  return listed && cs_Eq(v, listed);
}

bool Builder::declareVariable(const Decl &d, Symbol &s) {
  const Type &t = d.type;
  if (t.base == Type::Float) return fail(d.loc, "float variable " + d.name + " is not supported");
  if (t.base == Type::SetOfInt) return fail(d.loc, "set variable " + d.name + " is not supported");
  CSint *v = nullptr;
  if (t.base == Type::Bool) {
    v = cs_createCSint(0, 1);
  } else if (!t.hasDomain) {
    if (warnings.empty() || warnings.back().find("unbounded") == std::string::npos)
      warnings.push_back("unbounded integer variables get the range -" +
                         std::to_string(options_.defaultRange) + ".." +
                         std::to_string(options_.defaultRange) + " (see --default-range)");
    v = cs_createCSint((int)-options_.defaultRange, (int)options_.defaultRange);
    defaultRanged = true;
  } else if (t.domain.kind == Expr::Range) {
    if (!fitsInt(t.domain.i) || !fitsInt(t.domain.hi))
      return fail(d.loc, "domain outside the 32-bit range");
    if (t.domain.i > t.domain.hi) return fail(d.loc, "empty domain");
    v = cs_createCSint((int)t.domain.i, (int)t.domain.hi);
  } else {
    std::vector<long long> set;
    if (!setConst(t.domain, set)) return false;
    if (set.empty()) return fail(d.loc, "empty domain");
    std::vector<int> values(set.begin(), set.end());
    v = cs_createCSintFromDomain(values.data(), (int)values.size());
  }
  if (!v) return fail(d.loc, "out of memory");
  cs_setName(v, d.name.c_str());
  s.item = {v, 0};
  return true;
}

bool Builder::declare(const Decl &d) {
  if (symbols_.count(d.name)) return fail(d.loc, "'" + d.name + "' is declared twice");
  Symbol s;
  s.type = d.type;
  s.introduced = findAnnotation(d.anns, "var_is_introduced") || findAnnotation(d.anns, "is_defined_var");
  const Type &t = d.type;
  bool consistent = true;
  if (t.isArray) {
    if (!d.hasValue) return fail(d.loc, "array '" + d.name + "' has no value");
    if (t.base == Type::Float) {
      if (t.isVar) return fail(d.loc, "float variable " + d.name + " is not supported");
    } else if (t.base == Type::SetOfInt) {
      if (t.isVar) return fail(d.loc, "set variable " + d.name + " is not supported");
      if (d.value.kind != Expr::Array) return fail(d.value.loc, "expected an array of sets");
      for (const Expr &e : d.value.elems) {
        std::vector<long long> set;
        if (!setConst(e, set)) return false;
        s.sets.push_back(set);
      }
    } else {
      if (!items(d.value, s.items, !t.isVar)) return false;
      if (t.arrayHi >= 0 && (long long)s.items.size() != t.arrayHi)
        return fail(d.loc, "array '" + d.name + "' has " + std::to_string(s.items.size()) +
                               " elements, not " + std::to_string(t.arrayHi));
      for (Item &i : s.items) {
        if (!t.isVar && i.var) return fail(d.loc, "a parameter array holds a variable");
        if (i.var && !restrict(i.var, t, d.loc, consistent)) return false;
        if (!i.var && t.hasDomain) {
          // A constant element must lie in the element domain.
          if (!fitsInt(i.value)) return fail(d.loc, "integer outside the 32-bit range");
          CSint *k = CSINT((int)i.value);
          if (!restrict(k, t, d.loc, consistent)) return false;
        }
      }
    }
  } else if (t.base == Type::Float) {
    if (t.isVar) return fail(d.loc, "float variable " + d.name + " is not supported");
  } else if (t.base == Type::SetOfInt) {
    if (t.isVar) return fail(d.loc, "set variable " + d.name + " is not supported");
    if (!d.hasValue) return fail(d.loc, "set parameter '" + d.name + "' has no value");
    if (!setConst(d.value, s.set)) return false;
  } else if (!t.isVar) {
    if (!d.hasValue) return fail(d.loc, "parameter '" + d.name + "' has no value");
    if (!wideItem(d.value, s.item)) return false;
    if (s.item.var) return fail(d.value.loc, "a parameter's value must be a constant");
  } else if (d.hasValue) {
    // An alias, or a variable fixed by its declaration.
    Item value;
    if (!item(d.value, value)) return false;
    if (value.var) {
      s.item = value;
      if (!restrict(value.var, t, d.loc, consistent)) return false;
    } else {
      if (!declareVariable(d, s)) return false;
      consistent = consistent && cs_EQ(s.item.var, (int)value.value);
    }
  } else if (!declareVariable(d, s)) {
    return false;
  }
  if (!consistent) unsatisfiable_ = true;

  if (t.isVar && !t.isArray && s.item.var)
    (s.introduced ? introducedVars : ownVars).push_back(s.item.var);
  if (t.isVar && t.isArray)
    for (const Item &i : s.items)
      if (i.var) (s.introduced ? introducedVars : ownVars).push_back(i.var);

  if (findAnnotation(d.anns, "output_var") && !t.isArray) {
    outputs.push_back({d.name, t.base == Type::Bool, false, {}, {s.item}});
  } else if (const Expr *oa = findAnnotation(d.anns, "output_array")) {
    Output o{d.name, t.base == Type::Bool, true, {}, s.items};
    if (oa->kind != Expr::Call || oa->elems.size() != 1 || oa->elems[0].kind != Expr::Array)
      return fail(oa->loc, "malformed output_array annotation");
    for (const Expr &r : oa->elems[0].elems) {
      if (r.kind != Expr::Range) return fail(r.loc, "output_array expects ranges");
      o.dims.push_back({r.i, r.hi});
    }
    Wide cells = 1;
    for (auto [lo, hi] : o.dims)
      if (cells <= (Wide)o.items.size()) cells *= std::max<Wide>(0, (Wide)hi - lo + 1);
    if (cells != (Wide)o.items.size())
      return fail(oa->loc, "output_array dimensions do not match the " + std::to_string(o.items.size()) +
                               " elements of '" + d.name + "'");
    outputs.push_back(std::move(o));
  }
  symbols_[d.name] = std::move(s);
  return true;
}

// ---- Search annotations ------------------------------------------------------------

bool Builder::phase(const Expr &a) {
  if (a.kind == Expr::Call && a.s == "seq_search") {
    if (a.elems.size() != 1 || a.elems[0].kind != Expr::Array)
      return fail(a.loc, "seq_search expects an array of searches");
    for (const Expr &e : a.elems[0].elems)
      if (!phase(e)) return false;
    return true;
  }
  if (a.kind == Expr::Call && (a.s == "int_search" || a.s == "bool_search")) {
    if (a.elems.size() < 3) return fail(a.loc, a.s + " expects variables, a variable choice and a value choice");
    Phase p;
    std::vector<Item> is;
    if (!items(a.elems[0], is)) return false;
    for (const Item &i : is)
      if (i.var) p.vars.push_back(i.var);
    if (a.elems[1].kind == Expr::Ident) p.varChoice = a.elems[1].s;
    if (a.elems[2].kind == Expr::Ident) p.valChoice = a.elems[2].s;
    phases.push_back(std::move(p));
    return true;
  }
  if (a.kind == Expr::Call && a.s.rfind("restart_", 0) == 0) {
    restart.kind = a.s.substr(8);
    auto number = [](const Expr &e) { return e.kind == Expr::Float ? e.f : (double)e.i; };
    if (restart.kind == "constant" && a.elems.size() == 1) {
      restart.scale = number(a.elems[0]);
    } else if (restart.kind == "linear" && a.elems.size() == 1) {
      restart.scale = number(a.elems[0]);
    } else if (restart.kind == "luby" && a.elems.size() == 1) {
      restart.scale = number(a.elems[0]);
    } else if (restart.kind == "geometric" && a.elems.size() == 2) {
      restart.base = number(a.elems[0]);
      restart.scale = number(a.elems[1]);
    } else if (restart.kind != "none") {
      warnings.push_back("ignored the annotation " + a.s);
      restart.kind.clear();
    }
    return true;
  }
  // Without arguments the annotation is a plain name.
  if (a.kind == Expr::Ident && a.s == "restart_none") {
    restart.kind = "none";
    return true;
  }
  warnings.push_back("ignored the search annotation " + a.s);
  return true;
}

bool Builder::annotateSearch(const std::vector<Expr> &anns) {
  for (const Expr &a : anns)
    if (!phase(a)) return false;
  return true;
}

bool Builder::build(const Model &model, Error &error, bool &consistent) {
  error_ = &error;
  unsatisfiable_ = false;
  auto stop = [&] { return options_.stop && (stopped = options_.stop()); };
  for (const Decl &d : model.decls) {
    if (stop()) return true;
    if (!declare(d)) return false;
  }
  bool ok = !unsatisfiable_;
  // The constraints are posted in one batch, propagated once at its end; a
  // stopped or failed build leaves it to cs_end.
  bool batched = cs_BeginBatch();
  for (const ConstraintItem &c : model.constraints) {
    if (stop()) return true;
    bool named;
    const Builtin *entry = findBuiltin(c.name, (int)c.args.size(), named);
    if (!named) return fail(c.loc, "unsupported constraint '" + c.name + "'");
    if (!entry) return fail(c.loc, "wrong number of arguments for '" + c.name + "'");
    for (int j = 0; j < entry->arity; ++j) {
      char t = entry->types[j];
      if (t == '.' || ofBase(c.args[j], t == 'i' || t == 'I' ? Type::Int : Type::Bool)) continue;
      return fail(c.args[j].loc, "argument " + std::to_string(j + 1) + " of '" + c.name + "' must be " +
                                     (t == 'i' ? "an integer" : t == 'b' ? "a boolean"
                                      : t == 'I' ? "an array of integers" : "an array of booleans"));
    }
    if (!ok) continue;  // still checked, no longer posted
    Builtins b{*this, c, ok};
    if (!entry->post(b)) return false;
  }
  if (batched) ok = cs_EndBatch() && ok;
  goal = model.solve.goal;
  if (goal != SolveItem::Satisfy) {
    Item o;
    if (!item(model.solve.objective, o)) return false;
    objective = var(o);
  }
  if (!annotateSearch(model.solve.anns)) return false;
  consistent = ok;
  return true;
}

}  // namespace fzn
