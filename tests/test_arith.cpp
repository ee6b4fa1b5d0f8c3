// Arithmetic constraints: addition and subtraction, multiplication and exact
// division, linear sums and scalar products. Each constructor's result
// domain, each handler direction with undo by restoring a context, 32-bit
// and 64-bit extremes, trail-owned argument lists, and no-memory paths.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support.h"

namespace {

// An expected domain: the bounds and the interior values that are absent.
struct Dom {
  // Both bounds are taken to be members of the domain: expectDom asks cs_isIn for each of them, so
  // a hole belongs strictly between them.
  int lo;
  int hi;
  // List each absent value once and strictly inside the bounds, since expectedSize subtracts the
  // length of this list from the width. For 5..9 without 6 and 8 it gives 5 - 2 = 3 elements.
  std::vector<int> out = {};
};

// Works in 64 bits because hi - lo + 1 can reach 2^32, and caps the answer at INT_MAX, the largest
// count an int can report. INT_MIN..INT_MAX without holes gives 4294967296, hence INT_MAX.
long long expectedSize(const Dom &d) {
  long long n = (long long)d.hi - d.lo + 1 - (long long)d.out.size();
  return n > INT_MAX ? INT_MAX : n;
}

// Compares bounds, element count and listed holes. The count is what catches a hole missing from
// d.out, since the loop probes just the listed ones. The null check leaves this helper alone on
// failure, not the test that called it.
void expectDom(CSint *v, const Dom &d) {
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(cs_getMin(v), d.lo);
  EXPECT_EQ(cs_getMax(v), d.hi);
  EXPECT_EQ(cs_getNbElements(v), expectedSize(d));
  for (int x : d.out) EXPECT_FALSE(cs_isIn(v, x)) << x << " should be absent";
  EXPECT_TRUE(cs_isIn(v, d.lo));
  EXPECT_TRUE(cs_isIn(v, d.hi));
}

// Looks at the head of the attachment list only. On a freshly built result that is the constraint
// its constructor posted; a result with no attachment gives null.
const char *infoName(CSint *v) {
  return v->_constraints ? v->_constraints->_constraint->_info->_name : nullptr;
}

// Arrays the non-copying constructors keep; they must outlive the test.
CSint *kept[40];
// Runs parallel to kept. Forty entries are exactly enough for the longest list here, the 40-term
// sum, and neither helper checks the length.
int keptCoeffs[40];

// Takes the vector by value and writes its pointers from index 0 of the shared array. A second
// call in the same test would change the terms under a constraint that still reads the array, so
// each test keeps one live list.
CSint **keep(std::vector<CSint *> vars) {
  for (size_t j = 0; j < vars.size(); ++j) kept[j] = vars[j];
  return kept;
}

// Same contract as keep, for the coefficients: the returned pointer stays valid after the vector
// is gone, until the next call overwrites it from index 0.
int *keepCoeffs(std::vector<int> coeffs) {
  for (size_t j = 0; j < coeffs.size(); ++j) keptCoeffs[j] = coeffs[j];
  return keptCoeffs;
}

// ---- Result domains of the constructors ------------------------------------------------

struct ResultCase {
  // Becomes the suffix of the generated test name, so it must be unique in its table and made of
  // letters, digits and underscores, as GoogleTest requires.
  const char *name;
  // Builds the operands, records them in the vector and returns the posted result. C++ does not
  // fix the order in which function arguments are evaluated, so operands may be recorded in either
  // order; the test therefore only sums over them.
  CSint *(*make)(std::vector<CSint *> &operands);
  Dom result;
  const char *info;  // name of the result's constraint, null when none is posted
  int operandLinks;  // constraint attachments made to the operands
};

class ArithResult : public Solver, public ::testing::WithParamInterface<ResultCase> {};

// Builds one row's operation and checks the result from outside: its domain, whether it owns a bit
// vector, which constraint is on it and how many attachments the operands received. Nothing is
// narrowed afterwards, so this covers posting alone.
TEST_P(ArithResult, HasTheDomainAndConstraintsOfItsOperation) {
  const ResultCase &c = GetParam();
  std::vector<CSint *> ops;
  CSint *r = c.make(ops);
  ASSERT_NE(r, nullptr);
  expectDom(r, c.result);
  // A bit vector exists exactly when holes were copied.
  EXPECT_EQ(r->_domain != nullptr, !c.result.out.empty());
  // A null name means the result must be a bare constant. That distinguishes an exact 3 + 4 = 7
  // from bounds that merely meet after clamping, where the constraint has to stay.
  if (c.info) {
    EXPECT_STREQ(infoName(r), c.info);
  } else {
    EXPECT_EQ(cs_getNbConstraints(r), 0);
  }
  int links = 0;
  // Counts the attachments on the listed operands only. Intermediate variables of a chain are not
  // in ops, so a three-factor product still counts 3.
  for (CSint *v : ops) links += cs_getNbConstraints(v);
  EXPECT_EQ(links, c.operandLinks);
  // Clamping a bound to 32 bits is not an error as long as some result remains, so the error code
  // must stay 0 for the clamped rows too.
  EXPECT_EQ(cs_getErr(), 0);
}

// Each row holds its name, builder, expected domain, expected constraint name and number of
// operand attachments. A product bound is the extreme of the four corner products: for [-3, 2] *
// [4, 5] these are -12, -15, 8 and 10, hence -15..10. A quotient rounds inward: [10, 20] / 3 gives
// ceil(3.33) = 4 up to floor(6.67) = 6.
const ResultCase resultCases[] = {
    // Addition and subtraction.
    {"AddOfIntervals",
     [](auto &o) { return cs_Add(o.emplace_back(cs_createCSint(0, 10)), o.emplace_back(cs_createCSint(-3, 4))); },
     {-3, 14}, "cs_Add", 2},
    {"AddOfFixedIsAConstant",
     [](auto &o) { return cs_Add(o.emplace_back(CSINT(3)), o.emplace_back(CSINT(4))); }, {7, 7}, nullptr, 0},
    {"AddShiftsHolesOfTheFreeOperand",
     [](auto &o) { return cs_Add(o.emplace_back(CSINT(5)), o.emplace_back(domainOf({0, 2, 4}))); },
     {5, 9, {6, 8}}, "cs_Add", 2},
    {"AddShiftsHolesWhenTheSecondIsFixed",
     [](auto &o) { return cs_Add(o.emplace_back(domainOf({1, 3, 7})), o.emplace_back(CSINT(-10))); },
     {-9, -3, {-8, -6, -5, -4}}, "cs_Add", 2},
    {"AddCopiesNoHolesWhenNeitherIsFixed",
     [](auto &o) { return cs_Add(o.emplace_back(domainOf({0, 2})), o.emplace_back(domainOf({0, 4}))); },
     {0, 6}, "cs_Add", 2},
    {"AddClampsTheUpperBound",
     [](auto &o) { return cs_Add(o.emplace_back(cs_createCSint(0, INT_MAX)), o.emplace_back(cs_createCSint(1, 10))); },
     {1, INT_MAX}, "cs_Add", 2},
    {"AddClampsTheLowerBound",
     [](auto &o) { return cs_Add(o.emplace_back(cs_createCSint(INT_MIN, -1)), o.emplace_back(cs_createCSint(-10, 0))); },
     {INT_MIN, -1}, "cs_Add", 2},
    // The clamped bounds meet, but only an exact sum is a constant: the
    // constraint stays to reject y.
    {"AddOfBothClampedBoundsKeepsItsConstraint",
     [](auto &o) { return cs_Add(o.emplace_back(cs_createCSint(INT_MAX - 10, INT_MAX)), o.emplace_back(CSINT(10))); },
     {INT_MAX, INT_MAX}, "cs_Add", 2},
    {"SubOfBothClampedBoundsKeepsItsConstraint",
     [](auto &o) { return cs_Sub(o.emplace_back(cs_createCSint(INT_MIN, INT_MIN + 10)), o.emplace_back(CSINT(10))); },
     {INT_MIN, INT_MIN}, "cs_Sub", 2},
    // Holes 1..4 of y map to 2^31-2 .. 2^31+1: only 2^31-2 lies strictly
    // inside Z; 2^31-1 is Z's clamped bound and stays.
    {"AddDropsHolesMappedOntoOrPastAClampedBound",
     [](auto &o) { return cs_Add(o.emplace_back(CSINT(INT_MAX - 2)), o.emplace_back(domainOf({0, 5}))); },
     {INT_MAX - 2, INT_MAX, {INT_MAX - 1}}, "cs_Add", 2},
    {"SubOfFixedMinuendMirrorsHoles",
     [](auto &o) { return cs_Sub(o.emplace_back(CSINT(10)), o.emplace_back(domainOf({1, 3}))); },
     {7, 9, {8}}, "cs_Sub", 2},
    {"SubOfIntervalsHasNoBitVector",
     [](auto &o) { return cs_Sub(o.emplace_back(cs_createCSint(0, 5)), o.emplace_back(cs_createCSint(1, 2))); },
     {-2, 4}, "cs_Sub", 2},
    {"SubOfFixedSubtrahendShiftsHoles",
     [](auto &o) { return cs_Sub(o.emplace_back(domainOf({0, 2, 4})), o.emplace_back(CSINT(1))); },
     {-1, 3, {0, 2}}, "cs_Sub", 2},
    {"SubOfFixedIsAConstant",
     [](auto &o) { return cs_Sub(o.emplace_back(CSINT(10)), o.emplace_back(CSINT(4))); }, {6, 6}, nullptr, 0},
    {"SubClampsBothBounds",
     [](auto &o) { return cs_Sub(o.emplace_back(cs_createCSint(-10, 10)), o.emplace_back(cs_createCSint(INT_MIN, INT_MAX))); },
     {INT_MIN, INT_MAX}, "cs_Sub", 2},
    {"SubOfFixedSubtrahendINT_MINShiftsWithoutOverflow",
     [](auto &o) { return cs_Sub(o.emplace_back(domainOf({-5, -3})), o.emplace_back(CSINT(INT_MIN))); },
     {INT_MAX - 4, INT_MAX - 2, {INT_MAX - 3}}, "cs_Sub", 2},
    // Multiplication and division.
    {"MulOfMixedSigns",
     [](auto &o) { return cs_Mul(o.emplace_back(cs_createCSint(-3, 2)), o.emplace_back(cs_createCSint(4, 5))); },
     {-15, 10}, "cs_Mul", 2},
    {"MulClampsCornerProducts",
     [](auto &o) { return cs_Mul(o.emplace_back(cs_createCSint(0, 100000)), o.emplace_back(cs_createCSint(0, 100000))); },
     {0, INT_MAX}, "cs_Mul", 2},
    {"MulClampsNegativeCorners",
     [](auto &o) { return cs_Mul(o.emplace_back(cs_createCSint(-100000, 1)), o.emplace_back(cs_createCSint(0, 100000))); },
     {INT_MIN, 100000}, "cs_Mul", 2},
    {"MulOfFixedAtTheTopIsExact",
     [](auto &o) { return cs_Mul(o.emplace_back(CSINT(46340)), o.emplace_back(CSINT(46341))); },
     {2147441940, 2147441940}, "cs_Mul", 2},
    {"MulClampsAProductPartlyPastTheTop",
     [](auto &o) { return cs_Mul(o.emplace_back(cs_createCSint(46340, 46341)), o.emplace_back(CSINT(46341))); },
     {2147441940, INT_MAX}, "cs_Mul", 2},
    {"VMulChainsProducts",
     [](auto &o) {
       // The first link gives [1, 2] * [-3, 3] = [-6, 6], and the second multiplies that by [2, 4]
       // to reach [-24, 24].
       return cs_VMul(3, o.emplace_back(cs_createCSint(1, 2)), o.emplace_back(cs_createCSint(-3, 3)),
                      o.emplace_back(cs_createCSint(2, 4)));
     },
     {-24, 24}, "cs_VMul", 3},
    {"DivByAFixedDivisor",
     [](auto &o) { return cs_Div(o.emplace_back(cs_createCSint(10, 20)), o.emplace_back(CSINT(3))); },
     {4, 6}, "cs_Div", 2},
    {"DivOfSymmetricRangeByPositive",
     [](auto &o) { return cs_Div(o.emplace_back(cs_createCSint(-7, 7)), o.emplace_back(cs_createCSint(2, 3))); },
     {-3, 3}, "cs_Div", 2},
    {"DivByNegativeDivisors",
     [](auto &o) { return cs_Div(o.emplace_back(cs_createCSint(-7, 7)), o.emplace_back(cs_createCSint(-3, -2))); },
     {-3, 3}, "cs_Div", 2},
    {"DivOfNegativesRoundsInward",
     [](auto &o) { return cs_Div(o.emplace_back(cs_createCSint(-20, -10)), o.emplace_back(cs_createCSint(-3, -3))); },
     {4, 6}, "cs_Div", 2},
    {"DivByADivisorStraddlingZeroIsUnbounded",
     [](auto &o) { return cs_Div(o.emplace_back(cs_createCSint(-7, 7)), o.emplace_back(cs_createCSint(-1, 1))); },
     {INT_MIN, INT_MAX}, "cs_Div", 2},
    {"DivNearINT_MINByMinusOneClampsOneCorner",
     [](auto &o) { return cs_Div(o.emplace_back(cs_createCSint(INT_MIN, INT_MIN + 4)), o.emplace_back(CSINT(-1))); },
     {INT_MAX - 3, INT_MAX}, "cs_Div", 2},
    {"VDivChainsQuotients",
     [](auto &o) {
       // Left to right, [100, 120] / 5 = [20, 24], and then / 2 = [10, 12].
       return cs_VDiv(3, o.emplace_back(cs_createCSint(100, 120)), o.emplace_back(CSINT(5)),
                      o.emplace_back(CSINT(2)));
     },
     {10, 12}, "cs_VDiv", 3},
    // Linear sums and scalar products.
    {"SigmaOfThreeTerms",
     [](auto &o) {
       // The operands go through keep because cs_Sigma holds on to the array it is given; passing
       // the storage of o would leave it with a pointer into a vector that dies with the test
       // body.
       for (int j = 0; j < 3; ++j) o.push_back(cs_createCSint(0, 10));
       return cs_Sigma(keep(o), 3);
     },
     {0, 30}, "cs_Sigma", 3},
    {"SigmaOfNoTermsIsZero", [](auto &) { return cs_Sigma(kept, 0); }, {0, 0}, nullptr, 0},
    {"SigmaClampsTheUpperBound",
     [](auto &o) {
       // The exact upper bound is 3 * (2^31 - 1), far beyond an int. The lower bound 0 is
       // representable, so the sum exists and only its top is cut to INT_MAX.
       o = {cs_createCSint(0, INT_MAX), cs_createCSint(0, INT_MAX), cs_createCSint(0, INT_MAX)};
       return cs_Sigma(keep(o), 3);
     },
     {0, INT_MAX}, "cs_Sigma", 3},
    {"SigmaClampsTheLowerBound",
     [](auto &o) {
       // The lowest sum is 2 * -2^31 = -2^32 and is cut to INT_MIN, while the upper bound 0 + 5
       // stays exact.
       o = {cs_createCSint(INT_MIN, 0), cs_createCSint(INT_MIN, 5)};
       return cs_Sigma(keep(o), 2);
     },
     {INT_MIN, 5}, "cs_Sigma", 2},
    {"VAddOfThreeTerms",
     [](auto &o) {
       // Bounds add term by term: 1 - 5 + 7 = 3 and 2 + 0 + 7 = 9. The fixed 7 still receives an
       // attachment, so the row expects 3 links.
       return cs_VAdd(3, o.emplace_back(cs_createCSint(1, 2)), o.emplace_back(cs_createCSint(-5, 0)),
                      o.emplace_back(CSINT(7)));
     },
     {3, 9}, "cs_Vadd", 3},
    {"VAddOfNoTermsIsZero", [](auto &) { return cs_VAdd(0); }, {0, 0}, nullptr, 0},
    {"VSubOfThree",
     [](auto &o) {
       // The smallest value takes the largest subtrahends, 0 - 2 - 3 = -5, and the largest takes
       // the smallest ones, 10 - 1 - 0 = 9.
       return cs_VSub(3, o.emplace_back(cs_createCSint(0, 10)), o.emplace_back(cs_createCSint(1, 2)),
                      o.emplace_back(cs_createCSint(0, 3)));
     },
     {-5, 9}, "cs_VSub", 3},
    {"VSubOfTwoIsASubtraction",
     [](auto &o) { return cs_VSub(2, o.emplace_back(CSINT(10)), o.emplace_back(domainOf({1, 3}))); },
     {7, 9, {8}}, "cs_VSub", 2},
    {"VSubOfOneSubtractsZero",
     [](auto &o) { return cs_VSub(1, o.emplace_back(domainOf({0, 3}))); }, {0, 3, {1, 2}}, "cs_VSub", 1},
    {"ScalProdWithANegativeCoefficient",
     [](auto &o) {
       // A negative coefficient swaps the ends of its term: 2 * [0, 10] = [0, 20] and -3 * [0, 10]
       // = [-30, 0], together [-30, 20].
       o = {cs_createCSint(0, 10), cs_createCSint(0, 10)};
       return cs_ScalProd(keep(o), keepCoeffs({2, -3}), 2);
     },
     {-30, 20}, "cs_ScalProd", 2},
    {"ScalProdIgnoresZeroCoefficients",
     [](auto &o) {
       // The wide first operand contributes 0 * x = 0, which leaves 5 * [1, 3] = [5, 15]. It is
       // attached all the same, so both operands count as links.
       o = {cs_createCSint(-100, 100), cs_createCSint(1, 3)};
       return cs_ScalProd(keep(o), keepCoeffs({0, 5}), 2);
     },
     {5, 15}, "cs_ScalProd", 2},
    {"ScalProdOfOneTermIsPosted",
     [](auto &o) {
       // Unlike a one-term sum, a one-term scalar product cannot hand back its operand, because
       // the coefficient changes the value: -4 * [-2, 3] = [-12, 8].
       o = {cs_createCSint(-2, 3)};
       return cs_ScalProd(keep(o), keepCoeffs({-4}), 1);
     },
     {-12, 8}, "cs_ScalProd", 1},
    {"ScalProdClampsIntoThe32BitRange",
     [](auto &o) {
       // Each contribution needs up to 62 bits: INT_MAX * INT_MAX at the top and INT_MIN * INT_MAX
       // at the bottom. Their sums still fit 64 bits, so the result is clamped to the int range
       // and no overflow is reported.
       o = {cs_createCSint(-10, INT_MAX), cs_createCSint(0, INT_MAX)};
       return cs_ScalProd(keep(o), keepCoeffs({INT_MAX, INT_MIN}), 2);
     },
     {INT_MIN, INT_MAX}, "cs_ScalProd", 2},
    {"ScalProdOfNoTermsIsZero", [](auto &) { return cs_ScalProd(kept, keptCoeffs, 0); }, {0, 0}, nullptr, 0},
    {"VScalProdTakesCoefficientsAfterTheVariables",
     [](auto &o) {
       // The variadic call lists both variables first and then their coefficients in the same
       // order: 3 * [0, 10] + 4 * [-1, 10] = [-4, 70].
       return cs_VScalProd(2, o.emplace_back(cs_createCSint(0, 10)), o.emplace_back(cs_createCSint(-1, 10)), 3, 4);
     },
     {-4, 70}, "cs_VScalProd", 2},
    {"VScalProdOfNoTermsIsZero", [](auto &) { return cs_VScalProd(0); }, {0, 0}, nullptr, 0},
};

INSTANTIATE_TEST_SUITE_P(Constructors, ArithResult, ::testing::ValuesIn(resultCases),
                         [](const auto &info) { return std::string(info.param.name); });

class Arith : public Solver {};

// With one operand there is nothing to relate, so the result is x itself and not a copy. Narrowing
// the returned variable is then narrowing x, and no constraint is needed to link them.
TEST_F(Arith, SingleOperandFormsReturnTheOperandItself) {
  CSint *x = cs_createCSint(2, 9);
  CSint *one[1] = {x};
  EXPECT_EQ(cs_Sigma(one, 1), x);
  EXPECT_EQ(cs_VAdd(1, x), x);
  EXPECT_EQ(cs_VMul(1, x), x);
  EXPECT_EQ(cs_VDiv(1, x), x);
  EXPECT_EQ(cs_getNbConstraints(x), 0);
}

// An empty sum is the constant 0, but these three forms have no value to return without a first
// operand. The error code stays 0, so null here means something other than overflow or lack of
// memory.
TEST_F(Arith, ListFormsWithoutAFirstOperandReturnNull) {
  EXPECT_EQ(cs_VMul(0), nullptr);
  EXPECT_EQ(cs_VDiv(0), nullptr);
  EXPECT_EQ(cs_VSub(0), nullptr);
  EXPECT_EQ(cs_getErr(), 0);
}

// Here no integer lies between the rounded bounds. 7 / 2 asks for ceil(3.5) = 4 up to floor(3.5) =
// 3; 5 / [6, 9] asks for 1 up to 0; 7 / [-6, -4] asks for -1 up to -2.
TEST_F(Arith, DivWithoutAnyQuotientReturnsNull) {
  struct {
    int al, ah, bl, bh;
  } cases[] = {{7, 7, 2, 2}, {-7, -7, -2, -2}, {5, 5, 6, 9}, {7, 7, -6, -4}};
  for (auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.al << ".." << c.ah << " / " << c.bl << ".." << c.bh);
    CSint *a = cs_createCSint(c.al, c.ah), *b = cs_createCSint(c.bl, c.bh);
    EXPECT_EQ(cs_Div(a, b), nullptr);
    // A refused division must leave its operands as it found them, with no record still hooked on
    // either.
    EXPECT_EQ(cs_getNbConstraints(a) + cs_getNbConstraints(b), 0);
    // No quotient is an ordinary inconsistency, unlike a quotient that exists beyond 32 bits,
    // which reports an overflow.
    EXPECT_EQ(cs_getErr(), 0);
  }
  CSint *seven = CSINT(7);
  // The first link succeeds, [10, 11] / 2 = [5, 5], and the second fails because 5 / 7 holds no
  // integer. The chain must pass that null on to the caller.
  EXPECT_EQ(cs_VDiv(3, cs_createCSint(10, 11), CSINT(2), seven), nullptr);
}

