// Regular constraint: automata with known languages (posting prunes to the
// values of accepted words), propagation after each fix, restoring, the
// documented failures, allocation failure while posting, and a randomised
// cross-check against brute force over random automata and domains.
#include <algorithm>
#include <cctype>
#include <functional>
#include <random>
#include <set>

#include "support.h"

namespace {

using Word = std::vector<int>;
using Values = std::vector<int>;

// A deterministic automaton as cs_Regular takes it.
struct Automaton {
  int nbStates, nbValues, start;
  std::vector<int> transitions;  // q * nbValues + v; -1 for none
  std::vector<int> finals;

  bool accepts(const Word &w) const {
    int q = start;
    for (int v : w) {
      if (q < 0 || q >= nbStates || v < 0 || v >= nbValues) return false;
      q = transitions[q * nbValues + v];
    }
    return q >= 0 && q < nbStates && std::find(finals.begin(), finals.end(), q) != finals.end();
  }
};

int post(const Automaton &a, std::vector<CSint *> &x) {
  auto t = a.transitions;
  auto f = a.finals;
  return cs_Regular(x.data(), (int)x.size(), t.data(), a.nbStates, a.nbValues, a.start, f.data(),
                    (int)f.size());
}

// Words without two consecutive 1s.
const Automaton noTwoOnes{2, 2, 0, {0, 1, 0, -1}, {0, 1}};
// Exactly two 1s: the state counts them.
const Automaton exactlyTwoOnes{3, 2, 0, {0, 1, 1, 2, 2, -1}, {2}};
// 0* 1 1 1 0+ 1 1 0*: a nonogram row with the clue 3 2.
const Automaton runs3then2{7, 2, 0, {0, 1, -1, 2, -1, 3, 4, -1, 4, 5, -1, 6, 6, -1}, {6}};
// Over {0, 1, 2}: the sum of the values is even (the state is the parity).
const Automaton evenSum{2, 3, 0, {0, 1, 0, 1, 0, 1}, {0}};

std::vector<Values> domainsOf(const std::vector<CSint *> &x) {
  std::vector<Values> out;
  for (CSint *v : x) out.push_back(valuesOf(v));
  return out;
}

CSint *varOver(const Values &values) {
  return cs_createCSintFromDomain(const_cast<int *>(values.data()), (int)values.size());
}

std::vector<CSint *> varsOver(const std::vector<Values> &domains) {
  std::vector<CSint *> x;
  for (const Values &d : domains) x.push_back(varOver(d));
  return x;
}

// Calls visit on every word within the domains, in lexicographic order.
void forEachWord(const std::vector<Values> &domains, const std::function<void(const Word &)> &visit) {
  Word w(domains.size());
  std::function<void(size_t)> at = [&](size_t i) {
    if (i == domains.size()) return visit(w);
    for (int v : domains[i]) {
      w[i] = v;
      at(i + 1);
    }
  };
  at(0);
}

std::vector<Word> acceptedWords(const Automaton &a, const std::vector<Values> &domains) {
  std::vector<Word> out;
  forEachWord(domains, [&](const Word &w) {
    if (a.accepts(w)) out.push_back(w);
  });
  return out;
}

// The values of each position that occur in an accepted word: what domain
// consistency leaves.
std::vector<Values> supported(const Automaton &a, const std::vector<Values> &domains) {
  std::vector<std::set<int>> seen(domains.size());
  for (const Word &w : acceptedWords(a, domains))
    for (size_t i = 0; i < w.size(); ++i) seen[i].insert(w[i]);
  std::vector<Values> out;
  for (const auto &s : seen) out.emplace_back(s.begin(), s.end());
  return out;
}

std::string caseName(const char *text) {
  std::string s;
  for (const char *p = text; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p)))
      s += *p;
    else if (*p == ' ')
      s += '_';
  return s;
}

// ---- Known languages ------------------------------------------------------------------

struct LanguageCase {
  const char *name;
  const Automaton *automaton;
  std::vector<Values> domains;
  std::vector<Values> afterPosting;
};

void PrintTo(const LanguageCase &c, std::ostream *os) { *os << c.name; }

const Values bit = {0, 1};
const Values trit = {0, 1, 2};

