// Bad calls: constructors, relations and search drivers given NULL where a
// variable or an array is required, or called while the library is not
// initialised, return their failure value and change nothing. Also the
// const array parameters, seen from C++.
#include <cctype>
#include <climits>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace {

// These two do nothing and exist so that cs_findAll and cs_minimize get a valid callback. With
// everything else in order, a failing call can be put down to the NULL variable or the closed
// library.
void noSolution(CSint **, int) {}
void noCost(CSint **, int, CSint *) {}
// Returns the lowest index whose variable is free, so for fixed, free, free the result is 1. It
// serves as the variable chooser of the criteria and value selector drivers, and firstCol reuses
// it for a matrix row.
int firstFree(CSint **array, int size) {
  for (int i = 0; i < size; ++i)
    if (cs_isFree(array[i])) return i;
  // Negative means that no variable is left to choose; 0 could not say this, being a valid index.
  return -1;
}
// The value is its own criterion, which gives the drivers a valid function that depends on nothing
// else.
int byValue(int, int value) { return value; }
// Row 0 is right for the matrices of these tables, which are built with a single row.
int firstRow(CSint ***, int, int) { return 0; }
// Chooses within one row by handing the row and its length to firstFree, so -1 again means that
// nothing in it is free.
int firstCol(int, CSint **row, int n) { return firstFree(row, n); }
int byCell(int, int, int value) { return value; }
// The event handlers from here to conflicted accept whatever they are told. The event cases pass
// them as the valid handler while a variable is NULL or the session is closed.
bool anyKnown(CSint **, int, void *) { return true; }
bool eachKnown(int, int, CSint **, int, void *) { return true; }
bool changed(CSint *, int, int, CSint **, int, void *) { return true; }
bool conflicted(CSint *, int, CSvalueSelection *, CSint **, int, void *) { return true; }

// A call whose variable arguments are a and b (an array holds both); true
// when it returned its failure value. A call on one variable ignores b.
struct BadCall {
  // Used three ways: as the label of the generated test, in its failure output, and as the key
  // that EveryPublicFunctionIsInTheTables looks up. It must therefore be the exact public name,
  // unless the row is an extra form such as cs_ClauseNegative.
  const char *name;
  // A plain function pointer, so the table's lambdas cannot capture; what they need comes from a,
  // b, the file's constants or their own locals.
  bool (*failed)(CSint *a, CSint *b);
  // When set, the test skips the call with a good a and a NULL b. That call would be valid:
  // cs_EQ(x, 0) has nothing to reject and would act on x.
  bool oneVariable = false;  // b is not used
  // Put into the expected State after the bad calls, so a call that reports another code than the
  // one given here fails the comparison, and so does one that reports a code where CS_ERR_NONE is
  // given.
  int err = CS_ERR_NONE;     // the error code it reports (the additions report theirs)
};

// One array shared by the whole file. It has static storage, so the pointer pairOf returns stays
// valid after the case returns, which Stale::pair depends on.
CSint *pair[2];
// Overwrites the shared array and returns it, so a second call changes what the first result
// shows. Two calls in one expression, as in the cs_Inverse case, work because both store the same
// a and b.
CSint **pairOf(CSint *a, CSint *b) {
  pair[0] = a;
  pair[1] = b;
  return pair;
}
// Valid contents for whichever const int array a call wants: weights, table values, a set of
// values or a tuple. Rows that take one element, such as the cardinality ones, read just the 1.
const int coeffs[2] = {1, 2};

