#include "fzn_verify.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace fzn {

namespace {

using Values = std::vector<long long>;

struct Args {
  Builder &b;
  const ConstraintItem &c;

  long long s(int k) {
    Item i;
    b.wideItem(c.args[k], i);
    return i.var ? cs_getValue(i.var) : i.value;
  }
  Values a(int k) {
    std::vector<Item> is;
    b.items(c.args[k], is, true);
    Values v;
    for (const Item &i : is) v.push_back(i.var ? cs_getValue(i.var) : i.value);
    return v;
  }
  Values set(int k) {
    std::vector<long long> v;
    b.setConst(c.args[k], v);
    return v;
  }
};

// Whether x (successors from offset) forms one circuit through the nodes
// that are not their own successor; all: through every node.
bool subcircuit(const Values &x, long long offset, bool all) {
  long long n = (long long)x.size(), in = 0, start = -1;
  for (long long i = 0; i < n; ++i) {
    if (x[i] - offset < 0 || x[i] - offset >= n) return false;
    if (x[i] - offset != i) ++in, start = i;
  }
  if (all ? in != n : in == 0) return !all || n == 0;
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

// Whether x^k = z, k < 0 giving 1 / x^-k truncated; a power past 32 bits
// equals no 32-bit z.
bool power(long long x, long long k, long long z) {
  if (k < 0) return x != 0 && z == (x == 1 ? 1 : x == -1 ? (k % 2 != 0 ? -1 : 1) : 0);
  if (k == 0 || x == 0 || x == 1 || x == -1) return z == (k == 0 || (x == -1 && k % 2 == 0) ? 1 : x);
  long long p = 1;
  for (long long j = 0; j < k; ++j)
    if ((p *= x) > INT_MAX || p < INT_MIN) return false;
  return p == z;
}

// x before y lexicographically, the shorter array first on a common prefix.
bool lexBefore(const Values &x, const Values &y, bool strict) {
  for (size_t i = 0; i < x.size() && i < y.size(); ++i)
    if (x[i] != y[i]) return x[i] < y[i];
  return x.size() < y.size() || (!strict && x.size() == y.size());
}

// counts[j] = the number of x equal to cover[j]; closed: x within cover.
bool cardinality(const Values &x, const Values &cover, const Values &counts, bool closed) {
  for (size_t j = 0; j < cover.size() && j < counts.size(); ++j)
    if (std::count(x.begin(), x.end(), cover[j]) != counts[j]) return false;
  for (long long v : x)
    if (closed && std::find(cover.begin(), cover.end(), v) == cover.end()) return false;
  return cover.size() == counts.size();
}

// No two rectangles (x[i], y[i], w[i], h[i]) overlap.
bool apart(const Values &x, const Values &y, const Values &w, const Values &h) {
  for (size_t i = 0; i < x.size(); ++i)
    for (size_t j = i + 1; j < x.size(); ++j)
      if (!(x[i] + w[i] <= x[j] || x[j] + w[j] <= x[i] || y[i] + h[i] <= y[j] || y[j] + h[j] <= y[i]))
        return false;
  return true;
}

bool allDifferent(const Values &x) {
  Values y = x;
  std::sort(y.begin(), y.end());
  return std::adjacent_find(y.begin(), y.end()) == y.end();
}

bool element(Args &g) {
  Values as = g.a(1);
  long long i = g.s(0);
  return i >= 1 && i <= (long long)as.size() && as[i - 1] == g.s(2);
}

bool member(const Values &set, long long x) { return std::binary_search(set.begin(), set.end(), x); }

const std::map<std::string, std::function<bool(Args &)>> &checks() {
  using A = Args;
  static const std::map<std::string, std::function<bool(Args &)>> table = {
      {"int_eq", [](A &g) { return g.s(0) == g.s(1); }},
      {"int_ne", [](A &g) { return g.s(0) != g.s(1); }},
      {"int_le", [](A &g) { return g.s(0) <= g.s(1); }},
      {"int_lt", [](A &g) { return g.s(0) < g.s(1); }},
      {"int_eq_reif", [](A &g) { return (g.s(0) == g.s(1)) == (g.s(2) != 0); }},
      {"int_ne_reif", [](A &g) { return (g.s(0) != g.s(1)) == (g.s(2) != 0); }},
      {"int_le_reif", [](A &g) { return (g.s(0) <= g.s(1)) == (g.s(2) != 0); }},
      {"int_lt_reif", [](A &g) { return (g.s(0) < g.s(1)) == (g.s(2) != 0); }},
      {"int_lin_eq", [](A &g) { return dot(g.a(0), g.a(1)) == g.s(2); }},
      {"int_lin_ne", [](A &g) { return dot(g.a(0), g.a(1)) != g.s(2); }},
      {"int_lin_le", [](A &g) { return dot(g.a(0), g.a(1)) <= g.s(2); }},
      {"int_lin_eq_reif", [](A &g) { return (dot(g.a(0), g.a(1)) == g.s(2)) == (g.s(3) != 0); }},
      {"int_lin_ne_reif", [](A &g) { return (dot(g.a(0), g.a(1)) != g.s(2)) == (g.s(3) != 0); }},
      {"int_lin_le_reif", [](A &g) { return (dot(g.a(0), g.a(1)) <= g.s(2)) == (g.s(3) != 0); }},
      {"int_plus", [](A &g) { return g.s(0) + g.s(1) == g.s(2); }},
      {"int_minus", [](A &g) { return g.s(0) - g.s(1) == g.s(2); }},
      {"int_times", [](A &g) { return g.s(0) * g.s(1) == g.s(2); }},
      {"int_div", [](A &g) { return g.s(1) != 0 && g.s(0) / g.s(1) == g.s(2); }},
      {"int_mod", [](A &g) { return g.s(1) != 0 && g.s(0) % g.s(1) == g.s(2); }},
      {"int_abs", [](A &g) { return std::llabs(g.s(0)) == g.s(1); }},
      {"int_min", [](A &g) { return std::min(g.s(0), g.s(1)) == g.s(2); }},
      {"int_max", [](A &g) { return std::max(g.s(0), g.s(1)) == g.s(2); }},
      {"int_pow", [](A &g) { return power(g.s(0), g.s(1), g.s(2)); }},
      {"array_int_minimum", [](A &g) { Values x = g.a(1); return !x.empty() && *std::min_element(x.begin(), x.end()) == g.s(0); }},
      {"array_int_maximum", [](A &g) { Values x = g.a(1); return !x.empty() && *std::max_element(x.begin(), x.end()) == g.s(0); }},
      {"array_int_element", element},
      {"array_var_int_element", element},
      {"array_bool_element", element},
      {"array_var_bool_element", element},
      {"bool2int", [](A &g) { return g.s(0) == g.s(1); }},
      {"bool_eq", [](A &g) { return g.s(0) == g.s(1); }},
      {"bool_ne", [](A &g) { return g.s(0) != g.s(1); }},
      {"bool_not", [](A &g) { return g.s(0) != g.s(1); }},
      {"bool_le", [](A &g) { return g.s(0) <= g.s(1); }},
      {"bool_lt", [](A &g) { return g.s(0) < g.s(1); }},
      {"bool_eq_reif", [](A &g) { return (g.s(0) == g.s(1)) == (g.s(2) != 0); }},
      {"bool_ne_reif", [](A &g) { return (g.s(0) != g.s(1)) == (g.s(2) != 0); }},
      {"bool_xor", [](A &g) { return g.c.args.size() == 2 ? g.s(0) != g.s(1) : (g.s(0) != g.s(1)) == (g.s(2) != 0); }},
      {"bool_xor_reif", [](A &g) { return (g.s(0) != g.s(1)) == (g.s(2) != 0); }},
      {"bool_le_reif", [](A &g) { return (g.s(0) <= g.s(1)) == (g.s(2) != 0); }},
      {"bool_lt_reif", [](A &g) { return (g.s(0) < g.s(1)) == (g.s(2) != 0); }},
      {"bool_and", [](A &g) { return g.c.args.size() == 2 ? g.s(0) && g.s(1) : (g.s(0) && g.s(1)) == (g.s(2) != 0); }},
      {"bool_and_reif", [](A &g) { return (g.s(0) && g.s(1)) == (g.s(2) != 0); }},
      {"bool_or", [](A &g) { return g.c.args.size() == 2 ? g.s(0) || g.s(1) : (g.s(0) || g.s(1)) == (g.s(2) != 0); }},
      {"bool_or_reif", [](A &g) { return (g.s(0) || g.s(1)) == (g.s(2) != 0); }},
      {"bool_clause", [](A &g) {
         Values p = g.a(0), n = g.a(1);
         return std::count(p.begin(), p.end(), 1) + std::count(n.begin(), n.end(), 0) > 0;
       }},
      {"bool_clause_reif", [](A &g) {
         Values p = g.a(0), n = g.a(1);
         bool holds = std::count(p.begin(), p.end(), 1) + std::count(n.begin(), n.end(), 0) > 0;
         return holds == (g.s(2) != 0);
       }},
      {"array_bool_and", [](A &g) { Values x = g.a(0); return (std::count(x.begin(), x.end(), 0) == 0) == (g.s(1) != 0); }},
      {"array_bool_or", [](A &g) { Values x = g.a(0); return (std::count(x.begin(), x.end(), 1) > 0) == (g.s(1) != 0); }},
      {"array_bool_xor", [](A &g) { Values x = g.a(0); return std::count(x.begin(), x.end(), 1) % 2 == 1; }},
      {"bool_lin_eq", [](A &g) { return dot(g.a(0), g.a(1)) == g.s(2); }},
      {"bool_lin_le", [](A &g) { return dot(g.a(0), g.a(1)) <= g.s(2); }},
      {"set_in", [](A &g) { return member(g.set(1), g.s(0)); }},
      {"set_in_reif", [](A &g) { return member(g.set(1), g.s(0)) == (g.s(2) != 0); }},
      {"fzn_cumulative", [](A &g) {
         Values st = g.a(0), du = g.a(1), re = g.a(2);
         long long cap = g.s(3);
         for (size_t i = 0; i < st.size(); ++i) {
           long long used = 0;
           for (size_t j = 0; j < st.size(); ++j)
             if (du[j] > 0 && st[j] <= st[i] && st[i] < st[j] + du[j]) used += re[j];
           if (du[i] > 0 && used > cap) return false;
         }
         return true;
       }},
      {"qorv_disjunctive", [](A &g) {
         Values st = g.a(0), du = g.a(1);
         for (size_t i = 0; i < st.size(); ++i)
           for (size_t j = i + 1; j < st.size(); ++j)
             if (du[i] > 0 && du[j] > 0 && st[i] < st[j] + du[j] && st[j] < st[i] + du[i]) return false;
         return true;
       }},
      {"qorv_count_eq", [](A &g) { Values x = g.a(0); return std::count(x.begin(), x.end(), g.s(1)) == g.s(2); }},
      {"fzn_regular", [](A &g) {
         Values x = g.a(0), d = g.a(3), f = g.set(5);
         long long q = g.s(4), s = g.s(2);
         for (long long v : x) {
           if (q < 1 || v < 1 || v > s) return false;
           q = d[(size_t)((q - 1) * s + (v - 1))];
         }
         return q >= 1 && member(f, q);
       }},
      {"fzn_all_different_int", [](A &g) { return allDifferent(g.a(0)); }},
      {"qorv_all_different", [](A &g) { return allDifferent(g.a(0)); }},
      {"qorv_alldifferent_except_0", [](A &g) {
         Values x = g.a(0);
         x.erase(std::remove(x.begin(), x.end(), 0), x.end());
         return allDifferent(x);
       }},
      {"qorv_circuit", [](A &g) { return subcircuit(g.a(0), g.s(1), true); }},
      {"qorv_subcircuit", [](A &g) { return subcircuit(g.a(0), g.s(1), false); }},
      {"qorv_inverse", [](A &g) {
         Values f = g.a(0), h = g.a(2);
         long long fBase = g.s(1), gBase = g.s(3), n = (long long)f.size();
         if ((long long)h.size() != n) return false;
         for (long long i = 0; i < n; ++i) {
           long long j = f[i] - gBase;
           if (j < 0 || j >= n || h[j] != fBase + i) return false;
         }
         return true;
       }},
      // Strong globals.
      {"qorv_lex_lesseq", [](A &g) { return lexBefore(g.a(0), g.a(1), false); }},
      {"qorv_lex_less", [](A &g) { return lexBefore(g.a(0), g.a(1), true); }},
      {"qorv_lex_lesseq_bool", [](A &g) { return lexBefore(g.a(0), g.a(1), false); }},
      {"qorv_lex_less_bool", [](A &g) { return lexBefore(g.a(0), g.a(1), true); }},
      {"qorv_global_cardinality", [](A &g) { return cardinality(g.a(0), g.a(1), g.a(2), false); }},
      {"qorv_global_cardinality_closed",
       [](A &g) { return cardinality(g.a(0), g.a(1), g.a(2), true); }},
      {"qorv_diffn", [](A &g) { return apart(g.a(0), g.a(1), g.a(2), g.a(3)); }},
  };
  return table;
}

}  // namespace

bool Verifier::check() {
  for (const ConstraintItem &c : model_.constraints) {
    auto it = checks().find(c.name);
    if (it == checks().end()) continue;  // a global the evaluator does not know
    Args g{builder_, c};
    if (!it->second(g)) {
      std::fprintf(stderr, "violated: %s at line %d\n", c.name.c_str(), c.loc.line);
      return false;
    }
  }
  return true;
}

}  // namespace fzn
