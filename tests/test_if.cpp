// Conditional equality and membership: posting and handlers of cs_IfEq and
// cs_IfNeq on tables of cases (the same variable on both sides included),
// the weaker deduction kept for other values, undo, allocation failure; the
// four membership functions on tables of domains, values at the 32-bit
// edges; cross-checks against brute force.
#include <algorithm>
#include <climits>

#include "brute_force.h"

namespace {

using brute::show;
using Values = std::vector<int>;

// ---- cs_IfEq and cs_IfNeq -----------------------------------------------------------------

enum class If { Eq, Neq };

// Gives both constraints one signature, so the tables, the allocation sweep and the random models
// can take the kind as data.
int postIf(If kind, CSint *x, CSint *y, int a, int b) {
  return kind == If::Eq ? cs_IfEq(x, y, a, b) : cs_IfNeq(x, y, a, b);
}

// One row drives one posting and at most one fixing. The expected domains are compared only when
// result is 1, so rows that fail leave them empty.
struct IfCase {
  const char *name;
  If kind;
  Values x, y;   // domains at posting
  int fixVar;    // after posting: 0 none, 1 fix x, 2 fix y
  int fixTo;
  int result;    // of the posting, then of the fixing
  Values xAfter, yAfter;
};

// GoogleTest finds this overload by argument lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const IfCase &c, std::ostream *os) { *os << c.name; }

// a = 3, b = 7 throughout.
const IfCase ifCases[] = {
    {"IfEq x fixed to a at posting fixes y", If::Eq, {3}, {5, 6, 7, 8}, 0, 0, 1, {3}, {7}},
    {"IfEq x fixed to a at posting without b in y fails", If::Eq, {3}, {5, 6, 8}, 0, 0, 0, {}, {}},
    {"IfEq y fixed to b at posting fixes x", If::Eq, {1, 2, 3, 4}, {7}, 0, 0, 1, {3}, {7}},
    {"IfEq y fixed to b at posting without a in x fails", If::Eq, {1, 2, 4}, {7}, 0, 0, 0, {}, {}},
    {"IfEq y fixed to b fixes x", If::Eq, {1, 2, 3, 4}, {5, 6, 7, 8}, 2, 7, 1, {3}, {7}},
    {"IfEq x fixed to a fixes y", If::Eq, {1, 2, 3, 4}, {5, 6, 7, 8}, 1, 3, 1, {3}, {7}},
    {"IfEq x fixed to another value leaves y", If::Eq, {1, 2, 3, 4}, {5, 6, 7, 8}, 1, 4, 1, {4},
     {5, 6, 7, 8}},
    {"IfEq y fixed to b after x took another value fails", If::Eq, {4}, {5, 6, 7, 8}, 2, 7, 0, {}, {}},
    {"IfEq neither fixed posts nothing more", If::Eq, {1, 2, 3, 4}, {5, 6, 7, 8}, 0, 0, 1, {1, 2, 3, 4},
     {5, 6, 7, 8}},
    {"IfNeq x fixed to a removes b from y", If::Neq, {1, 2, 3, 4}, {5, 6, 7, 8}, 1, 3, 1, {3}, {5, 6, 8}},
    {"IfNeq y fixed to b removes a from x", If::Neq, {1, 2, 3, 4}, {5, 6, 7, 8}, 2, 7, 1, {1, 2, 4}, {7}},
    {"IfNeq x fixed to a at posting removes b", If::Neq, {3}, {7, 8}, 0, 0, 1, {3}, {8}},
    {"IfNeq both fixed to their constants fails", If::Neq, {3}, {7}, 0, 0, 0, {}, {}},
    {"IfNeq x fixed to another value leaves y", If::Neq, {1, 2, 3, 4}, {5, 6, 7, 8}, 1, 2, 1, {2},
     {5, 6, 7, 8}},
    {"IfNeq y fixed to the last value but b fails", If::Neq, {3}, {7, 8}, 2, 7, 0, {}, {}},
};

class IfTest : public Solver, public ::testing::WithParamInterface<IfCase> {};

// Posts with a = 3 and b = 7, optionally fixes one variable, then compares both domains. For
// example, x in {1..4} fixed to 3 under IfNeq must leave y as {5, 6, 8}.
TEST_P(IfTest, PropagatesOnFixing) {
  const IfCase &c = GetParam();
  CSint *x = domainOf(c.x), *y = domainOf(c.y);
  int r = postIf(c.kind, x, y, 3, 7);
  // The fixing runs only after a successful posting, so a result of 0 can come from either step:
  // rows with fixVar 0 expect the posting to fail, the others the fixing.
  if (c.fixVar != 0 && r) r = rcsSetValue(c.fixVar == 1 ? x : y, c.fixTo);
  ASSERT_EQ(r, c.result);
  // After a failure the domains may be half narrowed, so nothing is promised about them.
  if (!r) return;
  EXPECT_EQ(valuesOf(x), c.xAfter);
  EXPECT_EQ(valuesOf(y), c.yAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, IfTest, ::testing::ValuesIn(ifCases), CaseName());

// x = 3 <=> x = 7 holds exactly when x is neither: every other fixing passes.
TEST_F(Solver, IfEqOnOneVariableRejectsBothConstants) {
  CSint *x = cs_createCSint(0, 9);
  ASSERT_EQ(cs_IfEq(x, x, 3, 7), 1);
  for (int w = 0; w <= 9; ++w) {
    // Each value is tried in its own context. Without the restore, x would stay fixed to the first
    // value and later ones would fail for the wrong reason.
    cs_saveContext();
    // With w = 3 the left side is true and x = 7 is false, so the equivalence breaks; w = 7 is the
    // mirror case. With w = 5 both sides are false and the fixing passes.
    EXPECT_EQ(cs_EQ(x, w), w != 3 && w != 7) << w;
    cs_restoreContext();
  }
}

// With a equal to b on one variable the constraint reads "not (x = 4 and x = 4)", which is x != 4.
TEST_F(Solver, IfNeqOnOneVariableWithOneConstantRejectsIt) {
  CSint *x = cs_createCSint(0, 9);
  ASSERT_EQ(cs_IfNeq(x, x, 4, 4), 1);
  cs_saveContext();
  EXPECT_FALSE(cs_EQ(x, 4));
  cs_restoreContext();
  EXPECT_TRUE(cs_EQ(x, 5));
}

TEST_F(Solver, ConstraintsAreNamedAfterTheirFunctions) {
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  ASSERT_EQ(cs_IfEq(x, y, 1, 2), 1);
  EXPECT_STREQ(x->_constraints->_constraint->_info->_name, "cs_IfEq");
  ASSERT_EQ(cs_IfNeq(x, y, 1, 2), 1);
  // The head of the list now names the second constraint: the newest record comes first. Both
  // checks rely on that order.
  EXPECT_STREQ(x->_constraints->_constraint->_info->_name, "cs_IfNeq");
}

TEST_F(Solver, IfEqPostedInAContextIsUndoneByRestore) {
  CSint *x = cs_createCSint(0, 9), *y = cs_createCSint(0, 9);
  cs_saveContext();
  ASSERT_EQ(cs_IfEq(x, y, 3, 7), 1);
  // Works from y back to x: y taking b must fix x to a, which shows that the equivalence is not a
  // one-way implication.
  ASSERT_TRUE(cs_EQ(y, 7));
  EXPECT_EQ(cs_getValue(x), 3);
  cs_restoreContext();
  EXPECT_EQ(x->_constraints, nullptr);
  EXPECT_EQ(y->_constraints, nullptr);
  // Repeats the same fixing after the restore. With the record detached, x must keep all ten
  // values instead of dropping to 3.
  ASSERT_TRUE(cs_EQ(y, 7));
  EXPECT_EQ(cs_getNbElements(x), 10);
}

TEST(IfNoMemory, EveryAllocationFailureReturnsZero) {
  for (If kind : {If::Eq, If::Neq}) {
    // The first lambda creates the variables, the second posts and reports success, and the third
    // checks that a completed posting really propagates.
    brute::sweepAllocations(
        [](std::vector<CSint *> &vars) { vars = {cs_createCSint(0, 9), cs_createCSint(0, 9)}; },
        [kind](std::vector<CSint *> &vars) { return postIf(kind, vars[0], vars[1], 3, 7) == 1; },
        [kind](std::vector<CSint *> &vars) {
          EXPECT_TRUE(cs_EQ(vars[0], 3));
          // One expression covers both kinds: once x is 3, IfEq has fixed y to 7, so 7 is in y,
          // while IfNeq has removed it.
          EXPECT_EQ(cs_isIn(vars[1], 7), kind == If::Eq);
        });
  }
}

// ---- Membership ------------------------------------------------------------------------------

enum class In { Array, NotArray, Interval, NotInterval };

struct InCase {
  const char *name;
  In kind;
  Values x;
  Values args;  // the array, or {lo, hi}
  int result;
  Values xAfter;
};

void PrintTo(const InCase &c, std::ostream *os) { *os << c.name; }

// The interval kinds read args[0] and args[1] unchecked, so their rows must hold exactly a low and
// a high bound. The reference is not const, so callers pass a copy of a table's list.
int postIn(In kind, CSint *x, Values &args) {
  int n = (int)args.size();
  switch (kind) {
    case In::Array: return cs_InArray(x, args.data(), n);
    case In::NotArray: return cs_NotInArray(x, args.data(), n);
    case In::Interval: return cs_InInterval(x, args[0], args[1]);
    case In::NotInterval: return cs_NotInInterval(x, args[0], args[1]);
  }
  // Reached only if kind holds none of the enumerators. The value -1 matches neither expected
  // result, 0 or 1, so a test would fail visibly.
  return -1;
}

// Gives the values lo to hi, both included, or an empty list when lo is above hi. hi must stay
// below INT_MAX because w is incremented once past it; rows at the 32-bit edges therefore spell
// out their values.
Values range(int lo, int hi) {
  Values r;
  for (int w = lo; w <= hi; ++w) r.push_back(w);
  return r;
}

// Listed arguments may come in any order and repeat, but x and xAfter are in increasing order
// because they are compared with valuesOf. For example, removing 2..8 from {1, 3, 5, 7, 9, 11}
// leaves {1, 9, 11}.
const InCase inCases[] = {
    {"InArray keeps the listed values", In::Array, range(0, 10), {9, 2, 5}, 1, {2, 5, 9}},
    {"InArray with repeated values", In::Array, range(0, 10), {5, 2, 5, 2}, 1, {2, 5}},
    {"InArray with values outside the domain", In::Array, range(0, 10), {-4, 3, 40}, 1, {3}},
    {"InArray over a domain with holes", In::Array, {1, 3, 5, 7, 9}, {2, 3, 4, 9}, 1, {3, 9}},
    {"InArray with one value", In::Array, range(0, 10), {10}, 1, {10}},
    {"InArray with no listed value in the domain", In::Array, range(0, 10), {11, -1}, 0, {}},
    {"InArray with an empty array", In::Array, range(0, 10), {}, 0, {}},
    {"InArray at the 32-bit edges", In::Array, {INT_MIN, INT_MIN + 1, INT_MIN + 2},
     {INT_MIN, INT_MIN + 2}, 1, {INT_MIN, INT_MIN + 2}},
    {"InArray at the largest int", In::Array, {INT_MAX - 2, INT_MAX - 1, INT_MAX}, {INT_MAX, INT_MAX - 2},
     1, {INT_MAX - 2, INT_MAX}},
    {"NotInArray removes the listed values", In::NotArray, range(0, 5), {0, 3, 9}, 1, {1, 2, 4, 5}},
    {"NotInArray with an empty array", In::NotArray, range(0, 5), {}, 1, range(0, 5)},
    {"NotInArray of the whole domain", In::NotArray, {2, 4}, {4, 2}, 0, {}},
    {"InInterval narrows the bounds", In::Interval, range(0, 10), {3, 6}, 1, range(3, 6)},
    {"InInterval disjoint", In::Interval, range(0, 10), {11, 20}, 0, {}},
    {"InInterval empty", In::Interval, range(0, 10), {6, 3}, 0, {}},
    {"NotInInterval removes the interval", In::NotInterval, range(0, 10), {3, 6}, 1,
     {0, 1, 2, 7, 8, 9, 10}},
    {"NotInInterval with lo above hi", In::NotInterval, range(0, 10), {6, 3}, 1, range(0, 10)},
    {"NotInInterval covering the domain", In::NotInterval, range(0, 10), {-5, 15}, 0, {}},
    {"NotInInterval up to the largest int", In::NotInterval, {INT_MAX - 3, INT_MAX - 2, INT_MAX},
     {INT_MAX - 2, INT_MAX}, 1, {INT_MAX - 3}},
    {"NotInInterval down from the smallest int", In::NotInterval, {INT_MIN, INT_MIN + 1, INT_MIN + 5},
     {INT_MIN, INT_MIN + 1}, 1, {INT_MIN + 5}},
    {"NotInInterval over the whole int range", In::NotInterval, {-1, 0, 1}, {INT_MIN, INT_MAX}, 0, {}},
    {"NotInInterval from below the lower bound", In::NotInterval, range(0, 10), {-3, 4}, 1, range(5, 10)},
    {"NotInInterval up past the upper bound", In::NotInterval, range(0, 10), {6, 20}, 1, range(0, 5)},
    {"NotInInterval over holes", In::NotInterval, {1, 3, 5, 7, 9, 11}, {2, 8}, 1, {1, 9, 11}},
    {"NotInInterval of all but the upper bound", In::NotInterval, range(0, 200), {0, 199}, 1, {200}},
    {"NotInInterval across many words", In::NotInterval, range(-100, 400), {-99, 399}, 1, {-100, 400}},
    {"InArray over many words", In::Array, range(0, 300), {150, 3, 70, 299, 70}, 1, {3, 70, 150, 299}},
    {"InArray with listed values in the holes", In::Array, {1, 3, 5, 7, 9}, {0, 2, 3, 9, 10}, 1, {3, 9}},
};

class InTest : public Solver, public ::testing::WithParamInterface<InCase> {};

TEST_P(InTest, NarrowsOnce) {
  const InCase &c = GetParam();
  CSint *x = domainOf(c.x);
  Values args = c.args;
  // The context lets the final check demand the starting domain back, after a failed narrowing as
  // well as a successful one.
  cs_saveContext();
  ASSERT_EQ(postIn(c.kind, x, args), c.result);
  if (c.result) {
    EXPECT_EQ(valuesOf(x), c.xAfter);
  }
  // Membership narrows the domain once and has nothing left to watch, so the constraint list must
  // stay empty even when the call fails.
  EXPECT_EQ(x->_constraints, nullptr) << "membership posts no record";
  cs_restoreContext();
  EXPECT_EQ(valuesOf(x), c.x);
}

INSTANTIATE_TEST_SUITE_P(Cases, InTest, ::testing::ValuesIn(inCases), CaseName());

// Each removal propagates at once: x = y passes it on while the walk goes.
TEST_F(Solver, InArrayPropagatesEachRemoval) {
  CSint *x = cs_createCSint(0, 10), *y = cs_createCSint(0, 10);
  // The equality is posted first, so y can only reach {4, 6, 8} by hearing what cs_InArray removes
  // from x.
  ASSERT_TRUE(cs_Eq(x, y));
  int array[] = {4, 6, 8};
  ASSERT_EQ(cs_InArray(x, array, 3), 1);
  EXPECT_EQ(valuesOf(y), (Values{4, 6, 8}));
}

// Membership over many words needs a sorted copy of the array, a bit vector
// and trail chunks: each failure returns 0 with the count true to the values.
TEST(InNoMemory, EveryAllocationFailureReturnsZero) {
  for (In kind : {In::Array, In::NotInterval}) {
    // The array is unsorted and spread over the domain 0..20000, and the interval removes a long
    // inner run, so both kinds touch many words.
    Values args = kind == In::Array ? Values{9000, 5, 20000, 300} : Values{7, 15000};
    brute::sweepAllocations(
        [](std::vector<CSint *> &vars) {
          vars = {cs_createCSint(0, 20000)};
          // Changes are trailed only inside a context. The loop below then fills the trail to just
          // short of a chunk's capacity, so that the posting itself has to ask for a new chunk.
          cs_saveContext();
          while (_e._used < RCS_CHUNK_CAPACITY - 1) cs_backtrack(nullptr, 0, [](void *, int) {});
        },
        [kind, &args](std::vector<CSint *> &vars) { return postIn(kind, vars[0], args) == 1; },
        [kind](std::vector<CSint *> &vars) {
          // The four listed values are distinct and inside the domain. The interval 7..15000
          // removes 15000 - 7 + 1 = 14994 of the 20001 values, leaving 5007.
          EXPECT_EQ(valuesOf(vars[0]).size(), kind == In::Array ? 4u : 20001u - 14994u);
        },
        [](std::vector<CSint *> &vars) {
          EXPECT_EQ(cs_getNbElements(vars[0]), static_cast<int>(valuesOf(vars[0]).size()));
        });
  }
}

// A constraint hears the removals: they go one at a time, in increasing
// order, each with its own event, as they do without the observer.
TEST_F(Solver, MembershipRemovalsReachTheirObserversOneByOne) {
  // In the row for 8..12 on a domain 0..10, 8 and 9 leave as inner values; removing 10 then drops
  // the maximum straight to 7, since 9 and 8 are already gone. The array row expects the bounds to
  // move first, then the inner values to leave alternately from the two ends.
  struct Case {
    const char *name;
    In kind;
    Values args;
    std::vector<std::pair<int, int>> events;  // kind and value, as posted
  } cases[] = {
      {"interior", In::NotInterval, {3, 5}, {{Neq, 3}, {Neq, 4}, {Neq, 5}}},
      {"from the lower bound", In::NotInterval, {-2, 1}, {{NewMin, 1}, {NewMin, 2}}},
      {"up to the upper bound", In::NotInterval, {8, 12}, {{Neq, 8}, {Neq, 9}, {NewMax, 7}}},
      {"array", In::Array, {1, 9, 5}, {{NewMin, 1}, {NewMax, 9}, {Neq, 2}, {Neq, 8}, {Neq, 3}, {Neq, 7}, {Neq, 4}, {Neq, 6}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CSint *x = cs_createCSint(0, 10);
    Observer obs;
    postObserver(&obs, {x});
    // Drops whatever was logged before the membership call, so that only its own events are
    // compared.
    eventLog.clear();
    Values args = c.args;
    cs_saveContext();
    ASSERT_EQ(postIn(c.kind, x, args), 1);
    std::vector<std::pair<int, int>> seen;
    // A bound event is identified by the bound it moved to, a removal by the value that left.
    for (const SeenEvent &e : eventLog) seen.push_back({e.kind, e.kind == NewMin || e.kind == NewMax ? e.newValue : e.oldValue});
    EXPECT_EQ(seen, c.events);
    cs_restoreContext();
  }
}

// Over 2^28 values nothing hears go a word at a time; a constraint that
// does not ask for removed values (x <= w) does not change that. The domain
// with its wide gap is read, printed and restored word by word too.
TEST_F(Solver, MembershipOverAWideGapCostsWords) {
  constexpr int far = 1 << 28;
  // x starts at -1 so that removing 0..far - 1 touches neither bound and leaves a gap of 2^28
  // values between its two survivors.
  CSint *x = cs_createCSint(-1, far), *y = cs_createCSint(0, far), *w = cs_createCSint(-1, far);
  ASSERT_TRUE(cs_Le(x, w));
  cs_saveContext();
  // Taken after cs_Le and the save, so the difference below counts only the entries of the two
  // membership calls.
  int height = _e._used;
  ASSERT_EQ(cs_NotInInterval(x, 0, far - 1), 1);
  int values[] = {far / 2, 5, far};
  ASSERT_EQ(cs_InArray(y, values, 3), 1);
  // Both calls together may trail 16 entries; one entry for each removed value would need hundreds
  // of millions.
  EXPECT_LE(_e._used - height, 16);
  EXPECT_EQ(dom(x), "{-1, 268435456}");
  EXPECT_EQ(dom(y), "{5, 134217728, 268435456}");
  int *d = cs_getDomain(y);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Values(d, d + 3), (Values{5, far / 2, far}));
  cs_freeDomain(d);
  // Repeating the lookups makes a walk value by value show up as time: each call would cross 2^27
  // values or more.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(cs_getNextValue(x, -1), far);
    ASSERT_EQ(cs_getPreviousValue(y, far), far / 2);
  }
  cs_restoreContext();
  EXPECT_EQ(dom(x), "{-1..268435456}");
  EXPECT_EQ(cs_getNbElements(y), far + 1);
  // Keeps -1..9 below the gap and far - 9 = 268435447 up to far above it.
  ASSERT_EQ(cs_NotInInterval(x, 10, far - 10), 1);
  EXPECT_EQ(dom(x), "{-1..9, 268435447..268435456}");
}

// ---- Cross-checks against brute force -------------------------------------------------------

class RandomModels : public Solver, public ::testing::WithParamInterface<int> {};

// Draws small domains and constants from the seed, then compares the solver's solutions with those
// found by enumerating the value lists.
TEST_P(RandomModels, IfEqAndIfNeqFindExactlyTheSolutions) {
  std::mt19937 rng(GetParam());
  Values dx = brute::randomDomain(rng, 0, 4), dy = brute::randomDomain(rng, 0, 4);
  int a = (int)(rng() % 5), b = (int)(rng() % 5);
  // About one model in five puts the same variable on both sides, so its tuples have one element
  // instead of two.
  bool same = rng() % 5 == 0;
  for (If kind : {If::Eq, If::Neq}) {
    SCOPED_TRACE(show(dx) + " " + show(dy) + " a " + std::to_string(a) + " b " + std::to_string(b) +
                 (same ? " same variable" : ""));
    CSint *x = domainOf(dx), *y = same ? x : domainOf(dy);
    auto holds = [&](int vx, int vy) {
      return kind == If::Eq ? (vx == a) == (vy == b) : !(vx == a && vy == b);
    };
    cs_saveContext();
    int r = postIf(kind, x, y, a, b);
    std::set<brute::Tuple> expected =
        same ? brute::solutions({dx}, [&](const brute::Tuple &t) { return holds(t[0], t[0]); })
             : brute::solutions({dx, dy}, [&](const brute::Tuple &t) { return holds(t[0], t[1]); });
    // A posting may fail only if no solution exists. The reverse is not required: a posting that
    // succeeds may still have none, and the search then has to find the empty set.
    if (!r) {
      EXPECT_TRUE(expected.empty());
    } else if (same) {
      EXPECT_EQ(brute::findAll({x}), expected);
    } else {
      EXPECT_EQ(brute::findAll({x, y}), expected);
      // Searching y first gives the tuples with their elements swapped, so only the number of
      // solutions is compared.
      EXPECT_EQ(brute::findAll({y, x}).size(), expected.size());
    }
    cs_restoreContext();
    EXPECT_EQ(valuesOf(x), dx);
  }
}

// Checks all four functions on the same random domain against a plain predicate for each.
TEST_P(RandomModels, MembershipKeepsExactlyTheMembers) {
  std::mt19937 rng(GetParam());
  Values dx = brute::randomDomain(rng, -3, 6);
  Values array;
  // Zero to three values from -4..7, a range one wider on each side than the domain's -3..6, so
  // empty, repeated and outside values all occur. The interval bounds use the same range and may
  // be reversed.
  for (int k = (int)(rng() % 4); k > 0; --k) array.push_back((int)(rng() % 12) - 4);
  int lo = (int)(rng() % 12) - 4, hi = (int)(rng() % 12) - 4;
  struct Kind {
    In kind;
    std::function<bool(int)> member;
  };
  auto listed = [&](int w) { return std::find(array.begin(), array.end(), w) != array.end(); };
  Kind kinds[] = {{In::Array, listed},
                  {In::NotArray, [&](int w) { return !listed(w); }},
                  {In::Interval, [&](int w) { return lo <= w && w <= hi; }},
                  {In::NotInterval, [&](int w) { return w < lo || w > hi; }}};
  for (const Kind &k : kinds) {
    CSint *x = domainOf(dx);
    Values args = k.kind == In::Array || k.kind == In::NotArray ? array : Values{lo, hi};
    Values expected;
    for (int w : dx)
      if (k.member(w)) expected.push_back(w);
    cs_saveContext();
    int r = postIn(k.kind, x, args);
    SCOPED_TRACE(show(dx) + " " + show(args) + " kind " + std::to_string((int)k.kind));
    // Unlike the conditional constraints, the answer must be exact: 1 precisely when at least one
    // value remains.
    EXPECT_EQ(r, !expected.empty());
    if (r) {
      EXPECT_EQ(valuesOf(x), expected);
    }
    cs_restoreContext();
  }
}

// The end of Range is excluded, so the seeds are 1 to 300, each run through both tests.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomModels, ::testing::Range(1, 301));

}  // namespace
