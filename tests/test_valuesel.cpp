// Value selectors: the alternatives each built-in selector gives, their state
// across calls, host selectors, and posting a selection.
#include <string>
#include <vector>

#include "support.h"

namespace {

// Indexed by the method code of a selection, so the order must follow the CS_VALUE_SELECTION
// codes: 0 reads as EQ and 5 as GT. Reordering either side alone would make the expected strings
// in the tables below disagree with the selectors.
const char *const methodNames[] = {"EQ", "NEQ", "LE", "LT", "GE", "GT"};

// Does no range check on the method, so call it only on a selection filled in by a call that
// answered true.
std::string text(const CSvalueSelection &s) {
  return std::string(methodNames[s.method]) + " " + std::to_string(s.value);
}

// Selector id over the one variable x, with the caller's state and the
// last selection.
struct Walk {
  CSint *array[1];
  CSvalueSelector *vs;
  // Has no value until init() runs, so next() must come after it. Each Walk has its own state,
  // while the selector record it looks up is shared and not freed here.
  int state;
  // -1 is no relation code, so s can't be passed to text() before next() has succeeded once.
  CSvalueSelection s = {-1, -1};
  Walk(CSint *x, int id) : array{x}, vs(cs_getValueSelector(id)) {}
  bool init() { return cs_initValueSelector(vs, 0, array, 1, &state); }
  bool next() { return cs_selectNextValue(&s, vs, 0, array, 1, &state); }
};

// Every alternative the selector gives for x, then the answer to one more call.
std::vector<std::string> alternatives(CSvalueSelector *vs, CSint *x) {
  // The variable sits at index 1 behind a null entry, so a selector that ignored its index
  // argument would not find x by luck.
  CSint *array[] = {nullptr, x};
  // An arbitrary start value: the results come out right only if the init call sets the state
  // itself.
  int state = -77;
  std::vector<std::string> seen;
  EXPECT_TRUE(cs_initValueSelector(vs, 1, array, 2, &state));
  // The limit of 50 keeps a selector that never finishes from hanging the test; its long list then
  // fails the comparison.
  CSvalueSelection s;
  while (seen.size() < 50 && cs_selectNextValue(&s, vs, 1, array, 2, &state)) seen.push_back(text(s));
  // The loop normally stops on a false answer, so this is a second call past the end. If it
  // answers true, the extra entry matches no expected list.
  if (cs_selectNextValue(&s, vs, 1, array, 2, &state)) seen.push_back("answered after the end");
  EXPECT_TRUE(cs_endValueSelector(vs, 1, array, 2, &state));
  return seen;
}

struct SelectorCase {
  const char *name;
  int id;
  std::vector<int> domain;  // the values; {lo, hi, -1} is the interval [lo, hi]
  std::vector<std::string> expected;
};

CSint *variableOf(const std::vector<int> &d) {
  // {3, 4, -1} becomes the interval from 3 to 4, while {2, 5, 9} goes to domainOf as three
  // separate values. A three-value set ending in -1 can't be written in the table, since it would
  // be read as an interval.
  if (d.size() == 3 && d[2] == -1) return cs_createCSint(d[0], d[1]);
  return domainOf(d);
}

class BuiltInSelector : public Solver, public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(BuiltInSelector, GivesItsAlternativesInOrderThenNoMore) {
  const SelectorCase &c = GetParam();
  CSint *x = variableOf(c.domain);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(alternatives(cs_getValueSelector(c.id), x), c.expected);
}

// The lower half comes from the midpoint rounded down: 0 to 9 splits at 4, and the whole int range
// has bounds summing to -1, so it splits at -1, where rounding toward zero would give 0. With an
// even number of values the median is the lower middle one, 4 for {1, 4, 6, 9}. A fixed variable
// gets a single alternative from the two-way selectors, as the second would leave it no value. The
// cases at the ends of the int range check that a cursor stepping past the last value doesn't wrap
// round.
const SelectorCase selectorCases[] = {
    {"MinToMaxWithHoles", CS_VALUE_SELECTOR_MIN_TO_MAX, {2, 5, 9}, {"EQ 2", "EQ 5", "EQ 9"}},
    {"MaxToMinWithHoles", CS_VALUE_SELECTOR_MAX_TO_MIN, {2, 5, 9}, {"EQ 9", "EQ 5", "EQ 2"}},
    {"MinToMaxFixed", CS_VALUE_SELECTOR_MIN_TO_MAX, {4}, {"EQ 4"}},
    {"MinToMaxAtTopOfRange", CS_VALUE_SELECTOR_MIN_TO_MAX, {2147483646, 2147483647, -1},
     {"EQ 2147483646", "EQ 2147483647"}},
    {"MaxToMinAtBottomOfRange", CS_VALUE_SELECTOR_MAX_TO_MIN, {-2147483647 - 1, -2147483647, -1},
     {"EQ -2147483647", "EQ -2147483648"}},
    {"LowerAndUpperPair", CS_VALUE_SELECTOR_LOWER_AND_UPPER, {3, 4, -1}, {"LE 3", "GT 3"}},
    {"LowerAndUpperInterval", CS_VALUE_SELECTOR_LOWER_AND_UPPER, {0, 9, -1}, {"LE 4", "GT 4"}},
    {"LowerAndUpperFixed", CS_VALUE_SELECTOR_LOWER_AND_UPPER, {5}, {"LE 5"}},
    {"LowerAndUpperWholeRange", CS_VALUE_SELECTOR_LOWER_AND_UPPER,
     {-2147483647 - 1, 2147483647, -1}, {"LE -1", "GT -1"}},
    {"UpperAndLowerPair", CS_VALUE_SELECTOR_UPPER_AND_LOWER, {3, 4, -1}, {"GE 4", "LT 4"}},
    {"UpperAndLowerInterval", CS_VALUE_SELECTOR_UPPER_AND_LOWER, {3, 6, -1}, {"GE 4", "LT 4"}},
    {"UpperAndLowerFixed", CS_VALUE_SELECTOR_UPPER_AND_LOWER, {5}, {"GE 5"}},
    {"MedianOfFour", CS_VALUE_SELECTOR_MEDIAN_AND_REST, {1, 4, 6, 9}, {"EQ 4", "NEQ 4"}},
    {"MedianOfThree", CS_VALUE_SELECTOR_MEDIAN_AND_REST, {1, 4, 6}, {"EQ 4", "NEQ 4"}},
    {"MedianOfTwo", CS_VALUE_SELECTOR_MEDIAN_AND_REST, {2, 7}, {"EQ 2", "NEQ 2"}},
    {"MedianFixed", CS_VALUE_SELECTOR_MEDIAN_AND_REST, {5}, {"EQ 5"}},
    {"MedianOfInterval", CS_VALUE_SELECTOR_MEDIAN_AND_REST, {10, 20, -1}, {"EQ 15", "NEQ 15"}},
};

// The name field becomes part of the test name, so it must be unique within the table and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Selectors, BuiltInSelector, ::testing::ValuesIn(selectorCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The one-per-value selectors read the domain at each call: a value removed
// between calls is skipped, the cursor carries on from where it was.
TEST_F(Solver, MinToMaxReadsTheDomainAtEachCall) {
  CSint *x = cs_createCSint(0, 5);
  Walk w(x, CS_VALUE_SELECTOR_MIN_TO_MAX);
  ASSERT_TRUE(w.init());
  ASSERT_TRUE(w.next());
  EXPECT_EQ(text(w.s), "EQ 0");
  // The cursor is one past the value just given, the place where the next search starts.
  EXPECT_EQ(w.state, 1);
  // With 1 and 2 gone the cursor at 1 points into a hole, so the next call must move up to 3 and
  // leave the cursor at 4.
  ASSERT_TRUE(cs_NEQ(x, 1));
  ASSERT_TRUE(cs_NEQ(x, 2));
  ASSERT_TRUE(w.next());
  EXPECT_EQ(text(w.s), "EQ 3");
  EXPECT_EQ(w.state, 4);
  ASSERT_TRUE(cs_GE(x, 5));  // the cursor lies below the domain now
  ASSERT_TRUE(w.next());
  EXPECT_EQ(text(w.s), "EQ 5");
  EXPECT_FALSE(w.next());
}

TEST_F(Solver, MaxToMinFollowsTheDomainDown) {
  int values[] = {-7, 0, 1000000000};
  CSint *x = cs_createCSintFromDomain(values, 3);
  Walk w(x, CS_VALUE_SELECTOR_MAX_TO_MIN);
  ASSERT_TRUE(w.init());
  ASSERT_TRUE(w.next());
  EXPECT_EQ(text(w.s), "EQ 1000000000");
  // This removes only the value already given, so the walk goes on with 0, across a gap of a
  // billion.
  ASSERT_TRUE(cs_LE(x, 0));
  ASSERT_TRUE(w.next());
  EXPECT_EQ(text(w.s), "EQ 0");
  ASSERT_TRUE(w.next());
  EXPECT_EQ(text(w.s), "EQ -7");
  EXPECT_FALSE(w.next());
}

// One record serves several selections at once: the state lives with the caller.
TEST_F(Solver, OneSelectorServesInterleavedSelections) {
  CSint *x = cs_createCSint(0, 2);
  CSint *y = cs_createCSint(10, 12);
  CSint *array[] = {x, y};
  CSvalueSelector *vs = cs_getValueSelector(CS_VALUE_SELECTOR_MAX_TO_MIN);
  int sx, sy;
  CSvalueSelection s;
  ASSERT_TRUE(cs_initValueSelector(vs, 0, array, 2, &sx));
  ASSERT_TRUE(cs_initValueSelector(vs, 1, array, 2, &sy));
  std::vector<std::string> seen;
  // The two walks alternate on one record. A position kept in the record instead of in sx and sy
  // would let one walk disturb the other and break the sequence 2, 12, 1, 11, 0, 10.
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(cs_selectNextValue(&s, vs, 0, array, 2, &sx));
    seen.push_back(text(s));
    ASSERT_TRUE(cs_selectNextValue(&s, vs, 1, array, 2, &sy));
    seen.push_back(text(s));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"EQ 2", "EQ 12", "EQ 1", "EQ 11", "EQ 0", "EQ 10"}));
}

