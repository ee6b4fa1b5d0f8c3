// Minimum and maximum: the result's bounds at posting, the handlers of
// both tables in each direction, support of a fixed result, exhaustive
// checks over small domains, undo with trail-owned lists, and allocation
// failure of all the constructors; the bounds-consistent forms against brute
// force at every node of a search.
#include <algorithm>
#include <cctype>

#include "propagation_check.h"

namespace {

// The enumerators index the name table in functionName, so the two must keep the same order: VMin
// is 1 and finds "cs_VMin" there. A new kind also needs its own branch in post, or it would be
// posted as cs_VMax by the last conditional.
enum class Kind { Min, VMin, Max, VMax, MinBounds, MaxBounds };

// The public function's name, which the reliability table knows it by.
const char *functionName(Kind k) {
  // One string per enumerator, in enum order. The strings do more than label output: valueOf looks
  // up the expected result by them, and kindName cuts off their first three characters to build
  // test names.
  static const char *const names[] = {"cs_Min", "cs_VMin", "cs_Max", "cs_VMax", "cs_MinBounds", "cs_MaxBounds"};
  return names[static_cast<int>(k)];
}
void PrintTo(Kind k, std::ostream *os) { *os << functionName(k); }

// cs_Min and cs_Max keep terms itself: it must outlive the constraint.
CSint *post(Kind k, std::vector<CSint *> &terms) {
  int n = static_cast<int>(terms.size());
  if (k == Kind::Min) return cs_Min(terms.data(), n);
  if (k == Kind::Max) return cs_Max(terms.data(), n);
  if (k == Kind::MinBounds) return cs_MinBounds(terms.data(), n);
  if (k == Kind::MaxBounds) return cs_MaxBounds(terms.data(), n);
  // The listed forms take the terms as separate arguments after a count, and a vector can't be
  // spread into such a call, hence one written-out call for each size from 0 to 3.
  auto listed = k == Kind::VMin ? cs_VMin : cs_VMax;
  switch (n) {
    case 0: return listed(0);
    case 1: return listed(1, terms[0]);
    case 2: return listed(2, terms[0], terms[1]);
    case 3: return listed(3, terms[0], terms[1], terms[2]);
  }
  // Reached with four or more terms for a listed kind. The failure is recorded here because a null
  // result alone would look like a constructor that ran out of memory.
  ADD_FAILURE() << "no more than three listed terms";
  return nullptr;
}

// [lo, hi] without the holes.
struct Term {
  // The empty default for holes lets the tables write a plain interval as {5, 7} and add a list
  // just where values are missing.
  int lo, hi;
  std::vector<int> holes = {};
};

// Starts from the full interval and removes the holes one at a time: {3, 9, {4, 5, 6, 7, 8}} ends
// as the two values 3 and 9. Holes in the tables lie strictly inside the interval, so the bounds
// stay lo and hi. A removal that fails is reported but still gives a variable back.
CSint *make(const Term &t) {
  CSint *v = cs_createCSint(t.lo, t.hi);
  for (int h : t.holes) EXPECT_TRUE(rcsRemoveValue(v, h));
  return v;
}

// The defaulted comparison lets EXPECT_EQ check both ends at once, and the stream operator below
// makes a mismatch print as an interval.
struct Bounds {
  int lo, hi;
  bool operator==(const Bounds &) const = default;
};

// Reads the current bounds as a copy, so a value taken before a move can be compared with one
// taken after it.
Bounds boundsOf(CSint *v) { return {cs_getMin(v), cs_getMax(v)}; }

std::ostream &operator<<(std::ostream &os, const Bounds &b) {
  return os << "[" << b.lo << ", " << b.hi << "]";
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so spaces become
// underscores and other characters vanish: "min raising lo(M) raises every term" gives
// min_raising_loM_raises_every_term. Names within one table must still differ after this, since
// duplicates are rejected.
std::string testName(const char *name) {
  std::string s;
  // The cast below matters because isalnum is undefined for a negative char.
  for (const char *p = name; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p)))
      s += *p;
    else if (*p == ' ')
      s += '_';
  return s;
}

