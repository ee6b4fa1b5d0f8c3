// Clauses, reified clauses and conjunctions, and counting over 0/1
// variables: domain consistency against brute force at every node of a
// search, exact enumeration, normalisation at posting (repeated variables,
// both signs, fixed literals, values outside 0..1), watches surviving
// backtracking, and running out of memory while posting.
#include <climits>

#include "propagation_check.h"

namespace {

using check::Level;

// A literal: a variable of the model, positive or negative.
struct Lit {
  // Index into the model's domains, and so also into the tuple of values and the vector of solver
  // variables built from them.
  int var;
  bool positive;
};

enum class Kind { Clause, ReifClause, ReifConjunction };

// The literals may be empty, may name one variable several times and may hold it with both signs.
// For the reified kinds b has a domain but occurs in no literal.
struct ClauseModel {
  std::vector<std::vector<int>> domains;  // the last one is b for the reified kinds
  std::vector<Lit> lits;
};

// Mostly 0/1 domains, some wider ones that posting narrows.
std::vector<int> booleanDomain(std::mt19937 &rng) {
  switch (rng() % 8) {
    case 0: return {0};
    case 1: return {1};
    case 2: return {-2, 0, 1, 3};
    case 3: return {-1, 1, 2};
    default: return {0, 1};
  }
}

ClauseModel randomClause(std::mt19937 &rng, bool reified) {
  ClauseModel m;
  int nbVars = 1 + (int)(rng() % 6);
  // Adding the bool gives one more domain for b when the model is reified.
  for (int i = 0; i < nbVars + reified; ++i) m.domains.push_back(booleanDomain(rng));
  // Zero to six literals over at most six variables, so empty clauses and repeated variables turn
  // up without special cases. The index is drawn below nbVars, which keeps b out of the literals.
  int nbLits = (int)(rng() % 7);
  for (int i = 0; i < nbLits; ++i) m.lits.push_back({(int)(rng() % nbVars), rng() % 2 == 0});
  return m;
}

bool isBoolean(int w) { return w == 0 || w == 1; }

// With no literals the result is false, so an empty clause has no solution and its reified form
// needs b = 0.
bool clauseHolds(const ClauseModel &m, const brute::Tuple &t) {
  for (const Lit &l : m.lits)
    if (t[l.var] == (l.positive ? 1 : 0)) return true;
  return false;
}

// With no literals the result is true, so an empty conjunction needs b = 1.
bool conjunctionHolds(const ClauseModel &m, const brute::Tuple &t) {
  for (const Lit &l : m.lits)
    if (t[l.var] != (l.positive ? 1 : 0)) return false;
  return true;
}

// The meaning of the posting: every variable in a literal (and b) is 0 or 1.
bool holds(Kind kind, const ClauseModel &m, const brute::Tuple &t) {
  // Only variables that occur in a literal are restricted. One with domain {-2, 0, 1, 3} that no
  // literal names may still take 3 in a solution.
  for (const Lit &l : m.lits)
    if (!isBoolean(t[l.var])) return false;
  // This has to return before b is read: for a plain clause the last entry of the tuple is an
  // ordinary variable.
  if (kind == Kind::Clause) return clauseHolds(m, t);
  int b = t.back();
  if (!isBoolean(b)) return false;
  return b == (kind == Kind::ReifClause ? clauseHolds(m, t) : conjunctionHolds(m, t));
}

// Splits the literals by sign, since the constructors take positive and negative variables as
// separate arrays. Repeats are passed on as they are, which leaves the normalisation to the
// constructor under test.
bool post(Kind kind, const ClauseModel &m, const std::vector<CSint *> &vars) {
  std::vector<CSint *> pos, neg;
  for (const Lit &l : m.lits) (l.positive ? pos : neg).push_back(vars[l.var]);
  switch (kind) {
    case Kind::Clause: return cs_Clause(pos.data(), (int)pos.size(), neg.data(), (int)neg.size());
    case Kind::ReifClause:
      return cs_ReifClause(pos.data(), (int)pos.size(), neg.data(), (int)neg.size(), vars.back());
    case Kind::ReifConjunction:
      return cs_ReifConjunction(pos.data(), (int)pos.size(), neg.data(), (int)neg.size(),
                                vars.back());
  }
  // Reached only if kind is none of the three enumerators.
  return false;
}

struct KindCase {
  const char *name;
  Kind kind;
};
const KindCase kinds[] = {{"Clause", Kind::Clause},
                          {"ReifClause", Kind::ReifClause},
                          {"ReifConjunction", Kind::ReifConjunction}};

class ClauseKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ClauseKinds, DomainConsistentAtEveryNodeAndEnumeratesExactlyTheSolutions) {
  Kind kind = GetParam().kind;
  // The seeds are 7, 8 and 9, so each kind gets its own sequence of models, the same on every run.
  std::mt19937 rng(7 + (unsigned)kind);
  // Stops at the first failing model, so the trace names one model instead of hundreds.
  for (int model = 0; model < 400 && !HasFailure(); ++model) {
    ClauseModel m = randomClause(rng, kind != Kind::Clause);
    cs_init();
    std::vector<CSint *> vars = variablesOf(m.domains);
    SCOPED_TRACE("model " + std::to_string(model));
    // Domain consistency is asked for even when a variable repeats or has both signs, unlike in
    // the counting tests below.
    check::all(vars, [&](const brute::Tuple &t) { return holds(kind, m, t); },
               std::vector<Level>(vars.size(), Level::Domain),
               [&] { return post(kind, m, vars); });
    cs_end();
  }
}

