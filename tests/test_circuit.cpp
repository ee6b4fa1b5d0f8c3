// Circuit and subcircuit over successors: against brute force on random
// small models (offsets at the 32-bit edges, domains with holes), sub-tours
// refused, the component rules, and running out of memory.
#include "graph_check.h"

namespace {

using graph_check::Claim;
using brute::Tuple;

// Whether t (successors from offset) is a subcircuit; all: through every node.
bool isSubcircuit(const Tuple &t, long long offset, bool all) {
  int n = (int)t.size();
  std::vector<int> succ(n);
  int in = 0, start = -1;
  for (int i = 0; i < n; ++i) {
    long long j = t[i] - offset;
    if (j < 0 || j >= n) return false;
    succ[i] = (int)j;
    if (succ[i] != i) ++in, start = i;
  }
  if (all && in != n) return false;
  if (in == 0) return true;
  int len = 0;
  for (int e = start;;) {
    e = succ[e];
    ++len;
    if (e == start || len > n) break;
  }
  return len == in;
}

struct Variant {
  const char *name;
  bool (*post)(CSint *const *x, int n, int offset);
  bool all;
};

const Variant variants[] = {{"Circuit", cs_Circuit, true}, {"Subcircuit", cs_Subcircuit, false}};

class Circuits : public ::testing::TestWithParam<Variant> {};

TEST_P(Circuits, AgreeWithBruteForceOnRandomModels) {
  std::mt19937 rng(11);
  static const long long offsets[] = {0, 1, -3, INT_MIN, (long long)INT_MAX - 5};
  int posted = 0;
  for (int round = 0; round < 400 && !HasFatalFailure(); ++round) {
    int n = 1 + (int)(rng() % 6);
    long long offset = offsets[rng() % 5];
    if (offset + n - 1 > INT_MAX) offset = INT_MAX - n + 1;
    std::vector<int> nodes;
    for (int k = 0; k < n; ++k) nodes.push_back((int)(offset + k));
    // Now and then a value outside the nodes, which posting removes.
    if (offset > INT_MIN && rng() % 4 == 0) nodes.insert(nodes.begin(), (int)(offset - 1));
    std::vector<std::vector<int>> domains;
    for (int i = 0; i < n; ++i) domains.push_back(graph_check::subsetOf(rng, nodes, 75));
    SCOPED_TRACE("round " + std::to_string(round) + ", offset " + std::to_string(offset));
    posted += graph_check::check(
        domains, [&](std::vector<CSint *> &x) { return GetParam().post(x.data(), n, (int)offset); },
        [&](const Tuple &t) { return isSubcircuit(t, offset, GetParam().all); }, Claim::Sound, rng);
  }
  EXPECT_GT(posted, 60);
}

INSTANTIATE_TEST_SUITE_P(Variants, Circuits, ::testing::ValuesIn(variants), CaseName());

class Circuit : public Solver {};

TEST_F(Circuit, AChainMayNotCloseBeforeTakingEveryNode) {
  // 0 -> 1 -> 2 fixed among five nodes: 2 may not go back to 0, though
  // the components allow it.
  CSint **x = cs_createCSintArray(5, 0, 4);
  ASSERT_TRUE(cs_Circuit(x, 5, 0));
  ASSERT_TRUE(cs_EQ(x[0], 1));
  ASSERT_TRUE(cs_EQ(x[1], 2));
  EXPECT_EQ(dom(x[2]), "{3, 4}");
  // In a subcircuit it may, once no node outside must be in.
  CSint **y = cs_createCSintArray(5, 0, 4);
  ASSERT_TRUE(cs_Subcircuit(y, 5, 0));
  ASSERT_TRUE(cs_EQ(y[0], 1));
  ASSERT_TRUE(cs_EQ(y[1], 2));
  EXPECT_EQ(dom(y[2]), "{0, 3, 4}");
  ASSERT_TRUE(cs_NEQ(y[4], 4));
  EXPECT_EQ(dom(y[2]), "{3, 4}");
}

TEST_F(Circuit, TwoSeparateGroupsOfNodesFailAtPosting) {
  // {0, 1} and {2, 3} only reach each other: no single circuit.
  std::vector<CSint *> x = variablesOf({{1}, {0, 1}, {3}, {2}});
  EXPECT_FALSE(cs_Circuit(x.data(), 4, 0));
  std::vector<CSint *> y = variablesOf({{1, 2}, {0}, {3}, {2, 0}});
  EXPECT_FALSE(cs_Circuit(y.data(), 4, 0));
}

TEST_F(Circuit, ComponentsApartFromTheNodesThatMustBeInStayOut) {
  // {0, 1} and {2, 3} are components, 0 -> 2 the one edge between them;
  // node 1 must be in (it cannot point to itself): 2 and 3 stay out, the
  // edge leaves.
  std::vector<CSint *> x = variablesOf({{1, 2}, {0}, {2, 3}, {2, 3}});
  ASSERT_TRUE(cs_Subcircuit(x.data(), 4, 0));
  EXPECT_EQ(dom(x[0]), "1");
  EXPECT_EQ(dom(x[2]), "2");
  EXPECT_EQ(dom(x[3]), "3");
  // A node nothing else enters stays out.
  std::vector<CSint *> y = variablesOf({{1}, {0, 1}, {0, 1, 2}});
  ASSERT_TRUE(cs_Subcircuit(y.data(), 3, 0));
  EXPECT_EQ(dom(y[2]), "2");
}

TEST_F(Circuit, SubcircuitKeepsOutWhatAClosedCycleLeaves) {
  CSint **x = cs_createCSintArray(5, 1, 5);  // offset 1, as MiniZinc's arrays
  ASSERT_TRUE(cs_Subcircuit(x, 5, 1));
  ASSERT_TRUE(cs_EQ(x[0], 3));
  ASSERT_TRUE(cs_EQ(x[2], 1));
  for (int i : {1, 3, 4}) EXPECT_EQ(cs_getValue(x[i]), i + 1);
}

TEST_F(Circuit, EdgeCasesOfTheNodeCount) {
  CSint *a = cs_createCSint(0, 5);
  EXPECT_TRUE(cs_Circuit(&a, 0, 0));
  EXPECT_FALSE(cs_Circuit(&a, -1, 0));
  EXPECT_EQ(dom(a), "{0..5}");
  cs_initErr();
  CSint *two[2] = {cs_createCSint(0, 5), cs_createCSint(0, 5)};
  EXPECT_FALSE(cs_Circuit(two, 2, INT_MAX));
  EXPECT_EQ(cs_getErr(), CS_ERR_OVERFLOW);
  EXPECT_EQ(dom(two[0]), "{0..5}");
  CSint *b = cs_createCSint(0, 5);
  EXPECT_FALSE(cs_Circuit(&b, 1, 3));  // one node would be its own successor
  CSint *c = cs_createCSint(0, 5);
  ASSERT_TRUE(cs_Subcircuit(&c, 1, 3));
  EXPECT_EQ(dom(c), "3");
  CSint *d = cs_createCSint(0, 1);
  CSint *twice[2] = {d, d};
  EXPECT_FALSE(cs_Subcircuit(twice, 2, 0));
}

TEST_F(Circuit, AllToursOfSevenNodes) {
  // (n - 1)! circuits through n nodes.
  CSint **x = cs_createCSintArray(7, 0, 6);
  ASSERT_TRUE(cs_Circuit(x, 7, 0));
  static int count;
  count = 0;
  cs_findAll(x, 7, cs_findFreeVar, [](CSint **, int) { ++count; });
  EXPECT_EQ(count, 720);
}

TEST(CircuitMemory, EveryFailedAllocationFailsThePostingAndLeavesNoRecord) {
  for (const Variant &v : variants) {
    SCOPED_TRACE(v.name);
    static bool (*post)(CSint *const *, int, int);
    post = v.post;
    brute::sweepAllocations(
        [](std::vector<CSint *> &x) { x = {cs_createCSint(0, 2), cs_createCSint(0, 2), domainOf({0, 1})}; },
        [](std::vector<CSint *> &x) { return post(x.data(), 3, 0); },
        [](std::vector<CSint *> &x) { EXPECT_TRUE(cs_isIn(x[0], 1)); });
  }
}

}  // namespace