// ---- Posting -----------------------------------------------------------------------------

struct PostingCase {
  const char *name;
  Kind kind;
  std::vector<Term> terms;
  // Bounds expected for M, the variable the constructor returns, straight after posting.
  Bounds result;
};

// Must be defined before the tables that copy it: objects at namespace scope in one source file
// are initialised in order of definition, and a table placed above would copy a vector not yet
// built.
const std::vector<int> fourToEight = {4, 5, 6, 7, 8};

void PrintTo(const PostingCase &c, std::ostream *os) { *os << c.name; }

// A minimum spans from the smallest lower bound to the smallest upper bound, a maximum from the
// largest lower to the largest upper. For [3, 9] and [5, 7] that is [3, 7] and [5, 9]. Holes
// change neither result. With no terms, M is fixed at the neutral value, INT_MAX for a minimum and
// INT_MIN for a maximum.
const PostingCase postingCases[] = {
    {"min of two", Kind::Min, {{3, 9}, {5, 7}}, {3, 7}},
    {"vmin of two", Kind::VMin, {{3, 9}, {5, 7}}, {3, 7}},
    {"max of two", Kind::Max, {{3, 9}, {5, 7}}, {5, 9}},
    {"vmax of two", Kind::VMax, {{3, 9}, {5, 7}}, {5, 9}},
    {"min over holes", Kind::Min, {{3, 9, fourToEight}, {5, 7, {6}}, {4, 12}}, {3, 7}},
    {"max over holes", Kind::VMax, {{3, 9, fourToEight}, {5, 7, {6}}, {4, 12}}, {5, 12}},
    {"bounds min of two", Kind::MinBounds, {{3, 9}, {5, 7}}, {3, 7}},
    {"bounds max over holes", Kind::MaxBounds, {{3, 9, fourToEight}, {5, 7, {6}}, {4, 12}}, {5, 12}},
    {"min of one", Kind::Min, {{2, 6}}, {2, 6}},
    {"vmax of one", Kind::VMax, {{2, 6}}, {2, 6}},
    {"min of none", Kind::Min, {}, {INT_MAX, INT_MAX}},
    {"vmin of none", Kind::VMin, {}, {INT_MAX, INT_MAX}},
    {"max of none", Kind::Max, {}, {INT_MIN, INT_MIN}},
    {"vmax of none", Kind::VMax, {}, {INT_MIN, INT_MIN}},
    {"min at the 32 bit ends", Kind::Min, {{INT_MIN, 0}, {INT_MAX - 1, INT_MAX}}, {INT_MIN, 0}},
    {"max at the 32 bit ends", Kind::Max, {{INT_MIN, 0}, {INT_MAX - 1, INT_MAX}},
     {INT_MAX - 1, INT_MAX}},
    {"max of INT_MIN constants", Kind::VMax, {{INT_MIN, INT_MIN}, {INT_MIN, INT_MIN}},
     {INT_MIN, INT_MIN}},
};

class MinMaxPosting : public Solver, public ::testing::WithParamInterface<PostingCase> {};