INSTANTIATE_TEST_SUITE_P(Boolean, ClauseKinds, ::testing::ValuesIn(kinds), CaseName());

class Clauses : public Solver {};

TEST_F(Clauses, NormalisedAtPosting) {
  CSint *a = cs_createCSint(0, 1), *b = cs_createCSint(0, 1), *c = cs_createCSint(-5, 5);
  CSint *zero = CSINT(0), *one = CSINT(1);
  // The string members a and b share their names with the variables outside. The initialisers mean
  // the outer variables, while k.a and k.b are the expected domains.
  struct Case {
    const char *name;
    std::vector<CSint *> pos, neg;
    bool posted;
    const char *a, *b;  // domains after posting
  } cases[] = {
      {"empty", {}, {}, false, "{0, 1}", "{0, 1}"},
      {"only false literals", {zero}, {one}, false, "{0, 1}", "{0, 1}"},
      {"a repeated is a unit", {a, a, zero}, {}, true, "1", "{0, 1}"},
      {"both signs hold always", {a, b}, {a}, true, "{0, 1}", "{0, 1}"},
      {"a true literal holds", {a, one}, {b}, true, "{0, 1}", "{0, 1}"},
      {"not b after dropping a false one", {zero}, {b}, true, "{0, 1}", "0"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // Each case posts in a context of its own. The third one fixes a to 1, and the fourth expects
    // a to be {0, 1} again.
    cs_saveContext();
    EXPECT_EQ(cs_Clause(k.pos.data(), (int)k.pos.size(), k.neg.data(), (int)k.neg.size()),
              k.posted);
    // Checked after a refused posting too: the two failing cases must leave a and b as they were.
    EXPECT_EQ(dom(a), k.a);
    EXPECT_EQ(dom(b), k.b);
    cs_restoreContext();
  }
  CSint *pos[] = {a, c};
  ASSERT_TRUE(cs_Clause(pos, 2, nullptr, 0));
  EXPECT_EQ(dom(c), "{0, 1}") << "a clause's variables are 0/1";
}

TEST_F(Clauses, WatchesStayValidAcrossBacktracking) {
  // x0 or ... or x5: the falsified literals come back in other orders after
  // restoring, and the last one left open is always forced.
  CSint **x = cs_createCSintArray(6, 0, 1);
  ASSERT_TRUE(cs_Clause(x, 6, nullptr, 0));
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    std::vector<int> order = {0, 1, 2, 3, 4, 5};
    std::shuffle(order.begin(), order.end(), rng);
    // At most five literals are falsified here, so at least one stays open and the clause cannot
    // fail.
    int depth = 1 + (int)(rng() % 5);
    int base = cs_saveContext();
    for (int i = 0; i < depth; ++i) {
      // One context per literal, so that the undo loop below can take them back one at a time,
      // last first.
      cs_saveContext();
      ASSERT_TRUE(cs_EQ(x[order[i]], 0));
    }
    // Undo a few, then falsify every other literal but the last.
    int undo = (int)(rng() % (depth + 1));
    for (int i = 0; i < undo; ++i) cs_restoreContext();
    // Runs over the first five in full, including those still at 0. With depth 3 and undo 2,
    // order[0] is set again while order[1] to order[4] go from open to false, which leaves only
    // order[5] to satisfy the clause.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(cs_EQ(x[order[i]], 0));
    EXPECT_EQ(dom(x[order[5]]), "1") << "round " << round;
    // The number of contexts still open depends on depth and undo, so the return goes by the saved
    // mark, not by a count. The next round needs the six variables open again.
    cs_restoreContextUntil(base);
  }
}

