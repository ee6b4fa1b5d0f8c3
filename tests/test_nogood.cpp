// No-good sets: storing with subsumption, capacity and filters; propagation
// through the two watched elements; the set's life as a constraint record;
// and shortening by replay.
#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"

namespace {

// Short names for the relation codes, to keep the tables of elements below readable.
const int EQ = CS_VALUE_SELECTION_EQ, NEQ = CS_VALUE_SELECTION_NEQ, LE = CS_VALUE_SELECTION_LE,
          LT = CS_VALUE_SELECTION_LT, GE = CS_VALUE_SELECTION_GE, GT = CS_VALUE_SELECTION_GT;

// A no-good as text: "0=1 1<=3", elements "index op value".
std::string text(CSnoGood *g) {
  // Indexed by the method code, so the entries must stay in the order EQ, NEQ, LE, LT, GE, GT with
  // codes 0 to 5.
  static const char *const ops[] = {"=", "!=", "<=", "<", ">=", ">"};
  std::string s;
  for (int k = 0; k < cs_getNbNoGoodElements(g); ++k) {
    int index;
    CSvalueSelection sel;
    cs_getNoGoodElementAt(&index, &sel, g, k);
    if (k) s += ' ';
    s += std::to_string(index) + ops[sel.method] + std::to_string(sel.value);
  }
  return s;
}

// The set's no-goods from the head (newest or most recently fired) down.
std::vector<std::string> contents(CSnoGoodSet *set) {
  // Follows the next links from the head, so the result checks both which no-goods are stored and
  // their order.
  std::vector<std::string> out;
  for (CSnoGood *g = set->head; g; g = g->next) out.push_back(text(g));
  return out;
}

// Elements are written as method, value, index: {EQ, 1, 0} says that variable 0 equals 1 and
// prints as 0=1. A failed ASSERT leaves this helper but not the calling test.
void add(CSnoGoodSet *set, std::vector<NoGoodElement> elements) {
  ASSERT_TRUE(rcsAddNewNoGood(set, elements.data(), static_cast<int>(elements.size())));
}

// The watches waiting for vars[index] = value, newest first.
std::vector<WatchNode *> keyedWatches(CSnoGoodSet *set, int index, int value) {
  std::vector<WatchNode *> out;
  for (int s = 0; s < set->keySlots; ++s)
    if (set->keys[s].refs > 0 && set->keys[s].index == index && set->keys[s].value == value)
      for (WatchNode *n = set->keys[s].head; n; n = n->next) out.push_back(n);
  return out;
}

// Matches on the printed form and gives null when the set holds no such no-good.
CSnoGood *find(CSnoGoodSet *set, const std::string &t) {
  for (CSnoGood *g = set->head; g; g = g->next)
    if (text(g) == t) return g;
  return nullptr;
}

// N variables over [0, 9] and a set over them.
template <int N> class VariablesAndSet : public Solver {
 protected:
  void SetUp() override {
    // The base set-up runs first, since the variables and the set are created on top of it. A
    // failed ASSERT here keeps the test body from running with a null set.
    Solver::SetUp();
    for (auto &v : vars) v = cs_createCSint(0, 9);
    set = cs_createNoGoodSet(vars, N, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(set, nullptr);
  }
  CSint *vars[N];
  CSnoGoodSet *set = nullptr;
};

class NoGoods : public VariablesAndSet<3> {
 protected:
  // Bound to the array slots before SetUp fills them; as references they show the variables once
  // those are assigned.
  CSint *&x = vars[0], *&y = vars[1], *&z = vars[2];
};

// ---- Propagation ---------------------------------------------------------------------

TEST_F(NoGoods, LastUndecidedElementIsImposedFalse) {
  // The no-good forbids x = 1 together with y = 2. Once x is 1, y = 2 is the sole element still
  // open, so 2 leaves the domain of y.
  add(set, {{EQ, 1, 0}, {EQ, 2, 1}});
  ASSERT_TRUE(cs_EQ(x, 1));
  EXPECT_EQ(dom(y), "{0, 1, 3..9}");
}

TEST_F(NoGoods, EveryElementEntailedFails) {
  add(set, {{EQ, 1, 0}, {EQ, 2, 1}});
  // With y fixed at 2 the no-good leaves no room for x = 1, so the second decision has to be
  // refused.
  ASSERT_TRUE(cs_EQ(y, 2));
  EXPECT_FALSE(cs_EQ(x, 1));
}

TEST_F(NoGoods, RefutedElementKeepsTheNoGoodQuiet) {
  add(set, {{EQ, 1, 0}, {EQ, 2, 1}});
  // y can no longer be 2, so the no-good cannot come true. Fixing x then takes nothing more from
  // y, which keeps the 9 values left by the removal.
  ASSERT_TRUE(cs_NEQ(y, 2));
  ASSERT_TRUE(cs_EQ(x, 1));
  EXPECT_EQ(cs_getNbElements(y), 9);
}

// One relation on x, the interval x is narrowed to, and the outcome. The text in after is compared
// when the narrowing succeeds, so failing rows leave it empty.
struct UnaryCase {
  const char *name;
  int method, value;
  int lo, hi;  // x narrowed to [lo, hi] (an event on x wakes the set)
  bool result;
  const char *after;
};

class OneElement : public NoGoods, public ::testing::WithParamInterface<UnaryCase> {};

// A one-element no-good acts at the next event on its variable.
TEST_P(OneElement, ForbidsItsDecisionAtTheNextEvent) {
  const UnaryCase &c = GetParam();
  add(set, {{c.method, c.value, 0}});
  EXPECT_EQ(dom(x), "{0..9}");  // storing never propagates
  // Keeps the narrowing, and a possible failure, apart from the final check on the stored count.
  ASSERT_TRUE(cs_saveContext());
  // The lower bound is posted first, and the upper bound is skipped if that fails. For LE 3 with
  // [1, 9], raising the minimum to 1 wakes the set, which imposes x > 3 and leaves {4..9}.
  const bool r = cs_GE(x, c.lo) && cs_LE(x, c.hi);
  EXPECT_EQ(r, c.result);
  if (r) {
    EXPECT_EQ(dom(x), c.after);
  }
  cs_restoreContext();
  // Neither firing nor restoring removes a stored no-good.
  EXPECT_EQ(cs_getNbNoGoods(set), 1);
}

// An open element is imposed false: forbidding x != 5 fixes x at 5, forbidding x >= 6 leaves x at
// most 5. In the EQ row with [5, 5], x >= 5 wakes the set, which removes 5, and x <= 5 then has no
// value left.
const UnaryCase unaryCases[] = {
    {"LeUndecidedRaisesMin", LE, 3, 1, 9, true, "{4..9}"},
    {"LeEntailedFails", LE, 3, 0, 3, false, ""},
    {"LeRefutedDoesNothing", LE, 3, 4, 9, true, "{4..9}"},
    {"LtUndecided", LT, 3, 1, 9, true, "{3..9}"},
    {"GeUndecidedLowersMax", GE, 6, 1, 9, true, "{1..5}"},
    {"GeEntailedFails", GE, 6, 6, 9, false, ""},
    {"GtUndecided", GT, 6, 1, 9, true, "{1..6}"},
    {"EqUndecidedRemovesValue", EQ, 5, 1, 9, true, "{1..4, 6..9}"},
    {"EqEntailedFails", EQ, 5, 5, 5, false, ""},
    {"NeqUndecidedFixes", NEQ, 5, 1, 9, true, "5"},
    {"NeqEntailedFails", NEQ, 5, 6, 9, false, ""},
};

INSTANTIATE_TEST_SUITE_P(Relations, OneElement, ::testing::ValuesIn(unaryCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(NoGoods, WatchMovesFromTheMiddleAndSettlesTheLastElement) {
  add(set, {{EQ, 1, 0}, {EQ, 2, 1}, {EQ, 3, 2}});
  CSnoGood *g = set->head;
  EXPECT_EQ(g->_p1, 0);
  EXPECT_EQ(g->_p2, 1);
  ASSERT_TRUE(cs_EQ(x, 1));
  // Searched from (3 / 2 + 1) mod 3 = 2, skipping the other watch.
  EXPECT_EQ(g->_p1, 2);
  EXPECT_EQ(g->_p2, 1);
  EXPECT_TRUE(keyedWatches(set, 0, 1).empty());
  EXPECT_EQ(keyedWatches(set, 2, 3), std::vector<WatchNode *>{&g->watch[0]});
  EXPECT_EQ(cs_getNbElements(y), 10);
  ASSERT_TRUE(cs_EQ(z, 3));
  EXPECT_EQ(dom(y), "{0, 1, 3..9}");
}

// Watches are not trailed: after a restore they stay where they moved, and
// the no-good still fires in any order of decisions.
TEST_F(NoGoods, KeepsWorkingAfterRestore) {
  add(set, {{EQ, 1, 0}, {EQ, 2, 1}, {EQ, 3, 2}});
  const int c = cs_saveContext();
  // Moves the first watch from x to z; z = 3 then settles the no-good on y. After the restore the
  // watches are still on y and z although x, y and z are open again.
  ASSERT_TRUE(cs_EQ(x, 1));
  ASSERT_TRUE(cs_EQ(z, 3));
  cs_restoreContextUntil(c);
  ASSERT_TRUE(cs_saveContext());
  // Deciding the two watched variables must still find x as the last open element and remove 1
  // from it.
  ASSERT_TRUE(cs_EQ(y, 2));
  ASSERT_TRUE(cs_EQ(z, 3));
  EXPECT_EQ(dom(x), "{0, 2..9}");
  cs_restoreContext();
  ASSERT_TRUE(cs_EQ(z, 3));
  ASSERT_TRUE(cs_EQ(x, 1));
  EXPECT_EQ(dom(y), "{0, 1, 3..9}");
}

// Two elements on one variable: both watches sit in its list and one
// event moves both.
TEST_F(NoGoods, TwoElementsOnOneVariable) {
  add(set, {{GE, 3, 0}, {LE, 5, 0}, {EQ, 1, 1}});
  // This element is not watched, so its truth is noticed later: when x >= 3 holds, the search
  // finds no open element beside x <= 5. That one is imposed false, which raises x to 6.
  ASSERT_TRUE(cs_EQ(y, 1));
  ASSERT_TRUE(cs_GE(x, 3));
  EXPECT_EQ(dom(x), "{6..9}");
}

TEST_F(NoGoods, FiringMovesToTheHead) {
  // Each new no-good goes to the head, so 2=5 stands in front of the older pair.
  add(set, {{EQ, 1, 0}, {EQ, 1, 1}});
  add(set, {{EQ, 5, 2}});
  EXPECT_EQ(contents(set), (std::vector<std::string>{"2=5", "0=1 1=1"}));
  ASSERT_TRUE(cs_saveContext());
  // x = y runs before the set: both elements hold when the set looks.
  ASSERT_TRUE(cs_Eq(x, y));
  // The failure counts as firing and moves the pair to the head. The restore undoes the domains
  // but not this new order.
  EXPECT_FALSE(cs_EQ(x, 1));
  cs_restoreContext();
  EXPECT_EQ(contents(set), (std::vector<std::string>{"0=1 1=1", "2=5"}));
  // Imposing a negation that holds is no failure and fires nothing.
  ASSERT_TRUE(cs_EQ(x, 1));
  EXPECT_EQ(dom(y), "{0, 2..9}");
  EXPECT_EQ(contents(set), (std::vector<std::string>{"0=1 1=1", "2=5"}));
  // While busy is above zero, fireNoGood leaves the order alone. The same call moves 2=5 to the
  // head once the count is back at zero.
  ++set->busy;
  fireNoGood(find(set, "2=5"));
  EXPECT_EQ(contents(set), (std::vector<std::string>{"0=1 1=1", "2=5"}));
  --set->busy;
  fireNoGood(find(set, "2=5"));
  EXPECT_EQ(contents(set), (std::vector<std::string>{"2=5", "0=1 1=1"}));
}

// Unrelated variables never reach the set.
TEST_F(NoGoods, OtherVariablesDoNotWakeTheSet) {
  add(set, {{EQ, 1, 0}, {EQ, 2, 1}});
  CSint *other = cs_createCSint(0, 9);
  Observer obs;
  postObserver(&obs, {other});
  eventLog.clear();
  ASSERT_TRUE(cs_EQ(other, 3));
  ASSERT_TRUE(cs_EQ(z, 3));  // watched by the record, but by no no-good
  // Both watches are where storing put them, since neither event touched a variable they sit on.
  EXPECT_EQ(set->head->_p1, 0);
  EXPECT_EQ(set->head->_p2, 1);
}

// Equalities wait in the lists of their values: growing the table of
// values, and freeing the slots of removed no-goods, keeps every remaining
// no-good reachable from its values.
TEST_F(Solver, EqualitiesOfManyValuesStayWatchedAsNoGoodsComeAndGo) {
  CSint *v[] = {cs_createCSint(0, 99), cs_createCSint(0, 99)};
  CSnoGoodSet *set = cs_createNoGoodSet(v, 2, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(set, nullptr);
  for (int k = 0; k < 80; ++k) add(set, {{EQ, k, 0}, {EQ, k, 1}});
  // Removes the no-goods of even values, in the middle of probe runs.
  cs_filterNoGood(set, [](CSnoGoodSet *, CSnoGood *g, CSint **, int, void *) {
    int index;
    CSvalueSelection sel;
    cs_getNoGoodElementAt(&index, &sel, g, 0);
    return sel.value % 2 == 1;
  });
  ASSERT_EQ(cs_getNbNoGoods(set), 40);
  EXPECT_EQ(set->keysUsed, 80);
  for (int k = 0; k < 80; ++k) {
    ASSERT_TRUE(cs_saveContext());
    ASSERT_TRUE(cs_EQ(v[0], k));
    EXPECT_EQ(cs_isIn(v[1], k), k % 2 == 0) << k;
    cs_restoreContext();
  }
  cs_setMaxNbNoGoods(set, 1);
  EXPECT_EQ(set->keysUsed, 2);
  EXPECT_EQ(keyedWatches(set, 0, 79).size(), 1u);
  EXPECT_EQ(keyedWatches(set, 1, 79).size(), 1u);
  ASSERT_TRUE(cs_EQ(v[1], 79));
  EXPECT_FALSE(cs_isIn(v[0], 79));
}

// ---- Storing -------------------------------------------------------------------------

struct SubsumptionCase {
  // The no-goods are added in the order given; stored lists the survivors from the head down,
  // newest first.
  const char *name;
  std::vector<std::vector<NoGoodElement>> added;
  std::vector<std::string> stored;
};

class Subsumption : public NoGoods, public ::testing::WithParamInterface<SubsumptionCase> {};

TEST_P(Subsumption, OnlyPrefixesAreDetected) {
  for (const auto &g : GetParam().added) add(set, g);
  EXPECT_EQ(contents(set), GetParam().stored);
  EXPECT_EQ(cs_getNbNoGoods(set), static_cast<int>(GetParam().stored.size()));
}

// A prefix forbids everything its extensions forbid, so the longer no-good is redundant whichever
// comes first. In PrefixRemovesSeveral, adding 0=1 removes 0=1 1=2 and 0=1 1>2 but keeps 2<=4. In
// OrderMatters the same two elements in another order are no prefix, so both no-goods stay.
const SubsumptionCase subsumptionCases[] = {
    {"LongerAfterPrefixDropped", {{{EQ, 1, 0}}, {{EQ, 1, 0}, {EQ, 2, 1}}}, {"0=1"}},
    {"PrefixRemovesLonger", {{{EQ, 1, 0}, {EQ, 2, 1}}, {{EQ, 1, 0}}}, {"0=1"}},
    {"SameTwiceKeptOnce", {{{EQ, 1, 0}, {EQ, 2, 1}}, {{EQ, 1, 0}, {EQ, 2, 1}}}, {"0=1 1=2"}},
    {"OrderMatters", {{{EQ, 1, 0}, {EQ, 2, 1}}, {{EQ, 2, 1}, {EQ, 1, 0}}}, {"1=2 0=1", "0=1 1=2"}},
    {"PrefixRemovesSeveral",
     {{{EQ, 1, 0}, {EQ, 2, 1}}, {{LE, 4, 2}}, {{EQ, 1, 0}, {GT, 2, 1}}, {{EQ, 1, 0}}},
     {"0=1", "2<=4"}},
    {"MethodAndValueCount", {{{EQ, 1, 0}}, {{NEQ, 1, 0}}, {{EQ, 2, 0}}}, {"0=2", "0!=1", "0=1"}},
};

INSTANTIATE_TEST_SUITE_P(Prefixes, Subsumption, ::testing::ValuesIn(subsumptionCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(NoGoods, CapacityEvictsTheLeastRecentlyUseful) {
  // With room for two, the third addition drops the oldest, 0=1.
  cs_setMaxNbNoGoods(set, 2);
  add(set, {{EQ, 1, 0}});
  add(set, {{EQ, 2, 1}});
  add(set, {{EQ, 3, 2}});
  EXPECT_EQ(contents(set), (std::vector<std::string>{"2=3", "1=2"}));
  ASSERT_TRUE(cs_saveContext());
  // Firing puts 1=2 ahead of 2=3, so the next addition evicts 2=3 although it was stored later.
  EXPECT_FALSE(cs_EQ(y, 2));  // fires 1=2
  cs_restoreContext();
  add(set, {{EQ, 4, 0}});
  EXPECT_EQ(contents(set), (std::vector<std::string>{"0=4", "1=2"}));
  // The evicted no-goods forbid nothing any more; the stored ones still do.
  ASSERT_TRUE(cs_saveContext());
  EXPECT_TRUE(cs_EQ(z, 3));
  cs_restoreContext();
  // Still forbidden by the stored 0=4, whereas z = 3 above went through because 2=3 had been
  // evicted.
  EXPECT_FALSE(cs_EQ(x, 4));
}

TEST_F(NoGoods, SettingTheCapacity) {
  for (int k = 0; k < 5; ++k) add(set, {{EQ, k, 0}});
  // A negative capacity is ignored, and one above the current count evicts nothing.
  cs_setMaxNbNoGoods(set, -1);
  EXPECT_EQ(cs_getNbNoGoods(set), 5);
  cs_setMaxNbNoGoods(set, 7);
  EXPECT_EQ(set->max, 7);
  // Lowering the limit evicts at once from the tail: of 0=0 to 0=4 the two newest remain.
  cs_setMaxNbNoGoods(set, 2);
  EXPECT_EQ(contents(set), (std::vector<std::string>{"0=4", "0=3"}));
  // Zero lifts the limit, so the four additions below join the two that are left.
  cs_setMaxNbNoGoods(set, 0);
  EXPECT_EQ(set->max, 2147483647);
  for (int k = 5; k < 9; ++k) add(set, {{EQ, k, 0}});
  EXPECT_EQ(cs_getNbNoGoods(set), 6);
  // The evicted no-goods left their watch lists too.
  int watching = 0;
  // A one-element no-good puts both of its watches in the list of its variable: 6 no-goods give 12
  // nodes. A larger count would mean that evicted ones were still linked.
  for (WatchNode *n = set->watch[0]; n; n = n->next) ++watching;
  EXPECT_EQ(watching, 12);
}

TEST_F(NoGoods, ElementAccessOutsideTheNoGood) {
  // Relations and indices are parallel arrays, and the elements keep the given order: variable 2
  // comes before variable 0.
  CSvalueSelection sels[] = {{LE, 3}, {GT, 8}};
  int indices[] = {2, 0};
  cs_addNoGood(set, indices, sels, 2);
  CSnoGood *g = set->head;
  ASSERT_EQ(cs_getNbNoGoodElements(g), 2);
  EXPECT_EQ(text(g), "2<=3 0>8");
  int index = 5;
  // Recognisable values, to show that a position outside the no-good sets index to -1 and leaves
  // the selection untouched.
  CSvalueSelection sel = {9, 99};
  cs_getNoGoodElementAt(&index, &sel, g, 2);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(sel.method, 9);
  EXPECT_EQ(sel.value, 99);
  cs_getNoGoodElementAt(&index, &sel, g, -1);
  EXPECT_EQ(index, -1);
}

TEST_F(NoGoods, MalformedNoGoodsAreNotStored) {
  CSvalueSelection sels[] = {{EQ, 1}, {EQ, 2}};
  // The set has three variables, so indices run from 0 to 2; here 3, and below -1 and 7, fall
  // outside.
  int badIndex[] = {0, 3};
  cs_addNoGood(set, badIndex, sels, 2);
  int negIndex[] = {-1, 0};
  cs_addNoGood(set, negIndex, sels, 2);
  int indices[] = {0, 1};
  cs_addNoGood(set, indices, sels, 0);
  // The six relations use codes 0 to 5, so 6 is the first code without a meaning.
  CSvalueSelection badCode[] = {{EQ, 1}, {6, 2}};
  cs_addNoGood(set, indices, badCode, 2);
  NoGoodElement e[] = {{EQ, 1, 7}};
  // Turning down a malformed no-good still returns true; the result is false when memory runs out,
  // as a later test shows.
  EXPECT_TRUE(rcsAddNewNoGood(set, e, 1));
  EXPECT_EQ(cs_getNbNoGoods(set), 0);
}

// ---- Filter and destructor -------------------------------------------------------------

bool rejectAll(CSnoGoodSet *, CSnoGood *, CSint **, int, void *) { return false; }

// The filter is a plain function and cannot capture, so its log is reached through this pointer. A
// test must set it before keepShort can run.
std::vector<std::string> *filterSeen;
// Returning true keeps the no-good, so those with one element pass. The checks confirm that the
// filter receives the number of variables and the ext pointer given at creation.
bool keepShort(CSnoGoodSet *, CSnoGood *g, CSint **, int nbVars, void *ext) {
  EXPECT_EQ(nbVars, 3);
  EXPECT_EQ(*static_cast<int *>(ext), 42);
  filterSeen->push_back(text(g));
  return cs_getNbNoGoodElements(g) < 2;
}

TEST_F(Solver, FilterRejectingEverythingStoresNothing) {
  CSint *v[] = {cs_createCSint(0, 3)};
  CSnoGoodSet *set = cs_createNoGoodSet(v, 1, rejectAll, 0, nullptr, nullptr);
  NoGoodElement e[] = {{EQ, 1, 0}};
  // A rejection by the filter is not an error: the call succeeds, but the count stays at zero and
  // no watch is linked.
  EXPECT_TRUE(rcsAddNewNoGood(set, e, 1));
  EXPECT_EQ(cs_getNbNoGoods(set), 0);
  EXPECT_EQ(set->watch[0], nullptr);
}

TEST_F(Solver, FilterScreensStoringAndFilteringWalksOldestFirst) {
  CSint *v[] = {cs_createCSint(0, 3), cs_createCSint(0, 3), cs_createCSint(0, 3)};
  int ext = 42;
  std::vector<std::string> seen;
  filterSeen = &seen;
  CSnoGoodSet *set = cs_createNoGoodSet(v, 3, keepShort, 0, nullptr, &ext);
  add(set, {{EQ, 1, 0}, {EQ, 1, 1}});
  add(set, {{EQ, 2, 0}});
  // The filter sees both candidates but lets just the second one in.
  EXPECT_EQ(seen, (std::vector<std::string>{"0=1 1=1", "0=2"}));
  EXPECT_EQ(cs_getNbNoGoods(set), 1);
  // Without a filter the two-element no-good can enter, which gives the explicit filtering below
  // something to remove.
  set->filter = nullptr;
  add(set, {{EQ, 3, 0}, {EQ, 1, 1}});
  add(set, {{EQ, 1, 2}});
  seen.clear();
  cs_filterNoGood(set, keepShort);
  // The walk goes from the tail, the oldest, to the head, while contents lists the other way
  // round.
  EXPECT_EQ(seen, (std::vector<std::string>{"0=2", "0=3 1=1", "2=1"}));
  EXPECT_EQ(contents(set), (std::vector<std::string>{"2=1", "0=2"}));
  EXPECT_EQ(set->busy, 0);
}

// The initial -1 tells a destructor that never ran from one that saw an empty set.
struct DestructorLog {
  int calls = 0;
  int nbNoGoodsSeen = -1;
};
void logDestruction(CSnoGoodSet *set, void *ext) {
  auto *log = static_cast<DestructorLog *>(ext);
  ++log->calls;
  // Reads the set from inside the destructor, so its no-goods must still be counted at that
  // moment.
  log->nbNoGoodsSeen = cs_getNbNoGoods(set);
}

TEST_F(Solver, SetGoesWithTheContextThatCreatedIt) {
  CSint *v[] = {cs_createCSint(0, 3), cs_createCSint(0, 3)};
  DestructorLog log;
  const int c = cs_saveContext();
  CSnoGoodSet *set = cs_createNoGoodSet(v, 2, nullptr, 0, logDestruction, &log);
  ASSERT_NE(set, nullptr);
  add(set, {{EQ, 1, 0}, {EQ, 2, 1}});
  add(set, {{EQ, 0, 1}});
  // The set attaches once to its variable, however many no-goods it stores: two at this point.
  EXPECT_EQ(cs_getNbConstraints(v[0]), 1);
  cs_restoreContextUntil(c);
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.nbNoGoodsSeen, 2);
  EXPECT_EQ(v[0]->_constraints, nullptr);
  // With the set gone, x = 1 and y = 2, as the first no-good forbade them, can hold together.
  ASSERT_TRUE(cs_EQ(v[0], 1));  // nothing watches any more
  EXPECT_TRUE(cs_EQ(v[1], 2));
}

class NoGoodSetLife : public Solver {};

TEST_F(NoGoodSetLife, DestructorRunsAtEnd) {
  DestructorLog log;
  CSint *v[] = {cs_createCSint(0, 3)};
  CSnoGoodSet *set = cs_createNoGoodSet(v, 1, nullptr, 0, logDestruction, &log);
  add(set, {{LE, 1, 0}});
  // Ends the session with no context restored, while the log is still in scope for the destructor
  // to write to.
  cs_end();
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.nbNoGoodsSeen, 1);
}

TEST_F(Solver, CreationRefusesBadArguments) {
  CSint *v[] = {cs_createCSint(0, 3)};
  EXPECT_EQ(cs_createNoGoodSet(v, 0, nullptr, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(cs_createNoGoodSet(nullptr, 1, nullptr, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(cs_createNoGoodSet(v, 1, nullptr, -1, nullptr, nullptr), nullptr);
  // The refusals leave no constraint behind on the variable.
  EXPECT_EQ(cs_getNbConstraints(v[0]), 0);
}

// ---- Running out of memory ---------------------------------------------------------------

TEST_F(Solver, CreationWithoutMemoryGivesNullAndNeverCallsTheDestructor) {
  useFixedLocator();
  DestructorLog log;
  CSint *v[] = {cs_createCSint(0, 3), cs_createCSint(0, 3)};
  const int c = cs_saveContext();
  long points = sweepAllocationFailures(
      Session::Current, [] {}, [&] { return cs_createNoGoodSet(v, 2, nullptr, 0, logDestruction, &log); },
      [&](CSnoGoodSet *set, bool failed) {
        EXPECT_EQ(set == nullptr, failed);
        if (!failed) return;
        // The sweep stays in one session, so each failed attempt is undone here and the context
        // reopened. It must come back as the same c, because later restores use that number.
        cs_restoreContextUntil(c);
        ASSERT_EQ(cs_saveContext(), c);
        EXPECT_EQ(v[0]->_constraints, nullptr);
      });
  EXPECT_GT(points, 0);
  cs_restoreContextUntil(c);
  EXPECT_EQ(log.calls, 1);  // only the set that was handed out
}

TEST_F(NoGoods, StoringWithoutMemoryKeepsTheSetAsItWas) {
  installCountingNoMemoryHandler();
  add(set, {{EQ, 1, 0}, {EQ, 2, 1}});
  NoGoodElement e[] = {{EQ, 3, 2}};
  // Armed again before each call. The first entry point reports the failure by returning false;
  // for the second, the handler count of 2 shows that its failure was noticed.
  failAllocationAt(1);
  EXPECT_FALSE(rcsAddNewNoGood(set, e, 1));
  failAllocationAt(1);
  CSvalueSelection sel[] = {{EQ, 3}};
  int idx[] = {2};
  cs_addNoGood(set, idx, sel, 1);
  stopFailingAllocations();
  EXPECT_EQ(noMemoryCalls(), 2);
  EXPECT_EQ(contents(set), (std::vector<std::string>{"0=1 1=2"}));
  // The no-good stored earlier still propagates after the failed additions.
  ASSERT_TRUE(cs_EQ(x, 1));
  EXPECT_EQ(dom(y), "{0, 1, 3..9}");
}

// The table of values grows before anything changes: without memory the
// no-good is not stored and the set is as it was.
TEST_F(NoGoods, GrowingTheValuesWithoutMemoryKeepsTheSetAsItWas) {
  installCountingNoMemoryHandler();
  add(set, {{LE, 1, 2}});
  NoGoodElement e[] = {{EQ, 1, 0}, {EQ, 2, 1}};
  failAllocationAt(2);  // the no-good itself, then the table
  EXPECT_FALSE(rcsAddNewNoGood(set, e, 2));
  stopFailingAllocations();
  EXPECT_EQ(noMemoryCalls(), 1);
  EXPECT_EQ(contents(set), (std::vector<std::string>{"2<=1"}));
  EXPECT_EQ(set->keySlots, 0);
  add(set, {{EQ, 1, 0}, {EQ, 2, 1}});
  ASSERT_TRUE(cs_EQ(y, 2));
  EXPECT_EQ(dom(x), "{0, 2..9}");
}

// ---- Reduction -------------------------------------------------------------------------

class Reduction : public VariablesAndSet<4> {
 protected:
  // The no-good a=1 b=2 c=3 d=4 over the first n variables.
  std::vector<NoGoodElement> chain(int n) {
    std::vector<NoGoodElement> g;
    for (int k = 0; k < n; ++k) g.push_back({EQ, k + 1, k});
    return g;
  }
  // Reduction replays the decisions, so the two counts and the domains must be as before once it
  // returns. It suits tests in which the variables start with their full domains.
  void expectReduced(const std::vector<std::string> &after) {
    const int contexts = _c._used;
    const int trail = _e._used;
    rcsReduceNoGood(set);
    EXPECT_EQ(contents(set), after);
    EXPECT_EQ(_c._used, contexts);
    EXPECT_EQ(_e._used, trail);
    for (CSint *v : vars) EXPECT_EQ(dom(v), "{0..9}");
  }
};

TEST_F(Reduction, AllElementsPostUnchanged) {
  add(set, chain(3));
  expectReduced({"0=1 1=2 2=3"});
  // Posting a = 1, b = 2, c = 3 never fails, so nothing can be dropped, but the no-good is marked
  // as dealt with.
  EXPECT_TRUE(set->head->reduced);
}

TEST_F(Reduction, FirstElementFailingUnchanged) {
  // The very first decision fails in the replay. The domain of this variable is no longer full, so
  // expectReduced cannot be used and the context count is compared by hand.
  ASSERT_TRUE(cs_NEQ(vars[0], 1));
  add(set, chain(3));
  const int contexts = _c._used;
  rcsReduceNoGood(set);
  EXPECT_EQ(contents(set), (std::vector<std::string>{"0=1 1=2 2=3"}));
  EXPECT_EQ(_c._used, contexts);
}

TEST_F(Reduction, DropsTheElementsTheFailureDoesNotNeed) {
  // The failure comes at c = 3 and needs a = 1. The element b = 2 plays no part, and d = 4 lies
  // beyond the failure, so both go.
  postForbid({vars[0], vars[2]}, {1, 3});
  add(set, chain(4));
  expectReduced({"0=1 2=3"});
  // The shortened no-good watches its new elements.
  CSnoGood *g = set->head;
  EXPECT_EQ(g->_p1, 0);
  EXPECT_EQ(g->_p2, 1);
  ASSERT_TRUE(cs_EQ(vars[0], 1));
  EXPECT_FALSE(cs_isIn(vars[2], 3));
}

TEST_F(Reduction, ShrinksToTheFailingElementAlone) {
  ASSERT_TRUE(cs_saveContext());
  postForbid({vars[2]}, {3});
  add(set, chain(3));
  rcsReduceNoGood(set);
  EXPECT_EQ(contents(set), (std::vector<std::string>{"2=3"}));
  // With a single element left, both watches sit on position 0.
  EXPECT_EQ(set->head->_p2, 0);
}

// A no-good shrunk to a new first element keeps its place for prefix
// subsumption: the walk meets the no-goods that begin alike in list order,
// removing the longer ones until it meets a prefix.
TEST_F(Reduction, ShrunkNoGoodSubsumesFromItsPlace) {
  ASSERT_TRUE(cs_saveContext());
  postForbid({vars[2]}, {3});
  add(set, {{EQ, 1, 0}, {EQ, 9, 3}});
  add(set, {{EQ, 3, 2}, {EQ, 4, 3}, {EQ, 1, 1}});
  add(set, chain(3));
  add(set, {{EQ, 3, 2}, {EQ, 4, 3}, {EQ, 5, 0}});
  set->head->reduced = true;
  rcsReduceNoGood(set);
  ASSERT_EQ(contents(set),
            (std::vector<std::string>{"2=3 3=4 0=5", "2=3", "2=3 3=4 1=1", "0=1 3=9"}));
  add(set, {{EQ, 3, 2}, {EQ, 4, 3}});
  // The no-goods that began with 0=1 are still all found.
  add(set, {{EQ, 1, 0}, {EQ, 9, 3}});
  EXPECT_EQ(contents(set), (std::vector<std::string>{"2=3", "2=3 3=4 1=1", "0=1 3=9"}));
  EXPECT_EQ(cs_getNbNoGoods(set), 3);
}

TEST_F(Reduction, NeededNeighbourKeepsTheWholeNoGood) {
  // Here the failure at c = 3 needs b = 2, the element just before it. The no-good then stays
  // whole, even though a = 1 and d = 4 have no part in the failure.
  postForbid({vars[1], vars[2]}, {2, 3});
  add(set, chain(4));
  expectReduced({"0=1 1=2 2=3 3=4"});
}

TEST_F(Reduction, PassStopsAtTheFirstNoGoodItCannotShorten) {
  postForbid({vars[0], vars[2]}, {1, 3});
  // Stored first, so it ends at the tail: the list is newest first, and a pass starts at the head.
  add(set, {{EQ, 5, 3}, {EQ, 5, 1}});  // third: waits for a later pass
  add(set, {{EQ, 7, 3}, {EQ, 7, 1}});  // second: posts, not shortened
  add(set, chain(3));                  // head: shortened
  rcsReduceNoGood(set);
  EXPECT_EQ(contents(set), (std::vector<std::string>{"0=1 2=3", "3=7 1=7", "3=5 1=5"}));
  EXPECT_TRUE(set->head->reduced);
  EXPECT_TRUE(set->head->next->reduced);
  EXPECT_FALSE(set->tail->reduced);
  // The first two are marked by now, so this pass reaches the tail.
  rcsReduceNoGood(set);
  EXPECT_TRUE(set->tail->reduced);
}

TEST_F(Reduction, ReplayFiringANoGoodDoesNotReorderTheList) {
  add(set, {{LE, 2, 1}});
  add(set, chain(3));
  // Posting 1=2 fires 1<=2 (which stays at the tail) and fails, also at the
  // base: the chain shrinks to 1=2 in place.
  rcsReduceNoGood(set);
  EXPECT_EQ(contents(set), (std::vector<std::string>{"1=2", "1<=2"}));
  // Shortening the head does not end the pass, so the tail is handled in the same call.
  EXPECT_TRUE(set->tail->reduced);
}

}  // namespace
