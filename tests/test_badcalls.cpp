// Bad calls: constructors, relations and search drivers given NULL where a
// variable or an array is required, or called while the library is not
// initialised, return their failure value and change nothing. Also the
// const array parameters, seen from C++.
#include <climits>
#include <string>

#include "support.h"

namespace {

void noSolution(CSint **, int) {}
void noCost(CSint **, int, CSint *) {}
int firstFree(CSint **array, int size) {
  for (int i = 0; i < size; ++i)
    if (cs_isFree(array[i])) return i;
  return -1;
}
int byValue(int, int value) { return value; }
int firstRow(CSint ***, int, int) { return 0; }
int firstCol(int, CSint **row, int n) { return firstFree(row, n); }
int byCell(int, int, int value) { return value; }

// A call whose variable arguments are a and b (an array holds both); true
// when it returned its failure value. A call on one variable ignores b.
struct BadCall {
  const char *name;
  bool (*failed)(CSint *a, CSint *b);
  bool oneVariable = false;  // b is not used
};

CSint *pair[2];
CSint **pairOf(CSint *a, CSint *b) {
  pair[0] = a;
  pair[1] = b;
  return pair;
}
const int coeffs[2] = {1, 2};

const BadCall badCalls[] = {
    {"Eq", [](CSint *a, CSint *b) { return !cs_Eq(a, b); }},
    {"Neq", [](CSint *a, CSint *b) { return !cs_Neq(a, b); }},
    {"Le", [](CSint *a, CSint *b) { return !cs_Le(a, b); }},
    {"Ge", [](CSint *a, CSint *b) { return !cs_Ge(a, b); }},
    {"Lt", [](CSint *a, CSint *b) { return !cs_Lt(a, b); }},
    {"Gt", [](CSint *a, CSint *b) { return !cs_Gt(a, b); }},
    {"EQ", [](CSint *a, CSint *) { return !cs_EQ(a, 0); }, true},
    {"NEQ", [](CSint *a, CSint *) { return !cs_NEQ(a, 0); }, true},
    {"LE", [](CSint *a, CSint *) { return !cs_LE(a, 0); }, true},
    {"GE", [](CSint *a, CSint *) { return !cs_GE(a, 0); }, true},
    {"LT", [](CSint *a, CSint *) { return !cs_LT(a, 0); }, true},
    {"GT", [](CSint *a, CSint *) { return !cs_GT(a, 0); }, true},
    {"AllNeq", [](CSint *a, CSint *b) { return !cs_AllNeq(pairOf(a, b), 2); }},
    {"Add", [](CSint *a, CSint *b) { return !cs_Add(a, b); }},
    {"Sub", [](CSint *a, CSint *b) { return !cs_Sub(a, b); }},
    {"Mul", [](CSint *a, CSint *b) { return !cs_Mul(a, b); }},
    {"VMul", [](CSint *a, CSint *b) { return !cs_VMul(2, a, b); }},
    {"Div", [](CSint *a, CSint *b) { return !cs_Div(a, b); }},
    {"VDiv", [](CSint *a, CSint *b) { return !cs_VDiv(2, a, b); }},
    {"Sigma", [](CSint *a, CSint *b) { return !cs_Sigma(pairOf(a, b), 2); }},
    {"VAdd", [](CSint *a, CSint *b) { return !cs_VAdd(2, a, b); }},
    {"VSub", [](CSint *a, CSint *b) { return !cs_VSub(2, a, b); }},
    {"ScalProd", [](CSint *a, CSint *b) { return !cs_ScalProd(pairOf(a, b), coeffs, 2); }},
    {"VScalProd", [](CSint *a, CSint *b) { return !cs_VScalProd(2, a, b, 1, 2); }},
    {"Abs", [](CSint *a, CSint *) { return !cs_Abs(a); }, true},
    {"Min", [](CSint *a, CSint *b) { return !cs_Min(pairOf(a, b), 2); }},
    {"VMin", [](CSint *a, CSint *b) { return !cs_VMin(2, a, b); }},
    {"Max", [](CSint *a, CSint *b) { return !cs_Max(pairOf(a, b), 2); }},
    {"VMax", [](CSint *a, CSint *b) { return !cs_VMax(2, a, b); }},
    {"ReifEq", [](CSint *a, CSint *b) { return !cs_ReifEq(a, b); }},
    {"ReifNeq", [](CSint *a, CSint *b) { return !cs_ReifNeq(a, b); }},
    {"ReifLt", [](CSint *a, CSint *b) { return !cs_ReifLt(a, b); }},
    {"ReifLe", [](CSint *a, CSint *b) { return !cs_ReifLe(a, b); }},
    {"ReifGt", [](CSint *a, CSint *b) { return !cs_ReifGt(a, b); }},
    {"ReifGe", [](CSint *a, CSint *b) { return !cs_ReifGe(a, b); }},
    {"ReifEQ", [](CSint *a, CSint *) { return !cs_ReifEQ(a, 0); }, true},
    {"ReifNEQ", [](CSint *a, CSint *) { return !cs_ReifNEQ(a, 0); }, true},
    {"ReifLT", [](CSint *a, CSint *) { return !cs_ReifLT(a, 0); }, true},
    {"ReifLE", [](CSint *a, CSint *) { return !cs_ReifLE(a, 0); }, true},
    {"ReifGT", [](CSint *a, CSint *) { return !cs_ReifGT(a, 0); }, true},
    {"ReifGE", [](CSint *a, CSint *) { return !cs_ReifGE(a, 0); }, true},
    {"Regular",
     [](CSint *a, CSint *b) {
       static int transitions[2] = {0, 0};  // one state, two values, both looping
       static int finals[1] = {0};
       return !cs_Regular(pairOf(a, b), 2, transitions, 1, 2, 0, finals, 1);
     }},
    {"Element", [](CSint *a, CSint *) { return !cs_Element(a, coeffs, 2); }, true},
    {"Index", [](CSint *a, CSint *b) { return !cs_Index(pairOf(a, b), 2, 0); }},
    {"IfEq", [](CSint *a, CSint *b) { return !cs_IfEq(a, b, 0, 0); }},
    {"IfNeq", [](CSint *a, CSint *b) { return !cs_IfNeq(a, b, 0, 0); }},
    {"InArray", [](CSint *a, CSint *) { return !cs_InArray(a, coeffs, 2); }, true},
    {"NotInArray", [](CSint *a, CSint *) { return !cs_NotInArray(a, coeffs, 2); }, true},
    {"InInterval", [](CSint *a, CSint *) { return !cs_InInterval(a, 0, 5); }, true},
    {"NotInInterval", [](CSint *a, CSint *) { return !cs_NotInInterval(a, 20, 30); }, true},
    {"Occur", [](CSint *a, CSint *b) { return !cs_Occur(a, 0, pairOf(a, b), 2); }},
    {"OccurConstraints", [](CSint *a, CSint *b) { return !cs_OccurConstraints(a, 0, pairOf(a, b), 2); }},
    {"OccurDomain", [](CSint *a, CSint *b) { return !cs_OccurDomain(0, pairOf(a, b), 2); }},
    {"VarElement", [](CSint *a, CSint *b) { return !cs_VarElement(a, pairOf(a, b), 2); }},
    {"VarElementRange", [](CSint *a, CSint *b) { return !cs_VarElementRange(a, pairOf(a, b), 2); }},
    {"Search", [](CSint *a, CSint *b) { return !cs_search(pairOf(a, b), 2, cs_findFreeVar); }},
    {"SearchFail", [](CSint *a, CSint *b) { return !cs_searchFail(pairOf(a, b), 2, cs_findFreeVar, 3); }},
    {"Vsearch", [](CSint *a, CSint *b) { return !cs_Vsearch(2, a, b, cs_findFreeVar); }},
    {"FindAll", [](CSint *a, CSint *b) { return !cs_findAll(pairOf(a, b), 2, cs_findFreeVar, noSolution); }},
    {"Minimize", [](CSint *a, CSint *b) { return !cs_minimize(pairOf(a, b), 2, cs_findFreeVar, a, noCost); }},
    {"SearchCriteria", [](CSint *a, CSint *b) { return !cs_searchCriteria(pairOf(a, b), 2, firstFree, byValue); }},
    {"SearchCriteriaFail",
     [](CSint *a, CSint *b) { return !cs_searchCriteriaFail(pairOf(a, b), 2, firstFree, byValue, 3); }},
    {"SearchMatrix",
     [](CSint *a, CSint *b) {
       CSint **rows[1] = {pairOf(a, b)};
       return !cs_searchMatrix(rows, 1, 2, firstRow, firstCol, byCell);
     }},
    {"SearchMatrixFail",
     [](CSint *a, CSint *b) {
       CSint **rows[1] = {pairOf(a, b)};
       return !cs_searchMatrixFail(rows, 1, 2, firstRow, firstCol, byCell, 3);
     }},
    {"SelectValue",
     [](CSint *a, CSint *) {
       const CSvalueSelection s = {CS_VALUE_SELECTION_EQ, 0};
       return !cs_selectValue(a, &s);
     },
     true},
    {"SearchValueSelectorFail",
     [](CSint *a, CSint *b) {
       CSvalueSelector *vs[2] = {cs_getValueSelector(0), cs_getValueSelector(0)};
       return !cs_searchValueSelectorFail(pairOf(a, b), vs, 2, firstFree, 0, nullptr);
     }},
    {"SearchValueSelectorRestartNG",
     [](CSint *a, CSint *b) {
       CSvalueSelector *vs[2] = {cs_getValueSelector(0), cs_getValueSelector(0)};
       return !cs_searchValueSelectorRestartNG(
           pairOf(a, b), vs, 2, firstFree, [](void *) { return 4; }, nullptr, 0, nullptr, nullptr);
     }},
    {"Clause", [](CSint *a, CSint *b) { return !cs_Clause(pairOf(a, b), 2, nullptr, 0); }},
    {"ClauseNegative", [](CSint *a, CSint *b) { return !cs_Clause(nullptr, 0, pairOf(a, b), 2); }},
    {"ReifClause", [](CSint *a, CSint *b) { return !cs_ReifClause(&a, 1, nullptr, 0, b); }},
    {"ReifConjunction", [](CSint *a, CSint *b) { return !cs_ReifConjunction(nullptr, 0, &a, 1, b); }},
    {"AtMostK", [](CSint *a, CSint *b) { return !cs_AtMostK(pairOf(a, b), 2, 1); }},
    {"AtLeastK", [](CSint *a, CSint *b) { return !cs_AtLeastK(pairOf(a, b), 2, 1); }},
    {"ExactlyK", [](CSint *a, CSint *b) { return !cs_ExactlyK(pairOf(a, b), 2, 1); }},
    {"LexLe", [](CSint *a, CSint *b) { return !cs_LexLe(&a, &b, 1); }},
    {"LexLt", [](CSint *a, CSint *b) { return !cs_LexLt(&a, &b, 1); }},
    {"GlobalCardinality",
     [](CSint *a, CSint *b) {
       CSint *counts[1] = {b};
       return !cs_GlobalCardinality(&a, 1, coeffs, counts, 1);
     }},
    {"GlobalCardinalityClosed",
     [](CSint *a, CSint *b) {
       CSint *counts[1] = {a};
       return !cs_GlobalCardinalityClosed(&b, 1, coeffs, counts, 1);
     }},
    {"Diffn",
     [](CSint *a, CSint *b) {
       CSint *xs[2] = {a, b}, *ys[2] = {b, a};
       return !cs_Diffn(xs, ys, xs, ys, 2);
     }},
    {"CreateNoGoodSet",
     [](CSint *a, CSint *b) {
       return !cs_createNoGoodSet(pairOf(a, b), 2, nullptr, 0, nullptr, nullptr);
     }},
};

// What a bad call must leave as it was.
struct State {
  int variables, trail, contexts, err, links;
  bool operator==(const State &) const = default;
};

State stateOf(CSint *x) {
  return {_v._used, _e._used, _c._used, cs_getErr(), x ? cs_getNbConstraints(x) : 0};
}

class BadCalls : public Solver, public ::testing::WithParamInterface<BadCall> {};

TEST_P(BadCalls, NullVariablesFailAndChangeNothing) {
  CSint *x = cs_createCSint(0, 9);
  State before = stateOf(x);
  EXPECT_TRUE(GetParam().failed(nullptr, nullptr));
  // One good variable beside a NULL one (as a failed constructor's result
  // kept in an array): each argument and each element is checked.
  EXPECT_TRUE(GetParam().failed(nullptr, x));
  if (!GetParam().oneVariable) {
    EXPECT_TRUE(GetParam().failed(x, nullptr));
  }
  EXPECT_EQ(stateOf(x), before);
}

// Variables of an ended session are stale: a call made before the next
// cs_init must not touch them.
TEST_P(BadCalls, ACallWhileNotInitialisedFails) {
  CSint *stale = cs_createCSint(0, 9);
  cs_end();
  EXPECT_TRUE(GetParam().failed(stale, stale));
  EXPECT_EQ(_v._first, nullptr) << "the call initialised something";
}

INSTANTIATE_TEST_SUITE_P(PublicCalls, BadCalls, ::testing::ValuesIn(badCalls),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BadCalls, VariablesAreNotCreatedWhileNotInitialised) {
  const int values[2] = {1, 3};
  EXPECT_EQ(cs_createCSint(0, 1), nullptr);
  EXPECT_EQ(CSINT(4), nullptr);
  EXPECT_EQ(cs_createNamedCSint(0, 1, "x"), nullptr);
  EXPECT_EQ(cs_createCSintArray(2, 0, 1), nullptr);
  EXPECT_EQ(cs_createCSintFromDomain(values, 2), nullptr);
}

TEST_F(Solver, ArraysWithANegativeCountOrNoValuesAreNotCreated) {
  int trail = _e._used;
  EXPECT_EQ(cs_createCSintArray(-1, 0, 1), nullptr);
  EXPECT_EQ(cs_createCSintFromDomain(nullptr, 2), nullptr);
  EXPECT_EQ(_e._used, trail);
  CSint **none = cs_createCSintArray(0, 0, 1);
  EXPECT_NE(none, nullptr);  // an empty array is a valid one
}

TEST_F(Solver, ANullArrayWithTermsFailsAndNoTermsNeedNoArray) {
  EXPECT_EQ(cs_Sigma(nullptr, 2), nullptr);
  EXPECT_EQ(cs_ScalProd(nullptr, coeffs, 2), nullptr);
  EXPECT_EQ(cs_Min(nullptr, 1), nullptr);
  EXPECT_FALSE(cs_AllNeq(nullptr, 3));
  CSint *x = cs_createCSint(0, 1);
  CSint *one[1] = {x};
  EXPECT_EQ(cs_ScalProd(one, nullptr, 1), nullptr);
  EXPECT_EQ(cs_getNbConstraints(x), 0);
  EXPECT_TRUE(cs_AllNeq(nullptr, 0));
  EXPECT_EQ(cs_getValue(cs_Sigma(nullptr, 0)), 0);
}

TEST_F(Solver, NegativeSizesOfTheStrongGlobalsFailAndChangeNothing) {
  CSint *x = cs_createCSint(0, 5), *b = cs_createCSint(0, 1);
  CSint *one[1] = {x};
  State before = stateOf(x);
  EXPECT_FALSE(cs_Clause(one, -1, one, 1));
  EXPECT_FALSE(cs_Clause(one, 1, one, -1));
  EXPECT_FALSE(cs_ReifClause(one, -1, nullptr, 0, b));
  EXPECT_FALSE(cs_ReifConjunction(nullptr, 0, one, -2, b));
  EXPECT_FALSE(cs_AtMostK(one, -1, 3));
  EXPECT_FALSE(cs_AtLeastK(one, -1, -3));
  EXPECT_FALSE(cs_ExactlyK(one, -1, 0));
  EXPECT_FALSE(cs_LexLe(one, one, -1));
  EXPECT_FALSE(cs_LexLt(one, one, -1));
  EXPECT_FALSE(cs_GlobalCardinality(one, -1, coeffs, &b, 1));
  EXPECT_FALSE(cs_GlobalCardinalityClosed(one, 1, coeffs, &b, -1));
  EXPECT_FALSE(cs_GlobalCardinality(one, 1, nullptr, &b, 1));
  EXPECT_FALSE(cs_Diffn(one, one, one, one, -1));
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
  failAllocationAt(1);
  CSint *sum = cs_Add(x, y);
  stopFailingAllocations();
  ASSERT_EQ(sum, nullptr);
  EXPECT_FALSE(cs_Eq(sum, z));
  EXPECT_EQ(cs_getNbConstraints(z), 0);
}

// C++ callers pass const arrays to the parameters the library only reads.
TEST_F(Solver, ConstArraysAreAccepted) {
  static const int values[3] = {1, 4, 6};
  CSint *x = cs_createCSintFromDomain(values, 3), *y = cs_createCSint(0, 3);
  static CSint *const terms[2] = {x, y};
  static const int weights[2] = {2, -1};
  EXPECT_TRUE(cs_AllNeq(terms, 2));
  EXPECT_EQ(cs_getMax(cs_Sigma(terms, 2)), 9);
  EXPECT_EQ(cs_getMax(cs_ScalProd(terms, weights, 2)), 12);
  EXPECT_EQ(cs_getMin(cs_Min(terms, 2)), 0);
  EXPECT_EQ(cs_getMax(cs_Max(terms, 2)), 6);
}

}  // namespace
