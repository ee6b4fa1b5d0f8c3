// The search module as a host drives it: subproblems from the
// decomposition, each searched under its prefix, cover the space exactly
// once; an external bound prunes like an incumbent; the sink sees every
// solution.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fzn_ast.h"
#include "fzn_model.h"
#include "fzn_search.h"

namespace {

// n queens, one variable per column; every solution printed.
std::string queens(int n) {
  std::string t;
  for (int i = 1; i <= n; ++i) t += "var 1.." + std::to_string(n) + ": q" + std::to_string(i) + ";\n";
  t += "array [1.." + std::to_string(n) + "] of var int: q :: output_array([1.." + std::to_string(n) +
       "]) = [";
  for (int i = 1; i <= n; ++i) t += (i > 1 ? ",q" : "q") + std::to_string(i);
  t += "];\n";
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      std::string a = "q" + std::to_string(i), b = "q" + std::to_string(j);
      t += "constraint int_ne(" + a + "," + b + ");\n";
      t += "constraint int_lin_ne([1,-1],[" + a + "," + b + "]," + std::to_string(j - i) + ");\n";
      t += "constraint int_lin_ne([1,-1],[" + a + "," + b + "]," + std::to_string(i - j) + ");\n";
    }
  return t + "solve satisfy;\n";
}

// 3x + 5y + 7z >= 40 over 0..10, minimise 2x + 3y + 4z.
const char *kCover =
    "var 0..10: x :: output_var;\nvar 0..10: y :: output_var;\nvar 0..10: z :: output_var;\n"
    "var 0..100: c :: output_var;\n"
    "constraint int_lin_le([-3,-5,-7],[x,y,z],-40);\n"
    "constraint int_lin_eq([2,3,4,-1],[x,y,z,c],0);\n"
    "solve minimize c;\n";

int coverOptimum() {
  int best = 1000;
  for (int x = 0; x <= 10; ++x)
    for (int y = 0; y <= 10; ++y)
      for (int z = 0; z <= 10; ++z)
        if (3 * x + 5 * y + 7 * z >= 40) best = std::min(best, 2 * x + 3 * y + 4 * z);
  return best;
}

struct Collected {
  std::multiset<std::string> texts;
  std::vector<long long> objectives;
};

void collect(void *data, const std::string &text, long long objective) {
  auto *c = static_cast<Collected *>(data);
  c->texts.insert(text);
  c->objectives.push_back(objective);
}

// A session with the model built; the search options outlive the search.
class Session {
 public:
  Session(const std::string &text, const fzn::SearchOptions &options) : options_(options) {
    fzn::Error error;
    cs_init();
    EXPECT_TRUE(fzn::parse(text, model_, error)) << error.message;
    bool consistent = true;
    EXPECT_TRUE(builder_.build(model_, error, consistent)) << error.message;
    EXPECT_TRUE(consistent);
  }
  ~Session() { cs_end(); }
  fzn::Builder &builder() { return builder_; }
  const fzn::SearchOptions &options() const { return options_; }

 private:
  fzn::SearchOptions options_;
  fzn::Model model_;
  fzn::BuildOptions buildOptions_;
  fzn::Builder builder_{buildOptions_};
};

TEST(FznSearch, SubproblemsOfTheDecompositionCoverEverySolutionOnce) {
  fzn::SearchOptions all;
  all.all = true;
  for (int depth : {1, 3, 6}) {
    Session s(queens(8), all);
    fzn::Search master(s.builder(), s.options());
    std::vector<std::vector<fzn::Decision>> parts = master.decompose(depth);
    EXPECT_GT(parts.size(), (size_t)depth);
    Collected found;
    bool exhausted = true;
    for (const std::vector<fzn::Decision> &prefix : parts) {
      fzn::Search worker(s.builder(), s.options());
      worker.setSink({collect, &found});
      worker.setPrefix(prefix);
      exhausted = worker.run() == fzn::Search::Outcome::Exhausted && exhausted;
    }
    EXPECT_TRUE(exhausted);
    EXPECT_EQ(found.texts.size(), 92u) << "depth " << depth;
    EXPECT_EQ(std::set<std::string>(found.texts.begin(), found.texts.end()).size(), 92u);
  }
}

TEST(FznSearch, ExternalBoundPrunesLikeAnIncumbent) {
  const long long optimum = coverOptimum();
  // At the optimum nothing better exists; one above it admits the optimum
  // alone; without a bound the solutions improve down to it.
  struct Case {
    long long bound;
    size_t least, most;
  } cases[] = {{optimum, 0, 0}, {optimum + 1, 1, 1}, {LLONG_MAX, 1, 100}};
  for (const Case &c : cases) {
    Session s(kCover, fzn::SearchOptions{});
    fzn::Search search(s.builder(), s.options());
    std::atomic<long long> bound{c.bound};
    search.setExternalBound(&bound);
    Collected found;
    search.setSink({collect, &found});
    EXPECT_EQ(search.run(), fzn::Search::Outcome::Exhausted);
    EXPECT_GE(found.objectives.size(), c.least) << c.bound;
    EXPECT_LE(found.objectives.size(), c.most) << c.bound;
    EXPECT_EQ(search.stats().hasBest, !found.objectives.empty());
    if (!found.objectives.empty()) {
      EXPECT_EQ(found.objectives.back(), optimum);
      EXPECT_EQ(search.stats().bestObjective, optimum);
    }
  }
}

// A host's context saved before the search, and what it posted there,
// outlive the search's runs and restarts; the search's own posting (the
// no-good set of its restarts) goes with the host's context.
TEST(FznSearch, HostContextSurvivesTheRestarts) {
  fzn::SearchOptions restarting;
  restarting.restart = "luby";
  restarting.restartScale = 1;
  for (bool lns : {false, true}) {
    restarting.lns = lns;
    Session s(queens(8), restarting);
    fzn::Search search(s.builder(), s.options());
    CSint *first = search.variables()[0];
    int label = cs_saveContext();
    ASSERT_TRUE(cs_EQ(first, 4));
    Collected found;
    search.setSink({collect, &found});
    search.run();
    EXPECT_GT(search.stats().restarts, 0) << "lns " << lns;
    ASSERT_EQ(found.texts.size(), 1u);
    EXPECT_EQ(found.texts.begin()->rfind("q = array1d(1..8, [4,", 0), 0u) << *found.texts.begin();
    EXPECT_FALSE(cs_isFree(first)) << "the host's q1 = 4 was undone, lns " << lns;
    EXPECT_EQ(cs_getMin(first), 4);
    cs_restoreContextUntil(label);
    EXPECT_TRUE(cs_isFree(first));
  }
}

// A search weighed from an earlier search's start searches as that one
// did, whatever ran in between (the library's weights and counts keep what
// those searches added).
TEST(FznSearch, SameStartSearchesAsTheFirst) {
  Session s(queens(12), fzn::SearchOptions{});
  fzn::Search first(s.builder(), s.options());
  Collected a;
  first.setSink({collect, &a});
  first.run();
  for (int k = 0; k < 3; ++k) {
    fzn::Search between(s.builder(), s.options());
    between.run();
  }
  fzn::Search again(s.builder(), s.options());
  again.sameStartAs(first);
  Collected b;
  again.setSink({collect, &b});
  again.run();
  EXPECT_EQ(a.texts, b.texts);
  EXPECT_EQ(first.stats().nodes, again.stats().nodes);
  EXPECT_EQ(first.stats().restarts, again.stats().restarts);
}

}  // namespace