TEST_F(Clauses, AnEventOnAnUnwatchedLiteralDoesNotRunTheClause) {
  CSint **x = cs_createCSintArray(50, 0, 1);
  ASSERT_TRUE(cs_Clause(x, 50, nullptr, 0));
  Profiler *p = cs_createProfiler(CS_PROFILER_CONSTRAINT);
  // Enabled after posting, so that the work of the constructor does not show up in the profile.
  cs_enableProfiler(p);
  // Leaves x[0] and x[1] alone: the test relies on the clause watching these two after posting.
  for (int i = 2; i < 50; ++i) ASSERT_TRUE(cs_EQ(x[i], 0));
  std::string profile = printed([p](FILE *f) { cs_profilerWrite(p, f); });
  EXPECT_EQ(profile.find("cs_Clause"), std::string::npos) << profile;
  // Falsifying a watched literal must now wake the clause. With the other 49 literals false, x[1]
  // is forced, which shows that the silence before was not a lost constraint.
  ASSERT_TRUE(cs_EQ(x[0], 0));
  EXPECT_EQ(dom(x[1]), "1");
}

// ---- counting ---------------------------------------------------------------------------

struct CountCase {
  const char *name;
  bool (*post)(CSint **x, int n, int k);
  bool (*holds)(int count, int k);
};
// The test also draws k = -1. For Parity, -1 & 1 is 1, so that case asks for an odd count.
const CountCase counts[] = {
    {"AtMostK", cs_AtMostK, [](int c, int k) { return c <= k; }},
    {"AtLeastK", cs_AtLeastK, [](int c, int k) { return c >= k; }},
    {"ExactlyK", cs_ExactlyK, [](int c, int k) { return c == k; }},
    // k's parity.
    {"Parity", [](CSint **x, int n, int k) { return cs_Parity(x, n, k & 1); },
     [](int c, int k) { return (c & 1) == (k & 1); }},
};

class Counting : public ::testing::TestWithParam<CountCase> {};

TEST_P(Counting, DomainConsistentAtEveryNodeAndEnumeratesExactlyTheSolutions) {
  const CountCase &cc = GetParam();
  std::mt19937 rng(11);
  for (int model = 0; model < 300 && !HasFailure(); ++model) {
    int nbVars = 1 + (int)(rng() % 5), n = (int)(rng() % 7);
    std::vector<std::vector<int>> domains;
    for (int i = 0; i < nbVars; ++i) domains.push_back(booleanDomain(rng));
    std::vector<int> at;  // positions of x in the model: a variable may come twice
    for (int i = 0; i < n; ++i) at.push_back((int)(rng() % nbVars));
    // k runs from -1 to n + 1, one past each end of the possible counts. With n = 4 that is -1 to
    // 5, so impossible and trivially true limits both occur.
    int k = (int)(rng() % (n + 3)) - 1;
    cs_init();
    std::vector<CSint *> vars = variablesOf(domains);
    // x lists the occurrences, repeats included, and goes to the constructor; vars holds each
    // variable once and is what the check enumerates.
    std::vector<CSint *> x;
    for (int i : at) x.push_back(vars[i]);
    SCOPED_TRACE("model " + std::to_string(model) + " k " + std::to_string(k));
    auto holds = [&](const brute::Tuple &t) {
      int c = 0;
      for (int i : at) {
        if (!isBoolean(t[i])) return false;
        c += t[i];
      }
      return cc.holds(c, k);
    };
    // A repeated variable counts twice: the counters prune it as two.
    bool distinct = std::set<int>(at.begin(), at.end()).size() == at.size();
    // With x = {a, a} and an exact count of 1, no value of a is a solution, yet two separate 0/1
    // variables would allow it. Domain consistency is therefore asked for only when the variables
    // are distinct.
    check::all(vars, holds, std::vector<Level>(vars.size(), distinct ? Level::Domain : Level::Sound),
               [&] { return cc.post(x.data(), n, k); });
    cs_end();
  }
}

INSTANTIATE_TEST_SUITE_P(Boolean, Counting, ::testing::ValuesIn(counts), CaseName());

// A count that is also one of the counted variables: x0 + c = c.
TEST_F(Clauses, CountTrueOverItsOwnCount) {
  CSint *x0 = cs_createCSint(0, 1), *c = cs_createCSint(0, 3);
  CSint *x[] = {x0, c};
  ASSERT_TRUE(cs_CountTrue(x, 2, c));
  // c loses 2 and 3 because it is itself counted and must be 0/1.
  EXPECT_EQ(dom(c), "{0, 1}");
  cs_saveContext();
  // The equation leaves x0 = 0 as the only choice, so either call may be the one that fails. The
  // context takes the failed attempt back before the solutions are enumerated.
  EXPECT_FALSE(cs_EQ(x0, 1) && cs_EQ(c, 1));
  cs_restoreContext();
  EXPECT_EQ(brute::findAll({x0, c}), (std::set<brute::Tuple>{{0, 0}, {0, 1}}));
}

