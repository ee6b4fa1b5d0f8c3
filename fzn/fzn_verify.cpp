#include "fzn_verify.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "fzn_builtins.h"

namespace fzn {

long long Check::s(int k) {
  Item i;
  b.wideItem(c.args[k], i);
  return i.var ? cs_getValue(i.var) : i.value;
}

Values Check::a(int k) {
  std::vector<Item> is;
  b.items(c.args[k], is, true);
  Values v;
  for (const Item &i : is) v.push_back(i.var ? cs_getValue(i.var) : i.value);
  return v;
}

Values Check::set(int k) {
  std::vector<long long> v;
  b.setConst(c.args[k], v);
  return v;
}

long long Check::count(int k, long long v) {
  Values x = a(k);
  return std::count(x.begin(), x.end(), v);
}

namespace {

// Whether x (successors from offset) forms one circuit through the nodes
// that are not their own successor; all: through every node. No node, or
// none on a circuit, satisfies both; one node alone is no circuit.
bool subcircuit(const Values &x, long long offset, bool all) {
  long long n = (long long)x.size(), in = 0, start = -1;
  for (long long i = 0; i < n; ++i) {
    if (x[i] - offset < 0 || x[i] - offset >= n) return false;
    if (x[i] - offset != i) ++in, start = i;
  }
  if (in == 0) return !all || n == 0;
  if (all && in != n) return false;
  long long len = 0;
  for (long long e = start; len <= n;) {
    e = x[e] - offset;
    ++len;
    if (e == start) break;
  }
  return len == in;
}

// Exact: coefficients and constants may leave 32 bits.
__int128 dot(const Values &a, const Values &x) {
  __int128 s = 0;
  for (size_t j = 0; j < a.size() && j < x.size(); ++j) s += (__int128)a[j] * x[j];
  return s;
}

// x before y lexicographically, the shorter array first on a common prefix.
bool lexBefore(const Values &x, const Values &y, bool strict) {
  for (size_t i = 0; i < x.size() && i < y.size(); ++i)
    if (x[i] != y[i]) return x[i] < y[i];
  return x.size() < y.size() || (!strict && x.size() == y.size());
}

bool distinct(Values x) {
  std::sort(x.begin(), x.end());
  return std::adjacent_find(x.begin(), x.end()) == x.end();
}

bool contains(const Values &set, long long x) { return std::binary_search(set.begin(), set.end(), x); }

}  // namespace

bool Check::linear(Rel r) { return holds<__int128>(r, dot(a(0), a(1)), s(2)); }

bool Check::element() {
  Values as = a(1);
  long long i = s(0);
  return i >= 1 && i <= (long long)as.size() && as[i - 1] == s(2);
}

// x^k = z, k < 0 giving 1 / x^-k truncated; a power past 32 bits equals no
// 32-bit z.
bool Check::power() {
  long long x = s(0), k = s(1), z = s(2);
  if (k < 0) return x != 0 && z == (x == 1 ? 1 : x == -1 ? (k % 2 != 0 ? -1 : 1) : 0);
  if (k == 0 || x == 0 || x == 1 || x == -1) return z == (k == 0 || (x == -1 && k % 2 == 0) ? 1 : x);
  long long p = 1;
  for (long long j = 0; j < k; ++j)
    if ((p *= x) > INT_MAX || p < INT_MIN) return false;
  return p == z;
}

bool Check::arrayMinMax(bool isMax) {
  Values x = a(1);
  if (x.empty()) return false;
  return (isMax ? *std::max_element(x.begin(), x.end()) : *std::min_element(x.begin(), x.end())) == s(0);
}

// Durations and resources are never negative (as MiniZinc's cumulative
// assumes), nor, with any task, the capacity; at the start of every task
// that takes time, the tasks running use at most the capacity.
bool Check::cumulative() {
  Values st = a(0), du = a(1), re = a(2);
  long long cap = s(3);
  if (!st.empty() && cap < 0) return false;
  for (size_t i = 0; i < st.size(); ++i) {
    if (du[i] < 0 || re[i] < 0) return false;
    long long used = 0;
    for (size_t j = 0; j < st.size(); ++j)
      if (du[j] > 0 && st[j] <= st[i] && st[i] < st[j] + du[j]) used += re[j];
    if (du[i] > 0 && used > cap) return false;
  }
  return true;
}

// Durations are never negative; a task of duration 0 may stand anywhere.
bool Check::disjunctive() {
  Values st = a(0), du = a(1);
  for (size_t i = 0; i < st.size(); ++i) {
    if (du[i] < 0) return false;
    for (size_t j = i + 1; j < st.size(); ++j)
      if (du[i] > 0 && du[j] > 0 && st[i] < st[j] + du[j] && st[j] < st[i] + du[i]) return false;
  }
  return true;
}

// MiniZinc's automaton: states 1..Q, symbols 1..S; a transition to a state
// outside 1..Q (0 by convention) fails.
bool Check::regular() {
  Values x = a(0), d = a(3), f = set(5);
  long long states = s(1), symbols = s(2), q = s(4);
  if (states < 1 || symbols < 1 || (long long)d.size() != states * symbols) return false;
  for (long long v : x) {
    if (q < 1 || q > states || v < 1 || v > symbols) return false;
    q = d[(size_t)((q - 1) * symbols + (v - 1))];
  }
  return q >= 1 && q <= states && contains(f, q);
}

bool Check::allDifferent(bool except0) {
  Values x = a(0);
  if (except0) x.erase(std::remove(x.begin(), x.end(), 0), x.end());
  return distinct(std::move(x));
}

bool Check::circuit(bool all) { return subcircuit(a(0), s(1), all); }

// f, its first index, g, its first index: g is f's inverse.
bool Check::inverse() {
  Values f = a(0), h = a(2);
  long long fBase = s(1), gBase = s(3), n = (long long)f.size();
  if ((long long)h.size() != n) return false;
  for (long long i = 0; i < n; ++i) {
    long long j = f[i] - gBase;
    if (j < 0 || j >= n || h[j] != fBase + i) return false;
  }
  return true;
}

// x is one of the s(2) rows of the table a(1), flattened row by row.
bool Check::table() {
  Values x = a(0), t = a(1);
  long long rows = s(2), n = (long long)x.size();
  if (rows < 0 || (long long)t.size() != rows * n) return false;
  for (long long r = 0; r < rows; ++r)
    if (std::equal(x.begin(), x.end(), t.begin() + r * n)) return true;
  return false;
}

bool Check::lex(bool strict) { return lexBefore(a(0), a(1), strict); }

// counts[j] = the number of x equal to cover[j]; closed: x within cover.
bool Check::cardinality(bool closed) {
  Values x = a(0), cover = a(1), counts = a(2);
  for (size_t j = 0; j < cover.size() && j < counts.size(); ++j)
    if (std::count(x.begin(), x.end(), cover[j]) != counts[j]) return false;
  for (long long v : x)
    if (closed && std::find(cover.begin(), cover.end(), v) == cover.end()) return false;
  return cover.size() == counts.size();
}

// No two rectangles (x[i], y[i], w[i], h[i]) overlap.
bool Check::diffn() {
  Values x = a(0), y = a(1), w = a(2), h = a(3);
  for (size_t i = 0; i < x.size(); ++i)
    for (size_t j = i + 1; j < x.size(); ++j)
      if (!(x[i] + w[i] <= x[j] || x[j] + w[j] <= x[i] || y[i] + h[i] <= y[j] || y[j] + h[j] <= y[i]))
        return false;
  return true;
}

bool Check::member() { return contains(set(1), s(0)); }

// Building refused every constraint without a row.
bool Verifier::check() {
  for (const ConstraintItem &c : model_.constraints) {
    bool named;
    const Builtin *row = findBuiltin(c.name, (int)c.args.size(), named);
    Check g{builder_, c};
    if (!row->check(g)) {
      std::fprintf(stderr, "violated: %s at line %d\n", c.name.c_str(), c.loc.line);
      return false;
    }
  }
  return true;
}

}  // namespace fzn