// Each row makes a call that is in order apart from a and b, and turns its result into true for
// failure. The same rows run twice: with NULL variables in an open session, and with variables of
// an ended one. Calls that return nothing end in ", true", so for them the proof is the State
// comparison in the test.
const BadCall badCalls[] = {
    {"cs_Eq", [](CSint *a, CSint *b) { return !cs_Eq(a, b); }},
    {"cs_Neq", [](CSint *a, CSint *b) { return !cs_Neq(a, b); }},
    {"cs_Le", [](CSint *a, CSint *b) { return !cs_Le(a, b); }},
    {"cs_Ge", [](CSint *a, CSint *b) { return !cs_Ge(a, b); }},
    {"cs_Lt", [](CSint *a, CSint *b) { return !cs_Lt(a, b); }},
    {"cs_Gt", [](CSint *a, CSint *b) { return !cs_Gt(a, b); }},
    {"cs_DiffLE", [](CSint *a, CSint *b) { return !cs_DiffLE(a, b, 0); }, false, CS_ERR_ARGUMENT},
    {"cs_LinLE", [](CSint *a, CSint *b) { return !cs_LinLE(pairOf(a, b), coeffs, 2, 0); }, false,
     CS_ERR_ARGUMENT},
    {"cs_EQ", [](CSint *a, CSint *) { return !cs_EQ(a, 0); }, true},
    {"cs_NEQ", [](CSint *a, CSint *) { return !cs_NEQ(a, 0); }, true},
    {"cs_LE", [](CSint *a, CSint *) { return !cs_LE(a, 0); }, true},
    {"cs_GE", [](CSint *a, CSint *) { return !cs_GE(a, 0); }, true},
    {"cs_LT", [](CSint *a, CSint *) { return !cs_LT(a, 0); }, true},
    {"cs_GT", [](CSint *a, CSint *) { return !cs_GT(a, 0); }, true},
    {"cs_AllNeq", [](CSint *a, CSint *b) { return !cs_AllNeq(pairOf(a, b), 2); }},
    {"cs_Add", [](CSint *a, CSint *b) { return !cs_Add(a, b); }},
    {"cs_Sub", [](CSint *a, CSint *b) { return !cs_Sub(a, b); }},
    {"cs_Mul", [](CSint *a, CSint *b) { return !cs_Mul(a, b); }},
    {"cs_VMul", [](CSint *a, CSint *b) { return !cs_VMul(2, a, b); }},
    {"cs_Div", [](CSint *a, CSint *b) { return !cs_Div(a, b); }},
    {"cs_VDiv", [](CSint *a, CSint *b) { return !cs_VDiv(2, a, b); }},
    {"cs_Sigma", [](CSint *a, CSint *b) { return !cs_Sigma(pairOf(a, b), 2); }},
    {"cs_VAdd", [](CSint *a, CSint *b) { return !cs_VAdd(2, a, b); }},
    {"cs_VSub", [](CSint *a, CSint *b) { return !cs_VSub(2, a, b); }},
    {"cs_ScalProd", [](CSint *a, CSint *b) { return !cs_ScalProd(pairOf(a, b), coeffs, 2); }},
    {"cs_VScalProd", [](CSint *a, CSint *b) { return !cs_VScalProd(2, a, b, 1, 2); }},
    {"cs_Abs", [](CSint *a, CSint *) { return !cs_Abs(a); }, true},
    {"cs_Min", [](CSint *a, CSint *b) { return !cs_Min(pairOf(a, b), 2); }},
    {"cs_VMin", [](CSint *a, CSint *b) { return !cs_VMin(2, a, b); }},
    {"cs_Max", [](CSint *a, CSint *b) { return !cs_Max(pairOf(a, b), 2); }},
    {"cs_VMax", [](CSint *a, CSint *b) { return !cs_VMax(2, a, b); }},
    {"cs_ReifEq", [](CSint *a, CSint *b) { return !cs_ReifEq(a, b); }},
    {"cs_ReifNeq", [](CSint *a, CSint *b) { return !cs_ReifNeq(a, b); }},
    {"cs_ReifLt", [](CSint *a, CSint *b) { return !cs_ReifLt(a, b); }},
    {"cs_ReifLe", [](CSint *a, CSint *b) { return !cs_ReifLe(a, b); }},
    {"cs_ReifGt", [](CSint *a, CSint *b) { return !cs_ReifGt(a, b); }},
    {"cs_ReifGe", [](CSint *a, CSint *b) { return !cs_ReifGe(a, b); }},
    {"cs_ReifEQ", [](CSint *a, CSint *) { return !cs_ReifEQ(a, 0); }, true},
    {"cs_ReifNEQ", [](CSint *a, CSint *) { return !cs_ReifNEQ(a, 0); }, true},
    {"cs_ReifLT", [](CSint *a, CSint *) { return !cs_ReifLT(a, 0); }, true},
    {"cs_ReifLE", [](CSint *a, CSint *) { return !cs_ReifLE(a, 0); }, true},
    {"cs_ReifGT", [](CSint *a, CSint *) { return !cs_ReifGT(a, 0); }, true},
    {"cs_ReifGE", [](CSint *a, CSint *) { return !cs_ReifGE(a, 0); }, true},
    {"cs_Regular",
     [](CSint *a, CSint *b) {
       // One state times two values gives two entries, and both lead back to state 0.
       static int transitions[2] = {0, 0};  // one state, two values, both looping
       // State 0 is the start state passed below and also the final one, so the automaton has no
       // reason of its own to reject the call.
       static int finals[1] = {0};
       return !cs_Regular(pairOf(a, b), 2, transitions, 1, 2, 0, finals, 1);
     }},
    {"cs_Element", [](CSint *a, CSint *) { return !cs_Element(a, coeffs, 2); }, true},
    {"cs_Index", [](CSint *a, CSint *b) { return !cs_Index(pairOf(a, b), 2, 0); }},
    {"cs_IfEq", [](CSint *a, CSint *b) { return !cs_IfEq(a, b, 0, 0); }},
    {"cs_IfNeq", [](CSint *a, CSint *b) { return !cs_IfNeq(a, b, 0, 0); }},
    {"cs_InArray", [](CSint *a, CSint *) { return !cs_InArray(a, coeffs, 2); }, true},
    {"cs_NotInArray", [](CSint *a, CSint *) { return !cs_NotInArray(a, coeffs, 2); }, true},
    {"cs_InInterval", [](CSint *a, CSint *) { return !cs_InInterval(a, 0, 5); }, true},
    {"cs_NotInInterval", [](CSint *a, CSint *) { return !cs_NotInInterval(a, 20, 30); }, true},
    {"cs_Occur", [](CSint *a, CSint *b) { return !cs_Occur(a, 0, pairOf(a, b), 2); }},
    {"cs_OccurConstraints", [](CSint *a, CSint *b) { return !cs_OccurConstraints(a, 0, pairOf(a, b), 2); }},
    {"cs_OccurDomain", [](CSint *a, CSint *b) { return !cs_OccurDomain(0, pairOf(a, b), 2); }},
    {"cs_VarElement", [](CSint *a, CSint *b) { return !cs_VarElement(a, pairOf(a, b), 2); }},
    {"cs_VarElementRange", [](CSint *a, CSint *b) { return !cs_VarElementRange(a, pairOf(a, b), 2); }},
    {"cs_search", [](CSint *a, CSint *b) { return !cs_search(pairOf(a, b), 2, cs_findFreeVar); }},
    {"cs_searchFail", [](CSint *a, CSint *b) { return !cs_searchFail(pairOf(a, b), 2, cs_findFreeVar, 3); }},
    {"cs_Vsearch", [](CSint *a, CSint *b) { return !cs_Vsearch(2, a, b, cs_findFreeVar); }},
    {"cs_findAll", [](CSint *a, CSint *b) { return !cs_findAll(pairOf(a, b), 2, cs_findFreeVar, noSolution); }},
    {"cs_minimize", [](CSint *a, CSint *b) { return !cs_minimize(pairOf(a, b), 2, cs_findFreeVar, a, noCost); }},
    {"cs_searchCriteria", [](CSint *a, CSint *b) { return !cs_searchCriteria(pairOf(a, b), 2, firstFree, byValue); }},
    {"cs_searchCriteriaFail",
     [](CSint *a, CSint *b) { return !cs_searchCriteriaFail(pairOf(a, b), 2, firstFree, byValue, 3); }},
    {"cs_searchMatrix",
     [](CSint *a, CSint *b) {
       // A matrix of one row and two columns, so a NULL in either argument is met as a cell of row
       // 0.
       CSint **rows[1] = {pairOf(a, b)};
       return !cs_searchMatrix(rows, 1, 2, firstRow, firstCol, byCell);
     }},
    {"cs_searchMatrixFail",
     [](CSint *a, CSint *b) {
       // Same one by two matrix as in the case above; the driver differs by its last argument, 3.
       CSint **rows[1] = {pairOf(a, b)};
       return !cs_searchMatrixFail(rows, 1, 2, firstRow, firstCol, byCell, 3);
     }},
    {"cs_selectValue",
     [](CSint *a, CSint *) {
       // Value 0 lies inside the test variable's range of 0 to 9, so the selection itself is no
       // cause of failure.
       const CSvalueSelection s = {CS_VALUE_SELECTION_EQ, 0};
       return !cs_selectValue(a, &s);
     },
     true},
    {"cs_searchValueSelectorFail",
     [](CSint *a, CSint *b) {
       // Built-in selectors can be fetched without a session, so these stay valid when the row
       // runs after cs_end. A selector from cs_createValueSelector would be NULL there and would
       // hide what is being tested.
       CSvalueSelector *vs[2] = {cs_getValueSelector(0), cs_getValueSelector(0)};
       return !cs_searchValueSelectorFail(pairOf(a, b), vs, 2, firstFree, 0, nullptr);
     }},
    {"cs_searchValueSelectorRestartNG",
     [](CSint *a, CSint *b) {
       // Fetched from the built-in ones for the same reason as in the case above: the failure must
       // not come from a NULL selector.
       CSvalueSelector *vs[2] = {cs_getValueSelector(0), cs_getValueSelector(0)};
       return !cs_searchValueSelectorRestartNG(
           pairOf(a, b), vs, 2, firstFree, [](void *) { return 4; }, nullptr, 0, nullptr, nullptr);
     }},
    {"cs_AllDifferentDom", [](CSint *a, CSint *b) { return !cs_AllDifferentDom(pairOf(a, b), 2); },
     false, CS_ERR_ARGUMENT},
    {"cs_AllDifferentBounds", [](CSint *a, CSint *b) { return !cs_AllDifferentBounds(pairOf(a, b), 2); },
     false, CS_ERR_ARGUMENT},
    {"cs_AllDifferentExceptDom",
     [](CSint *a, CSint *b) { return !cs_AllDifferentExceptDom(pairOf(a, b), 2, 0); }, false,
     CS_ERR_ARGUMENT},
    {"cs_Circuit", [](CSint *a, CSint *b) { return !cs_Circuit(pairOf(a, b), 2, 0); }, false,
     CS_ERR_ARGUMENT},
    {"cs_Subcircuit", [](CSint *a, CSint *b) { return !cs_Subcircuit(pairOf(a, b), 2, 0); }, false,
     CS_ERR_ARGUMENT},
    {"cs_Inverse", [](CSint *a, CSint *b) { return !cs_Inverse(pairOf(a, b), 0, pairOf(a, b) + 1, 0, 1); },
     false, CS_ERR_ARGUMENT},
    {"cs_Table", [](CSint *a, CSint *b) { return !cs_Table(pairOf(a, b), 2, coeffs, 1); }, false,
     CS_ERR_ARGUMENT},
    {"cs_NotInTable", [](CSint *a, CSint *b) { return !cs_NotInTable(pairOf(a, b), 2, coeffs, 1); },
     false, CS_ERR_ARGUMENT},
    {"cs_ElementDom", [](CSint *a, CSint *) { return !cs_ElementDom(a, coeffs, 2); }, true,
     CS_ERR_ARGUMENT},
    {"cs_Clause", [](CSint *a, CSint *b) { return !cs_Clause(pairOf(a, b), 2, nullptr, 0); }, false, CS_ERR_ARGUMENT},
    {"cs_ClauseNegative", [](CSint *a, CSint *b) { return !cs_Clause(nullptr, 0, pairOf(a, b), 2); }, false, CS_ERR_ARGUMENT},
    {"cs_ReifClause", [](CSint *a, CSint *b) { return !cs_ReifClause(&a, 1, nullptr, 0, b); }, false, CS_ERR_ARGUMENT},
    {"cs_ReifConjunction", [](CSint *a, CSint *b) { return !cs_ReifConjunction(nullptr, 0, &a, 1, b); }, false, CS_ERR_ARGUMENT},
    {"cs_AtMostK", [](CSint *a, CSint *b) { return !cs_AtMostK(pairOf(a, b), 2, 1); }, false, CS_ERR_ARGUMENT},
    {"cs_AtLeastK", [](CSint *a, CSint *b) { return !cs_AtLeastK(pairOf(a, b), 2, 1); }, false, CS_ERR_ARGUMENT},
    {"cs_ExactlyK", [](CSint *a, CSint *b) { return !cs_ExactlyK(pairOf(a, b), 2, 1); }, false, CS_ERR_ARGUMENT},
    {"cs_LexLe", [](CSint *a, CSint *b) { return !cs_LexLe(&a, &b, 1); }, false, CS_ERR_ARGUMENT},
    {"cs_LexLt", [](CSint *a, CSint *b) { return !cs_LexLt(&a, &b, 1); }, false, CS_ERR_ARGUMENT},
    {"cs_GlobalCardinality",
     [](CSint *a, CSint *b) {
       // Here a is the counted variable and b the count. The call with NULL and x tests the first
       // array, and the call with x and NULL tests the second.
       CSint *counts[1] = {b};
       return !cs_GlobalCardinality(&a, 1, coeffs, counts, 1);
     }, false, CS_ERR_ARGUMENT},
    {"cs_GlobalCardinalityClosed",
     [](CSint *a, CSint *b) {
       // The roles are swapped against the case above: a is the count and b the counted variable.
       CSint *counts[1] = {a};
       return !cs_GlobalCardinalityClosed(&b, 1, coeffs, counts, 1);
     }, false, CS_ERR_ARGUMENT},
    {"cs_Diffn",
     [](CSint *a, CSint *b) {
       // The arrays hold a and b in opposite order, so a single NULL stands at index 0 of one and
       // index 1 of the other. The last two array arguments reuse the same two arrays, so it is
       // met there as well.
       CSint *xs[2] = {a, b}, *ys[2] = {b, a};
       return !cs_Diffn(xs, ys, xs, ys, 2);
     }, false, CS_ERR_ARGUMENT},
    {"cs_getFailureWeight", [](CSint *a, CSint *) { return cs_getFailureWeight(a) == -1; }, true,
     CS_ERR_ARGUMENT},
    {"cs_createNoGoodSet",
     [](CSint *a, CSint *b) {
       // The NULLs after the variables are optional arguments: the no-good cases of nullCalls pass
       // the same ones and expect a set back.
       return !cs_createNoGoodSet(pairOf(a, b), 2, nullptr, 0, nullptr, nullptr);
     }},
    {"cs_findFreeVar", [](CSint *a, CSint *b) { return !cs_findFreeVar(pairOf(a, b), 2); }},
    {"cs_findFreeVarNbElements", [](CSint *a, CSint *b) { return !cs_findFreeVarNbElements(pairOf(a, b), 2); }},
    {"cs_findFreeVarNbElementsMin",
     [](CSint *a, CSint *b) { return !cs_findFreeVarNbElementsMin(pairOf(a, b), 2); }},
    {"cs_findFreeVarNbConstraints",
     [](CSint *a, CSint *b) { return !cs_findFreeVarNbConstraints(pairOf(a, b), 2); }},
    {"cs_Cumulative",
     [](CSint *a, CSint *b) {
       // The three arrays are filled alike, so a NULL a or b appears at the same index in each of
       // them.
       static CSint *starts[2], *durations[2], *resources[2];
       starts[0] = durations[0] = resources[0] = a;
       starts[1] = durations[1] = resources[1] = b;
       // Both variables are tried as the last argument. With a NULL and b good, the first call has
       // a NULL there and in the arrays, the second in the arrays alone. The third has no tasks,
       // so its NULL last argument is the one thing left to reject. The && stops at the first call
       // that does not fail.
       return !cs_Cumulative(starts, durations, resources, 2, a) &&
              !cs_Cumulative(starts, durations, resources, 2, b) &&
              !cs_Cumulative(starts, durations, resources, 0, nullptr);
     }},
    {"cs_Disjunctive",
     [](CSint *a, CSint *b) {
       // Task 0 takes a for its start and its duration, task 1 takes b, so either NULL spoils both
       // arrays at one index.
       static CSint *starts[2], *durations[2];
       starts[0] = durations[0] = a;
       starts[1] = durations[1] = b;
       return !cs_Disjunctive(starts, durations, 2);
     }},
    {"cs_Unary",
     [](CSint *a, CSint *b) {
       // Same layout as the cs_Disjunctive case, but this call also reports CS_ERR_ARGUMENT, which
       // the row states below.
       static CSint *starts[2], *durations[2];
       starts[0] = durations[0] = a;
       starts[1] = durations[1] = b;
       return !cs_Unary(starts, durations, 2);
     },
     false, CS_ERR_ARGUMENT},
    {"cs_CumulativeStrong",
     [](CSint *a, CSint *b) {
       // Filled as in the cs_Cumulative case: index 0 of each array is a, index 1 is b.
       static CSint *starts[2], *durations[2], *resources[2];
       starts[0] = durations[0] = resources[0] = a;
       starts[1] = durations[1] = resources[1] = b;
       // With a NULL and b good, the second call has a good last argument, so it fails for the
       // array element alone; with b NULL the first call does that job.
       return !cs_CumulativeStrong(starts, durations, resources, 2, a) &&
              !cs_CumulativeStrong(starts, durations, resources, 2, b);
     },
     false, CS_ERR_ARGUMENT},
    // The event constructors that return nothing must attach nothing: the
    // test compares the links of its variable.
    {"cs_eventAllKnown", [](CSint *a, CSint *b) { return !cs_eventAllKnown(pairOf(a, b), 2, anyKnown, nullptr); }},
    {"cs_eventKnown", [](CSint *a, CSint *b) { return !cs_eventKnown(pairOf(a, b), 2, eachKnown, nullptr); }},
    {"cs_eventNewMin", [](CSint *a, CSint *b) { return cs_eventNewMin(pairOf(a, b), 2, changed, nullptr), true; }},
    {"cs_eventNewMax", [](CSint *a, CSint *b) { return cs_eventNewMax(pairOf(a, b), 2, changed, nullptr), true; }},
    {"cs_eventNeq", [](CSint *a, CSint *b) { return cs_eventNeq(pairOf(a, b), 2, changed, nullptr), true; }},
    {"cs_eventConflict",
     [](CSint *a, CSint *b) { return cs_eventConflict(pairOf(a, b), 2, conflicted, nullptr), true; }},
};