TEST_F(Arith, ScalarProductWhoseBoundsLeave64BitsReportsOverflow) {
  // Coefficient -2^31 on [-2^31, y]: contributions from -2^62 + 2^31 (y at
  // 2^31 - 1) up to 2^62, so two full terms take HI to 2^63.
  // Past the first term, three fixed terms of 2^62 would wrap HI around
  // to exactly 0.
  struct {
    // In the third row the other term lies in 0..INT_MAX, so its contribution is at most 0. HI
    // stays at 2^62, and the low end is 2 * (-2^62 + 2^31) = -2^63 + 2^32, which just fits. That
    // row must succeed with a clamped domain.
    int n, min, max;
    bool overflow;
  } cases[] = {{2, INT_MIN, INT_MAX, true}, {4, INT_MIN, INT_MIN, true}, {2, 0, INT_MAX, false}};
  for (auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " terms over " << c.min << ".." << c.max);
    // The error code outlives a call, so it is cleared before each row; otherwise the last row
    // would inherit the overflow of the one before.
    cs_initErr();
    // The first term is wide in every row, which keeps the product from being made of fixed terms
    // alone. The loop below fills the others up to c.n; the remaining slots are null and are not
    // passed on.
    CSint *vars[4] = {cs_createCSint(INT_MIN, INT_MAX)};
    for (int j = 1; j < c.n; ++j) vars[j] = cs_createCSint(c.min, c.max);
    int coeffs[4] = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
    CSint *s = cs_ScalProd(vars, coeffs, c.n);
    EXPECT_EQ(s == nullptr, c.overflow);
    EXPECT_EQ(cs_getErr(), c.overflow ? CS_ERR_OVERFLOW : 0);
    if (s) expectDom(s, {INT_MIN, INT_MAX});
  }
  cs_initErr();
  // The variadic form must guard its sums as well: two terms of INT_MIN * INT_MIN = 2^62 add up to
  // 2^63, one more than a signed 64-bit integer can hold.
  EXPECT_EQ(cs_VScalProd(2, CSINT(INT_MIN), CSINT(INT_MIN), INT_MIN, INT_MIN), nullptr);
  EXPECT_EQ(cs_getErr(), CS_ERR_OVERFLOW);
}

// Operands whose every result lies beyond 32 bits: posting fails with an
// overflow and attaches nothing, whether or not the operands are fixed.
struct NoResultCase {
  const char *name;
  // Records the operands it creates, as ResultCase::make does, so that the test can check that
  // none of them was left with an attachment.
  CSint *(*post)(std::vector<CSint *> &operands);
};

// The rows sit just past the edge: 46341 * 46341 = 2147488281 and 2 * 2^30 = 2^31 both exceed
// INT_MAX = 2147483647, and negating INT_MIN gives 2^31. In the chained product, 65536 * 65536 =
// 2^32 fails at the first link although the last factor is 0, because every link is a 32-bit
// variable.
const NoResultCase noResultCases[] = {
    {"AddOfFixedPastTheTop", [](auto &o) { return cs_Add(o.emplace_back(CSINT(INT_MAX)), o.emplace_back(CSINT(10))); }},
    {"AddWhollyPastTheTop",
     [](auto &o) { return cs_Add(o.emplace_back(cs_createCSint(INT_MAX - 1, INT_MAX)), o.emplace_back(cs_createCSint(5, 9))); }},
    {"SubOfFixedPastTheBottom", [](auto &o) { return cs_Sub(o.emplace_back(CSINT(INT_MIN)), o.emplace_back(CSINT(1))); }},
    {"MulOfFixedRoots", [](auto &o) { return cs_Mul(o.emplace_back(CSINT(46341)), o.emplace_back(CSINT(46341))); }},
    {"MulOfFixedTwoBy2To30", [](auto &o) { return cs_Mul(o.emplace_back(CSINT(2)), o.emplace_back(CSINT(1 << 30))); }},
    {"MulOfINT_MINByMinusOne", [](auto &o) { return cs_Mul(o.emplace_back(CSINT(INT_MIN)), o.emplace_back(CSINT(-1))); }},
    {"MulWhollyPastTheTop",
     [](auto &o) { return cs_Mul(o.emplace_back(cs_createCSint(46341, 46342)), o.emplace_back(cs_createCSint(46341, 46350))); }},
    {"VMulWhoseFirstLinkLeavesTheRange",
     [](auto &o) { return cs_VMul(3, o.emplace_back(CSINT(65536)), o.emplace_back(CSINT(65536)), o.emplace_back(CSINT(0))); }},
    {"DivOfINT_MINByMinusOne", [](auto &o) { return cs_Div(o.emplace_back(CSINT(INT_MIN)), o.emplace_back(CSINT(-1))); }},
    {"VDivOfINT_MINByMinusOne", [](auto &o) { return cs_VDiv(2, o.emplace_back(CSINT(INT_MIN)), o.emplace_back(CSINT(-1))); }},
    {"VSubOfFixedPastTheBottom", [](auto &o) { return cs_VSub(2, o.emplace_back(CSINT(INT_MIN)), o.emplace_back(CSINT(1))); }},
};