TEST_F(Solver, EveryTwoWaySelectorStaysDoneAfterItsSecondAlternative) {
  CSint *x = cs_createCSint(0, 9);
  for (int id : {CS_VALUE_SELECTOR_LOWER_AND_UPPER, CS_VALUE_SELECTOR_UPPER_AND_LOWER,
                 CS_VALUE_SELECTOR_MEDIAN_AND_REST}) {
    // Selecting alone posts nothing, so x still has its ten values for each id.
    Walk w(x, id);
    ASSERT_TRUE(w.init());
    // For these selectors the state counts the alternatives given: 0 after init, 2 once both are
    // out.
    EXPECT_EQ(w.state, 0);
    ASSERT_TRUE(w.next());
    ASSERT_TRUE(w.next());
    EXPECT_EQ(w.state, 2);
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(w.next()) << id;
  }
}

TEST_F(Solver, OnlyTheFiveBuiltInIdsHaveSelectors) {
  for (int id = 0; id < 5; ++id) {
    CSvalueSelector *vs = cs_getValueSelector(id);
    ASSERT_NE(vs, nullptr);
    EXPECT_NE(vs->init, nullptr);
    EXPECT_NE(vs->next, nullptr);
    // The built-in records have no end hook, and ending a selection with them still answers true,
    // as alternatives() expects.
    EXPECT_EQ(vs->end, nullptr);
  }
  EXPECT_EQ(cs_getValueSelector(5), nullptr);
  EXPECT_EQ(cs_getValueSelector(-1), nullptr);
  EXPECT_NE(cs_getValueSelector(0), cs_getValueSelector(1));
}