// What a bad call must leave as it was.
struct State {
  // stateOf fills these by position, so their order here and in its braces must stay the same. As
  // all five are int, a swap would compile unnoticed.
  int variables, trail, contexts, err, links;
  // The defaulted comparison covers every field, so a field added to State is compared without
  // further work once stateOf fills it.
  bool operator==(const State &) const = default;
};

// Takes the snapshot that the tests compare before and after. Create the test's variables first:
// they are counted too, and one made after the snapshot would look like a change caused by the bad
// call. The domain of x is not part of it, so some tests check that with dom.
State stateOf(CSint *x) {
  // With x NULL the link count is taken as 0 without asking the library.
  return {_v._used, _e._used, _c._used, cs_getErr(), x ? cs_getNbConstraints(x) : 0};
}

// The tests create variables without calling cs_init, so they need the Solver fixture to have
// opened the library. OutsideSession below does without that fixture and opens its own session.
class BadCalls : public Solver, public ::testing::WithParamInterface<BadCall> {};

// Runs a row with both variables NULL, then with one NULL on either side, and compares a single
// snapshot at the end. Whatever any of the calls left behind, such as a link on x, shows up there.
TEST_P(BadCalls, NullVariablesFailAndChangeNothing) {
  CSint *x = cs_createCSint(0, 9);
  // Taken after x exists, so that x itself is part of the baseline.
  State before = stateOf(x);
  // Both NULL: this is the call that a check of the first argument alone would already stop.
  EXPECT_TRUE(GetParam().failed(nullptr, nullptr));
  // One good variable beside a NULL one (as a failed constructor's result
  // kept in an array): each argument and each element is checked.
  EXPECT_TRUE(GetParam().failed(nullptr, x));
  // For a row on one variable, x in the first place makes a correct call, which would succeed and
  // might change x.
  if (!GetParam().oneVariable) {
    EXPECT_TRUE(GetParam().failed(x, nullptr));
  }
  // The error code is the one field allowed to move, and only to the code given in the row. The
  // other four must equal the values taken before the calls.
  before.err = GetParam().err;
  EXPECT_EQ(stateOf(x), before);
}

// Variables of an ended session are stale: a call made before the next
// cs_init must not touch them.
TEST_P(BadCalls, ACallWhileNotInitialisedFails) {
  // Must be created while the session is open, since cs_createCSint returns NULL after cs_end and
  // the test would then repeat the NULL case.
  CSint *stale = cs_createCSint(0, 9);
  cs_end();
  // The same variable serves as both arguments; neither is NULL, so the failure has to come from
  // the closed library. The reported error code is not compared here.
  EXPECT_TRUE(GetParam().failed(stale, stale));
  // A call that opened the library by itself instead of failing would be noticed here.
  EXPECT_EQ(_v._first, nullptr) << "the call initialised something";
}

