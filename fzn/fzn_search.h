// The search of fzn-qorv: a depth-first search over the library's contexts,
// one context per decision, binary alternatives (x = v | x != v, or a
// split), branch and bound on the objective, optional restarts under a fail
// limit with no-goods learnt between runs.
//
// The annotated phases come first, as written (none under free search);
// the default then decides the rest: the model's own variables, then the
// introduced ones, both by dom/wdeg, and the objective last. When
// optimising, the default tries the incumbent's value first. Without an
// annotated phase, and unless enumerating, the runs restart on the Luby
// sequence; with --lns, neighbourhoods of the incumbent follow each run.
//
// A host drives it through a small surface: where solutions go (a sink), a
// prefix of decisions posted at the root (a subproblem), the decomposition
// of the search order into such prefixes, an external objective bound read
// at every node, and the statistics.
#pragma once

#include <atomic>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "fzn_model.h"
#include "fzn_relation.h"
#include "fzn_verify.h"

namespace fzn {

struct SearchOptions {
  bool all = false;             // -a: every solution (every improving one when optimising)
  bool freeSearch = false;      // -f: the annotations are ignored
  long long maxSolutions = -1;  // -n
  unsigned seed = 0;
  std::string restart;          // none, constant, linear, luby, geometric; "" as annotated
  long long restartScale = 0;   // 0: the default of the restart kind
  double restartBase = 1.5;
  // Asked at every node, failure and value walked: true stops the run.
  bool (*stop)() = nullptr;
  const char *program = "fzn-qorv";  // names the warnings
  // -v: a line on standard error per solution, restart and second of
  // search, timed by clock (seconds since the start).
  bool verbose = false;
  double (*clock)() = nullptr;
  bool lns = false;  // large neighbourhood search when optimising
  bool quiet = false;  // no warnings (a worker of a parallel search: the master gave them)
};

// A decision on the search variable number var (Search::variables()).
struct Decision {
  int var;
  Rel rel;
  int value;
};

// Receives each solution the search finds, as the text MiniZinc reads,
// with its objective value (0 when satisfying).
struct SolutionSink {
  void (*solution)(void *data, const std::string &text, long long objective);
  void *data;
};

struct SearchStats {
  long long nodes = 0, fails = 0, solutions = 0, restarts = 0, peakDepth = 0;
  bool hasBest = false;
  long long bestObjective = 0;
};

class Search {
 public:
  Search(Builder &model, const SearchOptions &options);

  // The variables decisions are on, by number; the same for every process
  // that builds the same model with the same options.
  const std::vector<CSint *> &variables() const { return searchVars_; }

  void setSink(SolutionSink sink) { sink_ = sink; }
  void setVerifier(Verifier *v) { verifier_ = v; }
  // Weights dom/wdeg as if this search were made when `first` was (same
  // model, same options): what the searches run in between added to the
  // library's counts does not steer it. A parallel worker's subproblems then
  // each search as in a fresh process.
  void sameStartAs(const Search &first);
  // Decisions posted at the root before every run: the search then covers
  // the subproblem they define, and "exhausted" means exhausted there.
  void setPrefix(std::vector<Decision> prefix) { prefix_ = std::move(prefix); }
  // When optimising, every node requires the objective below *bound
  // (minimising) or above it (maximising); the owner may tighten it at any
  // time (LLONG_MAX, LLONG_MIN: no bound).
  void setExternalBound(const std::atomic<long long> *bound) { external_ = bound; }

  enum class Outcome { Exhausted, Stopped, RunLimit };
  // Runs to the end, a solution limit or a stop: Exhausted when the space
  // (under the prefix) was covered, Stopped otherwise.
  Outcome run();
  // The subproblems of the search order to the given depth (decisions from
  // the root, in the order the search would meet them), without those that
  // fail at the root.
  std::vector<std::vector<Decision>> decompose(int depth);

  const SearchStats &stats() const { return stats_; }
  bool verifyFailed() const { return verifyFailed_; }

