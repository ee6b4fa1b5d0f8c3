/*
 * Pairs constraints of the solver with their meaning on plain ints, so that what propagation does
 * can be compared with a direct evaluation. A post function hands the operands x[0..n) and the
 * ints k to the solver; its partner, a holds or an evaluate function, reads the same layout of x
 * and k and decides a tuple of values. The two must agree on that layout, so a change to one
 * usually needs the same change in the other. The table constraintKinds joins them by name with
 * the arities, the kind of ints and the promised consistency. The tie functions at the end do the
 * same for single comparisons chosen by a code.
 */
#include "constraints.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace rel {

namespace {

using Variadic = CSint *(*)(int, ...);

// Calls a function over an argument list with the n operands.
CSint *callVariadic(Variadic f, int n, CSint **x) {
  // An argument list of run-time length cannot be built from an array in C++, so each count is
  // written out. Past five operands the answer is null, which is why the variadic entries of the
  // table stop at a maxArity of 5 or less.
  switch (n) {
    case 0: return f(0);
    case 1: return f(1, x[0]);
    case 2: return f(2, x[0], x[1]);
    case 3: return f(3, x[0], x[1], x[2]);
    case 4: return f(4, x[0], x[1], x[2], x[3]);
    case 5: return f(5, x[0], x[1], x[2], x[3], x[4]);
    default: return nullptr;
  }
}

// The two outcomes without a number: with none no result value satisfies the function, with any
// every result value does, as for 0 / 0.
constexpr Outcome none{Outcome::None, 0};
constexpr Outcome any{Outcome::Any, 0};

// A result is a 32-bit variable: an exact value beyond the int range is no
// value at all.
inline bool beyondInt(__int128 v) { return v < INT_MIN || v > INT_MAX; }
// The 128-bit parameter lets callers pass an exact sum or product and leaves the range test to
// this one place: 2147483647 stays a value, 2147483648 becomes none.
Outcome value(__int128 v) { return beyondInt(v) ? none : Outcome{Outcome::Value, (long long)v}; }

// ---- Relations ---------------------------------------------------------------

bool postEq(CSint **x, int, int *) { return cs_Eq(x[0], x[1]); }
bool postNeq(CSint **x, int, int *) { return cs_Neq(x[0], x[1]); }
bool postLe(CSint **x, int, int *) { return cs_Le(x[0], x[1]); }
bool postGe(CSint **x, int, int *) { return cs_Ge(x[0], x[1]); }
bool postLt(CSint **x, int, int *) { return cs_Lt(x[0], x[1]); }
bool postGt(CSint **x, int, int *) { return cs_Gt(x[0], x[1]); }
// The holds functions compare the ints directly rather than the sign of a difference, so values at
// both ends of the int range are ordered correctly.
bool holdsEq(const int *x, int, const int *) { return x[0] == x[1]; }
bool holdsNeq(const int *x, int, const int *) { return x[0] != x[1]; }
bool holdsLe(const int *x, int, const int *) { return x[0] <= x[1]; }
bool holdsGe(const int *x, int, const int *) { return x[0] >= x[1]; }
bool holdsLt(const int *x, int, const int *) { return x[0] < x[1]; }
bool holdsGt(const int *x, int, const int *) { return x[0] > x[1]; }
bool postDiffLE(CSint **x, int, int *k) { return cs_DiffLE(x[0], x[1], k[0]); }
// sum k_j * x_j <= 2: the ints are the coefficients.
bool postLinLE(CSint **x, int n, int *k) { return cs_LinLE(x, k, n, 2); }
// The limit 2 is repeated from postLinLE and must change with it. Without operands the sum is 0
// and the relation holds.
bool holdsLinLE(const int *x, int n, const int *k) {
  long long sum = 0;
  // The cast comes before the multiplication so that the product is formed in 64 bits; 100000 *
  // 100000 would already leave the int range.
  for (int j = 0; j < n; ++j) sum += (long long)k[j] * x[j];
  return sum <= 2;
}
// The difference is taken in 64 bits: 2147483647 - (-1) is 2147483648, which an int cannot hold.
bool holdsDiffLE(const int *x, int, const int *k) { return (long long)x[0] - x[1] <= k[0]; }

// From here the names in capitals compare x[0] with the constant k[0], while the mixed-case ones
// above compare two variables. Letter case is the whole difference, here and in the table's names.
bool postEQ(CSint **x, int, int *k) { return cs_EQ(x[0], k[0]); }
bool postNEQ(CSint **x, int, int *k) { return cs_NEQ(x[0], k[0]); }
bool postLE(CSint **x, int, int *k) { return cs_LE(x[0], k[0]); }
bool postGE(CSint **x, int, int *k) { return cs_GE(x[0], k[0]); }
bool postLT(CSint **x, int, int *k) { return cs_LT(x[0], k[0]); }
bool postGT(CSint **x, int, int *k) { return cs_GT(x[0], k[0]); }
bool holdsEQ(const int *x, int, const int *k) { return x[0] == k[0]; }
bool holdsNEQ(const int *x, int, const int *k) { return x[0] != k[0]; }
bool holdsLE(const int *x, int, const int *k) { return x[0] <= k[0]; }
bool holdsGE(const int *x, int, const int *k) { return x[0] >= k[0]; }
bool holdsLT(const int *x, int, const int *k) { return x[0] < k[0]; }
bool holdsGT(const int *x, int, const int *k) { return x[0] > k[0]; }

bool postAllNeq(CSint **x, int n, int *) { return cs_AllNeq(x, n); }
// Compares every pair, so zero or one operand holds trivially. cs_AllNeq, cs_AllDifferentDom and
// cs_AllDifferentBounds share it: they differ in how much they prune, not in their solutions.
bool holdsAllNeq(const int *x, int n, const int *) {
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (x[i] == x[j]) return false;
  return true;
}

// Scheduling over n operands: the cumulatives have t = n - 1 tasks, task i
// starting at x[i] for x[(i + 1) % t] time units with x[(i + 2) % t] units,
// under the capacity x[n - 1]; the disjunctive and the unary have n tasks,
// task i starting at x[i] for x[(i + 1) % n]. Operands thus also share roles,
// and each one is a duration, a resource use or the capacity. The classic
// constraints leave negative amounts alone (empty tasks), which the harness
// keeps out by posting every operand >= 0 first; cs_Unary and
// cs_CumulativeStrong raise those minima to 0 themselves. Either way every
// operand is non-negative in a solution. The role arrays belong to the trail,
// which keeps them as long as the constraint.
CSint **roleArray(CSint **x, int t, int shift) {
  // The result is x[0..t) rotated by shift: with t = 3 and shift 1 it holds x[1], x[2], x[0].
  auto **a = static_cast<CSint **>(rcsAllocate((size_t)t * sizeof(CSint *)));
  // Until the trail accepts the array this function owns it and has to free it; afterwards the
  // trail does, and neither this code nor a caller may free it.
  if (a && !_rcsAddCreateVector(a)) {
    std::free(a);
    return nullptr;
  }
  // The test of a in the loop condition lets a failed allocation skip the filling and come out as
  // null.
  for (int i = 0; a && i < t; ++i) a[i] = x[(i + shift) % t];
  return a;
}

// Posts the bounds one by one and stops at the first failure, leaving those already posted in
// place.
bool allNonNegative(CSint **x, int n) {
  for (int i = 0; i < n; ++i)
    if (!cs_GE(x[i], 0)) return false;
  return true;
}

using CumulativePoster = bool (*)(CSint **, CSint **, CSint **, int, CSint *);
using DisjunctivePoster = bool (*)(CSint **, CSint **, int);

// The last operand is the capacity, so t = n - 1 tasks remain; the table's minArity of 2 keeps t
// at least 1. The flag classic selects the posting of non-negative operands first.
template <CumulativePoster post, bool classic> bool postCumulative(CSint **x, int n, int *) {
  int t = n - 1;
  if (classic && !allNonNegative(x, n)) return false;
  // The second array is made after the first succeeded, so testing resources alone covers both
  // failures.
  CSint **durations = roleArray(x, t, 1), **resources = durations ? roleArray(x, t, 2) : nullptr;
  // x itself serves as the array of starts: its first t entries are the tasks' starts, and the
  // count t keeps the capacity behind them from being read as one.
  return resources && post(x, durations, resources, t, x[n - 1]);
}

template <DisjunctivePoster post, bool classic> bool postDisjunctive(CSint **x, int n, int *) {
  if (classic && !allNonNegative(x, n)) return false;
  // With n = 1 the rotation gives x[0] again, so the single task's start is also its duration.
  CSint **durations = roleArray(x, n, 1);
  return durations && post(x, durations, n);
}

// Whether tasks (start, duration, amount) of t use at most cap at every time.
// A task whose duration is 0 or negative runs at no time; a negative amount
// counts as 0.
bool scheduleFits(int t, const int *start, const int *duration, const int *amount, long long cap) {
  // Tasks that use nothing are left out both as points in time to examine and as contributors, so
  // a zero-length task inside another one causes no conflict.
  auto uses = [&](int j) { return duration[j] > 0 && amount[j] > 0; };
  for (int i = 0; i < t; ++i) {
    if (!uses(i)) continue;
    // The usage can only peak at a task's start.
    long long used = 0;
    // A task occupies the half-open interval from start to start + duration: one that starts at 0
    // for 3 units is over when another starts at 3. Task i counts itself, since its own start lies
    // in its interval. The end is computed in 64 bits because start + duration can pass the int
    // range.
    for (int j = 0; j < t; ++j)
      if (uses(j) && start[j] <= start[i] && start[i] < (long long)start[j] + duration[j]) used += amount[j];
    // One task that needs more than cap is enough to fail. If no task uses anything this test is
    // never reached and the schedule fits under whatever cap.
    if (used > cap) return false;
  }
  return true;
}

bool holdsCumulative(const int *x, int n, const int *) {
  // The arrays of 8 hold the tasks of the table's largest arity, 6 operands or 5 tasks; a larger
  // maxArity needs larger arrays.
  int t = n - 1, duration[8], amount[8];
  // This covers the capacity too and mirrors the minima of 0 set at posting; without it a tuple
  // with a negative amount would count as a solution here that the posted constraint excludes.
  for (int i = 0; i < n; ++i)
    if (x[i] < 0) return false;
  // With x = {0, 2, 1, c}, t is 3: task 0 starts at 0 for 2 units of time with amount 1, task 1
  // starts at 2 with amount 0, and task 2 starts at 1 with duration 0. Just task 0 uses anything,
  // so the tuple holds for c >= 1.
  for (int i = 0; i < t; ++i) {
    duration[i] = x[(i + 1) % t];
    amount[i] = x[(i + 2) % t];
  }
  return scheduleFits(t, x, duration, amount, x[n - 1]);
}

// No two tasks of positive duration overlap.
bool holdsDisjunctive(const int *x, int n, const int *) {
  int duration[8], amount[8];
  for (int i = 0; i < n; ++i) {
    if (x[i] < 0) return false;
    duration[i] = x[(i + 1) % n];
    // Amount 1 under a capacity of 1 turns the cumulative test into a no-overlap test: two tasks
    // running together make 2 and fail.
    amount[i] = 1;
  }
  return scheduleFits(n, x, duration, amount, 1);
}

// The graph constraints: the all-different family; successors x[i] = k[0] + j
// (node j follows node i) for circuit and subcircuit; inverse channels f =
// x[0..m) and g = x[m..2m), m = n / 2 (an odd last operand is left out), with
// fBase k[0] and gBase k[1].
bool postAllDifferentDom(CSint **x, int n, int *) { return cs_AllDifferentDom(x, n); }
bool postAllDifferentBounds(CSint **x, int n, int *) { return cs_AllDifferentBounds(x, n); }
bool postAllDifferentExceptDom(CSint **x, int n, int *k) { return cs_AllDifferentExceptDom(x, n, k[0]); }
// Equal values are allowed when they are the excepted value k[0]: with k[0] = 0, {0, 0, 3} holds
// and {3, 3, 0} does not.
bool holdsAllDifferentExcept(const int *x, int n, const int *k) {
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (x[i] == x[j] && x[i] != k[0]) return false;
  return true;
}

bool postCircuit(CSint **x, int n, int *k) { return cs_Circuit(x, n, k[0]); }
bool postSubcircuit(CSint **x, int n, int *k) { return cs_Subcircuit(x, n, k[0]); }

// Whether the successors name nodes and those that are not their own successor
// (every node, when selfLoops is false) form one cycle.
bool oneCycle(const int *x, int n, int offset, bool selfLoops) {
  // inCycle counts the nodes that are not their own successor; start ends as the last of them, and
  // which one it is does not matter, since all of them must lie on the one cycle.
  int inCycle = 0, start = 0;
  for (int i = 0; i < n; ++i) {
    // The subtraction is 64-bit because x[i] has not been checked yet and may lie at an end of the
    // int range.
    long long j = (long long)x[i] - offset;
    if (j < 0 || j >= n) return false;
    if (j == i && !selfLoops) return false;
    if (j != i) ++inCycle, start = i;
  }
  // Reached when there are no nodes, or when every node is its own successor and self-loops are
  // allowed: a subcircuit may be empty.
  if (inCycle == 0) return true;
  // The walk from start must come back to it after visiting every such node.
  int node = start;
  // The first return to start decides. For x = {1, 0, 3, 2} and offset 0, inCycle is 4 and start
  // is 3; the walk 3, 2, 3 is back after 2 steps, so there are two cycles and the answer is false.
  for (int steps = 1; steps <= inCycle; ++steps) {
    // An int is enough here, since the loop above has shown every successor minus offset to be in
    // 0..n-1.
    node = x[node] - offset;
    if (node == start) return steps == inCycle;
  }
  // The walk ran into a cycle or self-loop without start on it. For {1, 0, 0} it goes 2, 0, 1, 0
  // and uses up its 3 steps.
  return false;
}
bool holdsCircuit(const int *x, int n, const int *k) { return oneCycle(x, n, k[0], false); }
bool holdsSubcircuit(const int *x, int n, const int *k) { return oneCycle(x, n, k[0], true); }

bool postInverse(CSint **x, int n, int *k) {
  // With fewer than two operands m is 0 and k may hold fewer than two ints, so 0 is passed for
  // both bases instead of reading them.
  int m = n / 2;
  return cs_Inverse(x, m > 0 ? k[0] : 0, x + m, m > 0 ? k[1] : 0, m);
}
bool holdsInverse(const int *x, int n, const int *k) {
  int m = n / 2;
  const int *f = x, *g = x + m;
  // The bases cross over: f's values are positions in g and carry gBase k[1], g's values are
  // positions in f and carry fBase k[0]. With m = 2 and k = {0, 1}, f = {2, 1} and g = {1, 0}
  // hold: f[0] - 1 is 1, and g[1] - 0 leads back to 0. Both directions are tested, and the range
  // tests come first because j and back are then used as indices.
  for (int i = 0; i < m; ++i) {
    long long j = (long long)f[i] - k[1], back = (long long)g[i] - k[0];
    if (j < 0 || j >= m || (long long)g[j] - k[0] != i) return false;
    if (back < 0 || back >= m || (long long)f[back] - k[1] != i) return false;
  }
  return true;
}

// k holds an automaton as randomAutomaton makes it.
bool postRegular(CSint **x, int n, int *k) {
  // k is laid out as the number of states, the number of values, the start state, the number of
  // final states, the final states themselves and then the transitions, which therefore begin at k
  // + 4 + k[3]. A return other than 1 counts as not posted.
  return cs_Regular(x, n, k + 4 + k[3], k[0], k[1], k[2], k + 4, k[3]) == 1;
}
bool holdsRegular(const int *x, int n, const int *k) {
  // Runs the automaton over x from its start state k[2] and accepts when it ends in a final state.
  int nbStates = k[0], nbValues = k[1], q = k[2];
  const int *finals = k + 4, *transitions = finals + k[3];
  for (int i = 0; i < n; ++i) {
    if (x[i] < 0 || x[i] >= nbValues) return false;
    // The transitions are stored row by row, one row of nbValues targets per state. A target
    // outside the states rejects the sequence, and it is tested before q can select the next row.
    q = transitions[q * nbValues + x[i]];
    if (q < 0 || q >= nbStates) return false;
  }
  for (int f = 0; f < k[3]; ++f)
    if (finals[f] == q) return true;
  return false;
}

// k holds rows as randomRows makes them; the table over n operands keeps
// their first n columns.
template <bool negative> bool postTable(CSint **x, int n, int *k) {
  // Room for 12 rows of full width, so k[0] must not exceed 12. Being static, the array still
  // exists after the return, but the next posting by the same instance of the template overwrites
  // it.
  static int rows[12 * TABLE_WIDTH];
  // Repacks rows of TABLE_WIDTH columns into rows of n columns without gaps. With n = 2, the first
  // entry of row 1 moves from k[1 + TABLE_WIDTH] to rows[2].
  for (int r = 0; r < k[0]; ++r)
    for (int i = 0; i < n; ++i) rows[r * n + i] = k[1 + r * TABLE_WIDTH + i];
  return (negative ? cs_NotInTable : cs_Table)(x, n, rows, k[0]);
}
template <bool negative> bool holdsTable(const int *x, int n, const int *k) {
  // The first row whose n leading columns equal x decides: allowed for a table, forbidden for a
  // negative one. With n = 0 each row matches, so the table then holds exactly when it has a row.
  for (int r = 0; r < k[0]; ++r) {
    bool same = true;
    for (int i = 0; i < n && same; ++i) same = k[1 + r * TABLE_WIDTH + i] == x[i];
    if (same) return !negative;
  }
  return negative;
}

// ---- Functions ---------------------------------------------------------------

CSint *postAdd(CSint **x, int, int *) { return cs_Add(x[0], x[1]); }
CSint *postSub(CSint **x, int, int *) { return cs_Sub(x[0], x[1]); }
CSint *postMul(CSint **x, int, int *) { return cs_Mul(x[0], x[1]); }
CSint *postDiv(CSint **x, int, int *) { return cs_Div(x[0], x[1]); }
CSint *postVMul(CSint **x, int n, int *) { return callVariadic(cs_VMul, n, x); }
CSint *postVDiv(CSint **x, int n, int *) { return callVariadic(cs_VDiv, n, x); }
CSint *postSigma(CSint **x, int n, int *) { return cs_Sigma(x, n); }
CSint *postVAdd(CSint **x, int n, int *) { return callVariadic(cs_VAdd, n, x); }
CSint *postVSub(CSint **x, int n, int *) { return callVariadic(cs_VSub, n, x); }
CSint *postScalProd(CSint **x, int n, int *k) { return cs_ScalProd(x, k, n); }
// The variables come first and all the coefficients after them, in one argument list, so
// callVariadic cannot serve and the counts are written out again.
CSint *postVScalProd(CSint **x, int n, int *k) {
  switch (n) {
    case 0: return cs_VScalProd(0);
    case 1: return cs_VScalProd(1, x[0], k[0]);
    case 2: return cs_VScalProd(2, x[0], x[1], k[0], k[1]);
    case 3: return cs_VScalProd(3, x[0], x[1], x[2], k[0], k[1], k[2]);
    case 4: return cs_VScalProd(4, x[0], x[1], x[2], x[3], k[0], k[1], k[2], k[3]);
    case 5: return cs_VScalProd(5, x[0], x[1], x[2], x[3], x[4], k[0], k[1], k[2], k[3], k[4]);
    default: return nullptr;
  }
}
CSint *postAbs(CSint **x, int, int *) { return cs_Abs(x[0]); }
CSint *postMin(CSint **x, int n, int *) { return cs_Min(x, n); }
CSint *postVMin(CSint **x, int n, int *) { return callVariadic(cs_VMin, n, x); }
CSint *postMax(CSint **x, int n, int *) { return cs_Max(x, n); }
CSint *postVMax(CSint **x, int n, int *) { return callVariadic(cs_VMax, n, x); }

// The sum is formed in 64 bits and value() then rejects what a result variable cannot hold:
// 2147483647 + 1 gives none.
Outcome evalAdd(const int *x, int, const int *) { return value((long long)x[0] + x[1]); }
Outcome evalSub(const int *x, int, const int *) { return value((long long)x[0] - x[1]); }
// A chain (cs_VMul, cs_VDiv) makes a 32-bit variable of every partial
// result: one that leaves the int range leaves no value for the chain.
Outcome evalProduct(const int *x, int n, const int *) {
  long long p = x[0];
  // The check comes before each multiplication, so a partial product out of range ends the chain
  // even when a later factor would bring it back: {65536, 65536, 0} gives none, not 0. It also
  // keeps the next product within 64 bits.
  for (int i = 1; i < n; ++i) {
    if (beyondInt(p)) return none;
    p *= x[i];  // two 32-bit factors fit 64 bits
  }
  return value(p);
}

// One exact quotient q with a = q * d, from a dividend that is a value or
// (after a zero divisor) any value.
Outcome quotient(Outcome a, long long d) {
  if (a.kind == Outcome::None) return none;
  if (a.kind == Outcome::Any) return any;  // a can be chosen as q * d for any q
  // For a zero divisor, q * 0 = a is true for every q when a is 0 and for no q otherwise.
  if (d == 0) return a.value == 0 ? any : none;
  // Only exact quotients count: 6 / 2 gives 3, 7 / 2 gives none. The quotient passes through
  // value() because -2147483648 / -1 leaves the int range.
  return a.value % d == 0 ? value(a.value / d) : none;
}
Outcome evalDivChain(const int *x, int n, const int *) {
  // Divides from left to right and stops once no value is left: {12, 2, 3} goes through 6 to 2,
  // {7, 2, 2} stops at the first step, and {0, 0, 5} stays at any. One operand is its own result.
  Outcome r = value(x[0]);
  for (int i = 1; i < n && r.kind != Outcome::None; ++i) r = quotient(r, x[i]);
  return r;
}
Outcome evalSum(const int *x, int n, const int *) {
  // Unlike the product chain, partial sums are not checked, just the total: {2147483647, 1, -1}
  // gives 2147483647. An empty list sums to 0.
  long long s = 0;
  for (int i = 0; i < n; ++i) s += x[i];
  return value(s);
}
// x1 - T, where T = x2 + ... + xn is a 32-bit variable of its own.
Outcome evalVSub(const int *x, int n, const int *) {
  // The range of T is tested on its own, before the difference: {2147483647, 2147483647, 1} has T
  // = 2147483648 and gives none, although x[0] - T would be -1.
  long long t = 0;
  for (int i = 1; i < n; ++i) t += x[i];
  return beyondInt(t) ? none : value(x[0] - t);
}
Outcome evalScalProd(const int *x, int n, const int *k) {
  // A product of two ints can reach 2^62, so a few of them together can pass 64 bits; the 128-bit
  // sum stays exact until value() tests it.
  __int128 s = 0;
  for (int i = 0; i < n; ++i) s += (__int128)k[i] * x[i];
  return value(s);
}
// Negating in 64 bits keeps -2147483648 exact: its magnitude 2147483648 then becomes none.
Outcome evalAbs(const int *x, int, const int *) { return value(x[0] < 0 ? -(long long)x[0] : x[0]); }
// Starts from x[0], so it needs at least one operand, as does evalMax; the table gives both a
// minArity of 1.
Outcome evalMin(const int *x, int n, const int *) {
  long long m = x[0];
  for (int i = 1; i < n; ++i) m = x[i] < m ? x[i] : m;
  return value(m);
}
Outcome evalMax(const int *x, int n, const int *) {
  long long m = x[0];
  for (int i = 1; i < n; ++i) m = x[i] > m ? x[i] : m;
  return value(m);
}

// ---- Element, index, conditional, membership, occurrence, variable element --------------
//
// Arrays come from the operands and ints: cs_Element takes the index x[0]
// and the ints as its array; cs_VarElement the index x[0] and the array
// x[1..n); the counting relations the count x[0] and the array x[1..n);
// the membership relations x[0] and the ints (lo, hi for the intervals).
// Element's V and variable element's value table span the values involved:
// spans past 2^20 (values at both ends of the int range, which the fuzzer
// and the moved models make) would take gigabytes. Such an element is not
// posted; such a variable element is posted as cs_VarElementRange, the same
// relation on bounds.

constexpr long long MAX_ELEMENT_SPAN = 1 << 20;

bool spanFits(const int *k, int n) {
  int lo = INT_MAX, hi = INT_MIN;
  // lo and hi start at opposite ends of the int range, so the first element sets both.
  for (int i = 0; i < n; ++i) lo = k[i] < lo ? k[i] : lo, hi = k[i] > hi ? k[i] : hi;
  // The span is the difference of the extremes in 64 bits, and the limit is inclusive: values 0
  // and 1048576 still pass.
  return n == 0 || (long long)hi - lo <= MAX_ELEMENT_SPAN;
}

// Whether the variables index can select among array[0..n) span few values.
bool selectableFit(const CSint *index, CSint *const *array, int n) {
  long long lo = INT_MAX, hi = INT_MIN;
  // The positions tried are the index's interval cut to the array's 0..n-1. The counter is 64-bit,
  // so stepping past an upper bound at the end of the int range is well defined.
  for (long long p = index->_min < 0 ? 0 : index->_min; p <= index->_max && p < n; ++p) {
    // A hole in the index's domain excludes that variable, whose wide bounds then do not count.
    if (!rcsIsIn(index, (int)p)) continue;
    lo = array[p]->_min < lo ? array[p]->_min : lo;
    hi = array[p]->_max > hi ? array[p]->_max : hi;
  }
  // If no position can be selected, hi is still below lo, the difference is negative and the
  // answer is true.
  return hi - lo <= MAX_ELEMENT_SPAN;
}

CSint *postElement(CSint **x, int n, int *k) { return spanFits(k, n) ? cs_Element(x[0], k, n) : nullptr; }
CSint *postElementDom(CSint **x, int n, int *k) { return spanFits(k, n) ? cs_ElementDom(x[0], k, n) : nullptr; }
// The ints come one per operand, so n is also the array's length; x[0] is a zero-based index into
// it and the operands after it play no part. An index outside the array has no value.
Outcome evalElement(const int *x, int n, const int *k) {
  return x[0] >= 0 && x[0] < n ? value(k[x[0]]) : none;
}

// cs_Index returns a pointer, of which the relation keeps just whether it is null.
bool postIndex(CSint **x, int n, int *k) { return cs_Index(x, n, k[0]) != nullptr; }
// One occurrence of k[0] is enough, and several are allowed as well.
bool holdsIndex(const int *x, int n, const int *k) {
  for (int i = 0; i < n; ++i)
    if (x[i] == k[0]) return true;
  return false;
}

bool postIfEq(CSint **x, int, int *k) { return cs_IfEq(x[0], x[1], k[0], k[1]); }
bool postIfNeq(CSint **x, int, int *k) { return cs_IfNeq(x[0], x[1], k[0], k[1]); }
// An equivalence, not an implication: x[0] = k[0] and x[1] = k[1] are both true or both false.
// With k = {1, 2}, {1, 2} and {0, 0} hold while {0, 2} fails.
bool holdsIfEq(const int *x, int, const int *k) { return (x[0] == k[0]) == (x[1] == k[1]); }
// Excludes just the case where both equalities hold; if x[0] differs from k[0], x[1] is free.
bool holdsIfNeq(const int *x, int, const int *k) { return !(x[0] == k[0] && x[1] == k[1]); }

bool postInArray(CSint **x, int n, int *k) { return cs_InArray(x[0], k, n); }
bool postNotInArray(CSint **x, int n, int *k) { return cs_NotInArray(x[0], k, n); }
// Tests x[0] alone against n ints; the further operands exist because the table hands out as many
// ints as operands.
bool holdsInArray(const int *x, int n, const int *k) {
  for (int i = 0; i < n; ++i)
    if (x[0] == k[i]) return true;
  return false;
}
bool holdsNotInArray(const int *x, int n, const int *k) { return !holdsInArray(x, n, k); }
bool postInInterval(CSint **x, int, int *k) { return cs_InInterval(x[0], k[0], k[1]); }
bool postNotInInterval(CSint **x, int, int *k) { return cs_NotInInterval(x[0], k[0], k[1]); }
// Both ends belong to the interval. With k[0] > k[1] it is empty, so this relation has no solution
// and its negation below always holds.
bool holdsInInterval(const int *x, int, const int *k) { return k[0] <= x[0] && x[0] <= k[1]; }
bool holdsNotInInterval(const int *x, int, const int *k) { return !holdsInInterval(x, 2, k); }

int countOf(const int *x, int n, int val) {
  int count = 0;
  for (int i = 0; i < n; ++i) count += x[i] == val;
  return count;
}
// The first operand is the count, so the array is x + 1 with n - 1 entries; with a single operand
// it is empty and the count has to be 0.
bool postOccur(CSint **x, int n, int *k) { return cs_Occur(x[0], k[0], x + 1, n - 1); }
bool postOccurConstraints(CSint **x, int n, int *k) {
  return cs_OccurConstraints(x[0], k[0], x + 1, n - 1);
}
bool holdsOccur(const int *x, int n, const int *k) { return x[0] == countOf(x + 1, n - 1, k[0]); }
// Here all n operands form the array and the count is the function's result, not an operand.
CSint *postOccurDomain(CSint **x, int n, int *k) { return cs_OccurDomain(k[0], x, n); }
Outcome evalOccurDomain(const int *x, int n, const int *k) { return value(countOf(x, n, k[0])); }

CSint *postVarElement(CSint **x, int n, int *) {
  // The choice depends on the domains at posting time. Both constraints have the same meaning on
  // values, so one evaluator serves either.
  return selectableFit(x[0], x + 1, n - 1) ? cs_VarElement(x[0], x + 1, n - 1)
                                           : cs_VarElementRange(x[0], x + 1, n - 1);
}
CSint *postVarElementRange(CSint **x, int n, int *) { return cs_VarElementRange(x[0], x + 1, n - 1); }
Outcome evalVarElement(const int *x, int n, const int *) {
  // The array starts at x[1] and has n - 1 entries: for x = {1, 7, 9} the index 1 is below 2 and
  // selects x[2] = 9.
  return x[0] >= 0 && x[0] < n - 1 ? value(x[1 + x[0]]) : none;
}

// ---- Reified relations: the truth of a relation above as a 0/1 result -------------

CSint *postReifEq(CSint **x, int, int *) { return cs_ReifEq(x[0], x[1]); }
// The reified posters have no evaluators of their own: the table gives them truthOf over the holds
// function of the plain relation, so both forms are judged by one definition.
CSint *postReifNeq(CSint **x, int, int *) { return cs_ReifNeq(x[0], x[1]); }
CSint *postReifLe(CSint **x, int, int *) { return cs_ReifLe(x[0], x[1]); }
CSint *postReifGe(CSint **x, int, int *) { return cs_ReifGe(x[0], x[1]); }
CSint *postReifLt(CSint **x, int, int *) { return cs_ReifLt(x[0], x[1]); }
CSint *postReifGt(CSint **x, int, int *) { return cs_ReifGt(x[0], x[1]); }
CSint *postReifEQ(CSint **x, int, int *k) { return cs_ReifEQ(x[0], k[0]); }
// ---- Strong globals ----------------------------------------------------------

// Clauses: operand i is a positive literal when k[i] > 0; the reified forms
// take the last operand as b. The literal lists are read while posting.
template <bool (*post)(CSint *const *, int, CSint *const *, int, CSint *)>
bool postLiterals(CSint **x, int n, int *k, bool reified) {
  int literals = reified ? n - 1 : n;
  // Local arrays are enough because the lists need to last just until post returns. Their size of
  // 8 covers the 5 operands the table allows.
  CSint *pos[8], *neg[8];
  int np = 0, nn = 0;
  // np and nn advance as the operands are dealt out, keeping their order: k = {1, -1, 2} gives the
  // positives x[0], x[2] and the negative x[1]. An int of 0 also means negative.
  for (int i = 0; i < literals; ++i) (k[i] > 0 ? pos[np++] : neg[nn++]) = x[i];
  return post(pos, np, neg, nn, reified ? x[n - 1] : nullptr);
}
// An adapter with an unused last parameter: it gives cs_Clause the signature that postLiterals
// expects of the reified forms.
bool clauseOf(CSint *const *pos, int np, CSint *const *neg, int nn, CSint *) {
  return cs_Clause(pos, np, neg, nn);
}
bool postClause(CSint **x, int n, int *k) { return postLiterals<clauseOf>(x, n, k, false); }
bool postReifClause(CSint **x, int n, int *k) {
  // The test of n comes first because the last operand is b, and with n = 0 there would be no x[n
  // - 1] to read.
  return n >= 1 && postLiterals<cs_ReifClause>(x, n, k, true);
}
bool postReifConjunction(CSint **x, int n, int *k) {
  return n >= 1 && postLiterals<cs_ReifConjunction>(x, n, k, true);
}
// The 0/1 domain is part of the meaning of the clause and counting relations: a tuple with a 2 in
// it is no solution, whatever its literals say.
bool allBoolean(const int *x, int n) {
  for (int i = 0; i < n; ++i)
    if (x[i] != 0 && x[i] != 1) return false;
  return true;
}
// Whether a literal of x[0..n) is true; all, for a conjunction.
bool literalsHold(const int *x, int n, const int *k, bool all) {
  // A literal is true when x[i] equals 1 for a positive k[i] and 0 otherwise. The loop ends at the
  // first literal that settles the answer: a true one for a clause, a false one for a conjunction.
  // For k = {1, -1} and x = {0, 0} the clause is true by the second literal and the conjunction
  // false by the first. Without literals a clause is false and a conjunction true.
  for (int i = 0; i < n; ++i)
    if ((x[i] == (k[i] > 0)) != all) return !all;
  return all;
}
bool holdsClause(const int *x, int n, const int *k) {
  return allBoolean(x, n) && literalsHold(x, n, k, false);
}
bool holdsReifClause(const int *x, int n, const int *k) {
  // b must equal the clause's truth in both directions. With n = 1 there are no literals, so b
  // must be 0 here and 1 for the conjunction below.
  return n >= 1 && allBoolean(x, n) && x[n - 1] == literalsHold(x, n - 1, k, false);
}
bool holdsReifConjunction(const int *x, int n, const int *k) {
  return n >= 1 && allBoolean(x, n) && x[n - 1] == literalsHold(x, n - 1, k, true);
}

bool postAtMostK(CSint **x, int n, int *k) { return cs_AtMostK(x, n, k[0]); }
bool postAtLeastK(CSint **x, int n, int *k) { return cs_AtLeastK(x, n, k[0]); }
bool postExactlyK(CSint **x, int n, int *k) { return cs_ExactlyK(x, n, k[0]); }
// Counting the ones equals summing the operands once allBoolean has passed, so the three relations
// test that first.
int ones(const int *x, int n) { return (int)std::count(x, x + n, 1); }
bool holdsAtMostK(const int *x, int n, const int *k) { return allBoolean(x, n) && ones(x, n) <= k[0]; }
bool holdsAtLeastK(const int *x, int n, const int *k) { return allBoolean(x, n) && ones(x, n) >= k[0]; }
bool holdsExactlyK(const int *x, int n, const int *k) { return allBoolean(x, n) && ones(x, n) == k[0]; }

// Lexicographic orderings of the first n / 2 operands and the next n / 2 (a
// last odd one is free).
bool postLexLe(CSint **x, int n, int *) { return cs_LexLe(x, x + n / 2, n / 2); }
bool postLexLt(CSint **x, int n, int *) { return cs_LexLt(x, x + n / 2, n / 2); }
// The first differing pair decides and the rest is not looked at: {1, 5, 2, 0} compares (1, 5)
// with (2, 0) and is true by 1 < 2. Equal halves, including the empty ones of n = 0 or 1, satisfy
// the non-strict order alone.
bool lexBefore(const int *x, int n, bool strict) {
  for (int i = 0; i < n / 2; ++i)
    if (x[i] != x[n / 2 + i]) return x[i] < x[n / 2 + i];
  return !strict;
}
bool holdsLexLe(const int *x, int n, const int *) { return lexBefore(x, n, false); }
bool holdsLexLt(const int *x, int n, const int *) { return lexBefore(x, n, true); }

// Global cardinality: the first (n + 1) / 2 operands are the variables, the
// others the counts of the values k[t..n).
template <bool (*post)(CSint **, int, const int *, CSint **, int)>
bool postCardinality(CSint **x, int n, int *k) {
  // For n = 5, t is 3: x[0..3) are the variables, and x[3] and x[4] count the values k[3] and
  // k[4]. The ints k[0..t) are not used.
  int t = (n + 1) / 2;
  return post(x, t, k + t, x + t, n - t);
}
bool cardinalityHolds(const int *x, int n, const int *k, bool closed) {
  int t = (n + 1) / 2;
  // A value listed twice among the counted ones makes every tuple fail, even if both counts are
  // right; otherwise each count operand must equal the exact number of occurrences.
  for (int j = t; j < n; ++j)
    if (std::count(k + t, k + n, k[j]) > 1 || std::count(x, x + t, k[j]) != x[j]) return false;
  // The closed form also demands that every variable takes a listed value. With n = 1 there are no
  // counts, so it has no solution, while the open form accepts any value.
  for (int i = 0; closed && i < t; ++i)
    if (std::count(k + t, k + n, x[i]) == 0) return false;
  return true;
}
bool holdsCardinality(const int *x, int n, const int *k) { return cardinalityHolds(x, n, k, false); }
bool holdsCardinalityClosed(const int *x, int n, const int *k) { return cardinalityHolds(x, n, k, true); }

// Rectangles sharing roles as the disjunctive's tasks do: rectangle i at
// (x[i], x[i + 1]) of sizes x[i + 2] by x[i + 3], indices modulo n.
bool postDiffn(CSint **x, int n, int *) {
  // The arrays are made one after another, each if the one before succeeded, so testing h covers
  // all three. x itself gives the horizontal positions.
  CSint **y = roleArray(x, n, 1), **w = y ? roleArray(x, n, 2) : nullptr;
  CSint **h = w ? roleArray(x, n, 3) : nullptr;
  return h && cs_Diffn(x, y, w, h, n);
}
bool holdsDiffn(const int *x, int n, const int *) {
  // Wraps the index and widens the value, so position + size below is a 64-bit sum.
  auto at = [&](int i) { return (long long)x[i % n]; };
  // Two rectangles are apart when one ends at or before the other's beginning in at least one
  // dimension, so touching edges are allowed. Empty rectangles get no exception: one of size 0
  // strictly inside another still counts as an overlap.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (!(at(i) + at(i + 2) <= at(j) || at(j) + at(j + 2) <= at(i) || at(i + 1) + at(i + 3) <= at(j + 1) ||
            at(j + 1) + at(j + 3) <= at(i + 1)))
        return false;
  return true;
}

