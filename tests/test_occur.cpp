// Occurrence counting: posting (N's narrowing, the cases that post no
// record, cs_OccurDomain's range), the handlers on both sides on tables of
// moves, the last undecided position, undo, allocation failure, and
// cross-checks against brute force, with repeated variables and with N
// inside its own array.
#include <algorithm>

#include "brute_force.h"

namespace {

using brute::show;
using Values = std::vector<int>;

// Selects which of the two functions a test posts with, so one table of cases holds both to the
// same results.
enum class Post { Constraints, Occur };

void PrintTo(Post p, std::ostream *os) { *os << (p == Post::Occur ? "cs_Occur" : "cs_OccurConstraints"); }

// Hands over the vector's own storage rather than a copy, and each caller keeps the vector alive
// while it works with the constraint. An empty vector gives size 0 and a pointer that may be null.
int post(Post p, CSint *n, int val, std::vector<CSint *> &array) {
  int size = (int)array.size();
  return p == Post::Occur ? cs_Occur(n, val, array.data(), size)
                          : cs_OccurConstraints(n, val, array.data(), size);
}

// ---- Posting ----------------------------------------------------------------------------------

struct OccurPosting {
  const char *name;
  Values n;
  // One domain per variable: {5} surely counts, {4, 5, 6} may count, {1, 2} cannot.
  std::vector<Values> array;  // counting 5
  int result;
  // Left empty in the rows that fail, where it is not compared.
  Values nAfter;
  // Checked on failure too: N can be contradicted after its record was made, as in the two rows
  // that expect result 0 and a record.
  bool linked;  // whether N got a record
};

void PrintTo(const OccurPosting &c, std::ostream *os) { *os << c.name; }

// Posting intersects N with the range from the sure count to the possible count. With {5}, {4, 5,
// 6}, {5, 9} one variable surely equals 5 and two more may, so N = 0..10 becomes {1, 2, 3}. When
// the two counts are equal N is simply fixed, and no record is needed.
const OccurPosting occurPostings[] = {
    {"no variables fixes N to 0", {0, 1, 2}, {}, 1, {0}, false},
    {"no variables with N above 0 fails", {1, 2}, {}, 0, {}, false},
    {"every candidate fixed fixes N", {0, 1, 2, 3}, {{5}, {1, 2}, {5}}, 1, {2}, false},
    {"no candidate fixes N to 0", {0, 1, 2, 3}, {{1, 2}, {6, 7}}, 1, {0}, false},
    {"N narrowed to the sure and possible counts", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
     {{5}, {4, 5, 6}, {5, 9}}, 1, {1, 2, 3}, true},
    {"N below the sure count fails", {0}, {{5}, {4, 5, 6}}, 0, {}, true},
    {"N above the possible count fails", {3, 4}, {{5}, {4, 5, 6}}, 0, {}, true},
    {"N fixed within the counts is left alone", {2}, {{5}, {4, 5, 6}, {5, 9}}, 1, {2}, true},
};

class OccurPostingTest : public Solver,
                         public ::testing::WithParamInterface<std::tuple<OccurPosting, Post>> {};

TEST_P(OccurPostingTest, NarrowsNToTheCounts) {
  const auto &[c, p] = GetParam();
  CSint *n = domainOf(c.n);
  std::vector<CSint *> array = variablesOf(c.array);
  ASSERT_EQ(post(p, n, 5, array), c.result);
  if (c.result) {
    EXPECT_EQ(valuesOf(n), c.nAfter);
  }
  // A null list head means that nothing was attached to N. This runs for failed posts as well, so
  // it stands outside the block above.
  EXPECT_EQ(n->_constraints != nullptr, c.linked);
}

// Combine pairs each of the 8 rows with both functions, giving 16 tests. The suffix keeps the
// names unique, since both tests of a row share its name.
INSTANTIATE_TEST_SUITE_P(Cases, OccurPostingTest,
                         ::testing::Combine(::testing::ValuesIn(occurPostings),
                                            ::testing::Values(Post::Constraints, Post::Occur)),
                         [](const auto &info) {
                           return testCaseName(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Post::Occur ? "_Occur" : "_Constraints");
                         });

TEST_F(Solver, OccurDomainCreatesNOverThePossibleCounts) {
  std::vector<CSint *> array = variablesOf({{5}, {4, 5, 6}, {5, 9}, {1}});
  CSint *n = cs_OccurDomain(5, array.data(), 4);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(valuesOf(n), (Values{1, 2, 3}));
  // The possible count 3 is one sure variable plus two undecided ones, so choosing it leaves both
  // undecided variables no value but 5. The fourth variable, {1}, never counts.
  ASSERT_TRUE(cs_EQ(n, 3));
  EXPECT_EQ(cs_getValue(array[1]), 5);
  EXPECT_EQ(cs_getValue(array[2]), 5);
}

TEST_F(Solver, OccurDomainGivesConstantsWhenTheCountIsKnown) {
  std::vector<CSint *> none;
  CSint *zero = cs_OccurDomain(5, none.data(), 0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(valuesOf(zero), (Values{0}));
  std::vector<CSint *> array = variablesOf({{5}, {1, 2}, {5}});
  CSint *two = cs_OccurDomain(5, array.data(), 3);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(valuesOf(two), (Values{2}));
  // The sure and possible counts are both 2, so nothing is left to watch: neither the new variable
  // nor the unfixed {1, 2} carries a record.
  EXPECT_EQ(two->_constraints, nullptr);
  EXPECT_EQ(array[1]->_constraints, nullptr);
}

// ---- Handlers -------------------------------------------------------------------------------

using Move = Narrowing;

struct Step {
  int target;  // -1: N, else the position
  Move move;
  int x;
};

struct OccurMoves {
  const char *name;
  Values n;
  std::vector<Values> array;  // counting 5
  std::vector<Step> steps;
  // Results of earlier steps are not compared, so a row that expects failure should fail at its
  // last step.
  bool succeeds;  // the last step's result
  Values nAfter;
  std::vector<Values> arrayAfter;
};

void PrintTo(const OccurMoves &c, std::ostream *os) { *os << c.name; }

// The usual undecided variable: it can take 5 or avoid it, and it keeps two values after losing
// it.
const Values d456 = {4, 5, 6};

// Each row follows two counts. In the row on N's lower bound, {5} and three undecided variables
// give counts 1 and 4, and N is at least 3. Removing 5 from one variable lowers the possible count
// to 3, which meets that bound, so N becomes 3 and the two remaining variables must be 5. The
// mirror case is N's upper bound meeting the sure count, which takes 5 from the rest.
const OccurMoves occurMoves[] = {
    {"N fixed to the sure count takes val from the undecided", {0, 1, 2, 3}, {{5}, d456, d456},
     {{-1, Move::Fix, 1}}, true, {1}, {{5}, {4, 6}, {4, 6}}},
    {"N fixed to the possible count fixes the undecided", {0, 1, 2, 3}, {{5}, d456, d456},
     {{-1, Move::Fix, 3}}, true, {3}, {{5}, {5}, {5}}},
    {"N fixed between the counts changes nothing", {0, 1, 2, 3}, {{5}, d456, d456},
     {{-1, Move::Fix, 2}}, true, {2}, {{5}, d456, d456}},
    {"a variable losing val lowers N", {0, 1, 2, 3}, {{5}, d456, d456}, {{1, Move::Remove, 5}}, true,
     {1, 2}, {{5}, {4, 6}, d456}},
    {"a variable fixed to val raises N", {0, 1, 2, 3}, {{5}, d456, d456}, {{1, Move::Fix, 5}}, true,
     {2, 3}, {{5}, {5}, d456}},
    {"a bound passing val counts as its loss", {0, 1, 2, 3}, {{5}, {3, 4, 5, 6, 7}, {3, 4, 5, 6, 7}},
     {{1, Move::SetMin, 6}, {2, Move::SetMax, 4}}, true, {1}, {{5}, {6, 7}, {3, 4}}},
    {"fixed to another value counts as a loss", {0, 1, 2, 3}, {{5}, d456, d456}, {{2, Move::Fix, 4}},
     true, {1, 2}, {{5}, d456, {4}}},
    {"the last undecided losing val fixes N to the sure count", {0, 1, 2, 3}, {{5}, d456, d456},
     {{1, Move::Remove, 5}, {2, Move::Remove, 5}}, true, {1}, {{5}, {4, 6}, {4, 6}}},
    {"the last undecided fixed to val fixes N to the possible count", {0, 1, 2, 3}, {{5}, d456, d456},
     {{1, Move::Fix, 5}, {2, Move::Fix, 5}}, true, {3}, {{5}, {5}, {5}}},
    {"N reaching the sure count through losses settles the rest", {0, 1, 2, 3}, {{5}, d456, d456, d456},
     {{-1, Move::SetMax, 2}, {1, Move::Fix, 5}}, true, {2}, {{5}, {5}, {4, 6}, {4, 6}}},
    {"N's lower bound reached by losses fixes the rest", {0, 1, 2, 3, 4}, {{5}, d456, d456, d456},
     {{-1, Move::SetMin, 3}, {1, Move::Remove, 5}}, true, {3}, {{5}, {4, 6}, {5}, {5}}},
    {"a variable fixed to val beyond N's upper bound fails", {0, 1}, {{5}, d456, d456},
     {{1, Move::Fix, 5}}, false, {}, {}},
    {"a loss below N's lower bound fails", {3}, {{5}, d456, d456}, {{1, Move::Remove, 5}}, false, {}, {}},
    {"a repeated variable counts at each position", {0, 1, 2, 3}, {d456, d456}, {{0, Move::Fix, 5}},
     true, {2, 3}, {{5}, d456}},
};

// A case named "repeated" has the variable of position 0 again at the end.
class OccurMovesTest : public Solver, public ::testing::WithParamInterface<OccurMoves> {};

TEST_P(OccurMovesTest, KeepsNAndTheArrayInStep) {
  const OccurMoves &c = GetParam();
  CSint *n = domainOf(c.n);
  std::vector<CSint *> array = variablesOf(c.array);
  // The set-up depends on the row's name, so renaming a row can add or drop the repeated position.
  bool repeated = std::string(c.name).find("repeated") != std::string::npos;
  // With {4, 5, 6} twice and the first variable again, fixing position 0 to 5 counts twice at
  // once. The sure count goes from 0 to 2, and N becomes {2, 3}.
  if (repeated) array.push_back(array[0]);
  ASSERT_EQ(cs_Occur(n, 5, array.data(), (int)array.size()), 1);
  bool ok = true;
  // Each step overwrites ok, so only the last result survives the loop.
  for (const Step &s : c.steps) ok = narrow(s.target < 0 ? n : array[s.target], s.move, s.x);
  ASSERT_EQ(ok, c.succeeds);
  if (!ok) return;
  EXPECT_EQ(valuesOf(n), c.nAfter);
  // Runs over the expected domains, not the array, so the extra position of a repeated variable is
  // not compared.
  for (size_t k = 0; k < c.arrayAfter.size(); ++k) {
    EXPECT_EQ(valuesOf(array[k]), c.arrayAfter[k]) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Moves, OccurMovesTest, ::testing::ValuesIn(occurMoves), CaseName());

// Fixed at posting within the counts, N narrows nothing; the decision that
// contradicts it fails when it is made.
TEST_F(Solver, OccurWithNFixedAtPostingRejectsContradictingDecisions) {
  CSint *n = CSINT(1);
  std::vector<CSint *> array = variablesOf({{5}, d456, d456});
  ASSERT_EQ(cs_Occur(n, 5, array.data(), 3), 1);
  // N already equals the sure count 1, yet 5 is still in the domain: posting did not take it from
  // the undecided variables.
  EXPECT_TRUE(cs_isIn(array[1], 5));
  cs_saveContext();
  EXPECT_FALSE(cs_EQ(array[1], 5));
  cs_restoreContext();
  CSint *all = CSINT(3);
  // N = 1 and N = 3 over one array cannot both hold. Posting still returns 1, because 3 lies
  // within the counts 1..3 and no domain changes. Removing 5 from one variable then leaves only
  // two candidates and must fail.
  ASSERT_EQ(cs_OccurConstraints(all, 5, array.data(), 3), 1);
  cs_saveContext();
  EXPECT_FALSE(cs_NEQ(array[2], 5));
  cs_restoreContext();
}

TEST_F(Solver, ConstraintsAreNamedAfterTheirFunctions) {
  std::vector<CSint *> array = variablesOf({d456, d456});
  CSint *n = cs_createCSint(0, 2);
  ASSERT_EQ(cs_Occur(n, 5, array.data(), 2), 1);
  EXPECT_STREQ(n->_constraints->_constraint->_info->_name, "cs_Occur");
  ASSERT_EQ(cs_OccurConstraints(n, 5, array.data(), 2), 1);
  // The head of N's list is now the second constraint, so the newest record comes first. The
  // checks below rely on that order too.
  EXPECT_STREQ(n->_constraints->_constraint->_info->_name, "cs_OccurConstraints");
  CSint *made = cs_OccurDomain(5, array.data(), 2);
  EXPECT_STREQ(made->_constraints->_constraint->_info->_name, "cs_OccurDomain");
  // Compares the pointers, not the text: the new variable and the array's variable lead to the
  // same description.
  EXPECT_EQ(made->_constraints->_constraint->_info, array[0]->_constraints->_constraint->_info);
}

TEST_F(Solver, OccurPostedInAContextIsUndoneByRestore) {
  CSint *n = cs_createCSint(0, 5);
  std::vector<CSint *> array = variablesOf({d456, d456, d456});
  // Saved before posting, so the restore must remove the records themselves as well as the
  // narrowing. That is why the lists are expected to be null again.
  cs_saveContext();
  ASSERT_EQ(cs_Occur(n, 5, array.data(), 3), 1);
  ASSERT_TRUE(cs_EQ(array[0], 5));
  ASSERT_TRUE(cs_EQ(n, 1));
  EXPECT_EQ(valuesOf(array[1]), (Values{4, 6}));
  cs_restoreContext();
  EXPECT_EQ(valuesOf(n), (Values{0, 1, 2, 3, 4, 5}));
  for (CSint *x : array) {
    EXPECT_EQ(valuesOf(x), d456);
    EXPECT_EQ(x->_constraints, nullptr);
  }
  EXPECT_EQ(n->_constraints, nullptr);
}

// The sets' changes are undone with the decisions that made them.
TEST_F(Solver, OccurCountsAgainAfterBacktracking) {
  CSint *n = cs_createCSint(0, 3);
  std::vector<CSint *> array = variablesOf({d456, d456, d456});
  ASSERT_EQ(cs_Occur(n, 5, array.data(), 3), 1);
  for (int round = 0; round < 2; ++round) {
    cs_saveContext();
    ASSERT_TRUE(cs_EQ(array[0], 5));
    ASSERT_TRUE(cs_NEQ(array[1], 5));
    EXPECT_EQ(valuesOf(n), (Values{1, 2}));
    cs_restoreContext();
    EXPECT_EQ(valuesOf(n), (Values{0, 1, 2, 3}));
  }
}

TEST(OccurNoMemory, EveryAllocationFailureReturnsFailure) {
  // Kind 0 posts cs_Occur, 1 cs_OccurConstraints and 2 cs_OccurDomain.
  for (int kind = 0; kind < 3; ++kind) {
    brute::sweepAllocations(
        [](std::vector<CSint *> &vars) {
          vars = {cs_createCSint(0, 5), cs_createCSint(4, 6), cs_createCSint(4, 6), cs_createCSint(4, 6)};
        },
        [kind](std::vector<CSint *> &vars) {
          // Static so that the storage outlives this lambda: the next one narrows N after this one
          // has returned.
          static CSint *array[3];
          std::copy(vars.begin() + 1, vars.end(), array);
          if (kind == 2) return cs_OccurDomain(5, array, 3) != nullptr;
          return (kind == 0 ? cs_Occur(vars[0], 5, array, 3) : cs_OccurConstraints(vars[0], 5, array, 3)) == 1;
        },
        [kind](std::vector<CSint *> &vars) {
          // cs_OccurDomain makes its own count and vars[0] takes no part, so there is no N here to
          // fix.
          if (kind == 2) return;
          // Three variables can count, so N = 3 forces all of them to 5.
          EXPECT_TRUE(cs_EQ(vars[0], 3));
          EXPECT_EQ(cs_getValue(vars[2]), 5);
        });
  }
}

// ---- Cross-checks against brute force ---------------------------------------------------------

class RandomModels : public Solver, public ::testing::WithParamInterface<int> {};

TEST_P(RandomModels, OccurFindsExactlyTheSolutions) {
  // The seed alone determines the model. Adding or reordering draws changes the model behind every
  // seed.
  std::mt19937 rng(GetParam());
  int size = (int)(rng() % 5), val = (int)(rng() % 3);
  std::vector<CSint *> distinct, array;
  std::vector<Values> domains;
  for (int k = 0; k < size; ++k) {
    // About one position in four repeats an earlier variable. The array then grows while distinct
    // and domains do not, so those two stay aligned by index.
    if (!distinct.empty() && rng() % 4 == 0) {
      array.push_back(array[rng() % array.size()]);
      continue;
    }
    domains.push_back(brute::randomDomain(rng, 0, 3));
    distinct.push_back(domainOf(domains.back()));
    array.push_back(distinct.back());
  }
  // N is a variable of its own, or one of the array's.
  bool inside = !distinct.empty() && rng() % 3 == 0;
  int nId = inside ? (int)(rng() % distinct.size()) : (int)distinct.size();
  // A separate N goes last, and the cs_OccurDomain part below relies on that when it drops the
  // last entry.
  if (!inside) {
    domains.push_back(brute::randomDomain(rng, 0, 4));
    distinct.push_back(domainOf(domains.back()));
  }
  CSint *n = distinct[nId];
  auto idOf = [&](CSint *x) { return (int)(std::find(distinct.begin(), distinct.end(), x) - distinct.begin()); };
  // A tuple has one value per distinct variable, while the count runs over positions. For an array
  // a, a, b with only a equal to val, the count is 2. If N is itself in the array, the same value
  // serves as both N and a counted item.
  auto holds = [&](const brute::Tuple &t) {
    int count = 0;
    for (CSint *x : array) count += t[idOf(x)] == val;
    return t[nId] == count;
  };
  std::set<brute::Tuple> expected = brute::solutions(domains, holds);
  SCOPED_TRACE("seed " + std::to_string(GetParam()));
  for (Post p : {Post::Occur, Post::Constraints}) {
    cs_saveContext();
    int r = post(p, n, val, array);
    // A failed post must mean there is no solution. The reverse is not required: a post may
    // succeed on an unsolvable model, and the search must then find nothing.
    if (!r) {
      EXPECT_TRUE(expected.empty());
    } else {
      EXPECT_EQ(brute::findAll(distinct), expected);
      std::vector<CSint *> reversed(distinct.rbegin(), distinct.rend());
      // The reversed order lists the values of each tuple the other way round, so only the number
      // of solutions is compared.
      EXPECT_EQ(brute::findAll(reversed).size(), expected.size());
    }
    cs_restoreContext();
    // Confirms that the restore gave back the original domains, so the second function starts from
    // the same model.
    for (size_t k = 0; k < distinct.size(); ++k) {
      EXPECT_EQ(valuesOf(distinct[k]), domains[k]);
    }
  }
  if (inside) return;
  // cs_OccurDomain: N's own values are the counts.
  cs_saveContext();
  CSint *made = cs_OccurDomain(val, array.data(), size);
  ASSERT_NE(made, nullptr);
  std::vector<CSint *> vars(distinct.begin(), distinct.end() - 1);
  // The new variable takes the old N's last place, so nId and holds work unchanged.
  vars.push_back(made);
  std::vector<Values> candidates(domains.begin(), domains.end() - 1);
  // At most 4 positions exist, so 0..5 covers each possible count, and holds rejects the values
  // that do not match.
  candidates.push_back({0, 1, 2, 3, 4, 5});
  EXPECT_EQ(brute::findAll(vars), brute::solutions(candidates, holds));
  cs_restoreContext();
}

// The end of Range is excluded, so the seeds are 1 to 400.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomModels, ::testing::Range(1, 401));

}  // namespace