const LanguageCase languageCases[] = {
    {"no two ones keeps every value", &noTwoOnes, {bit, bit, bit}, {bit, bit, bit}},
    {"no two ones next to a fixed one", &noTwoOnes, {bit, {1}, bit}, {{0}, {1}, {0}}},
    {"exactly two ones of two", &exactlyTwoOnes, {bit, bit}, {{1}, {1}}},
    {"exactly two ones with a zero given", &exactlyTwoOnes, {bit, {0}, bit}, {{1}, {0}, {1}}},
    {"exactly two ones of four", &exactlyTwoOnes, {bit, bit, bit, bit}, {bit, bit, bit, bit}},
    {"runs of three and two fill six cells", &runs3then2,
     {bit, bit, bit, bit, bit, bit}, {{1}, {1}, {1}, {0}, {1}, {1}}},
    {"runs of three and two in seven cells", &runs3then2,
     {bit, bit, bit, bit, bit, bit, bit}, {bit, {1}, {1}, bit, bit, {1}, bit}},
    {"even sum with an odd value given", &evenSum, {{1}, trit}, {{1}, {1}}},
    {"values outside the alphabet go first", &evenSum, {{-3, 0, 2, 7}, {1, 2, 5}}, {{0, 2}, {2}}},
};

class Language : public Solver, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(Language, PostingLeavesExactlyTheValuesOfAcceptedWords) {
  const LanguageCase &c = GetParam();
  auto x = varsOver(c.domains);
  ASSERT_EQ(post(*c.automaton, x), 1);
  EXPECT_EQ(domainsOf(x), c.afterPosting);
  EXPECT_EQ(domainsOf(x), supported(*c.automaton, c.domains));
}

std::vector<Word> collected;
void collect(CSint **x, int n) {
  Word w;
  for (int i = 0; i < n; ++i) w.push_back(cs_getValue(x[i]));
  collected.push_back(w);
}

TEST_P(Language, FindAllEnumeratesTheAcceptedWords) {
  const LanguageCase &c = GetParam();
  auto x = varsOver(c.domains);
  ASSERT_EQ(post(*c.automaton, x), 1);
  collected.clear();
  EXPECT_TRUE(cs_findAll(x.data(), (int)x.size(), cs_findFreeVar, collect));
  EXPECT_EQ(collected, acceptedWords(*c.automaton, c.domains));
}

INSTANTIATE_TEST_SUITE_P(Regular, Language, ::testing::ValuesIn(languageCases),
                         [](const auto &info) { return caseName(info.param.name); });

TEST_F(Solver, FixingTheMiddleOneFixesItsNeighboursToZero) {
  auto x = varsOver({bit, bit, bit});
  ASSERT_EQ(post(noTwoOnes, x), 1);
  ASSERT_TRUE(cs_EQ(x[1], 1));
  EXPECT_EQ(domainsOf(x), (std::vector<Values>{{0}, {1}, {0}}));
}

TEST_F(Solver, EachFixPropagatesToTheValuesOfTheWordsLeft) {
  // Exactly two ones in five cells: fix the cells one by one, from the
  // left, to 1, 0, 1, and check the domains against brute force each time.
  auto x = varsOver({bit, bit, bit, bit, bit});
  ASSERT_EQ(post(exactlyTwoOnes, x), 1);
  const int fixes[][2] = {{0, 1}, {1, 0}, {3, 1}};
  for (auto [i, v] : fixes) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(cs_EQ(x[i], v));
    auto now = domainsOf(x);
    EXPECT_EQ(now, supported(exactlyTwoOnes, now));
  }
  EXPECT_EQ(domainsOf(x), (std::vector<Values>{{1}, {0}, {0}, {1}, {0}}));
}

TEST_F(Solver, RemovingAValueFromTheMiddleReachesBothEnds) {
  // Runs 3 and 2 in seven cells: without a 1 in cell 4 the only place left
  // for the run of two is cells 5 and 6, which pushes the run of three left.
  auto x = varsOver({bit, bit, bit, bit, bit, bit, bit});
  ASSERT_EQ(post(runs3then2, x), 1);
  ASSERT_TRUE(cs_NEQ(x[4], 1));
  EXPECT_EQ(domainsOf(x), (std::vector<Values>{bit, {1}, {1}, bit, {0}, {1}, {1}}));
  ASSERT_TRUE(cs_NEQ(x[0], 1));
  EXPECT_EQ(domainsOf(x), (std::vector<Values>{{0}, {1}, {1}, {1}, {0}, {1}, {1}}));
}