// cs_CountTrue: the count a variable (with holes, reaching past 0..n): the
// x as consistent as the constant counts, the count's bounds supported.
TEST(CountTrue, ConsistentAtEveryNodeAndEnumeratesExactlyTheSolutions) {
  std::mt19937 rng(17);
  for (int model = 0; model < 400 && !::testing::Test::HasFailure(); ++model) {
    int nbVars = 1 + (int)(rng() % 5), n = (int)(rng() % 6);
    std::vector<std::vector<int>> domains;
    for (int i = 0; i < nbVars; ++i) domains.push_back(booleanDomain(rng));
    // The count comes last, at index nbVars, behind the variables that x draws from.
    domains.push_back(brute::randomDomain(rng, -1, n + 1));
    std::vector<int> at;
    for (int i = 0; i < n; ++i) at.push_back((int)(rng() % nbVars));
    cs_init();
    std::vector<CSint *> vars = variablesOf(domains);
    std::vector<CSint *> x;
    for (int i : at) x.push_back(vars[i]);
    std::string shown = "model " + std::to_string(model);
    for (const std::vector<int> &d : domains) shown += " " + brute::show(d);
    SCOPED_TRACE(shown);
    auto holds = [&](const brute::Tuple &t) {
      int c = 0;
      for (int i : at) {
        if (!isBoolean(t[i])) return false;
        c += t[i];
      }
      return c == t[nbVars];
    };
    bool distinct = std::set<int>(at.begin(), at.end()).size() == at.size();
    std::vector<Level> levels(nbVars, distinct ? Level::Domain : Level::Sound);
    levels.push_back(distinct ? Level::Bounds : Level::Sound);
    check::all(vars, holds, levels, [&] { return cs_CountTrue(x.data(), n, vars[nbVars]); });
    cs_end();
  }
}

TEST_F(Clauses, CountingPostedInAContextOverFixedVariablesIsUndoneCleanly) {
  // The counters start from the variables fixed at posting; restoring the
  // context releases the constraint, and nothing of it may be written after.
  CSint **x = cs_createCSintArray(4, 0, 1);
  // Fixed before posting, so the counters have to start with one true and one false variable and
  // not from zero.
  ASSERT_TRUE(cs_EQ(x[0], 1) && cs_EQ(x[3], 0));
  // The second round posts again from the restored state and must prune in the same way.
  for (int round = 0; round < 2; ++round) {
    cs_saveContext();
    ASSERT_TRUE(cs_ExactlyK(x, 4, 2));
    cs_saveContext();
    // x[0] and x[1] now make up the count of 2, so x[2] has to be 0.
    ASSERT_TRUE(cs_EQ(x[1], 1));
    EXPECT_EQ(dom(x[2]), "0");
    cs_restoreContext();
    cs_restoreContext();
    // Nothing else is posted on x[1] in this test, so its list must be empty again once the
    // posting context is gone.
    EXPECT_EQ(x[1]->_constraints, nullptr);
  }
}

// ---- running out of memory ----------------------------------------------------------------

TEST(BooleanNoMemory, EveryAllocationFailureAtPostingFailsTheConstructor) {
  // The four variables have fixed roles: v[0] and v[1] are the positive literals, v[2] the
  // negative one and v[3] is b. AtMostK counts all four with a limit of 1.
  struct Case {
    const char *name;
    bool (*post)(std::vector<CSint *> &v);
  } cases[] = {
      {"Clause", [](std::vector<CSint *> &v) { return cs_Clause(&v[0], 2, &v[2], 1); }},
      {"ReifClause", [](std::vector<CSint *> &v) { return cs_ReifClause(&v[0], 2, &v[2], 1, v[3]); }},
      {"ReifConjunction",
       [](std::vector<CSint *> &v) { return cs_ReifConjunction(&v[0], 2, &v[2], 1, v[3]); }},
      {"AtMostK", [](std::vector<CSint *> &v) { return cs_AtMostK(v.data(), 4, 1); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    brute::sweepAllocations(
        [](std::vector<CSint *> &v) {
          for (int i = 0; i < 4; ++i) v.push_back(cs_createCSint(0, 1));
        },
        c.post,
        [](std::vector<CSint *> &v) {
          // Setting v[0] to 1 is compatible with each of the four constraints, so a failure here
          // cannot come from a legitimate conflict.
          ASSERT_TRUE(cs_EQ(v[0], 1));
          EXPECT_TRUE(v[0]->_constraints != nullptr);
        });
  }
}

}  // namespace