class ArithNoResult : public Solver, public ::testing::WithParamInterface<NoResultCase> {};

// Null alone would not tell an overflow from a plain inconsistency, so the error code is checked
// too, and then each operand for a leftover attachment.
TEST_P(ArithNoResult, PostingFailsWithAnOverflow) {
  std::vector<CSint *> ops;
  EXPECT_EQ(GetParam().post(ops), nullptr);
  EXPECT_EQ(cs_getErr(), CS_ERR_OVERFLOW);
  for (CSint *v : ops) EXPECT_EQ(cs_getNbConstraints(v), 0);
}

INSTANTIATE_TEST_SUITE_P(Constructors, ArithNoResult, ::testing::ValuesIn(noResultCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The fault as a user met it: x + 10 at the top of the range had a constant
// result, and a search fixed x with no error.
TEST_F(Arith, ASearchNeverReportsASumPastTheRange) {
  // The sums run from INT_MAX to INT_MAX + 10, so after clamping z has the single value INT_MAX
  // while x, as created, has eleven values.
  CSint *x = cs_createCSint(INT_MAX - 10, INT_MAX);
  CSint *z = cs_Add(x, CSINT(10));
  ASSERT_NE(z, nullptr);
  // The constraint has to guide the search here: x = INT_MAX - 10 is the one value whose sum fits.
  ASSERT_TRUE(cs_search(&x, 1, cs_findFreeVar));
  EXPECT_EQ(cs_getValue(x), INT_MAX - 10);
  EXPECT_EQ(cs_getValue(z), INT_MAX);
  // Undoes what the search fixed, so that the last check meets the posted constraint and not a
  // variable already decided.
  cs_restoreAll();
  // Every x left would take the sum past the range.
  EXPECT_FALSE(cs_GE(x, INT_MAX - 9));
}

// Checks the list forms whose nearest bound is already outside: INT_MAX + 1 is the least sum of
// big and INT_MIN - 1 the greatest of small. Clamping these would invent a value that no operands
// produce.
TEST_F(Arith, SumsWhollyOutsideThe32BitRangeReportOverflow) {
  CSint *big[2] = {CSINT(INT_MAX), cs_createCSint(1, 3)};
  CSint *small[2] = {CSINT(INT_MIN), cs_createCSint(-3, -1)};
  int ones[2] = {1, 1};
  struct {
    const char *what;
    // A std::function and not a plain function pointer, because these builders capture the local
    // arrays.
    std::function<CSint *()> make;
  } cases[] = {
      {"sigma above", [&] { return cs_Sigma(big, 2); }},
      {"sigma below", [&] { return cs_Sigma(small, 2); }},
      {"scalar product above", [&] { return cs_ScalProd(big, ones, 2); }},
      {"vadd below", [&] { return cs_VAdd(2, small[0], small[1]); }},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    cs_initErr();
    EXPECT_EQ(c.make(), nullptr);
    EXPECT_EQ(cs_getErr(), CS_ERR_OVERFLOW);
  }
}

// ---- Shared infos, term indexes, locator calls ----------------------------------------------

int locatorCalls;
// Stands in for a caller's locator and counts how often one is asked for. The counter is global,
// so the test resets it before the calls it measures.
const char *countingLocator(void *) {
  ++locatorCalls;
  return "here";
}

// Two rules are checked by counting: an operation that ends in a constant asks for no location,
// and a call that posts several records asks once and shares the answer among them.
TEST_F(Arith, FixedResultsCallNoLocatorAndOneCallSharesOneInfo) {
  cs_setProfilerLocator("site", countingLocator, nullptr);
  locatorCalls = 0;
  cs_Add(CSINT(3), CSINT(4));
  // With a length of 0 the arrays are not needed, so null pointers are accepted and the result is
  // the constant 0.
  cs_ScalProd(nullptr, nullptr, 0);
  cs_VScalProd(0);
  EXPECT_EQ(locatorCalls, 0);

  CSint *a = cs_createCSint(1, 2), *b = cs_createCSint(1, 2), *c = cs_createCSint(1, 2);
  CSint *p = cs_VMul(3, a, b, c);
  EXPECT_EQ(locatorCalls, 1);
  ConstraintInfo *info = p->_constraints->_constraint->_info;
  // The record on a belongs to the first link and the one on p to the last. Both must point at the
  // same info, whose reference count of 2 stands for the two links of a * b * c.
  EXPECT_EQ(a->_constraints->_constraint->_info, info);
  EXPECT_EQ(info->_refCount, 2u);
  EXPECT_STREQ(info->_locator, "here");

  CSint *s = cs_VSub(3, a, b, c);
  EXPECT_EQ(locatorCalls, 2);
  info = s->_constraints->_constraint->_info;
  EXPECT_STREQ(info->_name, "cs_VSub");
  EXPECT_EQ(info->_refCount, 3u) << "the sum's two records and the subtraction";
  // The newest attachment is at the head of the list, so this reads the record of the
  // subtraction's inner sum and not the earlier product, which b also takes part in.
  EXPECT_EQ(b->_constraints->_constraint->_info, info);
}

// The handler learns which term changed from the index on its link, so a variable listed twice
// needs one link for each position. Links are added at the head, which is why x shows 2 before 0.
// The result carries -1, since it has no place in the list, and hangs on a record of its own.
TEST_F(Arith, TermLinksCarryTheirPositions) {
  CSint *x = cs_createCSint(0, 1), *y = cs_createCSint(0, 1);
  CSint *terms[3] = {x, y, x};
  CSint *s = cs_Sigma(terms, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->_constraints->_index, -1);
  EXPECT_EQ(y->_constraints->_index, 1);
  EXPECT_EQ(x->_constraints->_index, 2);
  EXPECT_EQ(x->_constraints->_next->_index, 0);
  EXPECT_EQ(x->_constraints->_constraint, y->_constraints->_constraint);
  EXPECT_NE(s->_constraints->_constraint, y->_constraints->_constraint);
}

// ---- Handlers --------------------------------------------------------------------------------

enum Op { SetMin, SetMax, SetValue, Remove };

// var is an index into the vector that the row's build function returns, not a term position; in a
// row that returns a selection of variables the two differ.
struct Step {
  int var;
  Op op;
  int value;
};

// Performs one narrowing and passes on whether it succeeded. The random test below casts 0..3 to
// Op, so a new operation needs a case here as well as a wider draw there.
bool apply(CSint *v, Op op, int x) {
  switch (op) {
    case SetMin: return rcsSetMin(v, x);
    case SetMax: return rcsSetMax(v, x);
    case SetValue: return rcsSetValue(v, x);
    case Remove: return rcsRemoveValue(v, x);
  }
  return false;
}

struct HandlerCase {
  const char *name;
  std::vector<CSint *> (*build)();  // the variables the steps and domains refer to
  std::vector<Step> steps;          // all but the last must succeed
  bool ok;                          // result of the last step
  std::vector<Dom> after;           // domains after the steps, when ok
};

class ArithHandler : public Solver, public ::testing::WithParamInterface<HandlerCase> {};

// Holds the element count besides the bounds, because a removed interior value changes the count
// alone. Restoring the bounds but not the hole would go unnoticed without it.
struct Snapshot {
  int lo, hi, nb;
  bool operator==(const Snapshot &) const = default;
};

// Builds the variables, notes their state after posting, applies the steps in one saved context
// and then checks that restoring brings that state back. Rows that end in failure are restored
// too, so a half-finished propagation must be undone as completely as a finished one.
TEST_P(ArithHandler, LeavesTheExpectedDomainsAndRestoringUndoesIt) {
  const HandlerCase &c = GetParam();
  std::vector<CSint *> vars = c.build();
  for (CSint *v : vars) ASSERT_NE(v, nullptr);
  std::vector<Snapshot> before;
  for (CSint *v : vars) before.push_back({v->_min, v->_max, v->_nbElements});

  cs_saveContext();
  for (size_t k = 0; k < c.steps.size(); ++k) {
    const Step &s = c.steps[k];
    bool last = k + 1 == c.steps.size();
    // Only the last step may be expected to fail. An earlier failure stops the test at once, since
    // later steps on a failed state would mean nothing.
    ASSERT_EQ(apply(vars[s.var], s.op, s.value), last ? c.ok : true) << "step " << k;
  }
  if (c.ok) {
    // Guards the indexing below: a successful row must give one expected domain for every variable
    // it returns, including those that should not change.
    ASSERT_EQ(c.after.size(), vars.size());
    for (size_t j = 0; j < vars.size(); ++j) {
      SCOPED_TRACE(testing::Message() << "variable " << j);
      expectDom(vars[j], c.after[j]);
    }
  }
  cs_restoreContext();
  for (size_t j = 0; j < vars.size(); ++j) {
    Snapshot now = {vars[j]->_min, vars[j]->_max, vars[j]->_nbElements};
    EXPECT_EQ(now, before[j]) << "variable " << j << " after restore";
  }
  EXPECT_EQ(cs_getErr(), 0);
}

// Returns x, y and their sum in that order, which fixes the indexes 0, 1 and 2 used by the rows. A
// failed constructor puts a null in the vector, and the test stops on it.
std::vector<CSint *> addOf(int xl, int xh, int yl, int yh) {
  CSint *x = cs_createCSint(xl, xh), *y = cs_createCSint(yl, yh);
  return {x, y, cs_Add(x, y)};
}

std::vector<CSint *> mulOf(int xl, int xh, int yl, int yh) {
  CSint *x = cs_createCSint(xl, xh), *y = cs_createCSint(yl, yh);
  return {x, y, cs_Mul(x, y)};
}

// Copies the terms into the shared array before the result is appended, so the sum sees n terms
// while the returned vector has the result at index n.
std::vector<CSint *> sigmaOf(int n, int lo, int hi) {
  std::vector<CSint *> v;
  for (int j = 0; j < n; ++j) v.push_back(cs_createCSint(lo, hi));
  v.push_back(cs_Sigma(keep(v), n));
  return v;
}

// The result's index equals the number of coefficients. Terms and coefficients both go through the
// shared arrays because the constraint reads them at each later narrowing.
std::vector<CSint *> scalProdOf(std::vector<int> coeffs, int lo, int hi) {
  std::vector<CSint *> v;
  for (size_t j = 0; j < coeffs.size(); ++j) v.push_back(cs_createCSint(lo, hi));
  v.push_back(cs_ScalProd(keep(v), keepCoeffs(coeffs), (int)coeffs.size()));
  return v;
}

// Variables 0 and 1 are x and y (or the terms), the last one the result.
const HandlerCase handlerCases[] = {
    // Z = x + y.
    {"AddSumMinRaisesBothTermsThenFixingOneFixesAll", [] { return addOf(0, 3, 0, 3); },
     {{2, SetMin, 5}, {0, SetValue, 2}}, true, {{2, 2}, {3, 3}, {5, 5}}},
    {"AddSumMaxThenTermMin", [] { return addOf(0, 10, 0, 10); }, {{2, SetMax, 8}, {0, SetMin, 3}}, true,
     {{3, 8}, {0, 5}, {3, 8}}},
    {"AddTermMaxLowersSumAndRaisesTheOther", [] { return addOf(0, 10, 0, 10); },
     {{2, SetMin, 15}, {1, SetMax, 6}}, true, {{9, 10}, {5, 6}, {15, 16}}},
    {"AddTermFixedInsideItsBounds", [] { return addOf(0, 10, 0, 10); }, {{2, SetMax, 12}, {0, SetValue, 4}},
     true, {{4, 4}, {0, 8}, {4, 12}}},
    {"AddSumFixedInsideItsBounds", [] { return addOf(0, 10, 0, 10); }, {{2, SetValue, 15}}, true,
     {{5, 10}, {5, 10}, {15, 15}}},
    {"AddClampedDifferenceLeavesTheOtherTerm", [] { return addOf(-5, 5, 0, INT_MAX); }, {{0, SetMin, -4}}, true,
     {{-4, 5}, {0, INT_MAX}, {-4, INT_MAX}}},
    {"AddRepeatedTermFailsOnItsOwnBounds",
     [] {
       // With the sum at most 5, x drops to 0..5. Raising x to 3 then lets the other occurrence
       // reach 5 - 3 = 2 at most, but that occurrence is x itself, so the domain empties.
       CSint *x = cs_createCSint(0, 10);
       return std::vector<CSint *>{x, cs_Add(x, x)};
     },
     {{1, SetMax, 5}, {0, SetMin, 3}}, false, {}},
    {"AddTermLosesValueWhileSumFixed", [] { return addOf(0, 10, 0, 10); }, {{2, SetValue, 10}, {0, Remove, 3}},
     true, {{0, 10, {3}}, {0, 10, {7}}, {10, 10}}},
    {"AddSecondTermLosesValueWhileSumFixed", [] { return addOf(0, 10, 0, 10); },
     {{2, SetValue, 10}, {1, Remove, 4}}, true, {{0, 10, {6}}, {0, 10, {4}}, {10, 10}}},
    {"AddSumLosesValueWhileFirstTermFixed", [] { return addOf(0, 10, 0, 10); },
     {{0, SetValue, 2}, {2, Remove, 5}}, true, {{2, 2}, {0, 10, {3}}, {2, 12, {5}}}},
    {"AddSumLosesValueWhileSecondTermFixed", [] { return addOf(0, 10, 0, 10); },
     {{1, SetValue, 3}, {2, Remove, 5}}, true, {{0, 10, {2}}, {3, 3}, {3, 13, {5}}}},
    {"AddTermLosesValueWhileOtherTermFixed", [] { return addOf(0, 10, 0, 10); },
     {{1, SetValue, 3}, {0, Remove, 5}}, true, {{0, 10, {5}}, {3, 3}, {3, 13, {8}}}},
    // R = a - b, posted as a = R + b.
    {"SubResultMaxRaisesTheSubtrahend",
     [] {
       // Since b = a - R, the bounds a >= 3 and R <= 0 force b >= 3. The result keeps its old
       // lower bound 3 - 10 = -7.
       CSint *a = cs_createCSint(3, 8), *b = cs_createCSint(0, 10);
       return std::vector<CSint *>{a, b, cs_Sub(a, b)};
     },
     {{2, SetMax, 0}}, true, {{3, 8}, {3, 10}, {-7, 0}}},
    {"SubMinuendMaxLowersTheResult",
     [] {
       // The lower minuend bounds the result by 5 - 2 = 3; the lower end stays at 0 - 4 = -4.
       CSint *a = cs_createCSint(0, 10), *b = cs_createCSint(2, 4);
       return std::vector<CSint *>{a, b, cs_Sub(a, b)};
     },
     {{0, SetMax, 5}}, true, {{0, 5}, {2, 4}, {-4, 3}}},
    {"VSubNarrowsThroughTheInnerSum",
     [] {
       // R >= 8 needs a >= 8, and with a <= 10 it leaves b + c <= 2. The bound must pass through
       // the inner sum to reach b and c, which each drop to 0..2.
       CSint *a = cs_createCSint(0, 10), *b = cs_createCSint(0, 3), *c = cs_createCSint(0, 3);
       return std::vector<CSint *>{a, b, c, cs_VSub(3, a, b, c)};
     },
     {{3, SetMin, 8}}, true, {{8, 10}, {0, 2}, {0, 2}, {8, 10}}},
    // Z = x * y, Q = a / b.
    {"MulProductMinKeepsAFactorOffZero", [] { return mulOf(0, 5, 1, 5); }, {{2, SetMin, 1}}, true,
     {{1, 5}, {1, 5}, {1, 25}}},
    {"MulProductFixedDividesIntoBothFactors", [] { return mulOf(3, 10, 0, 10); }, {{2, SetValue, 12}}, true,
     {{3, 6}, {2, 4}, {12, 12}}},
    {"MulFactorMinTightensProductAndOtherFactor", [] { return mulOf(1, 10, 1, 10); },
     {{2, SetMax, 20}, {0, SetMin, 5}}, true, {{5, 10}, {1, 4}, {5, 20}}},
    // Non-negative operands: each bound of the quotient one step inside the
    // other factor's bound still moves it.
    {"MulProductMaxLowersAFactorByOne", [] { return mulOf(0, 5, 2, 4); }, {{2, SetMax, 9}}, true,
     {{0, 4}, {2, 4}, {0, 9}}},
    {"MulProductMinRaisesAFactorByOne", [] { return mulOf(1, 5, 2, 4); }, {{2, SetMin, 5}}, true,
     {{2, 5}, {2, 4}, {5, 20}}},
    {"MulNegativeFactorsDivideWithOutwardRounding", [] { return mulOf(-10, 10, -5, -1); }, {{2, SetMin, 30}},
     true, {{-10, -6}, {-5, -3}, {30, 50}}},
    // Both factors straddle 0, so only keeping x off 0 makes it a divisor.
    {"MulPositiveProductPushesALowZeroBoundUp", [] { return mulOf(0, 5, -5, 5); }, {{2, SetMin, 1}}, true,
     {{1, 5}, {1, 5}, {1, 25}}},
    {"MulPositiveProductPushesAHighZeroBoundDown", [] { return mulOf(-5, 0, -5, 5); }, {{2, SetMin, 1}}, true,
     {{-5, -1}, {-5, -1}, {1, 25}}},
    {"MulStraddlingFactorIsNoDivisor", [] { return mulOf(-2, 3, -4, 5); }, {{2, SetMax, 6}}, true,
     {{-2, 3}, {-4, 5}, {-12, 6}}},
    {"MulFactorFixedAtZeroFailsAgainstAProductOffZero", [] { return mulOf(-5, 5, -5, 5); },
     {{2, SetMin, 1}, {0, SetValue, 0}}, false, {}},
    {"DivQuotientFixedFixesTheDividend",
     [] {
       // The quotient starts as 4..6. Fixing it to 5 leaves 3 * 5 = 15 as the sole dividend,
       // because division here is exact and does not truncate.
       CSint *a = cs_createCSint(10, 20), *b = CSINT(3);
       return std::vector<CSint *>{a, b, cs_Div(a, b)};
     },
     {{2, SetValue, 5}}, true, {{15, 15}, {3, 3}, {5, 5}}},
    {"DivFailsWhenNoMultipleRemains",
     [] {
       // The values 19 and 20 remain and neither is a multiple of 3, so raising the dividend has
       // to fail at once.
       CSint *a = cs_createCSint(10, 20), *b = CSINT(3);
       return std::vector<CSint *>{a, b, cs_Div(a, b)};
     },
     {{0, SetMin, 19}}, false, {}},
    {"DivUnboundedQuotientNarrowsOnceTheDivisorExcludesZero",
     [] {
       // A divisor that may be 0 gives no bound on the quotient, which starts as the whole int
       // range. Raising the divisor to 1 fixes it, and the quotient falls to the dividend's -7..7.
       CSint *a = cs_createCSint(-7, 7), *b = cs_createCSint(-1, 1);
       return std::vector<CSint *>{a, b, cs_Div(a, b)};
     },
     {{1, SetMin, 1}}, true, {{-7, 7}, {1, 1}, {-7, 7}}},
    {"DivByMinusOneNearINT_MINClampsWithoutTrapping",
     [] {
       // The quotient is -a, and INT_MIN / -1 = 2^31 does not fit an int. Lowering a to INT_MIN +
       // 5 raises the quotient to INT_MAX - 4, while its top of INT_MAX excludes a = INT_MIN, so a
       // ends at INT_MIN + 1 .. INT_MIN + 5.
       CSint *a = cs_createCSint(INT_MIN, INT_MIN + 10), *b = CSINT(-1);
       return std::vector<CSint *>{a, b, cs_Div(a, b)};
     },
     {{0, SetMax, INT_MIN + 5}}, true, {{INT_MIN + 1, INT_MIN + 5}, {-1, -1}, {INT_MAX - 4, INT_MAX}}},
    {"VMulNarrowsAlongTheChain",
     [] {
       // 64 is the largest product of three factors up to 4, so fixing the result must travel back
       // through both links and fix each factor at 4.
       CSint *a = cs_createCSint(1, 4), *b = cs_createCSint(1, 4), *c = cs_createCSint(1, 4);
       return std::vector<CSint *>{a, b, c, cs_VMul(3, a, b, c)};
     },
     {{3, SetValue, 64}}, true, {{4, 4}, {4, 4}, {4, 4}, {64, 64}}},
    // S = x_0 + ... + x_{n-1}.
    {"SigmaSumMaxThenTermMin", [] { return sigmaOf(3, 0, 10); }, {{3, SetMax, 5}, {0, SetMin, 4}}, true,
     {{4, 5}, {0, 1}, {0, 1}, {4, 5}}},
    {"SigmaSumFixedAtItsMaximumFixesEveryTerm", [] { return sigmaOf(3, 0, 10); }, {{3, SetValue, 30}}, true,
     {{10, 10}, {10, 10}, {10, 10}, {30, 30}}},
    {"SigmaSumMinThenTermMax", [] { return sigmaOf(3, 0, 10); }, {{3, SetMin, 25}, {0, SetMax, 6}}, true,
     {{5, 6}, {9, 10}, {9, 10}, {25, 26}}},
    {"SigmaTermFixedInsideItsBounds", [] { return sigmaOf(2, 0, 10); }, {{2, SetMax, 12}, {0, SetValue, 5}},
     true, {{5, 5}, {0, 7}, {5, 12}}},
    {"SigmaRepeatedTermFailsOnItsOwnMins",
     [] {
       // x appears twice, so the sum is 2x. After x >= 3 the two minimums add up to 6, more than
       // the allowed 5.
       CSint *x = cs_createCSint(0, 10);
       CSint **terms = keep({x, x});
       return std::vector<CSint *>{x, cs_Sigma(terms, 2)};
     },
     {{1, SetMax, 5}, {0, SetMin, 3}}, false, {}},
    {"SigmaWideTermsFailWhenMinsPassTheClampedMax",
     [] {
       // x = INT_MAX together with y >= 1 gives at least 2^31. The true minimum has to be compared
       // with the clamped maximum in more than 32 bits, or the sum would wrap and look feasible.
       CSint *x = cs_createCSint(0, INT_MAX), *y = cs_createCSint(1, INT_MAX);
       return std::vector<CSint *>{x, y, cs_Sigma(keep({x, y}), 2)};
     },
     {{0, SetMin, INT_MAX}}, false, {}},
    {"SigmaWideTermsNarrowThroughTheClampedSum",
     [] {
       // The clamped sum still narrows: its maximum INT_MAX minus the new minimum INT_MAX - 5
       // leaves y at most 5.
       CSint *x = cs_createCSint(0, INT_MAX), *y = cs_createCSint(0, INT_MAX);
       return std::vector<CSint *>{x, y, cs_Sigma(keep({x, y}), 2)};
     },
     {{0, SetMin, INT_MAX - 5}}, true, {{INT_MAX - 5, INT_MAX}, {0, 5}, {INT_MAX - 5, INT_MAX}}},
    {"VAddNarrowsItsCopiedTerms",
     [] {
       // x and y are passed as variadic arguments here and not through keep, so the narrowing to
       // 0..3 has to reach them through the list the constructor made itself.
       CSint *x = cs_createCSint(0, 10), *y = cs_createCSint(0, 10);
       return std::vector<CSint *>{x, y, cs_VAdd(2, x, y)};
     },
     {{2, SetMax, 3}}, true, {{0, 3}, {0, 3}, {0, 3}}},
    // S = sum of c_j * x_j.
    {"ScalProdSumMaxNarrowsByCoefficientSign", [] { return scalProdOf({2, -3}, 0, 10); }, {{2, SetMax, -25}},
     true, {{0, 2}, {9, 10}, {-30, -25}}},
    {"ScalProdSumMinNarrowsByCoefficientSign", [] { return scalProdOf({2, -3}, 0, 10); }, {{2, SetMin, 15}},
     true, {{8, 10}, {0, 1}, {15, 20}}},
    // A single term: no other term's event can do the Vint handler's work.
    {"ScalProdSumBoundsNarrowANegativelyWeightedTerm", [] { return scalProdOf({-3}, 0, 10); },
     {{1, SetMin, -6}, {1, SetMax, -3}}, true, {{1, 2}, {-6, -3}}},
    {"ScalProdTermMinTightensTheSum", [] { return scalProdOf({2, -3}, 0, 10); }, {{0, SetMin, 5}}, true,
     {{5, 10}, {0, 10}, {-20, 20}}},
    {"ScalProdTermMaxNarrowsTheOtherTerms", [] { return scalProdOf({1, 2, 3}, 0, 10); },
     {{3, SetMin, 50}, {2, SetMax, 9}}, true, {{3, 10}, {7, 10}, {7, 9}, {50, 57}}},
    {"ScalProdTermFixedFixesTheRest", [] { return scalProdOf({3, 5}, 0, 10); },
     {{2, SetValue, 31}, {0, SetValue, 2}}, true, {{2, 2}, {5, 5}, {31, 31}}},
    {"ScalProdZeroCoefficientTermIsNeverNarrowed", [] { return scalProdOf({0, 1}, 0, 10); },
     {{2, SetMax, 3}, {1, SetMin, 3}}, true, {{0, 10}, {3, 3}, {3, 3}}},
    {"ScalProdRepeatedTermFailsWhenItsMinsPassTheSum",
     [] {
       // The sum is 4x, but each occurrence is bounded on its own: 2x <= 5 leaves x <= 2. Raising
       // x to 2 makes the minimums 4 + 4 = 8, past 5.
       CSint *x = cs_createCSint(0, 10);
       return std::vector<CSint *>{x, cs_ScalProd(keep({x, x}), keepCoeffs({2, 2}), 2)};
     },
     {{1, SetMax, 5}, {0, SetMin, 2}}, false, {}},
    {"VScalProdNarrowsItsCopiedTerms",
     [] {
       // From 3x + 4y <= 10, with the other term at 0, x is at most floor(10 / 3) = 3 and y at
       // most floor(10 / 4) = 2.
       CSint *x = cs_createCSint(0, 10), *y = cs_createCSint(0, 10);
       return std::vector<CSint *>{x, y, cs_VScalProd(2, x, y, 3, 4)};
     },
     {{2, SetMax, 10}}, true, {{0, 3}, {0, 2}, {0, 10}}},
    // Both signs, zero coefficients between them; fixing c inside its
    // bounds runs the rule twice.
    {"ScalProdMixedSignsAndZeroCoefficients", [] { return scalProdOf({3, 0, -2, 0, 1}, 0, 10); },
     {{5, SetMax, -15}, {2, SetValue, 9}}, true,
     {{0, 1}, {0, 10}, {9, 9}, {0, 10}, {0, 3}, {-18, -15}}},
    {"ScalProdTermListedWithBothSigns",
     [] {
       // The two entries of x amount to x + y. With x fixed at 3 they contribute 6 - 3 = 3, so a
       // sum of at most 5 leaves y in 0..2.
       CSint *x = cs_createCSint(0, 10), *y = cs_createCSint(0, 10);
       return std::vector<CSint *>{x, y, cs_ScalProd(keep({x, x, y}), keepCoeffs({2, -1, 1}), 3)};
     },
     {{2, SetMax, 5}, {0, SetValue, 3}}, true, {{3, 3}, {0, 2}, {3, 5}}},
    // The first rule lowers hi(S) to 15, which lands on 13; the second one
    // starts from there and from y's new lower bound.
    {"ScalProdFixedTermSecondRuleStartsFromWhereTheFirstLanded", [] { return scalProdOf({1, 1}, 0, 10); },
     {{2, Remove, 15}, {2, Remove, 14}, {2, SetMin, 12}, {0, SetValue, 5}}, true, {{5, 5}, {7, 8}, {12, 13}}},
    // 40 terms over 39 variables, the first one listed again at the end;
    // only some of them are checked.
    {"SigmaLongListWithARepeatedTerm",
     [] {
       // The 40 terms can reach 80. Fixing the doubled v[0] at 1 costs 2 and leaves 78, so a sum
       // of 77 allows a shortfall of 1 in total. Each other term must then be at least 1.
       std::vector<CSint *> v;
       for (int j = 0; j < 39; ++j) v.push_back(cs_createCSint(0, 2));
       // Leaves v[5] with {0, 2}. Once its bound rises to 1 it must skip the hole and land on 2,
       // which the expected domain {2, 2} checks.
       rcsRemoveValue(v[5], 1);
       std::vector<CSint *> terms = v;
       terms.push_back(v[0]);
       // Returns a selection of the variables, so the result has index 3 in the steps although it
       // has 40 terms.
       return std::vector<CSint *>{v[0], v[1], v[5], cs_Sigma(keep(terms), 40)};
     },
     {{3, SetMin, 77}, {0, SetValue, 1}, {3, SetMax, 77}}, true, {{1, 1}, {1, 2}, {2, 2}, {77, 77}}},
    // 36 terms over 30 variables in [-3, 3], coefficients of both signs and
    // some 0; the first six variables appear twice.
    {"ScalProdLongListWithRepeatsAndZeros",
     [] {
       std::vector<CSint *> v, terms;
       std::vector<int> coeffs;
       for (int j = 0; j < 30; ++j) v.push_back(cs_createCSint(-3, 3));
       for (int j = 0; j < 36; ++j) {
         terms.push_back(v[j % 30]);
         // Zeros fall at every seventh position, odd positions are negative and the other even
         // ones positive. The absolute values add up to 75, so the sum can reach 225. Fixing v[1]
         // at 0 costs 6 and v[3] at -1 costs 8, leaving 211.
         coeffs.push_back(j % 7 == 3 ? 0 : j % 2 ? -(j % 5 + 1) : j % 4 + 1);
       }
       CSint *s = cs_ScalProd(keep(terms), keepCoeffs(coeffs), 36);
       // The slack is 211 - 205 = 6. v[0] and v[2] each have an occurrence with coefficient 3 and
       // may fall by 2, to 1; v[5] has -1 twice and may move by 6, so it stays at -3..3.
       return std::vector<CSint *>{v[0], v[1], v[2], v[3], v[5], s};
     },
     {{5, SetMin, 205}, {1, SetValue, 0}, {3, SetValue, -1}}, true,
     {{1, 3}, {0, 0}, {1, 3}, {-1, -1}, {-3, 3}, {205, 211}}},
    // Contributions near +-2^63: HI - lo(S) is 2^63, which must not wrap
    // into a negative slack.
    {"ScalProdSlackPast64BitsDoesNotWrap",
     [] {
       // Each INT_MIN term contributes up to 2^62 - 2^31. With the last term fixed at 1, HI is
       // 2^63 - 2^31, and subtracting lo(S) = -2^31 gives exactly 2^63. Bounds of -INT_MAX and not
       // INT_MIN keep HI itself within 64 bits, so that posting succeeds.
       std::vector<CSint *> v = {cs_createCSint(-INT_MAX, INT_MAX), cs_createCSint(-INT_MAX, INT_MAX),
                                 cs_createCSint(-1, 1), cs_createCSint(0, 1)};
       v.push_back(cs_ScalProd(keep(v), keepCoeffs({INT_MIN, INT_MIN, INT_MAX, 1}), 4));
       return v;
     },
     {{3, SetMin, 1}, {4, SetMax, 0}}, true,
     {{-INT_MAX, INT_MAX}, {-INT_MAX, INT_MAX}, {-1, 1}, {1, 1}, {INT_MIN, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Handlers, ArithHandler, ::testing::ValuesIn(handlerCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A constraint that runs a scripted narrowing inside the flush, so that the
// events it causes reach the arithmetic handlers in a chosen order.
std::function<bool()> script;
// Ignores its arguments and sits in each slot of the table, so whatever event reaches the trigger
// runs the current script. Returning the script's own result makes a failed narrowing fail the
// propagation.
bool runScript(CSint *, ConstraintLink *, int, int) { return script(); }
const EventHandlerTable Pscript = {runScript, runScript, runScript, runScript, runScript, runScript};

// Hangs the script on the trigger alone. The script must be assigned before the trigger is
// narrowed, because calling an empty std::function throws.
void postScript(CSint *trigger) {
  ConstraintInfo *info = rcsCreateConstraintInfo("script", nullptr);
  Constraint *c = rcsCreateConstraint(info, std::malloc(1), &Pscript);
  _rcsAddConstraint(c, trigger, -1);
}

// Both narrowings happen inside one flush, so the addition handles the removal of -5 when z
// already has its final value. With z = INT_MAX, x = INT_MAX - y, which leaves y in INT_MAX - 10
// .. INT_MAX and x in 0..10.
TEST_F(Arith, RemovedValueWhoseImageLeavesThe32BitRangeRemovesNothing) {
  CSint *x = cs_createCSint(-10, 10), *y = cs_createCSint(INT_MAX - 20, INT_MAX);
  CSint *z = cs_Add(x, y);
  CSint *trigger = cs_createCSint(0, 1);
  postScript(trigger);
  // x loses -5 while z is already fixed at 2^31 - 1: its image 2^31 + 4 in y
  // exists in no domain, and clamping it would drop y = 2^31 - 1 (x = 0).
  script = [&] { return rcsRemoveValue(x, -5) && rcsSetValue(z, INT_MAX); };
  ASSERT_TRUE(rcsSetMin(trigger, 1));
  expectDom(y, {INT_MAX - 10, INT_MAX});
  expectDom(x, {0, 10});
}

// ---- Offset variables ------------------------------------------------------------------
//
// With one operand fixed for good (created fixed, or fixed while no context
// is saved), an addition or subtraction takes a table of its own; it must
// narrow, event for event, as the general one does with an operand that is
// fixed only until a restore.

struct OffsetShape {
  const char *name;
  CSint *(*post)(CSint *x, CSint *c);
  // With 1 the shift is result minimum minus x minimum; with -1 it is result maximum plus x
  // minimum, because the ends swap. For 4 - x over -1..6 the result is -2..5 and the shift 5 +
  // (-1) = 4.
  int sign;  // result = sign * x + a constant
};

const OffsetShape offsetShapes[] = {
    {"x + c", [](CSint *x, CSint *c) { return cs_Add(x, c); }, 1},
    {"c + x", [](CSint *x, CSint *c) { return cs_Add(c, x); }, 1},
    {"x - c", [](CSint *x, CSint *c) { return cs_Sub(x, c); }, 1},
    {"c - x", [](CSint *x, CSint *c) { return cs_Sub(c, x); }, -1},
};

// The events an observer on {x, result} saw, without the variables' addresses.
std::vector<std::vector<int>> seenSince(size_t from) {
  // Copies the entries from position from onward. The variable's address is left out because the
  // two copies being compared use different variables, while index, kind, old value and new value
  // must agree.
  std::vector<std::vector<int>> seen;
  for (size_t k = from; k < eventLog.size(); ++k)
    seen.push_back({eventLog[k].index, eventLog[k].kind, eventLog[k].oldValue, eventLog[k].newValue});
  return seen;
}

// Observed, every removal has a hearer besides the offset record; unobserved,
// the removal the offset record passes on is not queued back to it.
TEST_F(Arith, OffsetVariablesNarrowEventForEventAsTheGeneralAddition) {
  // Posts the same operation twice, once on a constant and once on a variable fixed just for the
  // present context, and drives both with the same random narrowings. Outcome, event sequence and
  // domains must match after every step. The fixed seed makes a failing step repeatable.
  std::mt19937 rng(27);
  for (bool observed : {true, false}) {
    for (const OffsetShape &shape : offsetShapes) {
      for (int c : {4, -7}) {
        SCOPED_TRACE(testing::Message() << shape.name << " with c = " << c << (observed ? ", observed" : ""));
        // Starts with two values and is cut to c after the save, so its fixing can still be
        // undone. The constant c is fixed from its creation, and this difference is what gives the
        // two copies different tables.
        CSint *forNow = cs_createCSint(c, c + 1);
        int base = cs_saveContext();
        ASSERT_TRUE(rcsSetMax(forNow, c));
        CSint *operands[2] = {CSINT(c), forNow};
        struct Copy {
          CSint *x, *r, *trigger;
        } copies[2];
        static Observer observer;
        for (int k = 0; k < 2; ++k) {
          CSint *x = domainOf({-1, 0, 1, 3, 4, 6});
          CSint *r = shape.post(x, operands[k]);
          ASSERT_NE(r, nullptr);
          // Each step raises the trigger's minimum by 1 to get an event. The upper bound of 100000
          // is far above the 1000 steps, so the trigger itself does not run out of values.
          copies[k] = {x, r, cs_createCSint(0, 100000)};
          if (k == 1) {
            // Without this check the test could compare the general table with itself and pass
            // without having tested anything.
            ASSERT_NE(r->_constraints->_constraint->_handlers, copies[0].r->_constraints->_constraint->_handlers)
                << "the offset variable has a table of its own";
          }
          postScript(copies[k].trigger);
          if (observed) postObserver(&observer, {x, r});
        }
        // result = sign * x + shift
        int shift = shape.sign > 0 ? copies[0].r->_min - copies[0].x->_min : copies[0].r->_max + copies[0].x->_min;
        for (int step = 0; step < 1000; ++step) {
          // Up to three narrowings of x or the result inside one flush, chosen
          // on the first copy's domains; a later one often aims at the image
          // of an earlier one's value, so that events of both variables meet
          // in the queue.
          struct Narrow {
            int var;
            Op op;
            int value;
          } narrows[3];
          int n = 1 + (int)(rng() % 3);
          for (int j = 0; j < n; ++j) {
            int var = (int)(rng() % 2);
            CSint *v = var ? copies[0].r : copies[0].x;
            // Draws from one below the minimum to one above the maximum: the modulus is the width
            // plus 3. The two outside values bring in failures and narrowings that change nothing.
            int value = v->_min - 1 + (int)(rng() % ((unsigned)(v->_max - v->_min) + 3));
            // From the second narrowing on, about half aim at the previous value or its image. For
            // 4 - x, a result value of 1 maps to x = -1 * (1 - 4) = 3; the same sign serves both
            // directions because it is its own inverse.
            if (j > 0 && rng() % 2) {
              int u = narrows[j - 1].value, from = narrows[j - 1].var;
              value = var == from ? u : var ? shape.sign * u + shift : shape.sign * (u - shift);
            }
            narrows[j] = {var, Op(rng() % 4), value};
          }
          // A successful step keeps its context open, so narrowings pile up from step to step
          // until a failure or a random restore goes back.
          cs_saveContext();
          bool ok[2];
          std::vector<std::vector<int>> seen[2];
          for (int k = 0; k < 2; ++k) {
            Copy &copy = copies[k];
            // The script is replaced for each copy and captures copy by reference; it runs inside
            // the rcsSetMin below, while that reference is still alive.
            script = [&] {
              for (int j = 0; j < n; ++j)
                if (!apply(narrows[j].var ? copy.r : copy.x, narrows[j].op, narrows[j].value)) return false;
              return true;
            };
            size_t from = eventLog.size();
            // Fires the script inside a flush. The result covers the scripted narrowings as well
            // as the propagation they cause.
            ok[k] = rcsSetMin(copy.trigger, copy.trigger->_min + 1);
            seen[k] = seenSince(from);
          }
          SCOPED_TRACE(testing::Message() << "step " << step);
          ASSERT_EQ(ok[0], ok[1]);
          ASSERT_EQ(seen[0], seen[1]);
          ASSERT_EQ(valuesOf(copies[0].x), valuesOf(copies[1].x));
          ASSERT_EQ(valuesOf(copies[0].r), valuesOf(copies[1].r));
          // Both copies failed or succeeded together, so one restore takes both back from an
          // inconsistent state.
          if (!ok[0]) cs_restoreContext();
          // Now and then drops the narrowings of many steps at once, so the walk starts again from
          // wider domains. The variable fixed for now and the posted constraints must survive
          // this, hence base + 1.
          if (rng() % 6 == 0) cs_restoreContextUntil(base + 1);
        }
        cs_restoreContextUntil(base);
        // Positions taken by eventLog.size() are relative to the current log, so it can be emptied
        // between combinations.
        eventLog.clear();
      }
    }
  }
}

// The removal an offset record passes on comes back to it as the removal of
// the value it lost: it is queued only when another record hears removals
// of that variable. A probe record, reached after the record passed the
// removal on, counts the queued cells of the variable it went to.
CSint *probed;
size_t probedCells;
// Walks the propagation queue from its head and counts the cells that belong to the probed
// variable, then returns true so that the count does not disturb the propagation.
bool countProbed(CSint *, ConstraintLink *, int, int) {
  probedCells = 0;
  for (PropagationCell *cell = _pq._head; cell; cell = cell->_next) probedCells += cell->_var == probed;
  return true;
}
const EventHandlerTable Pprobe = {countProbed, countProbed, countProbed, countProbed, countProbed, countProbed};

// Removes a value on one side of an offset record and looks into the queue once the image has gone
// from the other side. With no other listener no cell may wait there; with an observer there must
// be exactly one.
TEST_F(Arith, AnOffsetRecordsPassedOnRemovalIsQueuedOnlyForOtherHearers) {
  struct {
    const char *name;
    CSint *(*post)(CSint *x);
    bool fromResult;  // the result loses the value, x gets the image
  } cases[] = {
      {"x + 3, x loses", [](CSint *x) { return cs_Add(x, CSINT(3)); }, false},
      {"x + 3, the result loses", [](CSint *x) { return cs_Add(x, CSINT(3)); }, true},
      {"8 - x, x loses", [](CSint *x) { return cs_Sub(CSINT(8), x); }, false},
  };
  for (const auto &c : cases) {
    for (bool otherHearer : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (otherHearer ? ", observed" : ""));
      cs_saveContext();
      CSint *x = cs_createCSint(0, 9), *r = c.post(x);
      CSint *from = c.fromResult ? r : x, *to = c.fromResult ? x : r;
      static Observer observer;
      eventLog.clear();
      // The observer watches the receiving variable alone, so the log shows the removal that was
      // passed on and not the scripted one.
      if (otherHearer) postObserver(&observer, {to});
      CSint *trigger = cs_createCSint(0, 1), *probe = cs_createCSint(0, 1);
      ConstraintInfo *info = rcsCreateConstraintInfo("probe", nullptr);
      _rcsAddConstraint(rcsCreateConstraint(info, std::malloc(1), &Pprobe), probe, -1);
      postScript(trigger);
      // Four above the minimum is an interior value in each row, so losing it is a pure removal
      // and moves no bound. For x + 3 with the result losing, 3 + 4 = 7 goes and x loses 4.
      int lost = from->_min + 4;
      // The order matters: the removal is queued before the probe's event, so the record has
      // already passed it on when the probe counts.
      script = [&] { return rcsRemoveValue(from, lost) && rcsSetMin(probe, 1); };
      probed = to;
      // No expected count is 99, so a probe that never ran fails the check instead of passing on
      // an old value.
      probedCells = 99;
      ASSERT_TRUE(rcsSetMin(trigger, 1));
      EXPECT_EQ(probedCells, otherHearer ? 1u : 0u);
      // One of ten values is gone from the receiving variable in both cases: skipping the queue
      // must not skip the removal.
      EXPECT_EQ(cs_getNbElements(to), 9);
      EXPECT_EQ(eventLog.size(), otherHearer ? 1u : 0u);
      cs_restoreContext();
    }
  }
}

// An operand fixed inside a context whose changes were accepted is widened
// again by restoring an outer context, while the constraint posted on it
// stays: its table must still reason on that operand.
TEST_F(Arith, AnOperandWidenedAgainByAnOuterRestoreStillNarrows) {
  // y is raised to 3 in the outer context and lowered to 3 in the inner one, so it is fixed when z
  // is posted as 3..13. Accepting the inner context and restoring the outer one gives y its
  // minimum 0 back, while its maximum 3 remains.
  CSint *x = cs_createCSint(0, 10), *y = cs_createCSint(0, 10);
  cs_saveContext();
  ASSERT_TRUE(rcsSetMin(y, 3));
  cs_saveContext();
  ASSERT_TRUE(rcsSetMax(y, 3));
  CSint *z = cs_Add(x, y);
  expectDom(z, {3, 13});
  cs_acceptContext();
  cs_restoreContext();
  expectDom(y, {0, 3});
  // A record that treated y as the constant 3 would move nothing here. Reasoning on the live y
  // gives z <= 10 + 1 = 11 and x >= 3 - 1 = 2.
  ASSERT_TRUE(rcsSetMax(y, 1));
  expectDom(z, {3, 11});
  expectDom(x, {2, 10});
}

// ---- Worked example and exhaustive checks on small domains ------------------------------

TEST_F(Arith, SumFixedByEqualityThenADecisionFixesTheOtherTerm) {
  // Follows one small sum by hand: z = 15 forces each term to be at least 15 - 10 = 5. Then x = 5
  // fixes y at 10, and x = 4 is refused because it has already left the domain.
  CSint *x = cs_createCSint(0, 10), *y = cs_createCSint(0, 10);
  CSint *z = cs_Add(x, y);
  expectDom(z, {0, 20});
  ASSERT_TRUE(cs_Eq(z, CSINT(15)));
  expectDom(x, {5, 10});
  expectDom(y, {5, 10});
  cs_saveContext();
  ASSERT_TRUE(cs_EQ(x, 5));
  EXPECT_EQ(cs_getValue(y), 10);
  cs_restoreContext();
  cs_saveContext();
  EXPECT_FALSE(cs_EQ(x, 4));
  cs_restoreContext();
  expectDom(y, {5, 10});
}

// A function of the reliability table over small domains and windows at the
// edges of the 32-bit range: its operands' domains and coefficients. Its
// poster and its meaning, computed exactly, come from the table; only the
// results within 32 bits exist.
using Results = std::vector<long long>;

// Describes one posting for the three exhaustive tests below. function is the key used to look up
// both the poster and the exact meaning, so it must match the table's entry, while name merely
// labels the test.
struct Relation {
  const char *name;
  const char *function;
  std::vector<std::vector<int>> domains;
  std::vector<int> coefficients = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const Relation &r, std::ostream *os) { *os << r.name; }

// Also keeps the removal loop short for results whose domain is the whole int range; the values
// beyond the window are cut off by closing the bounds.
constexpr int Window = 40;  // values removed around each solution's values

const std::vector<int> withHoles = {-3, -2, 0, 1, 3};
const std::vector<int> small = {-2, -1, 0, 1, 2};
// Windows with holes at the edges of the 32-bit range and of its products.
const std::vector<int> nearTop = {INT_MAX - 5, INT_MAX - 4, INT_MAX - 2, INT_MAX};
const std::vector<int> nearBottom = {INT_MIN, INT_MIN + 1, INT_MIN + 3, INT_MIN + 5};
// 46340 * 46340 = 2147395600 still fits, while 46341 * 46341 = 2147488281 does not, so a product
// of two such windows has both valid and absent results.
const std::vector<int> nearRoot = {46339, 46340, 46341, 46343};  // 46341^2 > 2^31
const std::vector<int> nearMinusRoot = {-46343, -46341, -46340};
// Doubling crosses the edge inside this window: 2 * (2^30 - 1) = 2^31 - 2 fits and 2 * 2^30 = 2^31
// does not.
const std::vector<int> near2To30 = {(1 << 30) - 1, 1 << 30, (1 << 30) + 2};
// The two signs differ at the edge: 2 * -2^30 = -2^31 is representable, but -2 * -2^30 = 2^31 is
// not.
const std::vector<int> nearMinus2To30 = {-(1 << 30) - 2, -(1 << 30), -(1 << 30) + 1};

// The domains stay at a handful of values each because the tests run through every combination of
// operands, and the first one also through every order of fixing. Several rows deliberately hold
// operand tuples without a 32-bit result.
const Relation relations[] = {
    {"Add", "cs_Add", {withHoles, small}},
    {"AddOfFixed", "cs_Add", {{4}, withHoles}},
    {"AddAtTheTop", "cs_Add", {nearTop, {-1, 0, 2, 5}}},
    {"AddOfFixedAtTheTop", "cs_Add", {nearTop, {3}}},
    {"AddAtTheBottom", "cs_Add", {{-5, -2, 0, 1}, nearBottom}},
    {"Sub", "cs_Sub", {small, withHoles}},
    {"SubAtTheBottom", "cs_Sub", {nearBottom, {-1, 0, 3}}},
    {"SubOfFixedAtTheBottom", "cs_Sub", {nearBottom, {2}}},
    {"SubAtTheTop", "cs_Sub", {nearTop, {-3, 0, 2}}},
    {"Mul", "cs_Mul", {withHoles, small}},
    {"MulAroundTheRoot", "cs_Mul", {nearRoot, nearRoot}},
    {"MulAroundTheNegativeRoot", "cs_Mul", {nearMinusRoot, nearRoot}},
    {"MulOf2To30", "cs_Mul", {{1, 2, 3}, near2To30}},
    {"MulOfNonNegatives", "cs_Mul", {{0, 1, 3, 4, 6}, {1, 2, 5}}},
    {"MulOfMinus2To30", "cs_Mul", {{-2, -1, 1, 2}, nearMinus2To30}},
    {"Div", "cs_Div", {{-6, -4, -3, 0, 2, 4, 6}, {-2, -1, 1, 2, 3}}},
    {"DivByStraddlingDivisor", "cs_Div", {{-2, 0, 3}, {-1, 0, 2}}},
    {"DivAtTheBottom", "cs_Div", {nearBottom, {-2, -1, 1, 2}}},
    {"VMul", "cs_VMul", {small, {-1, 1, 2}, withHoles}},
    // Each link of the chain is a 32-bit variable.
    {"VMulAroundTheRoot", "cs_VMul", {{-1, 1}, nearRoot, {46340, 46341}}},
    {"Sigma", "cs_Sigma", {withHoles, small, {0, 4}}},
    {"SigmaAtTheTop", "cs_Sigma", {nearTop, {0, 1, 3}, {-2, 0, 1}}},
    {"VSub", "cs_VSub", {withHoles, small, {0, 4}}},
    {"VSubAtTheBottom", "cs_VSub", {nearBottom, {0, 2}, {-1, 1}}},
    {"ScalProd", "cs_ScalProd", {withHoles, small, {0, 4}}, {2, -3, 1}},
    {"ScalProdAtTheTop", "cs_ScalProd", {near2To30, {0, 1}, {-2, 0}}, {2, -3, 1}},
    {"ScalProdWithZeroCoefficient", "cs_ScalProd", {small, withHoles}, {0, -2}},
    {"AbsAtTheBottom", "cs_Abs", {nearBottom}},
    {"MinOfBothEdges", "cs_Min", {nearBottom, nearTop}},
    {"MaxOfBothEdges", "cs_Max", {nearBottom, nearTop}},
};

class ArithRelation : public Solver, public ::testing::WithParamInterface<Relation> {
 protected:
  const rel::ConstraintKind &kind() const { return constraintKind(GetParam().function); }

  // Creates the operands and the result; vars = operands then result. The
  // operands and coefficients are kept: some constructors keep their arrays.
  std::vector<CSint *> post() {
    // Appends to the fixture's own vector, so post is to be called once per test; a second call
    // would post on the operands of both.
    for (auto &d : GetParam().domains) operands.push_back(domainOf(d));
    coefficients = GetParam().coefficients;
    coefficients.push_back(0);  // data() is never null
    // Adds a null entry behind the operands for the duration of the call. Removing it afterwards
    // does not reallocate, so a pointer to the array that a constructor kept remains valid.
    operands.push_back(nullptr);
    CSint *r = kind().postFunction(operands.data(), nbOperands(), coefficients.data());
    operands.pop_back();
    EXPECT_NE(r, nullptr);
    // The result goes into a copy, because appending to operands could reallocate the array that
    // the constraint still reads.
    std::vector<CSint *> vars = operands;
    vars.push_back(r);
    return vars;
  }

  int nbOperands() const { return static_cast<int>(GetParam().domains.size()); }

  // The 32-bit results for operand values: the table's value, none, or
  // (0 = q * 0) every value, of which a few are tried.
  Results resultsOf(const std::vector<long long> &t) const {
    // Drops the last slot of t, which is reserved for the result, before asking the table for the
    // value.
    std::vector<int> ops(t.begin(), t.end() - 1);
    rel::Outcome o = outcomeOf(GetParam().function, ops, GetParam().coefficients);
    if (o.kind == rel::Outcome::Any) return {-2, -1, 0, 1, 2};
    // The table computes in 64 bits, so a value outside the int range is turned into no result
    // here. That is how rows at the edge come to expect failure.
    if (o.kind == rel::Outcome::None || o.value < INT_MIN || o.value > INT_MAX) return {};
    return {o.value};
  }

  // Calls fn(tuple, results) for every operand tuple, with its 32-bit
  // results; tuple is sized for the result too.
  template <typename Fn> void forEachOperandTuple(Fn fn) {
    const auto &doms = GetParam().domains;
    std::vector<long long> t(doms.size() + 1);
    // Fills one position per level and calls fn when all operand positions are set. The tuple is
    // passed by reference, and its last slot is free for the callback to write a result into.
    std::function<void(size_t)> rec = [&](size_t k) {
      if (k == doms.size()) return fn(t, resultsOf(t));
      for (int v : doms[k]) {
        t[k] = v;
        rec(k + 1);
      }
    };
    rec(0);
  }

  std::vector<CSint *> operands;
  std::vector<int> coefficients;
};

// Takes every true solution and checks that propagation never rejects it: first by fixing the
// variables in each possible order, then by removing the other values around it one at a time. A
// narrowing rule that cuts too much fails in one of the two.
TEST_P(ArithRelation, NoSolutionIsEverRemoved) {
  std::vector<CSint *> vars = post();
  forEachOperandTuple([&](std::vector<long long> &t, const Results &results) {
    for (long long r : results) {
      t.back() = r;
      SCOPED_TRACE(testing::Message() << "solution " << testing::PrintToString(t));
      // Fixing in every order of the variables.
      std::vector<size_t> order(vars.size());
      // std::next_permutation visits each order only when it starts from the sorted one. With two
      // operands and a result that makes 6 orders.
      for (size_t j = 0; j < order.size(); ++j) order[j] = j;
      do {
        cs_saveContext();
        for (size_t j : order) ASSERT_TRUE(rcsSetValue(vars[j], (int)t[j])) << "fixing variable " << j;
        cs_restoreContext();
      } while (std::next_permutation(order.begin(), order.end()));
      // Removing every other value around the solution, variable by
      // variable, then closing the bounds (an unbounded quotient lives on its
      // bounds only).
      cs_saveContext();
      for (size_t j = 0; j < vars.size(); ++j) {
        // The window is clipped to the current bounds, read after the earlier variables were
        // narrowed. The 64-bit arithmetic lets t - 40 near INT_MIN and the loop's last increment
        // at INT_MAX pass without wrapping.
        long long from = std::max<long long>(cs_getMin(vars[j]), t[j] - Window);
        long long to = std::min<long long>(cs_getMax(vars[j]), t[j] + Window);
        for (long long x = from; x <= to; ++x) {
          if (x == t[j]) continue;
          // Each removal must succeed, since the solution itself is still inside every domain.
          ASSERT_TRUE(rcsRemoveValue(vars[j], (int)x)) << "removing " << x << " from " << j;
        }
        ASSERT_TRUE(rcsSetMin(vars[j], (int)t[j]) && rcsSetMax(vars[j], (int)t[j])) << "closing " << j;
      }
      // At the end each variable holds nothing but its solution value, so the propagation must not
      // have moved one of them elsewhere.
      for (size_t j = 0; j < vars.size(); ++j) EXPECT_EQ(cs_getValue(vars[j]), t[j]);
      cs_restoreContext();
    }
  });
}

// The counterpart of the previous test: it looks for rules that cut too little. With the operands
// fixed, the result has to be fixed at the exact value, or the fixing has to fail when no 32-bit
// value exists.
TEST_P(ArithRelation, FixingTheOperandsDecidesTheResult) {
  std::vector<CSint *> vars = post();
  CSint *result = vars.back();
  forEachOperandTuple([&](std::vector<long long> &t, const Results &results) {
    std::vector<long long> ops(t.begin(), t.end() - 1);
    SCOPED_TRACE(testing::Message() << "operands " << testing::PrintToString(ops));
    cs_saveContext();
    bool ok = true;
    // Stops at the first refusal; a conflict may show before the last operand is fixed, and where
    // it shows does not matter.
    for (size_t j = 0; j < ops.size() && ok; ++j) ok = rcsSetValue(vars[j], (int)ops[j]);
    if (results.empty()) {
      EXPECT_FALSE(ok) << "no 32-bit result exists";
    } else if (results.size() == 1) {
      ASSERT_TRUE(ok);
      EXPECT_EQ(cs_getNbElements(result), 1);
      EXPECT_EQ(cs_getMin(result), results[0]);
    } else {
      EXPECT_TRUE(ok);  // 0 = q * 0: every quotient
    }
    cs_restoreContext();
  });
}

// After posting and after each operand fixed in turn, the constraint keeps
// the consistency its entry in the reliability table states.
TEST_P(ArithRelation, KeepsTheConsistencyOfItsEntry) {
  // Posts once and asks the table's checker after posting and after each fixed operand. The
  // checker answers with a text that is empty when the promised consistency holds.
  std::vector<CSint *> vars = post();
  rel::PostedConstraint posted{&kind(), operands.data(), nbOperands(), coefficients.data(), vars.back()};
  EXPECT_EQ(rel::checkConsistency(posted), "") << "after posting";
  forEachOperandTuple([&](std::vector<long long> &t, const Results &) {
    cs_saveContext();
    // The condition both fixes the next operand and ends the loop when that fails, since a failed
    // state promises no consistency.
    for (int j = 0; j < nbOperands() && rcsSetValue(operands[j], (int)t[j]); ++j)
      EXPECT_EQ(rel::checkConsistency(posted), "") << "operands fixed up to " << j << " at " << t[j];
    cs_restoreContext();
  });
}

INSTANTIATE_TEST_SUITE_P(SmallAndEdgeDomains, ArithRelation, ::testing::ValuesIn(relations),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Lifetime of constraints and trail-owned lists ----------------------------------------

TEST_F(Arith, RestoringTheContextOfAPostDetachesEveryRecord) {
  // Posts each constructor in a context, restores it and checks that every variable is free of
  // attachments again. Setting a to 10 afterwards would move a result still linked to it, such as
  // the minimum of a + b from 0 to 10.
  CSint *a = cs_createCSint(0, 10), *b = cs_createCSint(0, 10), *c = cs_createCSint(0, 10);
  CSint *terms[3] = {a, b, c};
  int coeffs[3] = {1, -2, 3};
  struct {
    const char *what;
    std::function<CSint *()> post;
  } posts[] = {
      {"add", [&] { return cs_Add(a, b); }},
      {"sub", [&] { return cs_Sub(a, b); }},
      {"mul", [&] { return cs_Mul(a, b); }},
      {"vmul", [&] { return cs_VMul(3, a, b, c); }},
      {"div", [&] { return cs_Div(a, cs_createCSint(1, 2)); }},
      {"vdiv", [&] { return cs_VDiv(3, a, CSINT(1), cs_createCSint(1, 2)); }},
      {"sigma", [&] { return cs_Sigma(terms, 3); }},
      {"vadd", [&] { return cs_VAdd(3, a, b, c); }},
      {"vsub", [&] { return cs_VSub(3, a, b, c); }},
      {"scalprod", [&] { return cs_ScalProd(terms, coeffs, 3); }},
      {"vscalprod", [&] { return cs_VScalProd(3, a, b, c, 1, -2, 3); }},
  };
  for (auto &p : posts) {
    SCOPED_TRACE(p.what);
    // Two contexts are needed. The inner one covers the post that is undone; the outer one covers
    // the later assignment to a, so the next constructor again starts from 0..10.
    cs_saveContext();
    cs_saveContext();
    CSint *r = p.post();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(a->_constraints, nullptr);
    cs_restoreContext();
    EXPECT_EQ(a->_constraints, nullptr);
    EXPECT_EQ(b->_constraints, nullptr);
    EXPECT_EQ(c->_constraints, nullptr);
    EXPECT_EQ(r->_constraints, nullptr);
    // Nothing propagates any more.
    int lo = cs_getMin(r), hi = cs_getMax(r);
    EXPECT_TRUE(rcsSetValue(a, 10));
    EXPECT_EQ(cs_getMin(r), lo);
    EXPECT_EQ(cs_getMax(r), hi);
    EXPECT_EQ(cs_getMin(b), 0);
    cs_restoreContext();
  }
}

// Accepting a context keeps its constraints without a restore, so the lists copied for them must
// live on as well. Narrowing afterwards makes each handler read its list.
TEST_F(Arith, CopiedListsStayValidWhenTheirContextIsAccepted) {
  CSint *x = cs_createCSint(0, 10), *y = cs_createCSint(0, 10);
  cs_saveContext();
  CSint *s = cs_VAdd(2, x, y);
  CSint *p = cs_VScalProd(2, x, y, 1, 2);
  CSint *d = cs_VSub(3, x, y, CSINT(1));
  cs_acceptContext();
  // The handlers read the copied lists: a released list would show up under
  // the address sanitizer.
  ASSERT_TRUE(rcsSetMax(s, 4));
  // From s <= 4 follow x <= 4 and y <= 4, and from these p = x + 2y <= 4 + 8 = 12 and d = x - y -
  // 1 >= 0 - 4 - 1 = -5.
  EXPECT_EQ(cs_getMax(x), 4);
  EXPECT_EQ(cs_getMax(p), 12);
  EXPECT_EQ(cs_getMin(d), -5);
  cs_saveContext();
  // x + y <= 4 and x + 2y >= 8 leave only x = 0, y = 4.
  ASSERT_TRUE(rcsSetMin(p, 8));
  EXPECT_EQ(cs_getValue(x), 0);
  EXPECT_EQ(cs_getValue(y), 4);
  EXPECT_EQ(cs_getValue(p), 8);
  EXPECT_EQ(cs_getValue(s), 4);
  cs_restoreContext();
  // The limit on s was set before this last context was saved, so restoring must keep x at 4 and
  // not return it to 10.
  EXPECT_EQ(cs_getMax(x), 4);
}

TEST_F(Arith, RepeatedPostAndRestoreReleasesTheCopiedLists) {
  CSint *x = cs_createCSint(0, 10), *y = cs_createCSint(0, 10);
  // Under the leak checker, lists kept past their restore would be reported.
  for (int k = 0; k < 100; ++k) {
    // Each round posts three forms that copy their arguments and then undoes them together, so a
    // copy that is not released shows up a hundred times.
    cs_saveContext();
    ASSERT_NE(cs_VAdd(2, x, y), nullptr);
    ASSERT_NE(cs_VSub(2, x, y), nullptr);
    ASSERT_NE(cs_VScalProd(2, x, y, 5, -5), nullptr);
    cs_restoreContext();
  }
  EXPECT_EQ(x->_constraints, nullptr);
}

// ---- No memory --------------------------------------------------------------------------------

struct NoMemoryCase {
  const char *name;
  CSint *(*post)(CSint **v);  // v: [0, 10], {0, 2, 4}, fixed 5, [1, 3]
};

class ArithNoMemory : public Solver, public ::testing::WithParamInterface<NoMemoryCase> {};

// Repeats the post with a different allocation failing each time. A run with a failure must return
// null, and after the restore no operand may carry a record from the half-built constraint.
TEST_P(ArithNoMemory, EveryFailedAllocationReturnsNull) {
  // Set before the sweep, so that looking up a location does not vary between runs.
  useFixedLocator();
  CSint *v[4] = {cs_createCSint(0, 10), domainOf({0, 2, 4}), CSINT(5), cs_createCSint(1, 3)};
  long points = sweepAllocationFailures(
      Session::Current, [] { cs_saveContext(); }, [&] { return GetParam().post(v); },
      [&](CSint *r, bool failed) {
        EXPECT_EQ(r == nullptr, failed);
        // Balances the save made before each run, whether the post failed or not, so every run
        // starts from the same state.
        cs_restoreContext();
        if (!failed) return;
        for (CSint *x : v) EXPECT_EQ(x->_constraints, nullptr);
      });
  // A sweep that found no allocation to fail would pass without testing anything.
  EXPECT_GT(points, 0) << "the constructor allocates";
}

const NoMemoryCase noMemoryCases[] = {
    {"Add", [](CSint **v) { return cs_Add(v[2], v[1]); }},
    {"Sub", [](CSint **v) { return cs_Sub(v[2], v[1]); }},
    {"Mul", [](CSint **v) { return cs_Mul(v[0], v[3]); }},
    {"VMul", [](CSint **v) { return cs_VMul(3, v[0], v[1], v[3]); }},
    {"Div", [](CSint **v) { return cs_Div(v[0], v[3]); }},
    {"VDiv", [](CSint **v) { return cs_VDiv(3, v[0], v[3], v[3]); }},
    {"Sigma", [](CSint **v) { return cs_Sigma(v, 4); }},
    {"VAdd", [](CSint **v) { return cs_VAdd(3, v[0], v[1], v[3]); }},
    {"VSub", [](CSint **v) { return cs_VSub(3, v[0], v[1], v[3]); }},
    {"VSubOfOne", [](CSint **v) { return cs_VSub(1, v[1]); }},
    {"ScalProd",
     [](CSint **v) {
       // Static, because cs_ScalProd keeps the pointer to its coefficients and reads them after
       // this function has returned.
       static int coeffs[4] = {1, -2, 0, 3};
       return cs_ScalProd(v, coeffs, 4);
     }},
    {"VScalProd", [](CSint **v) { return cs_VScalProd(3, v[0], v[1], v[3], 2, -1, 4); }},
    // Long enough for the terms to be ordered at posting, with repeats.
    {"ScalProdLongWithRepeats",
     [](CSint **v) {
       static CSint *terms[36];
       static int coeffs[36];
       for (int j = 0; j < 36; ++j) {
         // Each of the four variables appears nine times in the 36 terms, which is what produces
         // the repeats.
         terms[j] = v[j % 4];
         coeffs[j] = j % 5 == 2 ? 0 : j % 2 ? -1 - j % 3 : 1 + j % 4;
       }
       return cs_ScalProd(terms, coeffs, 36);
     }},
    {"SigmaLongWithRepeats",
     [](CSint **v) {
       static CSint *terms[36];
       for (int j = 0; j < 36; ++j) terms[j] = v[j % 4];
       return cs_Sigma(terms, 36);
     }},
};

// The list forms register their copies on the trail; a registration that
// fails after an earlier one succeeded must leave that one to the trail.
// Registrations allocate only when the trail's bookkeeping grows, so the
// sweep is repeated over a range of trail sizes.
TEST_F(Arith, ListFormsSurviveAFailedRegistrationAtAnyTrailSize) {
  // The same post is swept 140 times, each with one more array created beforehand, so that the
  // point at which the bookkeeping has to grow falls on different registrations, including the
  // second one of the same call.
  useFixedLocator();
  CSint *x = cs_createCSint(0, 10), *y = cs_createCSint(0, 10);
  for (int prefill = 0; prefill < 140; ++prefill) {
    SCOPED_TRACE(prefill);
    sweepAllocationFailures(
        Session::Current,
        [&] {
          cs_saveContext();
          // Runs inside the save, so the restore in the check also takes back the filling and the
          // next run begins at the same trail size.
          for (int j = 0; j < prefill; ++j) ASSERT_NE(cs_createCSintArray(1, 0, 0), nullptr);
        },
        [&] { return cs_VScalProd(2, x, y, 2, 3); },
        [&](CSint *s, bool failed) {
          EXPECT_EQ(s == nullptr, failed);
          cs_restoreContext();
        });
  }
  EXPECT_EQ(x->_constraints, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Constructors, ArithNoMemory, ::testing::ValuesIn(noMemoryCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A divisor fixed at 0 admits only a dividend of 0.
TEST_F(Solver, ZeroDivisorAdmitsOnlyAZeroDividend) {
  // No q satisfies q * 0 = 3, so both forms return null.
  EXPECT_EQ(cs_Div(CSINT(3), CSINT(0)), nullptr);
  EXPECT_EQ(cs_VDiv(2, CSINT(-4), CSINT(0)), nullptr);
  CSint *a = cs_createCSint(-2, 2);
  // The dividend -2..2 contains 0, so the constraint can hold and the quotient exists, bounded by
  // nothing.
  CSint *q = cs_Div(a, CSINT(0));
  ASSERT_NE(q, nullptr);
  cs_saveContext();
  EXPECT_FALSE(cs_GE(a, 1));  // the product leaves 0 while a factor is 0
  cs_restoreContext();
  // Once the dividend is 0, 0 = q * 0 holds for every q, so fixing the quotient at an arbitrary 7
  // must succeed.
  EXPECT_TRUE(cs_EQ(a, 0));
  EXPECT_TRUE(cs_EQ(q, 7));
}

}  // namespace

namespace {

// A free operand's holes reach the result of adding or subtracting a
// constant a word at a time, shifted or mirrored, across word borders and
// across a gap of 2^28 values (value by value, a second per gap).
TEST_F(Solver, ConstantShiftsAndMirrorsCopyHolesWordByWord) {
  // Compares the shifted or mirrored domain with one computed value by value, for 40 random sets
  // and offsets. The fixed seed keeps the rounds the same from run to run.
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<int> values = {-200, 300};
    for (int v = -199; v < 300; ++v)
      if (rng() % 3) values.push_back(v);
    // Offsets run from -100 to 99, so the copied bits land at varying positions within their words
    // and cross word borders in both directions.
    int c = (int)(rng() % 200) - 100;
    CSint *x = domainOf(values);
    struct Case {
      CSint *r;
      int sign;
      long long offset;
    } cases[] = {{cs_Add(x, CSINT(c)), 1, c}, {cs_Sub(x, CSINT(c)), 1, -(long long)c}, {cs_Sub(CSINT(c), x), -1, c}};
    for (const Case &k : cases) {
      std::vector<int> want;
      for (int v : values) want.push_back((int)(k.sign * (long long)v + k.offset));
      // Mirroring reverses the order, so the expected values are sorted before they are compared
      // with the list read from the domain.
      std::sort(want.begin(), want.end());
      ASSERT_NE(k.r, nullptr);
      EXPECT_EQ(valuesOf(k.r), want);
      EXPECT_EQ(cs_getNbElements(k.r), static_cast<int>(want.size()));
    }
  }
  // The gap between -1 and 2^28 holds no value at all, so this pair shows whether the copy skips
  // empty stretches. The sum is {-1 + 5, 2^28 + 5} and the mirror {3 - 2^28, 3 + 1}.
  constexpr int far = 1 << 28;
  CSint *x = domainOf({-1, far});
  CSint *sum = cs_Add(x, CSINT(5)), *mirror = cs_Sub(CSINT(3), x);
  EXPECT_EQ(dom(sum), "{4, 268435461}");
  EXPECT_EQ(dom(mirror), "{-268435453, 4}");
  EXPECT_EQ(cs_getNbElements(mirror), 2);
}

// ---- Linear inequality --------------------------------------------------------------

struct LinLECase {
  const char *name;
  std::vector<Dom> terms;
  std::vector<int> coeffs;
  // 64 bits wide, because a bound on a weighted sum can be useful well past the int range, as in
  // the row with 5000000000.
  long long k;
  bool ok;
  // False when the inequality already holds for every value left, or when posting fails; in both
  // cases the terms must carry no record.
  bool posted;             // a record is left on the terms
  std::vector<Dom> after;  // the terms' domains when ok
};

// Each term gets what the others leave at their lowest contribution. In 3x + 7y <= 1 with y at 0,
// x is at most floor(1 / 3) = 0. In -2x + y <= -4 the least y gives 2x >= 4, so x rises to 2. With
// the coefficient INT_MIN, the bound -2^31 asks for x >= 1.
const LinLECase linLECases[] = {
    {"upper_bounds_come_down", {{0, 10}, {0, 10}}, {2, 3}, 12, true, true, {{0, 6}, {0, 4}}},
    {"negative_coefficient_raises", {{0, 10}, {0, 10}}, {-2, 1}, -4, true, true, {{2, 10}, {0, 10}}},
    {"floor_of_the_share", {{-5, 5}, {0, 1}}, {3, 7}, 1, true, true, {{-5, 0}, {0, 1}}},
    {"inconsistent", {{5, 9}, {5, 9}}, {1, 1}, 9, false, false, {}},
    {"already_true", {{0, 3}, {0, 3}}, {1, 1}, 6, true, false, {{0, 3}, {0, 3}}},
    {"zero_coefficient_term_untouched", {{0, 10}, {0, 10}}, {0, 1}, 4, true, true, {{0, 10}, {0, 4}}},
    {"no_terms_nonnegative_bound", {}, {}, 0, true, false, {}},
    {"no_terms_negative_bound", {}, {}, -1, false, false, {}},
    {"bound_past_32_bits", {{0, INT_MAX}, {0, INT_MAX}}, {2, 2}, 5000000000LL, true, true,
     {{0, INT_MAX}, {0, INT_MAX}}},
    {"coefficient_int_min", {{-(1 << 30), 1 << 30}}, {INT_MIN}, -(1LL << 31), true, true, {{1, 1 << 30}}},
};

class LinLE : public Solver, public ::testing::WithParamInterface<LinLECase> {};

// Checks the return value, the error code, whether a record remains and the narrowed domains.
// Domains are compared on success only, since a failed post gives no promise about them here.
TEST_P(LinLE, PostingNarrowsEachTermToItsShareOfTheSlack) {
  const LinLECase &c = GetParam();
  std::vector<CSint *> x;
  for (const Dom &d : c.terms) x.push_back(cs_createCSint(d.lo, d.hi));
  cs_initErr();
  EXPECT_EQ(cs_LinLE(x.data(), c.coeffs.data(), (int)x.size(), c.k), c.ok);
  EXPECT_EQ(cs_getErr(), 0);
  for (size_t j = 0; j < x.size(); ++j) {
    EXPECT_EQ(x[j]->_constraints != nullptr, c.posted) << "term " << j;
    if (c.ok) expectDom(x[j], c.after[j]);
  }
}

INSTANTIATE_TEST_SUITE_P(Posting, LinLE, ::testing::ValuesIn(linLECases), CaseName());

// After posting and after each term fixed in turn, every term's bounds are
// those of the solutions left (intervals: each bound has a support).
TEST_F(Arith, LinearInequalityKeepsEveryTermAtItsSupportedBounds) {
  // Compares the propagated bounds with those found by trying every combination. Three terms over
  // -2..3 make 216 combinations, small enough to repeat after each fixing.
  struct Shape {
    std::vector<int> coeffs;
    long long k;
  };
  const Shape shapes[] = {{{3, 2, 1}, 7}, {{1, -1, 2}, 1}, {{-2, -3, 1}, -5}, {{5, 1, 1}, 4}, {{1, 1, 1}, 0}};
  for (const Shape &sh : shapes) {
    std::vector<CSint *> x;
    for (size_t j = 0; j < sh.coeffs.size(); ++j) x.push_back(cs_createCSint(-2, 3));
    int n = (int)x.size();
    cs_saveContext();
    ASSERT_TRUE(cs_LinLE(x.data(), sh.coeffs.data(), n, sh.k));
    // The bounds over the solutions within the current bounds, per term.
    auto check = [&](const char *when) {
      // The bounds start reversed, so the first solution found sets both. If no solution existed
      // they would stay reversed and the comparison would fail.
      std::vector<int> lo(n, INT_MAX), hi(n, INT_MIN), v(n);
      std::function<void(int, long long)> rec = [&](int j, long long sum) {
        if (j == n) {
          if (sum > sh.k) return;
          for (int i = 0; i < n; ++i) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
          return;
        }
        // Walks from the current minimum to the current maximum without testing for holes, which
        // is right because the test narrows bounds and removes no interior value.
        for (v[j] = cs_getMin(x[j]); v[j] <= cs_getMax(x[j]); ++v[j]) rec(j + 1, sum + (long long)sh.coeffs[j] * v[j]);
      };
      rec(0, 0);
      for (int i = 0; i < n; ++i)
        EXPECT_EQ(std::make_pair(cs_getMin(x[i]), cs_getMax(x[i])), std::make_pair(lo[i], hi[i]))
            << "term " << i << " " << when << " k " << sh.k;
    };
    check("after posting");
    for (int first = -2; first <= 3; ++first) {
      cs_saveContext();
      // Some values of the first term have no solution and are refused, which is fine: in 5x + y +
      // z <= 4, x = 3 needs at least 15 - 4 = 11. Only accepted states are checked.
      if (rcsSetValue(x[0], first)) {
        check("first term fixed");
        if (cs_getMin(x[1]) < cs_getMax(x[1]) && rcsSetMax(x[1], cs_getMin(x[1]))) check("second term fixed");
      }
      cs_restoreContext();
    }
    cs_restoreContext();
  }
}

// 3x + 2y + z <= 10 hears the rises of its low contributions, whichever event
// brings them; a term's own narrowings and the other bounds do nothing.
TEST_F(Arith, LinearInequalityFollowsTheLowContributions) {
  // At posting, 3x <= 10 lowers x to 3, while y and z fit their full range. After x >= 2 the slack
  // is 10 - 6 = 4, giving y <= 2 and z <= 4. After y = 1 it is 2, so x is fixed at 2 and z <= 2.
  CSint *x = cs_createCSint(0, 5), *y = cs_createCSint(0, 5), *z = cs_createCSint(0, 5);
  CSint *vars[] = {x, y, z};
  const int coeffs[] = {3, 2, 1};
  ASSERT_TRUE(cs_LinLE(vars, coeffs, 3, 10));
  expectDom(x, {0, 3});
  cs_saveContext();
  EXPECT_TRUE(cs_GE(x, 2));  // NewMin: slack 4
  expectDom(y, {0, 2});
  expectDom(z, {0, 4});
  EXPECT_TRUE(cs_LE(z, 3));  // an upper bound: nothing
  expectDom(x, {2, 3});
  EXPECT_TRUE(cs_EQ(y, 1));  // Eq: slack 2
  expectDom(x, {2, 2});
  expectDom(z, {0, 2});
  // With x = 2 and y = 1 the sum without z is 8, so z = 3 would make 11.
  EXPECT_FALSE(cs_GE(z, 3));
  cs_restoreContext();
  expectDom(z, {0, 5});

  // A negative coefficient hears upper bounds: 4 - w <= 1 raises w.
  CSint *w = cs_createCSint(0, 9), *four = cs_createCSint(0, 4);
  CSint *pair[] = {four, w};
  const int signs[] = {1, -1};
  ASSERT_TRUE(cs_LinLE(pair, signs, 2, 1));
  // Fixing the first term at 4 leaves 4 - w <= 1, hence w >= 3. Lowering w to 3 afterwards is
  // still consistent, since 4 - 3 = 1 meets the bound exactly.
  EXPECT_TRUE(cs_GE(four, 4));
  expectDom(w, {3, 9});
  EXPECT_TRUE(cs_LE(w, 3));
  expectDom(w, {3, 3});
}

// One term INT_MAX * x lies between -(2^62 - 2^31) and about 2^62, within the limit; two of them
// reach nearly 2^63 and are refused before anything is attached or narrowed.
TEST_F(Arith, LinearInequalityWhoseContributionsPass2To62ReportsOverflow) {
  CSint *x = cs_createCSint(INT_MIN, INT_MAX), *y = cs_createCSint(INT_MIN, INT_MAX);
  CSint *vars[] = {x, y};
  const int coeffs[] = {INT_MAX, INT_MAX};
  cs_initErr();
  EXPECT_FALSE(cs_LinLE(vars, coeffs, 2, 0));
  EXPECT_EQ(cs_getErr(), CS_ERR_OVERFLOW);
  EXPECT_EQ(x->_constraints, nullptr);
  expectDom(x, {INT_MIN, INT_MAX});
  cs_initErr();
  // Passing a length of 1 uses the same arrays for the first term alone, and INT_MAX * x <= 0 then
  // leaves x at 0 or below.
  EXPECT_TRUE(cs_LinLE(vars, coeffs, 1, 0)) << "one such term stays within 2^62";
  expectDom(x, {INT_MIN, 0});
}

TEST_F(Arith, LinearInequalityWithoutCoefficientsOrWithANegativeSizeIsABadCall) {
  CSint *x = cs_createCSint(0, 9);
  CSint *vars[] = {x};
  const int one[] = {1};
  // Each pass makes one thing wrong: with n = 1 the coefficients are null, with n = -1 the arrays
  // are valid and the size is not. Both must report a bad argument and leave x untouched.
  for (int n : {1, -1}) {
    cs_initErr();
    EXPECT_FALSE(cs_LinLE(vars, n > 0 ? nullptr : one, n, 0));
    EXPECT_EQ(cs_getErr(), CS_ERR_ARGUMENT);
    EXPECT_EQ(x->_constraints, nullptr);
    EXPECT_EQ(dom(x), "{0..9}");
  }
}

// The same sweep as for the constructors, except that the post answers with a bool, so a failed
// allocation must show as false. With x + 2y <= 6 over 0..10 a record is really needed, so there
// are allocations to fail.
TEST_F(Arith, LinearInequalityFailsCleanlyWithoutMemory) {
  useFixedLocator();
  CSint *x = cs_createCSint(0, 10), *y = cs_createCSint(0, 10);
  CSint *vars[] = {x, y};
  const int coeffs[] = {1, 2};
  long points = sweepAllocationFailures(
      Session::Current, [] { cs_saveContext(); }, [&] { return cs_LinLE(vars, coeffs, 2, 6); },
      [&](bool posted, bool failed) {
        EXPECT_EQ(posted, !failed);
        cs_restoreContext();
        if (failed) {
          EXPECT_EQ(x->_constraints, nullptr);
        }
      });
  EXPECT_GT(points, 0);
}

}  // namespace