TEST_F(Solver, AFixThatLeavesNoWordFails) {
  // y = x0 = x1 with no two consecutive 1s: y cannot be 1.
  auto x = varsOver({bit, bit, bit});
  ASSERT_EQ(post(noTwoOnes, x), 1);
  CSint *y = cs_createCSint(0, 1);
  ASSERT_TRUE(cs_Eq(y, x[0]));
  ASSERT_TRUE(cs_Eq(y, x[1]));
  cs_saveContext();
  EXPECT_FALSE(cs_EQ(y, 1));
  cs_restoreContext();
  ASSERT_TRUE(cs_EQ(y, 0));
  EXPECT_EQ(domainsOf(x), (std::vector<Values>{{0}, {0}, bit}));
}

TEST_F(Solver, RestoringBringsBackValuesAndStatesAndPropagationStaysRight) {
  auto x = varsOver({bit, bit, bit, bit});
  ASSERT_EQ(post(exactlyTwoOnes, x), 1);
  auto posted = domainsOf(x);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    cs_saveContext();
    ASSERT_TRUE(cs_EQ(x[0], 1));
    ASSERT_TRUE(cs_EQ(x[1], 1));
    EXPECT_EQ(domainsOf(x), (std::vector<Values>{{1}, {1}, {0}, {0}}));
    cs_restoreContext();
    EXPECT_EQ(domainsOf(x), posted);
  }
  // The residues moved on the way down; the other branch still propagates.
  ASSERT_TRUE(cs_EQ(x[3], 1));
  ASSERT_TRUE(cs_EQ(x[2], 1));
  EXPECT_EQ(domainsOf(x), (std::vector<Values>{{0}, {0}, {1}, {1}}));
}

TEST_F(Solver, RestoringTheContextOfThePostDetachesTheConstraint) {
  auto x = varsOver({bit, bit, bit});
  cs_saveContext();
  ASSERT_EQ(post(noTwoOnes, x), 1);
  cs_restoreContext();
  for (CSint *v : x) EXPECT_EQ(v->_constraints, nullptr);
  ASSERT_TRUE(cs_EQ(x[1], 1));
  EXPECT_EQ(domainsOf(x), (std::vector<Values>{bit, {1}, bit}));
}

TEST_F(Solver, AValueRemovedAwayFromAResidueKeepsTheOthers) {
  // Even sum over three values: every value keeps a support whatever single
  // value goes from another position.
  auto x = varsOver({trit, trit, trit});
  ASSERT_EQ(post(evenSum, x), 1);
  ASSERT_TRUE(cs_NEQ(x[0], 0));
  ASSERT_TRUE(cs_NEQ(x[1], 2));
  EXPECT_EQ(domainsOf(x), (std::vector<Values>{{1, 2}, {0, 1}, trit}));
  ASSERT_TRUE(cs_NEQ(x[0], 2));
  ASSERT_TRUE(cs_NEQ(x[1], 0));
  EXPECT_EQ(domainsOf(x), (std::vector<Values>{{1}, {1}, {0, 2}}));
}

TEST_F(Solver, ADomainGrownBackPastTheAlphabetIsNotReadBeyondIt) {
  // Accepting the context of the post keeps the constraint but drops the
  // narrowing of x0 to {0, 1}; restoring the outer context then gives x0
  // back its values up to 3. Propagation keeps to the alphabet.
  CSint *x0 = cs_createCSint(-2, 4), *x1 = cs_createCSint(0, 1);
  std::vector<CSint *> x = {x0, x1};
  cs_saveContext();
  ASSERT_TRUE(cs_LE(x0, 3));
  cs_saveContext();
  ASSERT_EQ(post(noTwoOnes, x), 1);
  cs_acceptContext();
  cs_restoreContext();
  ASSERT_EQ(valuesOf(x0), (Values{0, 1, 2, 3, 4}));
  ASSERT_TRUE(cs_EQ(x1, 1));
  EXPECT_EQ(valuesOf(x0), (Values{0, 2, 3, 4}));
}

// ---- Failures ---------------------------------------------------------------------------