// The generator names each test after its function. googletest accepts letters, digits and
// underscores and wants the names unique within a suite, so a second row for one function needs a
// label of its own, as cs_ClauseNegative has.
INSTANTIATE_TEST_SUITE_P(PublicCalls, BadCalls, ::testing::ValuesIn(badCalls),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Every other pointer argument -------------------------------------------------------
//
// Function pointers, records, value arrays, texts and streams: NULL where
// the header does not give it a meaning is a bad call too. Each case calls
// its function with one such argument NULL at a time (the others valid, x a
// free variable over [0, 9]) and tells whether every call gave the failure
// value; the test also checks that nothing changed.

bool noSelection(CSvalueSelection *, int, CSint **, int, void *) { return false; }
// Returns 4 at every call, and is the valid fifth argument of cs_searchValueSelectorRestartNG
// while some other argument is NULL.
int noLimit(void *) { return 4; }
// The valid filter for cs_filterNoGood when the set is the NULL argument.
bool keepAll(CSnoGoodSet *, CSnoGood *, CSint **, int, void *) { return true; }

struct NullCall {
  const char *name;
  // Gets one good variable and makes all its calls itself, in contrast to BadCall, where the test
  // chooses which variable is NULL.
  bool (*failed)(CSint *x);
  bool makesASet = false;  // posts the no-good set it needs: x gains a link
};

// A valid selector for the rows whose fault lies in another argument.
CSvalueSelector *ascending() { return cs_getValueSelector(CS_VALUE_SELECTOR_MIN_TO_MAX); }

// Rows with several calls join them with &&, so the row is true when each call failed, and the
// first one that did not fail ends the row. For functions that return nothing the row yields true,
// and the test's comparison of State and domain decides.
const NullCall nullCalls[] = {
    {"cs_createNamedCSint", [](CSint *) { return !cs_createNamedCSint(0, 1, nullptr); }},
    {"cs_createCSintFromDomain", [](CSint *) { return !cs_createCSintFromDomain(nullptr, 2); }},
    {"cs_setName",
     [](CSint *x) {
       // First a NULL variable, then a NULL name for x. As x was created without a name,
       // cs_getName must still give NULL at the end.
       cs_setName(nullptr, "n");
       cs_setName(x, nullptr);
       return cs_getName(x) == nullptr;
     }},
    {"cs_getName", [](CSint *) { return cs_getName(nullptr) == nullptr; }},
    {"cs_getMin", [](CSint *) { return cs_getMin(nullptr) == 0; }},
    {"cs_getMax", [](CSint *) { return cs_getMax(nullptr) == 0; }},
    {"cs_getNbElements", [](CSint *) { return cs_getNbElements(nullptr) == 0; }},
    {"cs_getNbConstraints", [](CSint *) { return cs_getNbConstraints(nullptr) == 0; }},
    {"cs_isFree", [](CSint *) { return !cs_isFree(nullptr); }},
    {"cs_isInstantiated", [](CSint *) { return !cs_isInstantiated(nullptr); }},
    {"cs_getValue", [](CSint *) { return cs_getValue(nullptr) == 0; }},
    {"cs_getNextValue", [](CSint *) { return cs_getNextValue(nullptr, 3) == INT_MAX; }},
    {"cs_getPreviousValue", [](CSint *) { return cs_getPreviousValue(nullptr, 3) == INT_MIN; }},
    {"cs_isIn", [](CSint *) { return !cs_isIn(nullptr, 3); }},
    {"cs_getDomain", [](CSint *) { return cs_getDomain(nullptr) == nullptr; }},
    {"cs_backtrack", [](CSint *x) { return cs_backtrack(x, 1, nullptr), true; }},
    {"cs_backtrackExt", [](CSint *x) { return cs_backtrackExt(x, x, nullptr), true; }},
    {"cs_printf", [](CSint *) { return cs_printf(nullptr), true; }},
    {"cs_fprintf",
     [](CSint *) {
       // Nothing can be read back from a NULL stream, so the check is that the call returns.
       cs_fprintf(nullptr, "text");
       // A variable argument that is NULL prints as (null).
       return printed([](FILE *f) { cs_fprintf(f, nullptr); }).empty() &&
              printed([](FILE *f) {
                // The casts give the variadic call the pointer types its directives read. %A takes
                // two arguments, the array and its size 2, and prints one (null) for the whole
                // array, not one per element.
                cs_fprintf(f, "%D %T %A.", (CSint *)nullptr, (CSint *)nullptr, (CSint **)nullptr, 2);
              }) == "(null) (null) (null).";
     }},
    {"cs_search", [](CSint *x) { return !cs_search(pairOf(x, x), 2, nullptr); }},
    {"cs_searchFail", [](CSint *x) { return !cs_searchFail(pairOf(x, x), 2, nullptr, 3); }},
    {"cs_Vsearch", [](CSint *x) { return !cs_Vsearch(2, x, x, (FindFreeVarFunc) nullptr); }},
    {"cs_findAll",
     [](CSint *x) {
       // One function is NULL per call and the other valid, so a check that is missing for either
       // of them is found.
       return !cs_findAll(pairOf(x, x), 2, nullptr, noSolution) &&
              !cs_findAll(pairOf(x, x), 2, cs_findFreeVar, nullptr);
     }},
    {"cs_minimize",
     [](CSint *x) {
       // Here x is both a search variable and the cost, so the NULL function is the only fault.
       return !cs_minimize(pairOf(x, x), 2, nullptr, x, noCost) &&
              !cs_minimize(pairOf(x, x), 2, cs_findFreeVar, x, nullptr);
     }},
    {"cs_searchCriteria",
     [](CSint *x) {
       // The chooser is NULL first, the criterion second.
       return !cs_searchCriteria(pairOf(x, x), 2, nullptr, byValue) &&
              !cs_searchCriteria(pairOf(x, x), 2, firstFree, nullptr);
     }},
    {"cs_searchCriteriaFail",
     [](CSint *x) {
       return !cs_searchCriteriaFail(pairOf(x, x), 2, nullptr, byValue, 3) &&
              !cs_searchCriteriaFail(pairOf(x, x), 2, firstFree, nullptr, 3);
     }},
    {"cs_searchMatrix",
     [](CSint *x) {
       // The matrix is valid for the first three calls, which leave out one function each; the
       // fourth passes a NULL matrix with all functions present.
       CSint **rows[1] = {pairOf(x, x)};
       return !cs_searchMatrix(rows, 1, 2, nullptr, firstCol, byCell) &&
              !cs_searchMatrix(rows, 1, 2, firstRow, nullptr, byCell) &&
              !cs_searchMatrix(rows, 1, 2, firstRow, firstCol, nullptr) &&
              !cs_searchMatrix(nullptr, 1, 2, firstRow, firstCol, byCell);
     }},
    {"cs_searchMatrixFail",
     [](CSint *x) {
       // Built once and used by the three calls, each of which leaves out another function.
       CSint **rows[1] = {pairOf(x, x)};
       return !cs_searchMatrixFail(rows, 1, 2, nullptr, firstCol, byCell, 3) &&
              !cs_searchMatrixFail(rows, 1, 2, firstRow, nullptr, byCell, 3) &&
              !cs_searchMatrixFail(rows, 1, 2, firstRow, firstCol, nullptr, 3);
     }},
    {"cs_fprintStats", [](CSint *) { return cs_fprintStats(nullptr), true; }},
    {"cs_createValueSelector", [](CSint *) { return !cs_createValueSelector(nullptr, nullptr, nullptr); }},
    {"cs_initValueSelector",
     [](CSint *x) {
       // Gives the last argument a valid address, so that it cannot be the cause of the failure.
       int state = 0;
       // Four faults in turn: no selector, no array, a NULL element and an index out of range. In
       // the third the index is 1 and the NULL stands at element 1, so the element in question
       // must be checked. In the fourth the index is 2 while an array of size 2 ends at 1.
       return !cs_initValueSelector(nullptr, 0, pairOf(x, x), 2, &state) &&
              !cs_initValueSelector(ascending(), 0, nullptr, 2, &state) &&
              !cs_initValueSelector(ascending(), 1, pairOf(x, nullptr), 2, &state) &&
              !cs_initValueSelector(ascending(), 2, pairOf(x, x), 2, &state);
     }},
    {"cs_selectNextValue",
     [](CSint *x) {
       int state = 0;
       CSvalueSelection r;
       // The faults are a missing result record, a missing selector, a missing array and the index
       // -1. Together with index 2 in the case above, this tries both sides of the valid range 0
       // to 1.
       return !cs_selectNextValue(nullptr, ascending(), 0, pairOf(x, x), 2, &state) &&
              !cs_selectNextValue(&r, nullptr, 0, pairOf(x, x), 2, &state) &&
              !cs_selectNextValue(&r, ascending(), 0, nullptr, 2, &state) &&
              !cs_selectNextValue(&r, ascending(), -1, pairOf(x, x), 2, &state);
     }},
    {"cs_endValueSelector",
     [](CSint *x) {
       int state = 0;
       // The index is valid in both calls, so they fail for the selector and the array.
       return !cs_endValueSelector(nullptr, 0, pairOf(x, x), 2, &state) &&
              !cs_endValueSelector(ascending(), 0, nullptr, 2, &state);
     }},
    {"cs_selectValue", [](CSint *x) { return !cs_selectValue(x, nullptr); }},
    {"cs_searchValueSelectorFail",
     [](CSint *x) {
       // A selector record whose three members are NULL. The pointer to it is good, so a check of
       // the pointer alone would let it through to a call of a NULL function.
       CSvalueSelector noNext = {nullptr, nullptr, nullptr};
       // The NULL stands behind a good selector, so looking at the first element is not enough;
       // the same goes for withNoNext below.
       CSvalueSelector *withNull[2] = {ascending(), nullptr};
       CSvalueSelector *withNoNext[2] = {ascending(), &noNext};
       CSvalueSelector *good[2] = {ascending(), ascending()};
       // The faults are: no selector array, a NULL selector in it, a selector without functions,
       // and no variable chooser.
       return !cs_searchValueSelectorFail(pairOf(x, x), nullptr, 2, firstFree, 0, nullptr) &&
              !cs_searchValueSelectorFail(pairOf(x, x), withNull, 2, firstFree, 0, nullptr) &&
              !cs_searchValueSelectorFail(pairOf(x, x), withNoNext, 2, firstFree, 0, nullptr) &&
              !cs_searchValueSelectorFail(pairOf(x, x), good, 2, nullptr, 0, nullptr);
     }},
    {"cs_searchValueSelectorRestartNG",
     [](CSint *x) {
       // Good selectors for the second and third call, whose faults are the chooser and the limit
       // function; the first call passes no selector array at all.
       CSvalueSelector *good[2] = {ascending(), ascending()};
       return !cs_searchValueSelectorRestartNG(pairOf(x, x), nullptr, 2, firstFree, noLimit, nullptr,
                                               0, nullptr, nullptr) &&
              !cs_searchValueSelectorRestartNG(pairOf(x, x), good, 2, nullptr, noLimit, nullptr, 0,
                                               nullptr, nullptr) &&
              !cs_searchValueSelectorRestartNG(pairOf(x, x), good, 2, firstFree, nullptr, nullptr, 0,
                                               nullptr, nullptr);
     }},
    {"cs_addNoGood",
     [](CSint *x) {
       // A real set is needed to tell a rejected no-good from an accepted one. Creating it gives x
       // a link, which is why the row ends in true.
       CSnoGoodSet *set = cs_createNoGoodSet(pairOf(x, x), 2, nullptr, 0, nullptr, nullptr);
       // Index 0 with the selection "equal to 1" below forms a complete no-good of length 1, so
       // each call that follows has exactly one thing wrong.
       int index[1] = {0};
       CSvalueSelection eq[1] = {{CS_VALUE_SELECTION_EQ, 1}};
       cs_addNoGood(nullptr, index, eq, 1);
       cs_addNoGood(set, nullptr, eq, 1);
       cs_addNoGood(set, index, nullptr, 1);
       // If one of the calls on the set had been accepted, the count would be 1. The test for set
       // comes first because a NULL set also counts 0 no-goods, which would let a failed creation
       // pass.
       return set && cs_getNbNoGoods(set) == 0;
     },
     true},
    {"cs_setMaxNbNoGoods", [](CSint *) { return cs_setMaxNbNoGoods(nullptr, 3), true; }},
    {"cs_getNbNoGoods", [](CSint *) { return cs_getNbNoGoods(nullptr) == 0; }},
    {"cs_getNbNoGoodElements", [](CSint *) { return cs_getNbNoGoodElements(nullptr) == 0; }},
    {"cs_getNoGoodElementAt",
     [](CSint *) {
       // The 7 here and the 9s below are marks: if either call wrote to its outputs they would no
       // longer read 7 and 9.
       int index = 7;
       CSvalueSelection selection = {9, 9};
       cs_getNoGoodElementAt(&index, &selection, nullptr, 0);
       // Here the index output is NULL as well, and the selection must still be left alone.
       cs_getNoGoodElementAt(nullptr, &selection, nullptr, 0);
       return index == 7 && selection.method == 9;
     }},
    {"cs_filterNoGood",
     [](CSint *x) {
       // The set supplies the good argument for the second call; its creation is what adds the
       // link to x.
       CSnoGoodSet *set = cs_createNoGoodSet(pairOf(x, x), 2, nullptr, 0, nullptr, nullptr);
       cs_filterNoGood(nullptr, keepAll);
       cs_filterNoGood(set, nullptr);
       return set != nullptr;
     },
     true},
    {"cs_searchNotifySetSearchStart", [](CSint *) { return cs_searchNotifySetSearchStart(nullptr, nullptr), true; }},
    {"cs_searchNotifySetSearchEnd", [](CSint *) { return cs_searchNotifySetSearchEnd(nullptr, nullptr), true; }},
    {"cs_searchNotifySetBeforeValueSelection",
     [](CSint *) { return cs_searchNotifySetBeforeValueSelection(nullptr, nullptr), true; }},
    {"cs_searchNotifySetAfterValueSelection",
     [](CSint *) { return cs_searchNotifySetAfterValueSelection(nullptr, nullptr), true; }},
    {"cs_searchNotifySetEnter", [](CSint *) { return cs_searchNotifySetEnter(nullptr, nullptr), true; }},
    {"cs_searchNotifySetLeave", [](CSint *) { return cs_searchNotifySetLeave(nullptr, nullptr), true; }},
    {"cs_searchNotifySetFound", [](CSint *) { return cs_searchNotifySetFound(nullptr, nullptr), true; }},
    {"cs_eventAllKnown", [](CSint *x) { return !cs_eventAllKnown(pairOf(x, x), 2, nullptr, nullptr); }},
    {"cs_eventKnown", [](CSint *x) { return !cs_eventKnown(pairOf(x, x), 2, nullptr, nullptr); }},
    {"cs_eventNewMin", [](CSint *x) { return cs_eventNewMin(pairOf(x, x), 2, nullptr, nullptr), true; }},
    {"cs_eventNewMax", [](CSint *x) { return cs_eventNewMax(pairOf(x, x), 2, nullptr, nullptr), true; }},
    {"cs_eventNeq", [](CSint *x) { return cs_eventNeq(pairOf(x, x), 2, nullptr, nullptr), true; }},
    {"cs_eventConflict", [](CSint *x) { return cs_eventConflict(pairOf(x, x), 2, nullptr, nullptr), true; }},
    {"cs_enableProfiler", [](CSint *) { return cs_enableProfiler(nullptr), !rcsIsProfilerEnabled(); }},
    {"cs_disableProfiler", [](CSint *) { return cs_disableProfiler(nullptr), true; }},
    {"cs_deleteProfiler", [](CSint *) { return cs_deleteProfiler(nullptr), true; }},
    {"cs_profilerWrite",
     [](CSint *) {
       // A real profiler, so that in the next call the stream is the only thing missing.
       Profiler *p = cs_createProfiler(CS_PROFILER_CONSTRAINT);
       cs_profilerWrite(p, nullptr);
       // printed hands the lambda a stream and returns what was written to it; for a NULL profiler
       // that must be nothing.
       bool nothing = printed([](FILE *f) { cs_profilerWrite(nullptr, f); }).empty();
       // Deleted before the row returns, so the profiler does not outlive the case.
       cs_deleteProfiler(p);
       return nothing;
     }},
    {"cs_profilerWriteFile",
     [](CSint *) {
       Profiler *p = cs_createProfiler(CS_PROFILER_CONSTRAINT);
       // First a good profiler without a path, then a good path without a profiler. The result is
       // kept in a variable because the profiler still has to be deleted.
       bool failed = !cs_profilerWriteFile(p, nullptr) && !cs_profilerWriteFile(nullptr, "/dev/null");
       cs_deleteProfiler(p);
       return failed;
     }},
    {"cs_Element", [](CSint *x) { return !cs_Element(x, nullptr, 2); }},
    {"cs_InArray", [](CSint *x) { return !cs_InArray(x, nullptr, 2); }},
    {"cs_NotInArray", [](CSint *x) { return !cs_NotInArray(x, nullptr, 2); }},
    {"cs_ScalProd", [](CSint *x) { return !cs_ScalProd(pairOf(x, x), nullptr, 2); }},
    {"cs_Regular",
     [](CSint *x) {
       // The same accepting automaton as in badCalls, one state looping on two values, so the NULL
       // table or the NULL list of finals is the only fault.
       static int transitions[2] = {0, 0};
       static int finals[1] = {0};
       return !cs_Regular(pairOf(x, x), 2, nullptr, 1, 2, 0, finals, 1) &&
              !cs_Regular(pairOf(x, x), 2, transitions, 1, 2, 0, nullptr, 1);
     }},
};

// googletest finds this by argument lookup, so it must stay in the namespace of NullCall. Without
// it a failing row would be printed as the raw bytes of the struct, pointers included.
void PrintTo(const NullCall &c, std::ostream *os) { *os << c.name; }

// Uses the Solver fixture for an open session, as BadCalls does.
class NullArguments : public Solver, public ::testing::WithParamInterface<NullCall> {};

TEST_P(NullArguments, FailAndChangeNothing) {
  CSint *x = cs_createCSint(0, 9);
  State before = stateOf(x);
  EXPECT_TRUE(GetParam().failed(x));
  // Such a row leaves a set behind, so links are expected to differ and the full comparison cannot
  // hold. What must still match is the number of contexts and the error code.
  if (GetParam().makesASet) {
    EXPECT_EQ(stateOf(x).contexts, before.contexts);
    EXPECT_EQ(stateOf(x).err, before.err);
  } else {
    EXPECT_EQ(stateOf(x), before);
  }
  // State holds counters, not domains, so a call that narrowed or fixed x has to be caught here.
  EXPECT_EQ(dom(x), "{0..9}");
}

INSTANTIATE_TEST_SUITE_P(PublicCalls, NullArguments, ::testing::ValuesIn(nullCalls),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Every call while the library is not initialised ------------------------------------
//
// Before cs_init and after cs_end, a call that needs the library returns its
// failure value and changes nothing (the variables, sets and profilers of
// an ended session are stale: nothing may touch them). The calls that need
// no session work at any time: the lifecycle and error calls, the locator,
// the search statistics and cancel request, the built-in selectors, the
// notify setters and the releasing of records the host owns.

// What an ended session leaves the host holding.
struct Stale {
  CSint *x;
  // Points at the file's shared array, which outlives the session; it is the variables inside it
  // that are stale.
  CSint **pair;
  CSnoGoodSet *set;
  CSnoGood *noGood;
  Profiler *profiler;
  int *domain;                // host-owned: outlives the session
  CSvalueSelector *selector;  // host-owned
  CSsearchNotify *notify;     // host-owned
};

struct OutsideCall {
  const char *name;
  // Takes the record by reference so that a case which frees one of the host's objects can set its
  // field to nullptr before the test does its own freeing.
  bool (*behaved)(Stale &s);  // the failure value, or the call's work for one needing no session
};

// Counts callbacks made by the library. The test resets it after cs_end and expects 0 at the end.
int calledBack;
// Carries the no-good out of the filter callback, since a lambda passed as a plain function
// pointer cannot capture a local.
CSnoGood *seenNoGood;
// The statistics as read while the session was open; the cs_getNbFails and cs_getNbChoicePoints
// rows compare them with what is read after cs_end.
int lastFails, lastChoicePoints;
// Given to cs_backtrack after the session has ended. A nonzero count would mean that the call was
// accepted and run.
void countCall(void *, int) { ++calledBack; }
// The comma expression counts the call and still returns true.
bool countFilter(CSnoGoodSet *, CSnoGood *, CSint **, int, void *) { return ++calledBack, true; }
// Its address is what matters: the locator row compares the installed function with it.
const char *someSite(void *) { return "site"; }

// Returns what print sends to standard output. googletest allows one capture at a time, so calls
// must not nest. The argument is a plain function pointer: a function such as cs_printStats or a
// lambda without captures.
std::string captured(void (*print)()) {
  ::testing::internal::CaptureStdout();
  print();
  // Pushes out text still held in the C library's buffer before the captured output is collected.
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// The two groups are tested in opposite senses: a row of the first is mostly true when the call
// did its work, a row of the second when it gave its failure value or returned quietly. The
// library must be closed again after either, so the cs_init row calls cs_end itself.
const OutsideCall outsideCalls[] = {
    // Needing no session.
    {"cs_init", [](Stale &) { cs_init(); bool up = rcsIsInitialised(); cs_end(); return up; }},
    {"cs_end", [](Stale &) { return cs_end(), true; }},
    {"cs_getVersion", [](Stale &) { return std::string(cs_getVersion()) == "3.8.0"; }},
    {"cs_setErrHandler",
     [](Stale &s) { cs_setErrHandler(CS_ERR_OVERFLOW, nullptr, s.x); return errExtOverflow == s.x; }},
    {"cs_initErr", [](Stale &) { cs_setErr(5); cs_initErr(); return cs_getErr() == 0; }},
    {"cs_getErr", [](Stale &) { cs_setErr(-2); return cs_getErr() == -2; }},
    {"cs_setErr", [](Stale &) { cs_setErr(7); bool set = cs_getErr() == 7; cs_initErr(); return set; }},
    {"cs_setProfilerLocator",
     [](Stale &) {
       // The setting is read back by address and then cleared, so that it does not carry over into
       // the tests that follow.
       cs_setProfilerLocator("%s", someSite, nullptr);
       bool installed = rcsGetProfilerLocatorFunction() == someSite;
       cs_setProfilerLocator(nullptr, nullptr, nullptr);
       return installed;
     }},
    {"cs_getNbFails", [](Stale &) { return cs_getNbFails() == lastFails; }},
    {"cs_getNbChoicePoints", [](Stale &) { return cs_getNbChoicePoints() == lastChoicePoints; }},
    {"cs_cancelSearch", [](Stale &) { return cs_cancelSearch(), true; }},
    {"cs_setStopCheck",
     [](Stale &) {
       // Without a session a real check and a NULL one are both refused, and the code left behind
       // is CS_ERR_ARGUMENT.
       return !cs_setStopCheck([](void *) { return true; }, nullptr) && !cs_setStopCheck(nullptr, nullptr) &&
              cs_getErr() == CS_ERR_ARGUMENT;
     }},
    {"cs_getValueSelector", [](Stale &) { return cs_getValueSelector(CS_VALUE_SELECTOR_MIN_TO_MAX) != nullptr; }},
    {"cs_freeDomain", [](Stale &s) { return cs_freeDomain(s.domain), s.domain = nullptr, true; }},
    {"cs_freeValueSelector", [](Stale &s) { return cs_freeValueSelector(s.selector), s.selector = nullptr, true; }},
    {"cs_freeSearchNotify", [](Stale &s) { return cs_freeSearchNotify(s.notify), s.notify = nullptr, true; }},
    {"cs_searchNotifySetSearchStart",
     [](Stale &s) {
       // The record belongs to the host and is still alive after cs_end, so the setter can store
       // into it. This row and the six setters after it read the member back to see that the
       // function arrived.
       cs_searchNotifySetSearchStart(s.notify, [](int, CSint **, int, void *) {});
       return s.notify->searchStart != nullptr;
     }},
    {"cs_searchNotifySetSearchEnd",
     [](Stale &s) {
       cs_searchNotifySetSearchEnd(s.notify, [](int, int, int, CSint **, int, void *) {});
       return s.notify->searchEnd != nullptr;
     }},
    {"cs_searchNotifySetBeforeValueSelection",
     [](Stale &s) {
       cs_searchNotifySetBeforeValueSelection(s.notify, [](int, int, CSvalueSelection *, CSint **, int, void *) {});
       return s.notify->beforeValueSelection != nullptr;
     }},
    {"cs_searchNotifySetAfterValueSelection",
     [](Stale &s) {
       cs_searchNotifySetAfterValueSelection(s.notify,
                                             [](int, int, int, CSvalueSelection *, CSint **, int, void *) {});
       return s.notify->afterValueSelection != nullptr;
     }},
    {"cs_searchNotifySetEnter",
     [](Stale &s) {
       cs_searchNotifySetEnter(s.notify, [](int, int, CSint **, int, void *) {});
       return s.notify->enter != nullptr;
     }},
    {"cs_searchNotifySetLeave",
     [](Stale &s) {
       cs_searchNotifySetLeave(s.notify, [](int, int, CSint **, int, void *) {});
       return s.notify->leave != nullptr;
     }},
    {"cs_searchNotifySetFound",
     [](Stale &s) {
       // Unlike the other notify functions this one returns a value, so its lambda needs a return.
       cs_searchNotifySetFound(s.notify, [](int, CSint **, int, void *) { return true; });
       return s.notify->found != nullptr;
     }},
    // Needing the session.
    {"cs_setName", [](Stale &s) { return cs_setName(s.x, "renamed"), true; }},
    {"cs_getName", [](Stale &s) { return cs_getName(s.x) == nullptr; }},
    {"cs_getMin", [](Stale &s) { return cs_getMin(s.x) == 0; }},
    {"cs_getMax", [](Stale &s) { return cs_getMax(s.x) == 0; }},
    {"cs_getNbElements", [](Stale &s) { return cs_getNbElements(s.x) == 0; }},
    {"cs_getNbConstraints", [](Stale &s) { return cs_getNbConstraints(s.x) == 0; }},
    {"cs_isFree", [](Stale &s) { return !cs_isFree(s.x); }},
    {"cs_isInstantiated", [](Stale &s) { return !cs_isInstantiated(s.x); }},
    {"cs_getValue", [](Stale &s) { return cs_getValue(s.x) == 0 && cs_getErr() == 0; }},
    {"cs_getNextValue", [](Stale &s) { return cs_getNextValue(s.x, 3) == INT_MAX; }},
    {"cs_getPreviousValue", [](Stale &s) { return cs_getPreviousValue(s.x, 3) == INT_MIN; }},
    {"cs_isIn", [](Stale &s) { return !cs_isIn(s.x, 3); }},
    {"cs_getDomain", [](Stale &s) { return cs_getDomain(s.x) == nullptr; }},
    {"cs_saveContext", [](Stale &) { return cs_saveContext() == 0; }},
    {"cs_BeginBatch", [](Stale &) { return !cs_BeginBatch() && cs_getErr() == CS_ERR_ARGUMENT; }},
    {"cs_EndBatch", [](Stale &) { return !cs_EndBatch() && cs_getErr() == CS_ERR_ARGUMENT; }},
    {"cs_restoreContext", [](Stale &) { return cs_restoreContext(), true; }},
    {"cs_acceptContext", [](Stale &) { return cs_acceptContext(), true; }},
    {"cs_forgetSaveContext", [](Stale &) { return cs_forgetSaveContext(), true; }},
    {"cs_restoreAll", [](Stale &) { return cs_restoreAll(), true; }},
    {"cs_acceptAll", [](Stale &) { return cs_acceptAll(), true; }},
    {"cs_restoreContextUntil", [](Stale &) { return cs_restoreContextUntil(1), true; }},
    {"cs_acceptContextUntil", [](Stale &) { return cs_acceptContextUntil(1), true; }},
    {"cs_forgetSaveContextUntil", [](Stale &) { return cs_forgetSaveContextUntil(1), true; }},
    {"cs_restoreAndSaveContext", [](Stale &) { return cs_restoreAndSaveContext() == 0; }},
    {"cs_backtrack", [](Stale &s) { return cs_backtrack(s.x, 1, countCall), true; }},
    {"cs_backtrackExt",
     [](Stale &s) { return cs_backtrackExt(s.x, s.x, [](void *, void *) { ++calledBack; }), true; }},
    {"cs_printf", [](Stale &) { return captured([] { cs_printf("text %d", 1); }).empty(); }},
    {"cs_fprintf", [](Stale &s) { return printed([&](FILE *f) { cs_fprintf(f, "%D", s.x); }).empty(); }},
    {"cs_fprintStats", [](Stale &) { return printed([](FILE *f) { cs_fprintStats(f); }).empty(); }},
    {"cs_printStats", [](Stale &) { return captured(cs_printStats).empty(); }},
    {"cs_createValueSelector", [](Stale &) { return !cs_createValueSelector(nullptr, noSelection, nullptr); }},
    {"cs_initValueSelector",
     [](Stale &s) {
       // Selector, index and state are valid and the array is readable, so the refusal has to come
       // from the missing session.
       int state = 0;
       return !cs_initValueSelector(cs_getValueSelector(0), 0, s.pair, 2, &state);
     }},
    {"cs_selectNextValue",
     [](Stale &s) {
       // As in the case above, with a result record that is also valid; it is never read, because
       // the call must fail.
       int state = 0;
       CSvalueSelection r;
       return !cs_selectNextValue(&r, cs_getValueSelector(0), 0, s.pair, 2, &state);
     }},
    {"cs_endValueSelector",
     [](Stale &s) {
       int state = 0;
       return !cs_endValueSelector(cs_getValueSelector(0), 0, s.pair, 2, &state);
     }},
    {"cs_addNoGood",
     [](Stale &s) {
       // A well-formed no-good of length 1, so the stale set is the only reason to do nothing. The
       // call has no result to test, and the row yields true once it returns.
       int index[1] = {0};
       CSvalueSelection eq[1] = {{CS_VALUE_SELECTION_EQ, 1}};
       return cs_addNoGood(s.set, index, eq, 1), true;
     }},
    {"cs_setMaxNbNoGoods", [](Stale &s) { return cs_setMaxNbNoGoods(s.set, 1), true; }},
    {"cs_getNbNoGoods", [](Stale &s) { return cs_getNbNoGoods(s.set) == 0; }},
    {"cs_getNbNoGoodElements", [](Stale &s) { return cs_getNbNoGoodElements(s.noGood) == 0; }},
    {"cs_getNoGoodElementAt",
     [](Stale &s) {
       // The same marks as in nullCalls, here with a no-good that is stale instead of NULL.
       int index = 7;
       CSvalueSelection selection = {9, 9};
       cs_getNoGoodElementAt(&index, &selection, s.noGood, 0);
       return index == 7 && selection.method == 9;
     }},
    {"cs_filterNoGood", [](Stale &s) { return cs_filterNoGood(s.set, countFilter), true; }},
    {"cs_createSearchNotify", [](Stale &) { return !cs_createSearchNotify(nullptr); }},
    {"cs_createProfiler", [](Stale &) { return !cs_createProfiler(CS_PROFILER_CONSTRAINT); }},
    {"cs_enableProfiler", [](Stale &s) { return cs_enableProfiler(s.profiler), !rcsIsProfilerEnabled(); }},
    {"cs_disableProfiler", [](Stale &s) { return cs_disableProfiler(s.profiler), true; }},
    {"cs_deleteProfiler", [](Stale &s) { return cs_deleteProfiler(s.profiler), true; }},
    {"cs_profilerWrite",
     [](Stale &s) { return printed([&](FILE *f) { cs_profilerWrite(s.profiler, f); }).empty(); }},
    {"cs_profilerWriteFile", [](Stale &s) { return !cs_profilerWriteFile(s.profiler, "/dev/null"); }},
};

// Prints the name in failure output, for the same reason as the one for NullCall.
void PrintTo(const OutsideCall &c, std::ostream *os) { *os << c.name; }

// Deliberately not built on Solver: the test opens a session, fills a Stale record and closes the
// session itself.
class OutsideSession : public ::testing::TestWithParam<OutsideCall> {};

// First collects one object of each kind in an open session, then closes it and runs one row.
// Everything up to cs_end is preparation, which is why it uses assertions that stop the test.
TEST_P(OutsideSession, BehavesAsItsRuleSays) {
  // A session that leaves one record of each kind behind, and the
  // statistics of a search with a fail.
  cs_init();
  // Starts without values; each of its eight fields is assigned below, before the row can read it.
  Stale s;
  s.x = cs_createCSint(0, 9);
  // Keeps a pointer to the shared array. A row that called pairOf would overwrite what s.pair
  // shows, and none of the rows in outsideCalls does.
  s.pair = pairOf(s.x, s.x);
  s.set = cs_createNoGoodSet(s.pair, 2, nullptr, 0, nullptr, nullptr);
  int index[1] = {0};
  CSvalueSelection eq[1] = {{CS_VALUE_SELECTION_EQ, 1}};
  // Without this entry the filter below would have nothing to visit and seenNoGood would stay
  // NULL.
  cs_addNoGood(s.set, index, eq, 1);
  // Cleared so that a pointer from an earlier run of this test cannot satisfy the check below.
  seenNoGood = nullptr;
  // The filter is used as a way to get at the no-good itself, as cs_addNoGood hands nothing back
  // to the caller here.
  cs_filterNoGood(s.set, [](CSnoGoodSet *, CSnoGood *g, CSint **, int, void *) {
    seenNoGood = g;
    return true;
  });
  s.noGood = seenNoGood;
  s.profiler = cs_createProfiler(CS_PROFILER_CONSTRAINT);
  s.domain = cs_getDomain(s.x);
  s.selector = cs_createValueSelector(nullptr, noSelection, nullptr);
  s.notify = cs_createSearchNotify(nullptr);
  // Three pigeons in two holes.
  CSint **birds = cs_createCSintArray(3, 0, 1);
  // Three variables with the values 0 and 1 have 8 assignments, and in each of them at least two
  // are equal, so the three relations together have no solution. Posting them must still succeed.
  ASSERT_TRUE(cs_Neq(birds[0], birds[1]) && cs_Neq(birds[1], birds[2]) && cs_Neq(birds[0], birds[2]));
  ASSERT_FALSE(cs_search(birds, 3, cs_findFreeVar));
  // Read before cs_end, as these are the figures of the open session that the two statistics rows
  // expect to find afterwards.
  lastFails = cs_getNbFails();
  lastChoicePoints = cs_getNbChoicePoints();
  // With 0 fails the comparison after cs_end would prove little, since a cleared counter would
  // look the same.
  ASSERT_GT(lastFails, 0);
  // A NULL here would turn the row into a NULL test and let it pass for the wrong reason.
  ASSERT_TRUE(s.noGood && s.profiler && s.domain && s.selector && s.notify);
  cs_end();
  // Reset after cs_end, so callbacks from the session or its closing do not count against the row.
  calledBack = 0;
  // Several rows test the error code for 0 or CS_ERR_ARGUMENT, so they must start from a cleared
  // one and not from what the session left.
  cs_initErr();
  EXPECT_TRUE(GetParam().behaved(s));
  EXPECT_FALSE(rcsIsInitialised()) << "the call initialised something";
  EXPECT_EQ(calledBack, 0);
  // Frees the objects the host owns. A row that has freed one already has set its field to
  // nullptr, so the object is not freed twice.
  cs_freeDomain(s.domain);
  cs_freeValueSelector(s.selector);
  cs_freeSearchNotify(s.notify);
}

INSTANTIATE_TEST_SUITE_P(PublicCalls, OutsideSession, ::testing::ValuesIn(outsideCalls),
                         [](const auto &info) { return std::string(info.param.name); });

// A plain TEST without the Solver fixture, so no session is open unless an earlier test failed to
// close its own. The arguments are ones that would be accepted in an open session.
TEST(BadCalls, VariablesAreNotCreatedWhileNotInitialised) {
  const int values[2] = {1, 3};
  EXPECT_EQ(cs_createCSint(0, 1), nullptr);
  EXPECT_EQ(CSINT(4), nullptr);
  EXPECT_EQ(cs_createNamedCSint(0, 1, "x"), nullptr);
  EXPECT_EQ(cs_createCSintArray(2, 0, 1), nullptr);
  EXPECT_EQ(cs_createCSintFromDomain(values, 2), nullptr);
}

TEST_F(Solver, ArraysWithANegativeCountOrNoValuesAreNotCreated) {
  // A rejected creation must not leave entries behind, so the counter is compared after the two
  // calls.
  int trail = _e._used;
  EXPECT_EQ(cs_createCSintArray(-1, 0, 1), nullptr);
  EXPECT_EQ(cs_createCSintFromDomain(nullptr, 2), nullptr);
  EXPECT_EQ(_e._used, trail);
  // A count of 0 is the border case: it gives an array without elements, which is distinct from
  // the NULL of a failure.
  CSint **none = cs_createCSintArray(0, 0, 1);
  EXPECT_NE(none, nullptr);  // an empty array is a valid one
}

// The rule is that the count decides: with terms the array is required, without terms it may be
// NULL. An empty sum is 0, and an empty set of variables is already all different.
TEST_F(Solver, ANullArrayWithTermsFailsAndNoTermsNeedNoArray) {
  EXPECT_EQ(cs_Sigma(nullptr, 2), nullptr);
  EXPECT_EQ(cs_ScalProd(nullptr, coeffs, 2), nullptr);
  EXPECT_EQ(cs_Min(nullptr, 1), nullptr);
  EXPECT_FALSE(cs_AllNeq(nullptr, 3));
  CSint *x = cs_createCSint(0, 1);
  CSint *one[1] = {x};
  // The variables are good and the weights missing; the next line makes sure that x was not linked
  // before the fault was seen.
  EXPECT_EQ(cs_ScalProd(one, nullptr, 1), nullptr);
  EXPECT_EQ(cs_getNbConstraints(x), 0);
  EXPECT_TRUE(cs_AllNeq(nullptr, 0));
  // The sum of no terms is a real variable fixed at 0, not a failure.
  EXPECT_EQ(cs_getValue(cs_Sigma(nullptr, 0)), 0);
}

// Gives each call one bad size or one missing array. The snapshot covers x and the counters, and
// the domain of b is checked separately at the end.
TEST_F(Solver, NegativeSizesOfTheStrongGlobalsFailAndChangeNothing) {
  CSint *x = cs_createCSint(0, 5), *b = cs_createCSint(0, 1);
  CSint *one[1] = {x};
  State before = stateOf(x);
  EXPECT_FALSE(cs_Clause(one, -1, one, 1));
  EXPECT_FALSE(cs_Clause(one, 1, one, -1));
  EXPECT_FALSE(cs_ReifClause(one, -1, nullptr, 0, b));
  EXPECT_FALSE(cs_ReifConjunction(nullptr, 0, one, -2, b));
  // At most 3, at least -3 and exactly 0 would hold for an empty array. A size of -1 treated like
  // 0 would therefore succeed in these three calls, so the size has to be tested before such
  // shortcuts.
  EXPECT_FALSE(cs_AtMostK(one, -1, 3));
  EXPECT_FALSE(cs_AtLeastK(one, -1, -3));
  EXPECT_FALSE(cs_ExactlyK(one, -1, 0));
  EXPECT_FALSE(cs_LexLe(one, one, -1));
  EXPECT_FALSE(cs_LexLt(one, one, -1));
  EXPECT_FALSE(cs_GlobalCardinality(one, -1, coeffs, &b, 1));
  // Here the number of variables is good and the number of values is -1; the call above has it the
  // other way round.
  EXPECT_FALSE(cs_GlobalCardinalityClosed(one, 1, coeffs, &b, -1));
  // Both sizes are good in this one, and the array of values is missing.
  EXPECT_FALSE(cs_GlobalCardinality(one, 1, nullptr, &b, 1));
  EXPECT_FALSE(cs_Diffn(one, one, one, one, -1));
  // The failing calls are expected to leave this code, and it is the only difference from the
  // snapshot that is accepted.
  before.err = CS_ERR_ARGUMENT;
  EXPECT_EQ(stateOf(x), before);
  EXPECT_EQ(dom(x), "{0..5}");
  EXPECT_EQ(dom(b), "{0, 1}");
}

// The README's chaining: a constructor that ran out of memory hands NULL to
// the relation, which then fails instead of crashing.
TEST_F(Solver, AChainedConstructorThatRanOutOfMemoryFailsTheRelation) {
  installCountingNoMemoryHandler();
  cs_setProfilerLocator("site", [](void *) { return "site"; }, nullptr);
  CSint *x = cs_createCSint(0, 5), *y = cs_createCSint(0, 5), *z = cs_createCSint(0, 10);
  // Armed after x, y and z exist, so the first allocation to fail belongs to cs_Add.
  failAllocationAt(1);
  CSint *sum = cs_Add(x, y);
  // Allocation works again before the relation is posted, so cs_Eq fails because sum is NULL and
  // not for lack of memory.
  stopFailingAllocations();
  ASSERT_EQ(sum, nullptr);
  EXPECT_FALSE(cs_Eq(sum, z));
  // The good variable beside the NULL one must not be left with half a relation.
  EXPECT_EQ(cs_getNbConstraints(z), 0);
}

// C++ callers pass const arrays to the parameters the library only reads.
TEST_F(Solver, ConstArraysAreAccepted) {
  static const int values[3] = {1, 4, 6};
  CSint *x = cs_createCSintFromDomain(values, 3), *y = cs_createCSint(0, 3);
  // An array of constant pointers, which converts to CSint *const * but not to CSint **.
  static CSint *const terms[2] = {x, y};
  static const int weights[2] = {2, -1};
  EXPECT_TRUE(cs_AllNeq(terms, 2));
  // x is one of 1, 4, 6 and y runs from 0 to 3, so the largest sum is 6 + 3 = 9.
  EXPECT_EQ(cs_getMax(cs_Sigma(terms, 2)), 9);
  // The weight of y is negative, so the maximum takes y at its smallest: 2 * 6 - 1 * 0 = 12.
  EXPECT_EQ(cs_getMax(cs_ScalProd(terms, weights, 2)), 12);
  // The smaller of the two minimums, 1 for x and 0 for y; the line below takes the larger of the
  // maximums 6 and 3.
  EXPECT_EQ(cs_getMin(cs_Min(terms, 2)), 0);
  EXPECT_EQ(cs_getMax(cs_Max(terms, 2)), 6);
}

}  // namespace

// ---- The tables cover the whole interface ------------------------------------------------

namespace {

// parameters is the raw text between the outer parentheses, as takesAPointer searches it.
struct PublicFunction {
  std::string name, parameters;
};

// The functions the public header declares, read from it: each declaration
// after QORV_API up to its semicolon, comments left out.
std::vector<PublicFunction> publicFunctions() {
  // The path comes from a macro the build has to define. If the file cannot be opened, the text is
  // empty and the result has no functions, which the caller's size check catches.
  std::ifstream in(QORV_PUBLIC_HEADER);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), text;
  for (size_t i = 0; i < raw.size(); ++i) {
    // Looks for block comments only; text after a double slash is copied like code.
    if (raw.compare(i, 2, "/*") == 0) {
      i = raw.find("*/", i + 2);
      // An unterminated comment swallows the rest of the text, so the copy ends here.
      if (i == std::string::npos) break;
      // i stands on the star; this moves it to the slash, and the loop's own step moves past it.
      ++i;
      text += ' ';
    } else {
      text += raw[i];
    }
  }
  std::vector<PublicFunction> functions;
  const std::string mark = "QORV_API ";
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    // For "QORV_API int cs_getErr(void);" this gives "int cs_getErr(void)", without the mark and
    // the semicolon.
    const std::string declaration = text.substr(at + mark.size(), text.find(';', at) - at - mark.size());
    const size_t open = declaration.find('(');
    // Skips exported variables and whatever has no parenthesis, as neither is a function to call.
    if (declaration.rfind("extern", 0) == 0 || open == std::string::npos) continue;
    size_t start = open;
    // Walks back from the parenthesis over the characters of an identifier. In "int
    // cs_getErr(void)" the parenthesis is at 13 and the walk stops at 4, behind the blank. The
    // cast is needed because isalnum is undefined for negative values.
    while (start > 0 && (std::isalnum((unsigned char)declaration[start - 1]) || declaration[start - 1] == '_'))
      --start;
    const std::string name = declaration.substr(start, open - start);
    if (name.rfind("cs_", 0) != 0 && name != "CSINT") continue;  // the macro's own definition
    // Cuts at the last closing parenthesis, so a function pointer among the parameters keeps its
    // own. In the example this leaves "void".
    functions.push_back({name, declaration.substr(open + 1, declaration.rfind(')') - open - 1)});
  }
  return functions;
}

// A test on the text alone: a star, or a type name containing Func or Handler for pointers hidden
// behind a typedef. A pointer typedef named otherwise would not be recognised and its function
// would not be asked for a NULL case.
bool takesAPointer(const std::string &parameters) {
  return parameters.find('*') != std::string::npos || parameters.find("Func") != std::string::npos ||
         parameters.find("Handler") != std::string::npos;
}

}  // namespace