 private:
  enum class VarChoice {
    InputOrder, FirstFail, AntiFirstFail, Smallest, Largest, Occurrence, MostConstrained,
    MaxRegret, DomWDeg
  };
  // Guided: the incumbent's value while it is in the domain, else the least.
  enum class ValChoice { Min, Max, Split, ReverseSplit, Median, Middle, Random, Guided };

  // One search phase: its variables (by number) in order and its two
  // choices. Its free variables are a list through next and prev (positions
  // in vars, sentinel vars.size()), in input order: selection unlinks the
  // fixed ones it meets, and backing up links them again, newest first.
  struct Stage {
    std::vector<int> vars;
    VarChoice var;
    ValChoice val;
    bool fallback;  // added after the annotated phases
    std::vector<int> next, prev;
    long long peakWeight = 0;  // the largest weighted degree met in the stage
  };

  // A decision of the current path, with the refuted alternatives (the
  // negations of decisions whose own branch failed) posted after it in its
  // context.
  struct Frame {
    Decision decision;
    std::vector<Decision> refuted;
    size_t unlinked;  // unlinked_.size() when the decision was taken
  };

  Builder &m_;
  const SearchOptions &o_;
  std::vector<Stage> stages_;
  std::vector<CSint *> searchVars_;
  // The library's weighted degrees (constraints attached, failures) count
  // everything since cs_init; shift_ takes off what came after the search
  // given to sameStartAs was made. startDegree_: the degrees when this one was.
  std::vector<long long> shift_, startDegree_;
  std::vector<int> incumbent_;     // the values of the best solution, by number
  int objectiveVar_ = -1;          // its number, or -1
  int decisionVars_ = 0;           // numbers below it: the annotated and the own variables
  // Numbers from it: the hidden variables, decided last, whose values do
  // not tell two solutions apart.
  int enumeratedVars_ = 0;
  bool lns_ = false;
  double relaxed_ = 0.3;           // the part of the decision variables a neighbourhood frees
  std::mt19937 rng_;
  std::vector<Frame> stack_;
  std::vector<std::pair<Stage *, int>> unlinked_;  // positions unlinked, oldest first
  std::vector<Decision> rootRefuted_;  // refuted alternatives above every decision
  std::vector<Decision> prefix_;
  std::vector<Decision> rootNoGoods_;  // refuted at the root of a run without a prefix
  CSnoGoodSet *noGoods_ = nullptr;
  SolutionSink sink_{nullptr, nullptr};
  Verifier *verifier_ = nullptr;
  const std::atomic<long long> *external_ = nullptr;
  std::string restartKind_;
  long long restartScale_ = 250;
  double restartBase_ = 1.5;
  long long failLimit_ = LLONG_MAX, failsThisRun_ = 0;
  long long limitDepth_ = LLONG_MAX;  // decompose: the depth of a subproblem
  std::vector<std::vector<Decision>> *subproblems_ = nullptr;
  ValChoice improvingChoice_ = ValChoice::Min;  // the objective's value choice
  SearchStats stats_;
  bool verifyFailed_ = false;
  double nextProgress_ = 1;  // the time of the next line of -v

  void warn(const std::string &text) const;
  bool stopRequested() const { return o_.stop && o_.stop(); }
  void makeNoGoodSet();
  void learnNoGoods();
  long long limitOf(long long k) const;
  long long weightedDegree(int var) const;
  void findPeakWeights();
  double score(VarChoice choice, int var) const;
  void relinkAll();
  void relink(size_t height);
  const Stage *select(int &chosen);
  int nthValue(CSint *v, long long k) const;
  Decision decide(int var, ValChoice choice);
  bool apply(const Decision &d, bool negated) const;
  bool postRoot() const;
  bool bound() const;
  bool solution();
  void failed();
  void progress(const char *event);
  void progressTick();
  Outcome dfs();
  Outcome neighbourhoods(int base);  // base: the label of the run's context
};

}  // namespace fzn