struct FailureCase {
  const char *name;
  Automaton automaton;
  std::vector<Values> domains;
  int expected;
  std::vector<Values> after;  // the domains afterwards
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

const FailureCase failureCases[] = {
    {"no word reaches a final state", {2, 2, 0, {1, 1, 1, 1}, {0}}, {bit, bit}, 0, {bit, bit}},
    {"the domains spell no accepted word", exactlyTwoOnes, {{0}, bit, {0}}, 0, {{0}, bit, {0}}},
    {"every transition leads to a missing state", {2, 2, 0, {-1, 2, 5, -7}, {0, 1}}, {bit}, 0,
     {bit}},
    {"a transition to a missing state is no transition", {2, 2, 0, {2, 1, 0, 0}, {1}}, {bit}, 1,
     {{1}}},
    {"no final states", {2, 2, 0, {0, 1, 0, 1}, {}}, {bit}, 0, {bit}},
    {"every final state outside the states", {2, 2, 0, {0, 1, 0, 1}, {-1, 2, 9}}, {bit}, 0, {bit}},
    {"final states outside the states are ignored", {2, 2, 0, {0, 1, 0, 1}, {-1, 1, 9}}, {bit}, 1,
     {{1}}},
    {"a start state below the states", {2, 2, -1, {0, 1, 0, 1}, {1}}, {bit}, 0, {bit}},
    {"a start state above the states", {2, 2, 2, {0, 1, 0, 1}, {1}}, {bit}, 0, {bit}},
    {"a variable with no value in the alphabet", {1, 2, 0, {0, 0}, {0}}, {bit, {4, 5}}, 0,
     {bit, {4, 5}}},
    {"an empty sequence posts nothing", {1, 1, 0, {0}, {0}}, {}, 1, {}},
};

class Failure : public Solver, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failure, ResultAndDomains) {
  const FailureCase &c = GetParam();
  auto x = varsOver(c.domains);
  EXPECT_EQ(post(c.automaton, x), c.expected);
  EXPECT_EQ(domainsOf(x), c.after);
  EXPECT_EQ(cs_getErr(), CS_ERR_NONE);
  if (c.expected == 0) {
    for (CSint *v : x) EXPECT_EQ(v->_constraints, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Regular, Failure, ::testing::ValuesIn(failureCases),
                         [](const auto &info) { return caseName(info.param.name); });

TEST_F(Solver, AnEmptySequenceReadsNoOtherArgument) {
  EXPECT_EQ(cs_Regular(nullptr, 0, nullptr, -5, -5, 99, nullptr, -1), 1);
  EXPECT_EQ(cs_Regular(nullptr, -3, nullptr, 0, 0, 0, nullptr, 0), 1);
}

TEST_F(Solver, AVariableOutsideTheAlphabetIsNarrowedBeforeAnythingElse) {
  // Only the one-letter word 0 is accepted, so no word of length 2 is; the
  // narrowing of x0 to the alphabet stays all the same.
  CSint *a = cs_createCSint(-4, 9), *b = cs_createCSint(0, 0);
  std::vector<CSint *> x = {a, b};
  EXPECT_EQ(post({2, 2, 0, {1, -1, -1, -1}, {1}}, x), 0);
  EXPECT_EQ(valuesOf(a), bit);
}

// The k-th allocation of posting fails, for every k until posting needs no
// more: 0, one no-memory report, nothing left attached once the context is
// restored, and every block released by cs_end (the sanitizer build checks).
TEST(RegularMemory, EveryAllocationOfPostingMayFail) {
  std::vector<CSint *> x;
  std::vector<Values> before;
  Automaton a = exactlyTwoOnes;
  long points = sweepAllocationFailures(
      Session::PerRun,
      [&] {
        useFixedLocator();
        x = varsOver({bit, {0, 1, 2}, bit, bit});
        before = domainsOf(x);
        cs_saveContext();
      },
      [&] {
        return cs_Regular(x.data(), (int)x.size(), a.transitions.data(), a.nbStates, a.nbValues,
                          a.start, a.finals.data(), (int)a.finals.size());
      },
      [&](int result, bool failed) {
        EXPECT_EQ(result, failed ? 0 : 1);
        if (!failed) return;
        cs_restoreContext();
        for (CSint *v : x) EXPECT_EQ(v->_constraints, nullptr);
        EXPECT_EQ(domainsOf(x), before);
      });
  EXPECT_GT(points, 0) << "posting allocates nothing";
}

// ---- Random automata against brute force --------------------------------------------------

struct RandomModel {
  Automaton automaton;
  std::vector<Values> domains;
};

RandomModel randomModel(std::mt19937 &rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  RandomModel m;
  Automaton &a = m.automaton;
  a.nbStates = pick(1, 4);
  a.nbValues = pick(1, 3);
  a.start = pick(0, a.nbStates - 1);
  for (int i = 0; i < a.nbStates * a.nbValues; ++i)
    a.transitions.push_back(pick(0, 4) == 0 ? pick(-2, -1) * (pick(0, 1) ? 1 : -a.nbStates)
                                            : pick(0, a.nbStates - 1));
  int nbFinals = pick(1, a.nbStates);
  for (int f = 0; f < nbFinals; ++f) a.finals.push_back(pick(-1, a.nbStates));
  int n = pick(1, 5);
  for (int i = 0; i < n; ++i) {
    Values d;
    for (int v = -1; v <= a.nbValues; ++v)
      if (pick(0, 3) != 0) d.push_back(v);
    if (d.empty()) d.push_back(pick(0, a.nbValues - 1));
    m.domains.push_back(d);
  }
  return m;
}

// The domains after keeping the values of position i that keep(v) accepts.
std::vector<Values> narrowed(std::vector<Values> domains, size_t i,
                             const std::function<bool(int)> &keep) {
  Values kept;
  for (int v : domains[i])
    if (keep(v)) kept.push_back(v);
  domains[i] = kept;
  return domains;
}

// Checks one narrowing of the host, made in a context of its own: when it
// succeeds the domains are exactly the supported values, when it fails no
// accepted word is left.
void checkNarrowing(const Automaton &a, std::vector<CSint *> &x, bool (*narrow)(CSint *, int),
                    size_t i, int c, const std::function<bool(int)> &keep) {
  auto expected = supported(a, narrowed(domainsOf(x), i, keep));
  cs_saveContext();
  bool ok = narrow(x[i], c);
  bool anyWord = !expected[0].empty();
  EXPECT_EQ(ok, anyWord);
  if (ok) {
    EXPECT_EQ(domainsOf(x), expected);
  }
  cs_restoreContext();
}

// A bound move or a removal on a random position: the events whose keeping
// rules the search's fixes do not reach.
void probe(const Automaton &a, std::vector<CSint *> &x, std::mt19937 &rng) {
  size_t i = std::uniform_int_distribution<size_t>(0, x.size() - 1)(rng);
  Values d = valuesOf(x[i]);
  int c = d[std::uniform_int_distribution<size_t>(0, d.size() - 1)(rng)];
  switch (rng() % 3) {
    case 0: return checkNarrowing(a, x, cs_NEQ, i, c, [c](int v) { return v != c; });
    case 1: return checkNarrowing(a, x, cs_GE, i, c, [c](int v) { return v >= c; });
    default: return checkNarrowing(a, x, cs_LE, i, c, [c](int v) { return v <= c; });
  }
}

// Depth-first over the sequence with contexts, branching on each value of
// the first free variable: after every narrowing that succeeds the domains
// are exactly the supported values; one that fails leaves no accepted word.
// Each node also probes one other narrowing.
void walk(const Automaton &a, std::vector<CSint *> &x, int &solutions, std::mt19937 &rng) {
  probe(a, x, rng);
  auto i = std::find_if(x.begin(), x.end(), [](CSint *v) { return cs_isFree(v); });
  if (i == x.end()) {
    Word w;
    for (CSint *v : x) w.push_back(cs_getValue(v));
    EXPECT_TRUE(a.accepts(w));
    ++solutions;
    return;
  }
  for (int v : valuesOf(*i)) {
    auto before = domainsOf(x);
    cs_saveContext();
    bool ok = cs_EQ(*i, v);
    before[i - x.begin()] = {v};
    if (ok) {
      auto now = domainsOf(x);
      EXPECT_EQ(now, supported(a, before));
      walk(a, x, solutions, rng);
    } else {
      EXPECT_TRUE(acceptedWords(a, before).empty());
    }
    cs_restoreContext();
  }
}

class RegularRandom : public Solver {};

TEST_F(RegularRandom, PostingSearchAndFindAllAgreeWithBruteForce) {
  std::mt19937 rng(20261218);
  int posted = 0;
  for (int seed = 0; seed < 4000; ++seed) {
    SCOPED_TRACE(seed);
    RandomModel m = randomModel(rng);
    cs_end();  // each model in a session of its own
    cs_init();
    auto x = varsOver(m.domains);
    auto words = acceptedWords(m.automaton, m.domains);
    cs_saveContext();
    int result = post(m.automaton, x);
    EXPECT_EQ(result, words.empty() ? 0 : 1);
    if (result == 1) {
      ++posted;
      EXPECT_EQ(domainsOf(x), supported(m.automaton, m.domains));
      int solutions = 0;
      walk(m.automaton, x, solutions, rng);
      EXPECT_EQ(solutions, (int)words.size());
      collected.clear();
      cs_findAll(x.data(), (int)x.size(), cs_findFreeVar, collect);
      EXPECT_EQ(collected, words);
    }
    cs_restoreContext();
    for (CSint *v : x) EXPECT_EQ(v->_constraints, nullptr);
    if (HasFailure()) break;
  }
  EXPECT_GT(posted, 300) << "too few automata accept a word";
}

}  // namespace