CSint *postReifNEQ(CSint **x, int, int *k) { return cs_ReifNEQ(x[0], k[0]); }
CSint *postReifLE(CSint **x, int, int *k) { return cs_ReifLE(x[0], k[0]); }
CSint *postReifGE(CSint **x, int, int *k) { return cs_ReifGE(x[0], k[0]); }
CSint *postReifLT(CSint **x, int, int *k) { return cs_ReifLT(x[0], k[0]); }
CSint *postReifGT(CSint **x, int, int *k) { return cs_ReifGT(x[0], k[0]); }
// Turns a holds function into an evaluator. The outcome is always the value 0 or 1, so a tuple
// that breaks the relation still has a result.
template <Holds holds> Outcome truthOf(const int *x, int n, const int *k) {
  return value(holds(x, n, k) ? 1 : 0);
}

}  // namespace

// Short names that keep the table's rows readable.
constexpr Consistency Domain = Consistency::Domain, Bounds = Consistency::Bounds,
                      DecidesWhenFixed = Consistency::DecidesWhenFixed;

// An entry sets either postRelation and holds or postFunction and evaluate; checkConsistency picks
// its way of judging by whether holds is set. The promised consistency is tested literally, so a
// level stronger than the propagation gives would be reported as a failure. Designated
// initializers must follow the order of the struct's members. maxArity is bound by the helpers
// above: local arrays of 8, argument lists of up to 5 and table rows of TABLE_WIDTH columns.
const ConstraintKind constraintKinds[] = {
    {.name = "cs_Eq", .minArity = 2, .maxArity = 2, .postRelation = postEq, .holds = holdsEq, .consistency = Domain},
    {.name = "cs_Neq", .minArity = 2, .maxArity = 2, .postRelation = postNeq, .holds = holdsNeq, .consistency = Domain},
    {.name = "cs_Le", .minArity = 2, .maxArity = 2, .postRelation = postLe, .holds = holdsLe, .consistency = Domain},
    {.name = "cs_Ge", .minArity = 2, .maxArity = 2, .postRelation = postGe, .holds = holdsGe, .consistency = Domain},
    {.name = "cs_Lt", .minArity = 2, .maxArity = 2, .postRelation = postLt, .holds = holdsLt, .consistency = Domain},
    {.name = "cs_Gt", .minArity = 2, .maxArity = 2, .postRelation = postGt, .holds = holdsGt, .consistency = Domain},
    {.name = "cs_LinLE", .minArity = 0, .maxArity = 5, .ints = Ints::PerOperand, .postRelation = postLinLE, .holds = holdsLinLE, .consistency = DecidesWhenFixed},
    {.name = "cs_DiffLE", .minArity = 2, .maxArity = 2, .ints = Ints::Constant, .postRelation = postDiffLE, .holds = holdsDiffLE, .consistency = Domain},
    {.name = "cs_EQ", .minArity = 1, .maxArity = 1, .ints = Ints::Constant, .postRelation = postEQ, .holds = holdsEQ, .consistency = Domain},
    {.name = "cs_NEQ", .minArity = 1, .maxArity = 1, .ints = Ints::Constant, .postRelation = postNEQ, .holds = holdsNEQ, .consistency = Domain},
    {.name = "cs_LE", .minArity = 1, .maxArity = 1, .ints = Ints::Constant, .postRelation = postLE, .holds = holdsLE, .consistency = Domain},
    {.name = "cs_GE", .minArity = 1, .maxArity = 1, .ints = Ints::Constant, .postRelation = postGE, .holds = holdsGE, .consistency = Domain},
    {.name = "cs_LT", .minArity = 1, .maxArity = 1, .ints = Ints::Constant, .postRelation = postLT, .holds = holdsLT, .consistency = Domain},
    {.name = "cs_GT", .minArity = 1, .maxArity = 1, .ints = Ints::Constant, .postRelation = postGT, .holds = holdsGT, .consistency = Domain},
    {.name = "cs_AllNeq", .minArity = 0, .maxArity = 5, .postRelation = postAllNeq, .holds = holdsAllNeq, .consistency = DecidesWhenFixed},
    {.name = "cs_Cumulative", .minArity = 2, .maxArity = 6, .postRelation = postCumulative<cs_Cumulative, true>, .holds = holdsCumulative, .consistency = DecidesWhenFixed},
    {.name = "cs_Disjunctive", .minArity = 1, .maxArity = 5, .postRelation = postDisjunctive<cs_Disjunctive, true>, .holds = holdsDisjunctive, .consistency = DecidesWhenFixed},
    {.name = "cs_Add", .minArity = 2, .maxArity = 2, .postFunction = postAdd, .evaluate = evalAdd, .nullWhenEmpty = true, .consistency = Bounds},
    {.name = "cs_Sub", .minArity = 2, .maxArity = 2, .postFunction = postSub, .evaluate = evalSub, .nullWhenEmpty = true, .consistency = Bounds},
    {.name = "cs_Mul", .minArity = 2, .maxArity = 2, .postFunction = postMul, .evaluate = evalProduct, .nullWhenEmpty = true, .consistency = DecidesWhenFixed},
    {.name = "cs_VMul", .minArity = 1, .maxArity = 4, .postFunction = postVMul, .evaluate = evalProduct, .nullWhenEmpty = true, .consistency = DecidesWhenFixed},
    {.name = "cs_Div", .minArity = 2, .maxArity = 2, .postFunction = postDiv, .evaluate = evalDivChain, .nullWhenEmpty = true, .consistency = DecidesWhenFixed},
    {.name = "cs_VDiv", .minArity = 1, .maxArity = 4, .postFunction = postVDiv, .evaluate = evalDivChain, .nullWhenEmpty = true, .consistency = DecidesWhenFixed},
    {.name = "cs_Sigma", .minArity = 0, .maxArity = 5, .postFunction = postSigma, .evaluate = evalSum, .nullWhenEmpty = true, .consistency = Bounds},
    {.name = "cs_VAdd", .minArity = 0, .maxArity = 5, .postFunction = postVAdd, .evaluate = evalSum, .nullWhenEmpty = true, .consistency = Bounds},
    {.name = "cs_VSub", .minArity = 1, .maxArity = 5, .postFunction = postVSub, .evaluate = evalVSub, .nullWhenEmpty = true, .consistency = Bounds},
    {.name = "cs_ScalProd", .minArity = 0, .maxArity = 5, .ints = Ints::PerOperand, .postFunction = postScalProd, .evaluate = evalScalProd, .nullWhenEmpty = true, .consistency = DecidesWhenFixed},
    {.name = "cs_VScalProd", .minArity = 0, .maxArity = 5, .ints = Ints::PerOperand, .postFunction = postVScalProd, .evaluate = evalScalProd, .nullWhenEmpty = true, .consistency = DecidesWhenFixed},
    {.name = "cs_Abs", .minArity = 1, .maxArity = 1, .postFunction = postAbs, .evaluate = evalAbs, .nullWhenEmpty = true, .consistency = Bounds},
    {.name = "cs_Min", .minArity = 1, .maxArity = 5, .postFunction = postMin, .evaluate = evalMin, .consistency = DecidesWhenFixed},
    {.name = "cs_VMin", .minArity = 1, .maxArity = 5, .postFunction = postVMin, .evaluate = evalMin, .consistency = DecidesWhenFixed},
    {.name = "cs_Max", .minArity = 1, .maxArity = 5, .postFunction = postMax, .evaluate = evalMax, .consistency = DecidesWhenFixed},
    {.name = "cs_VMax", .minArity = 1, .maxArity = 5, .postFunction = postVMax, .evaluate = evalMax, .consistency = DecidesWhenFixed},
    {.name = "cs_Element", .minArity = 1, .maxArity = 4, .ints = Ints::PerOperand, .postFunction = postElement, .evaluate = evalElement, .nullWhenEmpty = true, .consistency = DecidesWhenFixed},
    {.name = "cs_Index", .minArity = 1, .maxArity = 4, .ints = Ints::Constant, .postRelation = postIndex, .holds = holdsIndex, .consistency = DecidesWhenFixed},
    {.name = "cs_IfEq", .minArity = 2, .maxArity = 2, .ints = Ints::PerOperand, .postRelation = postIfEq, .holds = holdsIfEq, .consistency = DecidesWhenFixed},
    {.name = "cs_IfNeq", .minArity = 2, .maxArity = 2, .ints = Ints::PerOperand, .postRelation = postIfNeq, .holds = holdsIfNeq, .consistency = Domain},
    {.name = "cs_InArray", .minArity = 1, .maxArity = 4, .ints = Ints::PerOperand, .postRelation = postInArray, .holds = holdsInArray, .consistency = Domain},
    {.name = "cs_NotInArray", .minArity = 1, .maxArity = 4, .ints = Ints::PerOperand, .postRelation = postNotInArray, .holds = holdsNotInArray, .consistency = Domain},
    {.name = "cs_InInterval", .minArity = 2, .maxArity = 2, .ints = Ints::PerOperand, .postRelation = postInInterval, .holds = holdsInInterval, .consistency = Domain},
    {.name = "cs_NotInInterval", .minArity = 2, .maxArity = 2, .ints = Ints::PerOperand, .postRelation = postNotInInterval, .holds = holdsNotInInterval, .consistency = Domain},
    {.name = "cs_Occur", .minArity = 1, .maxArity = 5, .ints = Ints::Constant, .postRelation = postOccur, .holds = holdsOccur, .consistency = DecidesWhenFixed},
    {.name = "cs_OccurConstraints", .minArity = 1, .maxArity = 5, .ints = Ints::Constant, .postRelation = postOccurConstraints, .holds = holdsOccur, .consistency = DecidesWhenFixed},
    {.name = "cs_OccurDomain", .minArity = 0, .maxArity = 4, .ints = Ints::Constant, .postFunction = postOccurDomain, .evaluate = evalOccurDomain, .consistency = DecidesWhenFixed},
    {.name = "cs_VarElement", .minArity = 2, .maxArity = 5, .postFunction = postVarElement, .evaluate = evalVarElement, .nullWhenEmpty = true, .consistency = DecidesWhenFixed},
    {.name = "cs_VarElementRange", .minArity = 2, .maxArity = 5, .postFunction = postVarElementRange, .evaluate = evalVarElement, .nullWhenEmpty = true, .consistency = DecidesWhenFixed},
    {.name = "cs_ReifEq", .minArity = 2, .maxArity = 2, .postFunction = postReifEq, .evaluate = truthOf<holdsEq>, .consistency = Domain},
    {.name = "cs_ReifNeq", .minArity = 2, .maxArity = 2, .postFunction = postReifNeq, .evaluate = truthOf<holdsNeq>, .consistency = Domain},
    {.name = "cs_ReifLe", .minArity = 2, .maxArity = 2, .postFunction = postReifLe, .evaluate = truthOf<holdsLe>, .consistency = Domain},
    {.name = "cs_ReifGe", .minArity = 2, .maxArity = 2, .postFunction = postReifGe, .evaluate = truthOf<holdsGe>, .consistency = Domain},
    {.name = "cs_ReifLt", .minArity = 2, .maxArity = 2, .postFunction = postReifLt, .evaluate = truthOf<holdsLt>, .consistency = Domain},
    {.name = "cs_ReifGt", .minArity = 2, .maxArity = 2, .postFunction = postReifGt, .evaluate = truthOf<holdsGt>, .consistency = Domain},
    {.name = "cs_ReifEQ", .minArity = 1, .maxArity = 1, .ints = Ints::Constant, .postFunction = postReifEQ, .evaluate = truthOf<holdsEQ>, .consistency = Domain},
    {.name = "cs_ReifNEQ", .minArity = 1, .maxArity = 1, .ints = Ints::Constant, .postFunction = postReifNEQ, .evaluate = truthOf<holdsNEQ>, .consistency = Domain},
    {.name = "cs_ReifLE", .minArity = 1, .maxArity = 1, .ints = Ints::Constant, .postFunction = postReifLE, .evaluate = truthOf<holdsLE>, .consistency = Domain},
    {.name = "cs_ReifGE", .minArity = 1, .maxArity = 1, .ints = Ints::Constant, .postFunction = postReifGE, .evaluate = truthOf<holdsGE>, .consistency = Domain},
    {.name = "cs_ReifLT", .minArity = 1, .maxArity = 1, .ints = Ints::Constant, .postFunction = postReifLT, .evaluate = truthOf<holdsLT>, .consistency = Domain},
    {.name = "cs_ReifGT", .minArity = 1, .maxArity = 1, .ints = Ints::Constant, .postFunction = postReifGT, .evaluate = truthOf<holdsGT>, .consistency = Domain},
    {.name = "cs_Regular", .minArity = 1, .maxArity = 4, .ints = Ints::Automaton, .postRelation = postRegular, .holds = holdsRegular, .consistency = Domain},
    {.name = "cs_Table", .minArity = 0, .maxArity = TABLE_WIDTH, .ints = Ints::Rows, .postRelation = postTable<false>, .holds = holdsTable<false>, .consistency = Domain},
    {.name = "cs_NotInTable", .minArity = 0, .maxArity = TABLE_WIDTH, .ints = Ints::Rows, .postRelation = postTable<true>, .holds = holdsTable<true>, .consistency = Domain},
    {.name = "cs_ElementDom", .minArity = 1, .maxArity = 4, .ints = Ints::PerOperand, .postFunction = postElementDom, .evaluate = evalElement, .nullWhenEmpty = true, .consistency = Domain},
    {.name = "cs_AllDifferentDom", .minArity = 0, .maxArity = 5, .postRelation = postAllDifferentDom, .holds = holdsAllNeq, .consistency = Domain},
    {.name = "cs_AllDifferentBounds", .minArity = 0, .maxArity = 5, .postRelation = postAllDifferentBounds, .holds = holdsAllNeq, .consistency = Bounds},
    {.name = "cs_AllDifferentExceptDom", .minArity = 0, .maxArity = 5, .ints = Ints::Constant, .postRelation = postAllDifferentExceptDom, .holds = holdsAllDifferentExcept, .consistency = Domain},
    {.name = "cs_Circuit", .minArity = 1, .maxArity = 5, .ints = Ints::Constant, .postRelation = postCircuit, .holds = holdsCircuit, .consistency = DecidesWhenFixed},
    {.name = "cs_Subcircuit", .minArity = 1, .maxArity = 5, .ints = Ints::Constant, .postRelation = postSubcircuit, .holds = holdsSubcircuit, .consistency = DecidesWhenFixed},
    {.name = "cs_Inverse", .minArity = 0, .maxArity = 6, .ints = Ints::PerOperand, .postRelation = postInverse, .holds = holdsInverse, .consistency = Domain},
    {.name = "cs_Clause", .minArity = 0, .maxArity = 5, .ints = Ints::PerOperand, .postRelation = postClause, .holds = holdsClause, .consistency = Domain},
    {.name = "cs_ReifClause", .minArity = 1, .maxArity = 5, .ints = Ints::PerOperand, .postRelation = postReifClause, .holds = holdsReifClause, .consistency = Domain},
    {.name = "cs_ReifConjunction", .minArity = 1, .maxArity = 5, .ints = Ints::PerOperand, .postRelation = postReifConjunction, .holds = holdsReifConjunction, .consistency = Domain},
    {.name = "cs_AtMostK", .minArity = 0, .maxArity = 5, .ints = Ints::Constant, .postRelation = postAtMostK, .holds = holdsAtMostK, .consistency = Domain},
    {.name = "cs_AtLeastK", .minArity = 0, .maxArity = 5, .ints = Ints::Constant, .postRelation = postAtLeastK, .holds = holdsAtLeastK, .consistency = Domain},
    {.name = "cs_ExactlyK", .minArity = 0, .maxArity = 5, .ints = Ints::Constant, .postRelation = postExactlyK, .holds = holdsExactlyK, .consistency = Domain},
    {.name = "cs_LexLe", .minArity = 0, .maxArity = 5, .postRelation = postLexLe, .holds = holdsLexLe, .consistency = Domain},
    {.name = "cs_LexLt", .minArity = 0, .maxArity = 5, .postRelation = postLexLt, .holds = holdsLexLt, .consistency = Domain},
    {.name = "cs_GlobalCardinality", .minArity = 1, .maxArity = 5, .ints = Ints::PerOperand, .postRelation = postCardinality<cs_GlobalCardinality>, .holds = holdsCardinality, .consistency = Bounds},
    {.name = "cs_GlobalCardinalityClosed", .minArity = 1, .maxArity = 5, .ints = Ints::PerOperand, .postRelation = postCardinality<cs_GlobalCardinalityClosed>, .holds = holdsCardinalityClosed, .consistency = Bounds},
    {.name = "cs_Diffn", .minArity = 0, .maxArity = 5, .postRelation = postDiffn, .holds = holdsDiffn, .consistency = DecidesWhenFixed},
    {.name = "cs_Unary", .minArity = 1, .maxArity = 5, .postRelation = postDisjunctive<cs_Unary, false>, .holds = holdsDisjunctive, .consistency = DecidesWhenFixed},
    {.name = "cs_CumulativeStrong", .minArity = 2, .maxArity = 6, .postRelation = postCumulative<cs_CumulativeStrong, false>, .holds = holdsCumulative, .consistency = DecidesWhenFixed},
};
// Derived from the array, so a new entry is counted without further change.
const int nbConstraintKinds = sizeof constraintKinds / sizeof constraintKinds[0];