// ---- Host selectors ----------------------------------------------------------------

struct HostLog {
  std::vector<std::string> calls;
};
// The hooks are plain functions whose ext argument carries the selection state, so they reach the
// log through this global. Point it at a live HostLog before any hook can run.
HostLog *hostLog;

bool hostInit(int index, CSint **, int size, void *ext) {
  hostLog->calls.push_back("init " + std::to_string(index) + "/" + std::to_string(size));
  *static_cast<int *>(ext) = 7;
  return true;
}
bool hostNext(CSvalueSelection *result, int index, CSint **, int, void *ext) {
  // A reference into the caller's state, so the increment below lasts until the next call.
  int &c = *static_cast<int *>(ext);
  // Logged before the end check, so the call that answers false leaves an entry too.
  hostLog->calls.push_back("next " + std::to_string(index) + " " + std::to_string(c));
  if (c > 8) return false;
  *result = {CS_VALUE_SELECTION_GE, c++};
  return true;
}
bool hostEnd(int index, CSint **, int, void *) {
  hostLog->calls.push_back("end " + std::to_string(index));
  // Answering false lets the test tell this hook's own answer from the true given when there is no
  // end hook.
  return false;
}

TEST_F(Solver, HostSelectorGetsItsCallsWithTheCallersState) {
  HostLog log;
  hostLog = &log;
  CSvalueSelector *vs = cs_createValueSelector(hostInit, hostNext, hostEnd);
  ASSERT_NE(vs, nullptr);
  CSint *array[] = {cs_createCSint(0, 9), cs_createCSint(0, 9)};
  // Starts at 0, so the 7 in the first "next" entry shows that init wrote to this variable.
  int state = 0;
  CSvalueSelection s;
  EXPECT_TRUE(cs_initValueSelector(vs, 1, array, 2, &state));
  EXPECT_TRUE(cs_selectNextValue(&s, vs, 1, array, 2, &state));
  EXPECT_EQ(text(s), "GE 7");
  EXPECT_TRUE(cs_selectNextValue(&s, vs, 1, array, 2, &state));
  EXPECT_FALSE(cs_selectNextValue(&s, vs, 1, array, 2, &state));
  EXPECT_FALSE(cs_endValueSelector(vs, 1, array, 2, &state));
  // init sets 7, the next two calls give 7 and 8, and the third sees 9 and refuses. The hooks get
  // the index 1 and init the size 2 just as the caller passed them.
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"init 1/2", "next 1 7", "next 1 8", "next 1 9", "end 1"}));
  cs_freeValueSelector(vs);
  cs_freeValueSelector(nullptr);
}