// Holds the tables and the header together: adding a public function without a row makes this test
// fail and name the function. It checks that rows exist; what they test is up to the suites above.
TEST(BadCalls, EveryPublicFunctionIsInTheTables) {
  std::set<std::string> outside, nulls;
  // Names from badCalls count for both sets, because those rows run with NULL variables and again
  // after cs_end.
  for (const BadCall &c : badCalls) outside.insert(c.name), nulls.insert(c.name);
  for (const OutsideCall &c : outsideCalls) outside.insert(c.name);
  for (const NullCall &c : nullCalls) nulls.insert(c.name);
  // Covered by VariablesAreNotCreatedWhileNotInitialised.
  const std::set<std::string> creators = {"cs_createCSint", "CSINT", "cs_createNamedCSint",
                                          "cs_createCSintArray", "cs_createCSintFromDomain"};
  // Every pointer argument of these may be NULL by their documentation.
  const std::set<std::string> nullAllowed = {"cs_setErrHandler", "cs_setProfilerLocator",
                                             "cs_setStopCheck",  "cs_freeDomain",
                                             "cs_freeValueSelector", "cs_freeSearchNotify",
                                             "cs_createSearchNotify"};
  const auto functions = publicFunctions();
  // Without a minimum the loop below would pass over an empty list and the test would succeed
  // without checking anything.
  ASSERT_GT(functions.size(), 140u) << "the header was not read";
  for (const PublicFunction &f : functions) {
    // Every function needs a case with the library closed, whatever its parameters are.
    EXPECT_TRUE(outside.count(f.name) || creators.count(f.name))
        << f.name << ": no case while not initialised";
    // Functions without pointer parameters have nothing that could be NULL, so no row is asked of
    // them.
    if (takesAPointer(f.parameters)) {
      EXPECT_TRUE(nulls.count(f.name) || nullAllowed.count(f.name)) << f.name << ": no NULL case";
    }
  }
}