// A linear search with exact, case-sensitive comparison, since cs_Le and cs_LE are different
// constraints. The pointer leads into the static table and is not to be freed; an unknown name
// gives null.
const ConstraintKind *findConstraintKind(const char *name) {
  for (const ConstraintKind &k : constraintKinds)
    if (std::strcmp(k.name, name) == 0) return &k;
  return nullptr;
}

// ---- Ties ----------------------------------------------------------------------

bool postTie(int code, CSint *a, CSint *b) {
  // The numbering 0 to 5 is shared by the four tie functions and must stay the same in all of
  // them: =, !=, <=, <, >=, >. A code outside 0..4 is taken as >.
  switch (code) {
    case 0: return cs_Eq(a, b);
    case 1: return cs_Neq(a, b);
    case 2: return cs_Le(a, b);
    case 3: return cs_Lt(a, b);
    case 4: return cs_Ge(a, b);
    default: return cs_Gt(a, b);
  }
}

// The same codes with a constant on the right, which takes the capital-letter functions.
bool postTieConstant(int code, CSint *a, int c) {
  switch (code) {
    case 0: return cs_EQ(a, c);
    case 1: return cs_NEQ(a, c);
    case 2: return cs_LE(a, c);
    case 3: return cs_LT(a, c);
    case 4: return cs_GE(a, c);
    default: return cs_GT(a, c);
  }
}

// Judges on values what the two functions above post; the 64-bit parameters also accept operands
// wider than an int.
bool tieHolds(int code, long long a, long long b) {
  switch (code) {
    case 0: return a == b;
    case 1: return a != b;
    case 2: return a <= b;
    case 3: return a < b;
    case 4: return a >= b;
    default: return a > b;
  }
}

const char *tieName(int code) {
  // The order of the names is the numbering of the codes. The code indexes the array directly,
  // without the default of the switches above, so it must lie in 0..NB_TIES-1.
  static const char *const names[NB_TIES] = {"=", "!=", "<=", "<", ">=", ">"};
  return names[code];
}

}  // namespace rel