TEST_F(Solver, SelectorWithoutInitOrEndAnswersTrueForThem) {
  // hostNext is there only to fill the slot; no selection is asked for, so hostLog isn't needed.
  CSvalueSelector *vs = cs_createValueSelector(nullptr, hostNext, nullptr);
  ASSERT_NE(vs, nullptr);
  CSint *array[] = {cs_createCSint(0, 9)};
  int state = 0;
  EXPECT_TRUE(cs_initValueSelector(vs, 0, array, 1, &state));
  EXPECT_TRUE(cs_endValueSelector(vs, 0, array, 1, &state));
  cs_freeValueSelector(vs);
}

TEST_F(Solver, CreatingASelectorWithoutMemoryGivesNull) {
  installCountingNoMemoryHandler();
  // The first allocation from here on fails, so this must come right before the call under test.
  failAllocationAt(1);
  CSvalueSelector *vs = cs_createValueSelector(nullptr, hostNext, nullptr);
  stopFailingAllocations();
  EXPECT_EQ(vs, nullptr);
  EXPECT_EQ(noMemoryCalls(), 1);
  EXPECT_EQ(cs_getErr(), CS_ERR_NO_MEMORY);
}

// ---- Posting a selection --------------------------------------------------------------

struct PostCase {
  const char *name;
  CSvalueSelection selection;
  bool result;
  int min, max, nbElements;  // x over [0, 9] afterwards
};

