#include "consistency.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "invariants.h"

namespace rel {

namespace {

// The candidate values of each operand position: its domain, or for a
// bounds check the whole interval between its bounds.
std::vector<std::vector<int>> candidates(const PostedConstraint &c, bool interval, long maxTuples,
                                         bool &tooMany) {
  std::vector<std::vector<int>> values(c.n);
  long tuples = 1;
  tooMany = false;
  for (int i = 0; i < c.n; ++i) {
    const CSint *v = c.operands[i];
    if ((long long)v->_max - v->_min >= maxTuples) {
      tooMany = true;
      return values;
    }
    for (long long x = v->_min; x <= v->_max; ++x)
      if (interval || valueIn(v, x)) values[i].push_back((int)x);
    tuples *= (long)values[i].size();
    if (tuples > maxTuples) {
      tooMany = true;
      return values;
    }
  }
  return values;
}

// What the tuples over the candidates support: per operand position, the
// candidates that appear in a satisfying tuple; for a function, the result
// values reached inside the result's domain (or its interval).
struct Supports {
  std::vector<std::vector<bool>> operand;
  std::vector<long long> results;  // sorted, distinct
  bool anyResult = false;          // a tuple admits every result value
};

Supports supportsOf(const PostedConstraint &c, const std::vector<std::vector<int>> &values,
                    bool interval) {
  Supports s;
  for (int i = 0; i < c.n; ++i) s.operand.emplace_back(values[i].size(), false);
  std::vector<size_t> at(c.n, 0);
  std::vector<int> x(c.n + 1);
  const CSint *r = c.result;
  for (;;) {
    for (int i = 0; i < c.n; ++i) x[i] = values[i][at[i]];
    bool ok;
    if (c.kind->holds) {
      ok = c.kind->holds(x.data(), c.n, c.ints);
    } else {
      Outcome o = c.kind->evaluate(x.data(), c.n, c.ints);
      ok = o.kind == Outcome::Any ||
           (o.kind == Outcome::Value &&
            (interval ? o.value >= r->_min && o.value <= r->_max : valueIn(r, o.value)));
      if (ok && o.kind == Outcome::Any) s.anyResult = true;
      if (ok && o.kind == Outcome::Value) s.results.push_back(o.value);
    }
    if (ok)
      for (int i = 0; i < c.n; ++i) s.operand[i][at[i]] = true;
    int i = c.n;
    while (i > 0 && ++at[i - 1] == values[i - 1].size()) at[--i] = 0;
    if (i == 0) break;
  }
  std::sort(s.results.begin(), s.results.end());
  s.results.erase(std::unique(s.results.begin(), s.results.end()), s.results.end());
  return s;
}

std::string domainText(const CSint *v) {
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  if (!f) return "?";
  rcsFprintDomain(f, const_cast<CSint *>(v));
  std::fclose(f);
  std::string s(text, size);
  std::free(text);
  return s;
}

std::string unsupported(const PostedConstraint &c, const char *what, int position, long long value) {
  std::string where = position < 0 ? "the result" : "operand " + std::to_string(position);
  std::string s = std::string(c.kind->name) + " (" + consistencyName(c.kind->consistency) + "): " + what +
                  " " + std::to_string(value) + " of " + where + " has no support in (";
  for (int i = 0; i < c.n; ++i) s += (i ? ", " : "") + domainText(c.operands[i]);
  if (c.result) s += ") -> " + domainText(c.result);
  return c.result ? s : s + ")";
}

bool reached(const Supports &s, long long v) {
  return s.anyResult || std::binary_search(s.results.begin(), s.results.end(), v);
}

// Every value of every position has a support among the others' values.
std::string checkDomains(const PostedConstraint &c, long maxTuples) {
  bool tooMany;
  std::vector<std::vector<int>> values = candidates(c, false, maxTuples, tooMany);
  if (tooMany) return "";
  Supports s = supportsOf(c, values, false);
  for (int i = 0; i < c.n; ++i)
    for (size_t j = 0; j < values[i].size(); ++j)
      if (!s.operand[i][j]) return unsupported(c, "value", i, values[i][j]);
  const CSint *r = c.result;
  if (!r || s.anyResult || (long long)s.results.size() == r->_nbElements) return "";
  for (long long v = r->_min; v <= r->_max; ++v)
    if (valueIn(r, v) && !reached(s, v)) return unsupported(c, "value", -1, v);
  return "";
}

// Both bounds of every position have a support among the values between the
// others' bounds.
std::string checkBounds(const PostedConstraint &c, long maxTuples) {
  bool tooMany;
  std::vector<std::vector<int>> values = candidates(c, true, maxTuples, tooMany);
  if (tooMany) return "";
  Supports s = supportsOf(c, values, true);
  for (int i = 0; i < c.n; ++i) {
    if (!s.operand[i].front()) return unsupported(c, "lower bound", i, values[i].front());
    if (!s.operand[i].back()) return unsupported(c, "upper bound", i, values[i].back());
  }
  const CSint *r = c.result;
  if (r && !reached(s, r->_min)) return unsupported(c, "lower bound", -1, r->_min);
  if (r && !reached(s, r->_max)) return unsupported(c, "upper bound", -1, r->_max);
  return "";
}

// Whether a variable holds two positions (the result included). The handlers
// apply one position's rule per event, so such a constraint keeps its
// consistency only between distinct variables.
bool sharesAVariable(const PostedConstraint &c) {
  std::vector<const CSint *> vars(c.operands, c.operands + c.n);
  if (c.result) vars.push_back(c.result);
  for (size_t i = 0; i < vars.size(); ++i)
    for (size_t j = i + 1; j < vars.size(); ++j)
      if (vars[i] == vars[j]) return true;
  return false;
}

// Whether a function's result, or a partial result of its chain (the sum a
// list subtracts, a product's factor), may leave the 32-bit range: the
// result reaches an end of it, or the operands' magnitudes add up beyond it.
// Such a variable is created with clamped bounds, which the operands are not
// narrowed to until an event wakes the constraint.
bool mayClamp(const PostedConstraint &c) {
  if (!c.result) return false;
  if (c.result->_min == INT_MIN || c.result->_max == INT_MAX) return true;
  long long magnitudes = 0;
  for (int i = 0; i < c.n; ++i) {
    long long lo = c.operands[i]->_min, hi = c.operands[i]->_max;
    magnitudes += std::max(lo < 0 ? -lo : lo, hi < 0 ? -hi : hi);
  }
  return magnitudes > INT_MAX;
}

}  // namespace

std::string checkConsistency(const PostedConstraint &c, long maxTuples) {
  if (sharesAVariable(c)) return "";
  Consistency promised = mayClamp(c) ? Consistency::DecidesWhenFixed : c.kind->consistency;
  switch (promised) {
    case Consistency::Domain:
      return checkDomains(c, maxTuples);
    case Consistency::Bounds:
      return checkBounds(c, maxTuples);
    case Consistency::DecidesWhenFixed:
      for (int i = 0; i < c.n; ++i)
        if (c.operands[i]->_min != c.operands[i]->_max) return "";
      return checkDomains(c, maxTuples);
  }
  return "";
}

const char *consistencyName(Consistency c) {
  switch (c) {
    case Consistency::Domain: return "domain consistent";
    case Consistency::Bounds: return "bounds consistent";
    case Consistency::DecidesWhenFixed: return "decides when fixed";
  }
  return "?";
}

}  // namespace rel