TEST_P(MinMaxPosting, ResultSpansTheTermsBoundsWithoutHoles) {
  const PostingCase &c = GetParam();
  std::vector<CSint *> terms;
  for (const Term &t : c.terms) terms.push_back(make(t));
  // Saved ahead of posting, since building M must not narrow a term: the result is computed from
  // the terms and starts with nothing to tell them.
  std::vector<Bounds> before;
  for (CSint *t : terms) before.push_back(boundsOf(t));
  CSint *m = post(c.kind, terms);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(boundsOf(m), c.result);
  // The test takes a null _domain as the sign that M is a plain interval, even where the terms
  // have holes.
  EXPECT_EQ(m->_domain, nullptr);
  // Holds with no terms too: the fixed result still carries the constraint.
  EXPECT_EQ(cs_getNbConstraints(m), 1);
  for (size_t j = 0; j < terms.size(); ++j) {
    // Matters for a single term, where handing back the term itself would give the right bounds
    // but not a separate variable.
    EXPECT_NE(m, terms[j]);
    EXPECT_EQ(boundsOf(terms[j]), before[j]);
    EXPECT_EQ(cs_getNbConstraints(terms[j]), 1);
  }
  EXPECT_EQ(cs_getErr(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terms, MinMaxPosting, ::testing::ValuesIn(postingCases),
                         [](const auto &info) { return testName(info.param.name); });

// ---- Propagation scenarios ---------------------------------------------------------------

using Op = Narrowing;

struct Move {
  int var;  // a term's position, or -1 for the result
  Op op;
  // The new bound for SetMin and SetMax, the value itself for Fix and Remove.
  int value;
};

struct Scenario {
  // The name reaches testName, so it has to stay unique once punctuation is dropped.
  const char *name;
  bool max;
  std::vector<Term> terms;
  std::vector<Move> moves;
  bool ok;                     // whether every move succeeds
  Bounds result = {};          // when ok
  // Indexed by term without a size check, so a scenario marked ok needs one entry per term.
  // Failing scenarios leave this and result at their defaults, which are not read.
  std::vector<Bounds> after = {};
};

bool apply(CSint *v, const Move &mv) { return narrow(v, mv.op, mv.value); }

// Named for the values the term keeps, while the vector lists those taken out. It copies
// fourToEight and so has to follow it.
const std::vector<int> threeAndNine = fourToEight;  // [3, 9] holding 3 and 9
const std::vector<int> fiveAndSeven = {6};           // [5, 7] holding 5 and 7

void PrintTo(const Scenario &c, std::ostream *os) { *os << c.name; }

// Support is the recurring theme. Take terms {3, 9} and {5, 7} with M fixed at 6 as their minimum:
// both terms must be at least 6, which leaves 9 and 7, and neither can be 6, so the move fails.
// With 0..9 in place of the first term, 6 is available and the same move succeeds, giving [6, 9]
// and, for a second term 5..7, [6, 7].
const Scenario scenarios[] = {
    // Minimum.
    {"min term holding lo(M) rises", false, {{3, 9}, {5, 7}}, {{0, Op::SetMin, 6}}, true,
     {5, 7}, {{6, 9}, {5, 7}}},
    {"min term upper bound caps M", false, {{3, 9}, {5, 7}}, {{1, Op::SetMax, 6}}, true,
     {3, 6}, {{3, 9}, {5, 6}}},
    {"min raising lo(M) raises every term", false, {{3, 9}, {5, 7}}, {{-1, Op::SetMin, 6}}, true,
     {6, 7}, {{6, 9}, {6, 7}}},
    {"min other term holds lo(M)", false, {{4, 9}, {3, 9}}, {{0, Op::SetMin, 6}}, true,
     {3, 9}, {{6, 9}, {3, 9}}},
    {"min fixed M without support fails", false, {{3, 9, threeAndNine}, {5, 7, fiveAndSeven}},
     {{-1, Op::Fix, 6}}, false},
    {"min fixing a term inside fixes M", false, {{0, 9}, {5, 7}}, {{0, Op::Fix, 2}}, true,
     {2, 2}, {{2, 2}, {5, 7}}},
    {"min term fixed at its lower bound", false, {{2, 9}, {5, 7}}, {{0, Op::Fix, 2}}, true,
     {2, 2}, {{2, 2}, {5, 7}}},
    {"min term fixed at its upper bound", false, {{0, 4}, {5, 7}}, {{0, Op::Fix, 4}}, true,
     {4, 4}, {{4, 4}, {5, 7}}},
    {"min lowering hi(M) narrows no term", false, {{3, 9}, {5, 7}}, {{-1, Op::SetMax, 3}}, true,
     {3, 3}, {{3, 9}, {5, 7}}},
    {"min M fixed at its upper bound needs support", false, {{3, 9, threeAndNine}, {5, 7}},
     {{-1, Op::SetMin, 4}, {-1, Op::SetMax, 4}}, false},
    {"min fixing M at a held value", false, {{0, 9}, {5, 7}}, {{-1, Op::Fix, 6}}, true,
     {6, 6}, {{6, 9}, {6, 7}}},
    {"min removed values wake nothing", false, {{3, 9}, {5, 7}}, {{0, Op::Remove, 5}}, true,
     {3, 7}, {{3, 9}, {5, 7}}},
    // Maximum.
    {"max term holding hi(M) falls", true, {{3, 9}, {5, 7}}, {{0, Op::SetMax, 6}}, true,
     {5, 7}, {{3, 6}, {5, 7}}},
    {"max term lower bound lifts M", true, {{3, 9}, {5, 7}}, {{0, Op::SetMin, 8}}, true,
     {8, 9}, {{8, 9}, {5, 7}}},
    {"max lowering hi(M) lowers every term", true, {{3, 9}, {5, 7}}, {{-1, Op::SetMax, 6}}, true,
     {5, 6}, {{3, 6}, {5, 6}}},
    {"max other term holds hi(M)", true, {{3, 9}, {3, 8}}, {{1, Op::SetMax, 5}}, true,
     {3, 9}, {{3, 9}, {3, 5}}},
    {"max fixed M without support fails", true, {{3, 9, threeAndNine}, {4, 6, {5}}},
     {{-1, Op::Fix, 5}}, false},
    {"max fixing a term inside fixes M", true, {{0, 9}, {5, 7}}, {{0, Op::Fix, 8}}, true,
     {8, 8}, {{8, 8}, {5, 7}}},
    {"max term fixed inside above the others", true, {{0, 9}, {2, 4}}, {{0, Op::Fix, 6}},
     true, {6, 6}, {{6, 6}, {2, 4}}},
    // The term cut by hi(M) hands its old bound 9, above hi(M): it may have
    // held hi(M) on the way down, so hi(M) is recomputed from the terms.
    {"max term cut by M rescans", true, {{3, 9, threeAndNine}, {5, 7}}, {{-1, Op::SetMax, 8}},
     true, {5, 7}, {{3, 3}, {5, 7}}},
    {"max M fixed at its lower bound needs support", true, {{3, 9, threeAndNine}, {5, 7}},
     {{-1, Op::SetMax, 8}, {-1, Op::SetMin, 8}}, false},
    {"max raising lo(M) narrows no term", true, {{3, 9}, {5, 7}}, {{-1, Op::SetMin, 9}}, true,
     {9, 9}, {{3, 9}, {5, 7}}},
};

class MinMaxScenario : public Solver, public ::testing::WithParamInterface<Scenario> {};

TEST_P(MinMaxScenario, ArrayAndListedFormsPropagateAlike) {
  const Scenario &s = GetParam();
  // The bounds-consistent kinds are left out because some rows expect less narrowing than they do.
  // In "min lowering hi(M) narrows no term", M falls to 3 and the term [3, 9] keeps its bounds,
  // although it alone can reach 3.
  for (Kind k : s.max ? std::vector<Kind>{Kind::Max, Kind::VMax}
                      : std::vector<Kind>{Kind::Min, Kind::VMin}) {
    SCOPED_TRACE(k == Kind::Min || k == Kind::Max ? "array" : "listed");
    // Both forms run in one session, so the variables and constraint of the first are undone
    // before the second is posted. The restore at the end of the body comes while terms still
    // exists, which the array form needs.
    cs_saveContext();
    std::vector<CSint *> terms;
    for (const Term &t : s.terms) terms.push_back(make(t));
    CSint *m = post(k, terms);
    ASSERT_NE(m, nullptr);
    bool ok = true;
    // Stops at the first move that fails, leaving ok false. Two-move rows depend on order: raising
    // M to 4 takes 3 from the term {3, 9}, and only then does capping M at 4 find no term able to
    // equal it.
    for (const Move &mv : s.moves)
      if (!(ok = apply(mv.var < 0 ? m : terms[mv.var], mv))) break;
    EXPECT_EQ(ok, s.ok);
    if (s.ok) {
      EXPECT_EQ(boundsOf(m), s.result);
      for (size_t j = 0; j < terms.size(); ++j) EXPECT_EQ(boundsOf(terms[j]), s.after[j]) << j;
    }
    // Checked for failing scenarios as well: an inconsistent move is an ordinary outcome and must
    // not set the error code.
    EXPECT_EQ(cs_getErr(), 0);
    cs_restoreContext();
  }
}

INSTANTIATE_TEST_SUITE_P(Moves, MinMaxScenario, ::testing::ValuesIn(scenarios),
                         [](const auto &info) { return testName(info.param.name); });

// A term fixed strictly inside its bounds: lo(M) is raised before hi(M) is
// lowered, for both kinds.
TEST_F(Solver, FixedTermMovesTheResultsLowerBoundFirst) {
  // Fixing the first term, 0..9, at 6 moves both bounds of M. As a minimum with [5, 7], M goes
  // from [0, 7] to [5, 6]: lower bound 0 to 5, then upper 7 to 6. As a maximum with [2, 4], M goes
  // from [2, 9] to 6: after the lower bound reaches 6, the fall from 9 to 6 fixes M, hence
  // NewMaxEq.
  struct Case {
    Kind kind;
    int otherLo, otherHi;
    std::vector<SeenEvent> seen;  // var filled in below
  } cases[] = {
      {Kind::Min, 5, 7, {{nullptr, NewMin, 0, 5, 0, 1}, {nullptr, NewMax, 7, 6, 0, 1}}},
      {Kind::Max, 2, 4, {{nullptr, NewMin, 2, 6, 0, 1}, {nullptr, NewMaxEq, 9, 6, 0, 1}}},
  };
  // Taken by reference because the expected events are completed inside the loop.
  for (Case &c : cases) {
    cs_saveContext();
    std::vector<CSint *> terms = {cs_createCSint(0, 9), cs_createCSint(c.otherLo, c.otherHi)};
    CSint *m = post(c.kind, terms);
    Observer obs{1};
    postObserver(&obs, {m});
    // Discards anything logged while posting, so the comparison sees just the events caused by
    // fixing the term.
    eventLog.clear();
    ASSERT_TRUE(rcsSetValue(terms[0], 6));
    // M exists only once posted, so the table holds null until here.
    for (SeenEvent &e : c.seen) e.var = m;
    EXPECT_EQ(eventLog, c.seen);
    cs_restoreContext();
  }
}

TEST_F(Solver, MinOfOneIsANewVariableFollowingItsTerm) {
  std::vector<CSint *> terms = {cs_createCSint(2, 6)};
  CSint *m = post(Kind::Min, terms);
  ASSERT_NE(m, terms[0]);
  // Checks both directions on one pair: raising the term to 4 lifts M to [4, 6], then raising M to
  // 5 lifts the term to [5, 6].
  ASSERT_TRUE(rcsSetMin(terms[0], 4));
  EXPECT_EQ(boundsOf(m), (Bounds{4, 6}));
  ASSERT_TRUE(rcsSetMin(m, 5));
  EXPECT_EQ(boundsOf(terms[0]), (Bounds{5, 6}));
}

// ---- Exhaustive: every assignment of three small terms ---------------------------------
//
// Fixing the terms one by one, in either order, fixes M at their extreme;
// fixing M first at that extreme never loses the assignment; fixing M first
// at any other value fails by the time every term is fixed.

class MinMaxAssignments : public Solver, public ::testing::WithParamInterface<Kind> {};

TEST_P(MinMaxAssignments, PropagationAgreesWithTheDefinition) {
  // Small enough to try all 4 * 2 * 3 = 24 assignments. The hole at 2 is why the middle loop lists
  // 1 and 3 instead of counting.
  const Term doms[] = {{0, 3}, {1, 3, {2}}, {2, 4}};
  Kind k = GetParam();
  std::vector<CSint *> terms;
  for (const Term &t : doms) terms.push_back(make(t));
  CSint *m = post(k, terms);
  ASSERT_NE(m, nullptr);
  // [0, 3] for the minimum kinds and [2, 4] for the maximum kinds. It limits the wrong values
  // tried below and serves as the reference for complete undo.
  Bounds initial = boundsOf(m);
  for (int a = 0; a <= 3; ++a)
    for (int b : {1, 3})
      for (int c = 2; c <= 4; ++c) {
        SCOPED_TRACE(::testing::Message() << a << " " << b << " " << c);
        int vals[] = {a, b, c};
        // The expected extreme comes from a definition looked up by function name, independent of
        // the propagation being tested.
        int expect = static_cast<int>(valueOf(functionName(k), {a, b, c}));
        for (bool forward : {true, false}) {
          cs_saveContext();
          for (int i = 0; i < 3; ++i) {
            // Backward order visits terms 2, 1, 0, so the term that decides M is fixed early in
            // one pass and late in the other.
            int j = forward ? i : 2 - i;
            ASSERT_TRUE(rcsSetValue(terms[j], vals[j]));
          }
          EXPECT_TRUE(cs_isInstantiated(m));
          EXPECT_EQ(cs_getMin(m), expect);
          cs_restoreContext();
        }
        cs_saveContext();
        // Fixing M may already fix some terms; setting a term to the value it already has must
        // still succeed.
        ASSERT_TRUE(rcsSetValue(m, expect));
        for (int j = 0; j < 3; ++j) EXPECT_TRUE(rcsSetValue(terms[j], vals[j])) << j;
        cs_restoreContext();
        for (int other = initial.lo; other <= initial.hi; ++other) {
          if (other == expect) continue;
          cs_saveContext();
          // Failure may come from this step, when no term can support the value, or from a later
          // term. For 1, 3, 2 with minimum 1, trying M = 3 removes 1 from the first term, so
          // setting that term to 1 fails. The loop then stops, and the restore clears the failed
          // state.
          bool ok = rcsSetValue(m, other);
          for (int j = 0; j < 3 && ok; ++j) ok = rcsSetValue(terms[j], vals[j]);
          EXPECT_FALSE(ok) << other;
          cs_restoreContext();
        }
        // Each assignment has to leave M as it was found, or the next one would start from
        // narrowed domains.
        EXPECT_EQ(boundsOf(m), initial);
      }
}

std::string kindName(const ::testing::TestParamInfo<Kind> &info) {
  return functionName(info.param) + 3;  // without "cs_"
}

INSTANTIATE_TEST_SUITE_P(Kinds, MinMaxAssignments,
                         ::testing::Values(Kind::Min, Kind::VMin, Kind::Max, Kind::VMax, Kind::MinBounds,
                                           Kind::MaxBounds),
                         kindName);

// ---- Bounds-consistent forms ----------------------------------------------------------------
//
// The rule they add: the only term left that can reach M's far bound is
// narrowed to it, whichever event leaves it alone.

struct FarCase {
  const char *name;
  Kind kind;
  std::vector<Term> terms;
  std::vector<Move> moves;
  // No field says whether the moves succeed, because in this table they all must; the test asserts
  // it.
  std::vector<Bounds> after;  // the terms'
};

void PrintTo(const FarCase &c, std::ostream *os) { *os << c.name; }

// In the first row M must reach at least 5, the term [0, 3] can't, so [0, 9] becomes [5, 9]. In
// the "max fixing M" row the terms ending at 3 and 2 can't make 4, so the middle one is fixed at
// 4. The minimum rows mirror this with hi(M): once one term is at 7 and M at most 5, the other
// drops to [0, 5].
const FarCase farCases[] = {
    {"max raising lo(M)", Kind::MaxBounds, {{0, 3}, {0, 9}}, {{-1, Op::SetMin, 5}}, {{0, 3}, {5, 9}}},
    {"max term cut below lo(M)", Kind::MaxBounds, {{0, 9}, {0, 9}},
     {{-1, Op::SetMin, 5}, {0, Op::SetMax, 4}}, {{0, 4}, {5, 9}}},
    {"max term fixed below lo(M)", Kind::MaxBounds, {{0, 9}, {0, 9}},
     {{-1, Op::SetMin, 5}, {0, Op::Fix, 2}}, {{2, 2}, {5, 9}}},
    {"max fixing M", Kind::MaxBounds, {{0, 3}, {0, 9}, {1, 2}}, {{-1, Op::Fix, 4}},
     {{0, 3}, {4, 4}, {1, 2}}},
    {"min lowering hi(M)", Kind::MinBounds, {{6, 9}, {0, 9}}, {{-1, Op::SetMax, 4}}, {{6, 9}, {0, 4}}},
    {"min term rising above hi(M)", Kind::MinBounds, {{0, 9}, {0, 9}},
     {{-1, Op::SetMax, 5}, {0, Op::SetMin, 6}}, {{6, 9}, {0, 5}}},
    {"min term fixed above hi(M)", Kind::MinBounds, {{0, 9}, {0, 9}},
     {{-1, Op::SetMax, 5}, {1, Op::Fix, 7}}, {{0, 5}, {7, 7}}},
};

class MinMaxFarBound : public Solver, public ::testing::WithParamInterface<FarCase> {};

TEST_P(MinMaxFarBound, TheOnlyTermReachingItFollows) {
  const FarCase &c = GetParam();
  std::vector<CSint *> terms;
  for (const Term &t : c.terms) terms.push_back(make(t));
  CSint *m = post(c.kind, terms);
  ASSERT_NE(m, nullptr);
  // Asserted move by move, since the bounds compared afterwards mean nothing once propagation has
  // failed.
  for (const Move &mv : c.moves) ASSERT_TRUE(apply(mv.var < 0 ? m : terms[mv.var], mv));
  for (size_t j = 0; j < terms.size(); ++j) EXPECT_EQ(boundsOf(terms[j]), c.after[j]) << j;
}

INSTANTIATE_TEST_SUITE_P(Moves, MinMaxFarBound, ::testing::ValuesIn(farCases),
                         [](const auto &info) { return testName(info.param.name); });

// Random terms and results, holes included: every bound left has a support
// at every node of the search, and the solutions are exactly those of the
// definition.
TEST(MinMaxBounds, BoundsConsistentAtEveryNode) {
  // A fixed seed gives the same models on each run, so the model number in a failure trace is
  // enough to find it again.
  std::mt19937 rng(29);
  for (int model = 0; model < 600 && !::testing::Test::HasFailure(); ++model) {
    bool isMax = model % 2 == 1;
    int n = 1 + (int)(rng() % 3);
    std::vector<std::vector<int>> domains;
    // One domain more than there are terms: the last belongs to the result.
    for (int i = 0; i <= n; ++i) domains.push_back(brute::randomDomain(rng, 0, 5));
    cs_init();
    std::vector<CSint *> vars = variablesOf(domains);
    // A separate vector because the constructors receive a pointer to the terms alone. It outlives
    // the search, as cs_end runs before the body ends.
    std::vector<CSint *> terms(vars.begin(), vars.begin() + n);
    CSint *result = vars[n];
    auto holds = [&](const brute::Tuple &t) {
      // Looks at the first n values only; including t[n], the result, would let it count as one of
      // its own terms.
      auto [lo, hi] = std::minmax_element(t.begin(), t.begin() + n);
      return t[n] == (isMax ? *hi : *lo);
    };
    std::string shown = std::string(isMax ? "max" : "min") + " of model " + std::to_string(model);
    for (const std::vector<int> &d : domains) shown += " " + brute::show(d);
    SCOPED_TRACE(shown);
    check::all(vars, holds, std::vector<check::Level>(vars.size(), check::Level::Bounds), [&] {
      // The constructor makes its own M, so a result with a random domain, possibly with holes, is
      // brought in by equating the two. A null M counts as a failed post and skips the equality.
      CSint *m = isMax ? cs_MaxBounds(terms.data(), n) : cs_MinBounds(terms.data(), n);
      return m && cs_Eq(m, result);
    });
    cs_end();
  }
}

// Unlike the plain forms, which return a fixed neutral value for no terms, these return null and
// report an argument error.
TEST_F(Solver, BoundsFormsRefuseAnEmptyArray) {
  EXPECT_EQ(cs_MinBounds(nullptr, 0), nullptr);
  EXPECT_EQ(cs_getErr(), CS_ERR_ARGUMENT);
  // Clears the first error so that the second check can't pass on a leftover code.
  cs_initErr();
  EXPECT_EQ(cs_MaxBounds(nullptr, 0), nullptr);
  EXPECT_EQ(cs_getErr(), CS_ERR_ARGUMENT);
}

// ---- Undo ---------------------------------------------------------------------------------------

TEST_F(Solver, RestoringDetachesAndReleasesTheListedTerms) {
  CSint *x = cs_createCSint(3, 9), *y = cs_createCSint(5, 7);
  for (Kind k : {Kind::VMin, Kind::VMax}) {
    cs_saveContext();
    CSint *m = k == Kind::VMin ? cs_VMin(2, x, y) : cs_VMax(2, x, y);
    ASSERT_NE(m, nullptr);
    // Narrows both terms first, so the restore has bounds to undo as well as constraints: for the
    // minimum they become [6, 9] and [6, 7], for the maximum [3, 6] and [5, 6].
    ASSERT_TRUE(rcsSetValue(m, 6));
    cs_restoreContext();
    EXPECT_EQ(boundsOf(x), (Bounds{3, 9}));
    EXPECT_EQ(boundsOf(y), (Bounds{5, 7}));
    // The terms had no constraint before posting, so a null list means the one just posted was
    // detached.
    EXPECT_EQ(x->_constraints, nullptr);
    EXPECT_EQ(y->_constraints, nullptr);
    EXPECT_EQ(m->_constraints, nullptr);
  }
}

// Accepting keeps the copied list alive for the handlers that read it.
TEST_F(Solver, AcceptedListedTermsStayInUse) {
  CSint *x = cs_createCSint(3, 9), *y = cs_createCSint(5, 7);
  cs_saveContext();
  CSint *m = cs_VMax(2, x, y);
  // The narrowing comes after the accept on purpose: lowering M from 9 to 6 makes the handlers
  // walk the listed terms, and both upper bounds must follow.
  cs_acceptContext();
  ASSERT_TRUE(rcsSetMax(m, 6));
  EXPECT_EQ(boundsOf(x), (Bounds{3, 6}));
  EXPECT_EQ(boundsOf(y), (Bounds{5, 6}));
}

// ---- No memory --------------------------------------------------------------------------------

// Posts with the k-th allocation failing, for every k until posting needs
// no more: NULL, nothing left attached once the surrounding context is
// restored.
void sweep(Kind k, int n) {
  // Declared outside the callbacks because setup fills it, posting passes its storage to the array
  // forms, and the final check still reads the terms.
  std::vector<CSint *> terms;
  long points = sweepAllocationFailures(
      Session::PerRun,
      [&] {
        useFixedLocator();
        // Setup is repeated for the runs of the sweep, and pointers left from an earlier run must
        // not be mixed with new ones.
        terms.clear();
        for (int j = 0; j < n; ++j) terms.push_back(cs_createCSint(j, 9));
        // Saved after the terms are created, so restoring undoes a partial posting while the terms
        // remain to be inspected.
        cs_saveContext();
      },
      [&] { return post(k, terms); },
      [&](CSint *m, bool failed) {
        // A run in which no allocation failed must produce a result; the other runs must give
        // null.
        if (!failed) {
          EXPECT_NE(m, nullptr);
          return;
        }
        EXPECT_EQ(m, nullptr);
        cs_restoreContext();
        for (CSint *t : terms) EXPECT_EQ(t->_constraints, nullptr);
      });
  // Guards against a sweep that passes without having made any allocation fail.
  EXPECT_GT(points, 0) << "posting allocates nothing";
}

TEST(MinMaxNoMemory, EveryAllocationFailureReturnsNull) {
  for (Kind k : {Kind::Min, Kind::VMin, Kind::Max, Kind::VMax, Kind::MinBounds, Kind::MaxBounds}) {
    SCOPED_TRACE(static_cast<int>(k));
    sweep(k, 2);
    // With no terms, the sweep covers the allocations needed for the fixed result and its
    // constraint alone.
    if (k != Kind::MinBounds && k != Kind::MaxBounds) sweep(k, 0);  // the bounds forms need a term
  }
}

}  // namespace