class SelectValue : public Solver, public ::testing::WithParamInterface<PostCase> {};

TEST_P(SelectValue, PostsTheRelationOfItsCode) {
  const PostCase &c = GetParam();
  CSint *x = cs_createCSint(0, 9);
  // Saved before posting, so that the restore below can bring back all ten values, whether or not
  // the post succeeded.
  cs_saveContext();
  EXPECT_EQ(cs_selectValue(x, &c.selection), c.result);
  // After a refused selection the domain isn't examined, so the zeros in the failing rows are
  // never read.
  if (c.result) {
    EXPECT_EQ(cs_getMin(x), c.min);
    EXPECT_EQ(cs_getMax(x), c.max);
    EXPECT_EQ(cs_getNbElements(x), c.nbElements);
  }
  cs_restoreContext();
  EXPECT_EQ(cs_getNbElements(x), 10);
}

// Neq 4 makes a hole, keeping the bounds 0 and 9 with nine values, while Neq 0 moves the minimum
// to 1. The codes -1 and 6 lie just outside the valid range of 0 to 5.
const PostCase postCases[] = {
    {"Eq", {CS_VALUE_SELECTION_EQ, 4}, true, 4, 4, 1},
    {"EqOutside", {CS_VALUE_SELECTION_EQ, 12}, false, 0, 0, 0},
    {"Neq", {CS_VALUE_SELECTION_NEQ, 4}, true, 0, 9, 9},
    {"NeqBound", {CS_VALUE_SELECTION_NEQ, 0}, true, 1, 9, 9},
    {"Le", {CS_VALUE_SELECTION_LE, 4}, true, 0, 4, 5},
    {"LeBelow", {CS_VALUE_SELECTION_LE, -1}, false, 0, 0, 0},
    {"Lt", {CS_VALUE_SELECTION_LT, 4}, true, 0, 3, 4},
    {"LtMin", {CS_VALUE_SELECTION_LT, 0}, false, 0, 0, 0},
    {"Ge", {CS_VALUE_SELECTION_GE, 4}, true, 4, 9, 6},
    {"Gt", {CS_VALUE_SELECTION_GT, 4}, true, 5, 9, 5},
    {"GtMax", {CS_VALUE_SELECTION_GT, 9}, false, 0, 0, 0},
    {"CodeBelowRange", {-1, 4}, false, 0, 0, 0},
    {"CodeAboveRange", {6, 4}, false, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Codes, SelectValue, ::testing::ValuesIn(postCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Solver, BadRelationCodeChangesNothing) {
  CSint *x = cs_createCSint(0, 9);
  const int trail = _e._used;
  const CSvalueSelection bad = {42, 3};
  EXPECT_FALSE(cs_selectValue(x, &bad));
  // An unchanged count shows that the refused call recorded nothing to undo.
  EXPECT_EQ(_e._used, trail);
  EXPECT_EQ(cs_getNbElements(x), 10);
  // A bad code is reported by the false answer alone, unlike a failed allocation, which also sets
  // an error code.
  EXPECT_EQ(cs_getErr(), CS_ERR_NONE);
}

// A selection propagates like the relation it stands for.
TEST_F(Solver, SelectionPropagatesThroughConstraints) {
  CSint *x = cs_createCSint(0, 9);
  CSint *y = cs_createCSint(0, 9);
  ASSERT_TRUE(cs_Lt(x, y));
  const CSvalueSelection s = {CS_VALUE_SELECTION_GE, 6};
  // With x at least 6 and x < y, y must be at least 7, with no further call needed to bring that
  // about.
  ASSERT_TRUE(cs_selectValue(x, &s));
  EXPECT_EQ(cs_getMin(y), 7);
}

}  // namespace
