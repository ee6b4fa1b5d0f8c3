// Element over constants, domain consistent on both sides, against brute
// force: random arrays with repeated entries and values at the 32-bit
// edges, index domains with holes and beyond the array; after posting and
// after every step of a search walk (fixing, removing, moving bounds of
// either side) index holds exactly the positions whose entry V holds and V
// exactly the entries of those positions; cs_findAll gives the pairs. Also
// large arrays, the edge arguments and running out of memory.
#include <algorithm>
#include <climits>
#include <random>

#include "brute_force.h"

namespace {

using brute::Tuple;

// Index and V each hold what the other supports.
bool domainConsistent(CSint *index, CSint *v, const std::vector<int> &array) {
  std::set<int> positions, values;
  for (int k : valuesOf(index))
    if (k >= 0 && k < (int)array.size() && cs_isIn(v, array[(size_t)k])) {
      positions.insert(k);
      values.insert(array[(size_t)k]);
    }
  std::vector<int> p(positions.begin(), positions.end()), w(values.begin(), values.end());
  if (valuesOf(index) == p && valuesOf(v) == w) return true;
  ADD_FAILURE() << "index " << brute::show(valuesOf(index)) << " supported " << brute::show(p) << ", V "
                << brute::show(valuesOf(v)) << " supported " << brute::show(w);
  return false;
}

// One random narrowing of index or V, then the check and the steps below.
void walk(CSint *index, CSint *v, const std::vector<int> &array, std::mt19937 &rng, int &steps) {
  if (steps <= 0 || (rcsIsFixed(index) && rcsIsFixed(v))) return;
  for (int tries = 0; tries < 2 && steps > 0; ++tries) {
    --steps;
    CSint *x = rng() % 2 ? index : v;
    std::vector<int> values = valuesOf(x);
    int w = values[rng() % values.size()];
    cs_saveContext();
    bool narrowed;
    switch (rng() % 4) {
      case 0: narrowed = cs_EQ(x, w); break;
      case 1: narrowed = cs_NEQ(x, w); break;
      case 2: narrowed = cs_GE(x, w); break;
      default: narrowed = cs_LE(x, w); break;
    }
    // Every value left is supported, so only emptying x can fail.
    EXPECT_TRUE(narrowed || values.size() == 1);
    if (narrowed && domainConsistent(index, v, array)) walk(index, v, array, rng, steps);
    cs_restoreContext();
  }
}

std::vector<int> randomArray(std::mt19937 &rng, int n) {
  static const long long bases[] = {0, -3, INT_MAX - 5, INT_MIN};
  long long base = bases[rng() % 4];
  std::vector<int> a;
  for (int k = 0; k < n; ++k) a.push_back((int)std::min<long long>(base + rng() % 6, INT_MAX));
  return a;
}

class ElementDom : public Solver {};

TEST_F(ElementDom, RandomModelsAreDomainConsistentAlongSearchAndFindThePairs) {
  std::mt19937 rng(2005);
  for (int round = 0; round < 800; ++round) {
    cs_end();
    cs_init();
    int n = 1 + (int)(rng() % 12);
    std::vector<int> array = randomArray(rng, n);
    std::vector<int> positions = brute::randomDomain(rng, -2, n + 1);
    SCOPED_TRACE(::testing::Message() << "round " << round << " array " << brute::show(array) << " index "
                                      << brute::show(positions));
    std::set<Tuple> pairs;
    for (int k : positions)
      if (k >= 0 && k < n) pairs.insert({k, array[(size_t)k]});
    cs_saveContext();
    CSint *index = domainOf(positions);
    CSint *v = cs_ElementDom(index, array.data(), n);
    ASSERT_EQ(v != nullptr, !pairs.empty());
    if (!v) continue;
    ASSERT_TRUE(domainConsistent(index, v, array));
    int steps = 40;
    walk(index, v, array, rng, steps);
    ASSERT_TRUE(domainConsistent(index, v, array)) << "restoring brought the domains back";
    EXPECT_EQ(brute::findAll({index, v}), pairs);
    cs_restoreContext();
    EXPECT_EQ(index->_constraints, nullptr);
  }
}

// Thousands of entries over few values (long lists of positions) or
// spread ones (sorted, not counted), V also watched by another constraint.
TEST_F(ElementDom, LargeArraysAlongSearch) {
  std::mt19937 rng(11);
  for (int round = 0; round < 6; ++round) {
    cs_end();
    cs_init();
    int n = 3000;
    std::vector<int> array;
    for (int k = 0; k < n; ++k) array.push_back((int)(rng() % (round % 2 ? 20 : 1000000)) - 500);
    CSint *index = cs_createCSint(-5, n + 5);
    CSint *v = cs_ElementDom(index, array.data(), n);
    ASSERT_NE(v, nullptr);
    if (round >= 2) {
      ASSERT_NE(cs_Sub(v, index), nullptr);
    }
    ASSERT_TRUE(domainConsistent(index, v, array));
    int steps = 60;
    walk(index, v, array, rng, steps);
    ASSERT_TRUE(domainConsistent(index, v, array));
  }
}

TEST_F(ElementDom, EdgeArguments) {
  const int array[3] = {7, 7, -3};
  CSint *x = cs_createCSint(0, 9);
  EXPECT_EQ(cs_ElementDom(x, array, 0), nullptr);
  EXPECT_EQ(cs_ElementDom(x, array, -1), nullptr);
  EXPECT_EQ(cs_ElementDom(x, nullptr, 3), nullptr);
  EXPECT_EQ(cs_ElementDom(nullptr, array, 3), nullptr);
  EXPECT_EQ(cs_ElementDom(cs_createCSint(5, 9), array, 3), nullptr) << "no position in the array";
  EXPECT_EQ(dom(x), "{0..9}");
  CSint *v = cs_ElementDom(x, array, 3);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(dom(x), "{0..2}");
  EXPECT_EQ(valuesOf(v), (std::vector<int>{-3, 7}));
  ASSERT_TRUE(cs_NEQ(v, 7));
  EXPECT_EQ(dom(x), "2");
}

TEST(ElementDomNoMemory, EveryAllocationFailureAtPostingFailsTheConstructor) {
  std::vector<int> array;
  for (int k = 0; k < 200; ++k) array.push_back(k % 3 ? k % 17 : k * 100003);
  for (int spread : {0, 1}) {
    SCOPED_TRACE(spread ? "sorted" : "counted");
    std::vector<int> entries = array;
    if (!spread)
      for (int &w : entries) w %= 50;
    brute::sweepAllocations(
        [](std::vector<CSint *> &vars) { vars = {cs_createCSint(0, 300)}; },
        [&](std::vector<CSint *> &vars) { return cs_ElementDom(vars[0], entries.data(), 200) != nullptr; },
        [&](std::vector<CSint *> &vars) {
          EXPECT_EQ(dom(vars[0]), "{0..199}");
          EXPECT_TRUE(cs_EQ(vars[0], 4));
        });
  }
}

}  // namespace
