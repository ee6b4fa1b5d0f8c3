// fzn-qorv: reads a FlatZinc model, builds it with Qorv's constraints,
// searches and prints the solutions in the format MiniZinc reads.
//
// The search is a depth-first search over the library's contexts: one
// context per decision, binary alternatives (x = v | x != v, or a split),
// branch and bound on the objective, optional restarts under a fail limit.
#include <csignal>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

#include "fzn_ast.h"
#include "fzn_model.h"
#include "fzn_verify.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;
void onSignal(int) { interrupted = 1; }

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The -t limit, from the start of the program.
bool hasDeadline = false;
Clock::time_point deadline;
constexpr int kClockPeriod = 16;  // asks between two readings of the clock
int untilClock = 0;

// Whether the run must stop: a signal came or the time limit passed. Cheap
// enough to ask at every step (item read or posted, node, failure, value
// walked): the clock is read once every kClockPeriod asks.
bool stopRequested() {
  if (interrupted) return true;
  if (hasDeadline && --untilClock <= 0) {
    untilClock = kClockPeriod;
    if (Clock::now() >= deadline) interrupted = 1;
  }
  return interrupted != 0;
}

// The largest model read, so that an endless input (/dev/zero, a pipe)
// cannot take all memory.
constexpr size_t kMaxInput = size_t(1) << 30;

struct Options {
  bool all = false, freeSearch = false, stats = false, verify = false;
  long long maxSolutions = -1;  // -n
  long long timeLimitMs = 0;    // -t
  unsigned seed = 0;
  std::string restart;  // --restart: none, constant, linear, luby, geometric
  long long restartScale = 250;
  double restartBase = 1.5;
  fzn::BuildOptions build;
  std::string file;
};

const char *program = "fzn-qorv";

void usage(FILE *f) {
  std::fprintf(f,
               "usage: %s [options] FILE.fzn\n"
               "  FILE.fzn        the model, at most 1 GiB; - reads it from standard input\n"
               "  -a              print all solutions (every improving one when optimising)\n"
               "  -n N            stop after N solutions\n"
               "  -f              free search: ignore the search annotations\n"
               "  -r SEED         seed of indomain_random\n"
               "  -p N            threads (accepted; the search runs on one)\n"
               "  -s              print statistics\n"
               "  -t MS           stop after MS milliseconds from the start\n"
               "  --restart KIND  none, constant, linear, luby or geometric\n"
               "  --restart-scale N   fails allowed in the first restart run (default 250)\n"
               "  --restart-base F    growth of the geometric restart sequence (default 1.5)\n"
               "  --default-range N   unbounded var int ranges over -N..N (default 16777216)\n"
               "  --verify        check every solution against every constraint\n"
               "  --version       print the versions of this program and of the library\n"
               "  -h, --help      print this help\n",
               program);
}

bool parseInteger(const char *text, long long lo, long long hi, long long &out) {
  char *end;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (errno || end == text || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// ---- Search -------------------------------------------------------------------

class Search {
 public:
  Search(fzn::Builder &model, const Options &options)
      : m_(model), o_(options), rng_(options.seed) {
    std::vector<fzn::Phase> phases;
    if (!options.freeSearch) phases = model.phases;
    size_t annotated = phases.size();
    // Then the model's own variables, fewest values first, and the rest.
    phases.push_back({model.ownVars, "first_fail", "indomain_min"});
    phases.push_back({model.introducedVars, "first_fail", "indomain_min"});
    // The choices are read once here, not at every node.
    size_t positions = 0;
    for (fzn::Phase &p : phases) {
      Stage st{std::move(p.vars), VarChoice::InputOrder, ValChoice::Min, stages_.size() >= annotated,
               {}, {}};
      if (!lookUp(varChoices, p.varChoice, st.var))
        warn("unknown variable choice " + p.varChoice + ", using input_order");
      if (!lookUp(valChoices, p.valChoice, st.val))
        warn("unknown value choice " + p.valChoice + ", using indomain_min");
      int n = (int)st.vars.size();
      st.next.resize(n + 1);
      st.prev.resize(n + 1);
      positions += n;
      stages_.push_back(std::move(st));
    }
    // Every position is unlinked at most once along a path.
    unlinked_.reserve(positions);
    if (model.goal == fzn::SolveItem::Maximize) improvingChoice_ = ValChoice::Max;
    restartKind_ = !options.restart.empty() ? options.restart : model.restart.kind;
    if (restartKind_ == "none") restartKind_.clear();
    // A restart would visit again the solutions of the branch it leaves.
    bool enumerating = model.goal == fzn::SolveItem::Satisfy &&
                       (options.all || options.maxSolutions > 1);
    if (!restartKind_.empty() && enumerating) {
      warn("restarts are not used when enumerating solutions");
      restartKind_.clear();
    }
    restartScale_ = model.restart.scale >= 1 && options.restart.empty()
                        ? clampedCount(model.restart.scale)
                        : options.restartScale;
    restartBase_ = model.restart.base > 1 && options.restart.empty() ? model.restart.base
                                                                      : options.restartBase;
  }

  // Runs to the end, a limit or a stop; prints as it goes.
  void run(Clock::time_point start) {
    start_ = start;
    if (!restartKind_.empty()) makeNoGoodSet();
    cs_saveContext();  // nothing the search posts outlives it
    for (long long run = 0;; ++run) {
      failLimit_ = restartKind_.empty() ? LLONG_MAX : limitOf(run);
      failsThisRun_ = 0;
      Outcome out = dfs();
      if (out == Outcome::RunLimit) learnNoGoods();
      cs_restoreAll();
      cs_saveContext();
      if (out != Outcome::RunLimit) {
        exhausted_ = out == Outcome::Exhausted;
        break;
      }
      ++restarts_;
    }
    cs_restoreAll();
  }

  void finish(double initTime) {
    bool optimising = m_.goal != fzn::SolveItem::Satisfy;
    if (optimising && !o_.all && !best_.empty()) std::fputs(best_.c_str(), stdout);
    // Without a solution inside the default range there may be one outside.
    bool rangeCut = exhausted_ && solutions_ == 0 && m_.defaultRanged;
    if (rangeCut)
      warn("no solution with the unbounded variables inside the default range; there may be "
           "one outside it (see --default-range)");
    if (solutions_ == 0)
      std::puts(exhausted_ && !rangeCut ? "=====UNSATISFIABLE=====" : "=====UNKNOWN=====");
    else if (exhausted_)
      std::puts("==========");
    if (o_.stats) {
      std::printf("%%%%%%mzn-stat: nodes=%lld\n", nodes_);
      std::printf("%%%%%%mzn-stat: failures=%lld\n", fails_);
      std::printf("%%%%%%mzn-stat: solutions=%lld\n", solutions_);
      std::printf("%%%%%%mzn-stat: restarts=%lld\n", restarts_);
      std::printf("%%%%%%mzn-stat: peakDepth=%lld\n", peakDepth_);
      if (optimising && solutions_) std::printf("%%%%%%mzn-stat: objective=%lld\n", bestCost_);
      std::printf("%%%%%%mzn-stat: initTime=%.6f\n", initTime);
      std::printf("%%%%%%mzn-stat: solveTime=%.6f\n", secondsSince(start_));
      std::puts("%%%mzn-stat-end");
    }
    std::fflush(stdout);
  }

  // No search: the posting found the model unsatisfiable, or the run was
  // stopped before searching.
  void skip(bool unsatisfiable) {
    start_ = Clock::now();
    exhausted_ = unsatisfiable;
  }

  long long solutions() const { return solutions_; }

  bool verifyFailed() const { return verifyFailed_; }
  void setVerifier(fzn::Verifier *v) { verifier_ = v; }

 private:
  enum class Outcome { Exhausted, Stopped, RunLimit };
  enum Op { Eq, Neq, Le, Gt };

  enum class VarChoice {
    InputOrder, FirstFail, AntiFirstFail, Smallest, Largest, Occurrence, MostConstrained,
    MaxRegret, DomWDeg
  };
  enum class ValChoice { Min, Max, Split, ReverseSplit, Median, Middle, Random };

  template <typename Choice> struct Named {
    const char *name;
    Choice choice;
  };
  static constexpr Named<VarChoice> varChoices[] = {
      {"input_order", VarChoice::InputOrder},   {"first_fail", VarChoice::FirstFail},
      {"anti_first_fail", VarChoice::AntiFirstFail}, {"smallest", VarChoice::Smallest},
      {"largest", VarChoice::Largest},          {"occurrence", VarChoice::Occurrence},
      {"most_constrained", VarChoice::MostConstrained}, {"max_regret", VarChoice::MaxRegret},
      {"dom_w_deg", VarChoice::DomWDeg}};
  static constexpr Named<ValChoice> valChoices[] = {
      {"indomain_min", ValChoice::Min},     {"indomain", ValChoice::Min},
      {"indomain_max", ValChoice::Max},     {"indomain_split", ValChoice::Split},
      {"indomain_reverse_split", ValChoice::ReverseSplit},
      {"indomain_median", ValChoice::Median}, {"indomain_middle", ValChoice::Middle},
      {"indomain_random", ValChoice::Random}};

  template <typename Choice, size_t N>
  static bool lookUp(const Named<Choice> (&table)[N], const std::string &name, Choice &out) {
    for (const Named<Choice> &n : table)
      if (name == n.name) {
        out = n.choice;
        return true;
      }
    return false;
  }

  // One search phase: its variables in order and its two choices. Its free
  // variables are a list through next and prev (positions in vars, sentinel
  // vars.size()), in input order: selection unlinks the fixed ones it meets,
  // and backing up links them again, newest first.
  struct Stage {
    std::vector<CSint *> vars;
    VarChoice var;
    ValChoice val;
    bool fallback;  // added after the annotated phases
    std::vector<int> next, prev;
  };

  struct Decision {
    CSint *var;
    Op op;
    int value;
  };

  // A decision of the current path, with the refuted alternatives (the
  // negations of decisions whose own branch failed) posted after it in its
  // context.
  struct Frame {
    Decision decision;
    std::vector<Decision> refuted;
    size_t unlinked;  // unlinked_.size() when the decision was taken
  };

  fzn::Builder &m_;
  const Options &o_;
  std::vector<Stage> stages_;
  std::mt19937 rng_;
  std::unordered_map<CSint *, long long> weight_;  // failures after branching on a variable
  std::vector<Frame> stack_;
  std::vector<std::pair<Stage *, int>> unlinked_;  // positions unlinked, oldest first
  std::vector<Decision> rootRefuted_;  // refuted alternatives above every decision
  // Restarts learn no-goods over every search variable.
  std::vector<CSint *> searchVars_;
  std::unordered_map<CSint *, int> indexOf_;
  CSnoGoodSet *noGoods_ = nullptr;
  std::string best_;
  std::string restartKind_;
  long long restartScale_ = 250;
  double restartBase_ = 1.5;
  long long nodes_ = 0, fails_ = 0, solutions_ = 0, restarts_ = 0, peakDepth_ = 0;
  long long failLimit_ = LLONG_MAX, failsThisRun_ = 0;
  long long bestCost_ = 0;
  ValChoice improvingChoice_ = ValChoice::Min;  // the objective's value choice
  bool hasBest_ = false, exhausted_ = false, verifyFailed_ = false;
  Clock::time_point start_;
  fzn::Verifier *verifier_ = nullptr;

  static void warn(const std::string &text) {
    std::fprintf(stderr, "%s: warning: %s\n", program, text.c_str());
  }

  // The set lives outside the search's contexts, until cs_end.
  void makeNoGoodSet() {
    for (const Stage &p : stages_)
      for (CSint *v : p.vars)
        if (indexOf_.emplace(v, (int)searchVars_.size()).second) searchVars_.push_back(v);
    if (!searchVars_.empty())
      noGoods_ = cs_createNoGoodSet(searchVars_.data(), (int)searchVars_.size(), nullptr, 100000,
                                    nullptr, nullptr);
  }

  static CSvalueSelection selectionOf(const Decision &d) {
    static const int methods[] = {0, 1, 2, 5};  // =, !=, <=, >
    return {methods[d.op], d.value};
  }

  // At a run's limit: each refuted alternative, with the decisions taken
  // before it, is a no-good that later runs do not explore again.
  void learnNoGoods() {
    if (!noGoods_) return;
    std::vector<int> indices;
    std::vector<CSvalueSelection> selections;
    auto add = [&](const Decision &refuted) {
      indices.push_back(indexOf_[refuted.var]);
      selections.push_back(selectionOf(refuted));
      cs_addNoGood(noGoods_, indices.data(), selections.data(), (int)indices.size());
      indices.pop_back();
      selections.pop_back();
    };
    for (const Decision &r : rootRefuted_) add(r);
    for (const Frame &f : stack_) {
      indices.push_back(indexOf_[f.decision.var]);
      selections.push_back(selectionOf(f.decision));
      for (const Decision &r : f.refuted) add(r);
    }
  }

  // A fail count from a real number of at least 1: its whole part, or
  // LLONG_MAX when that does not fit.
  static long long clampedCount(double v) { return v >= 0x1p63 ? LLONG_MAX : (long long)v; }

  static long long saturatingProduct(long long a, long long b) {
    return a > LLONG_MAX / b ? LLONG_MAX : a * b;
  }

  // The fail limit of run k (from 0).
  long long limitOf(long long k) const {
    if (restartKind_ == "constant") return restartScale_;
    if (restartKind_ == "linear") return saturatingProduct(restartScale_, k + 1);
    if (restartKind_ == "geometric")
      return clampedCount((double)restartScale_ * std::pow(restartBase_, (double)k));
    // Luby: 1 1 2 1 1 2 4 ...
    long long i = k + 1, size = 1, seq = 0;
    while (size < i + 1) {
      size = 2 * size + 1;
      ++seq;
    }
    while (size - 1 != i) {
      size = (size - 1) / 2;
      --seq;
      if (i >= size) i -= size;
    }
    return saturatingProduct(restartScale_, 1LL << seq);
  }

  // The variable's score under choice (lower goes first).
  double score(VarChoice choice, CSint *v) const {
    long long size = cs_getNbElements(v);
    switch (choice) {
      case VarChoice::FirstFail: return (double)size;
      case VarChoice::AntiFirstFail: return (double)-size;
      case VarChoice::Smallest: return cs_getMin(v);
      case VarChoice::Largest: return -(double)cs_getMax(v);
      case VarChoice::Occurrence: return -(double)cs_getNbConstraints(v);
      case VarChoice::MostConstrained: return (double)size * 1e6 - cs_getNbConstraints(v);
      case VarChoice::MaxRegret:
        return -((double)cs_getNextValue(v, cs_getMin(v)) - cs_getMin(v));
      case VarChoice::DomWDeg: {
        auto w = weight_.find(v);
        return (double)size /
               (double)(1 + cs_getNbConstraints(v) + (w == weight_.end() ? 0 : w->second));
      }
      default: return 0;
    }
  }

  // Every list full again.
  void relinkAll() {
    unlinked_.clear();
    for (Stage &p : stages_) {
      int n = (int)p.vars.size();
      for (int i = 0; i <= n; ++i) {
        p.next[i] = i == n ? 0 : i + 1;
        p.prev[i] = i == 0 ? n : i - 1;
      }
    }
  }

  // Links again the positions unlinked since unlinked_ had height entries.
  void relink(size_t height) {
    while (unlinked_.size() > height) {
      auto [p, i] = unlinked_.back();
      unlinked_.pop_back();
      p->next[p->prev[i]] = i;
      p->prev[p->next[i]] = i;
    }
  }

  // The first free variable of the first phase that has one, by its choice
  // (the first in input order among the best).
  const Stage *select(CSint *&chosen) {
    for (Stage &p : stages_) {
      int end = (int)p.vars.size(), best = end;
      double bestScore = 0;
      for (int i = p.next[end]; i != end; i = p.next[i]) {
        CSint *v = p.vars[i];
        if (!cs_isFree(v)) {
          // Fixed for the rest of this branch; next[i] stays for the walk.
          p.next[p.prev[i]] = p.next[i];
          p.prev[p.next[i]] = p.prev[i];
          unlinked_.push_back({&p, i});
          continue;
        }
        if (p.var == VarChoice::InputOrder) {
          best = i;
          break;
        }
        double s = score(p.var, v);
        if (best == end || s < bestScore) {
          best = i;
          bestScore = s;
          if (p.var == VarChoice::FirstFail && s <= 2) break;  // no free variable has fewer
        }
      }
      if (best != end) {
        chosen = p.vars[best];
        return &p;
      }
    }
    return nullptr;
  }

  // The number of values of v, exact where cs_getNbElements saturates: a
  // domain with holes has a bit vector, so fewer than INT_MAX values, and
  // one counted INT_MAX is an interval.
  static long long sizeOf(CSint *v) {
    int n = cs_getNbElements(v);
    return n == INT_MAX ? (long long)cs_getMax(v) - cs_getMin(v) + 1 : n;
  }

  // The k-th value of v (from 0). Without holes it is computed; with holes
  // the domain is walked from its nearer end, which stops early (on any
  // value) when the run must stop.
  static int nthValue(CSint *v, long long k) {
    long long lo = cs_getMin(v), hi = cs_getMax(v), size = sizeOf(v);
    if (size == hi - lo + 1) return (int)(lo + k);
    int x;
    if (k <= size - 1 - k) {
      x = (int)lo;
      for (long long j = 0; j < k && !stopRequested(); ++j) x = cs_getNextValue(v, x);
    } else {
      x = (int)hi;
      for (long long j = size - 1; j > k && !stopRequested(); --j) x = cs_getPreviousValue(v, x);
    }
    return x;
  }

  Decision decide(CSint *v, ValChoice choice) {
    int lo = cs_getMin(v), hi = cs_getMax(v);
    int mid = (int)(((long long)lo + hi) >> 1);
    switch (choice) {
      case ValChoice::Max: return {v, Eq, hi};
      case ValChoice::Split: return {v, Le, mid};
      case ValChoice::ReverseSplit: return {v, Gt, mid};
      case ValChoice::Median: return {v, Eq, nthValue(v, (sizeOf(v) - 1) / 2)};
      case ValChoice::Random:
        return {v, Eq, nthValue(v, (long long)(rng_() % (unsigned long long)sizeOf(v)))};
      case ValChoice::Middle: {
        if (cs_isIn(v, mid)) return {v, Eq, mid};
        int above = cs_getNextValue(v, mid), below = cs_getPreviousValue(v, mid);
        return {v, Eq, (long long)above - mid < (long long)mid - below ? above : below};
      }
      default: return {v, Eq, lo};
    }
  }

  static bool apply(const Decision &d, bool negated) {
    switch (d.op) {
      case Eq: return negated ? cs_NEQ(d.var, d.value) : cs_EQ(d.var, d.value);
      case Neq: return negated ? cs_EQ(d.var, d.value) : cs_NEQ(d.var, d.value);
      case Le: return negated ? cs_GT(d.var, d.value) : cs_LE(d.var, d.value);
      default: return negated ? cs_LE(d.var, d.value) : cs_GT(d.var, d.value);
    }
  }

  // The objective below (above) the best cost found.
  bool bound() {
    if (!hasBest_ || m_.goal == fzn::SolveItem::Satisfy) return true;
    if (m_.goal == fzn::SolveItem::Minimize)
      return bestCost_ > INT_MIN && cs_LT(m_.objective, (int)bestCost_);
    return bestCost_ < INT_MAX && cs_GT(m_.objective, (int)bestCost_);
  }

  void print(std::string &out) const {
    std::ostringstream s;
    for (const fzn::Output &o : m_.outputs) {
      auto show = [&](const fzn::Item &i) {
        long long v = i.var ? cs_getValue(i.var) : i.value;
        if (o.isBool)
          s << (v ? "true" : "false");
        else
          s << v;
      };
      s << o.name << " = ";
      if (o.isArray) {
        s << "array" << o.dims.size() << "d(";
        for (auto &d : o.dims) s << d.first << ".." << d.second << ", ";
        s << "[";
        for (size_t k = 0; k < o.items.size(); ++k) {
          if (k) s << ", ";
          show(o.items[k]);
        }
        s << "])";
      } else {
        show(o.items[0]);
      }
      s << ";\n";
    }
    s << "----------\n";
    out = s.str();
  }

  // A solution: printed (or kept, when optimising without -a); true when
  // the search goes on.
  bool solution() {
    ++solutions_;
    if (verifier_ && !verifier_->check()) verifyFailed_ = true;
    std::string text;
    print(text);
    bool optimising = m_.goal != fzn::SolveItem::Satisfy;
    if (optimising) {
      bestCost_ = cs_getValue(m_.objective);
      hasBest_ = true;
      best_ = text;
    }
    if (!optimising || o_.all) {
      std::fputs(text.c_str(), stdout);
      std::fflush(stdout);
    }
    if (o_.maxSolutions > 0 && solutions_ >= o_.maxSolutions) return false;
    if (!optimising && !o_.all && o_.maxSolutions < 0) return false;
    return true;
  }

  void failed(CSint *v) {
    ++fails_;
    ++failsThisRun_;
    if (v) ++weight_[v];
  }

  // One run of depth-first search from the root.
  Outcome dfs() {
    stack_.clear();
    rootRefuted_.clear();
    relinkAll();
    bool consistent = bound();
    for (;;) {
      if (consistent) {
        // Go down until a failure or a solution.
        for (;;) {
          if (stopRequested()) return Outcome::Stopped;
          if (!bound()) {
            failed(nullptr);
            break;
          }
          CSint *v = nullptr;
          const Stage *stage = select(v);
          if (!stage) {
            if (!solution()) return Outcome::Stopped;
            break;
          }
          // Branch and bound tries the objective's better values first.
          bool improving = stage->fallback && v == m_.objective;
          Decision d = decide(v, improving ? improvingChoice_ : stage->val);
          cs_saveContext();
          stack_.push_back({d, {}, unlinked_.size()});
          ++nodes_;
          if ((long long)stack_.size() > peakDepth_) peakDepth_ = (long long)stack_.size();
          if (!apply(d, false)) {
            failed(v);
            break;
          }
        }
      }
      // Back up to the newest decision whose other branch holds.
      consistent = false;
      while (!consistent) {
        if (stack_.empty()) return Outcome::Exhausted;
        if (failsThisRun_ >= failLimit_) return Outcome::RunLimit;
        if (stopRequested()) return Outcome::Stopped;
        Decision d = stack_.back().decision;
        relink(stack_.back().unlinked);
        stack_.pop_back();
        cs_restoreContext();
        ++nodes_;
        consistent = apply(d, true);
        if (!consistent) failed(d.var);
        (stack_.empty() ? rootRefuted_ : stack_.back().refuted).push_back(d);
      }
    }
  }
};

// Reads the model from path ("-": standard input); false with *why set.
bool readModel(const std::string &path, std::string &text, std::string &why) {
  bool standardInput = path == "-";
  FILE *f = standardInput ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) {
    why = std::strerror(errno);
    return false;
  }
  const char *tooLarge = "larger than 1 GiB, the most a model may be";
  struct stat st;
  bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  if (!regular && S_ISDIR(st.st_mode))
    why = "is a directory";
  else if (regular && (unsigned long long)st.st_size > kMaxInput)
    why = tooLarge;
  char buffer[1 << 16];
  size_t got;
  while (why.empty() && (got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    if (std::memchr(buffer, 0, got))
      why = "not a text file (it holds a NUL byte)";
    else if (text.size() + got > kMaxInput)
      why = tooLarge;
    else
      text.append(buffer, got);
  }
  if (why.empty() && std::ferror(f)) why = std::strerror(errno);
  if (!standardInput) std::fclose(f);
  if (why.empty() && text.empty()) why = regular ? "empty file" : "empty input, no model";
  return why.empty();
}

int parseArgs(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char *what) -> const char * {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: %s needs %s\n", program, a.c_str(), what);
        return nullptr;
      }
      return argv[++i];
    };
    long long n;
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("%s %s, library %s\n", program, QORV_FZN_VERSION, cs_getVersion());
      return 0;
    } else if (a == "-a" || a == "--all-solutions") {
      o.all = true;
    } else if (a == "-f" || a == "--free-search") {
      o.freeSearch = true;
    } else if (a == "-s" || a == "--statistics") {
      o.stats = true;
    } else if (a == "--verify") {
      o.verify = true;
    } else if (a == "-n" || a == "-p" || a == "-r" || a == "-t" || a == "--restart-scale" ||
               a == "--default-range" || a == "--num-solutions" || a == "--time-limit") {
      const char *v = value("a whole number");
      if (!v) return 2;
      long long lo = a == "-r" ? 0 : a == "-t" || a == "--time-limit" ? 0 : 1;
      long long hi = a == "--default-range" ? 1LL << 30 : a == "-r" ? UINT_MAX : LLONG_MAX;
      if (!parseInteger(v, lo, hi, n)) {
        std::fprintf(stderr, "%s: %s expects a whole number from %lld to %lld, not '%s'\n", program,
                     a.c_str(), lo, hi, v);
        return 2;
      }
      if (a == "-n" || a == "--num-solutions") o.maxSolutions = n;
      if (a == "-r") o.seed = (unsigned)n;
      if (a == "-t" || a == "--time-limit") o.timeLimitMs = n;
      if (a == "--restart-scale") o.restartScale = n;
      if (a == "--default-range") o.build.defaultRange = n;
    } else if (a == "--restart") {
      const char *v = value("a kind");
      if (!v) return 2;
      std::string k = v;
      if (k != "none" && k != "constant" && k != "linear" && k != "luby" && k != "geometric") {
        std::fprintf(stderr, "%s: unknown restart kind '%s'\n", program, v);
        return 2;
      }
      o.restart = k;
    } else if (a == "--restart-base") {
      const char *v = value("a number");
      if (!v) return 2;
      char *end;
      double b = std::strtod(v, &end);
      if (end == v || *end || !(b > 1.0) || b > 100) {
        std::fprintf(stderr, "%s: --restart-base expects a number above 1, not '%s'\n", program, v);
        return 2;
      }
      o.restartBase = b;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "%s: unknown option '%s'\n", program, a.c_str());
      return 2;
    } else if (!o.file.empty()) {
      std::fprintf(stderr, "%s: more than one model file\n", program);
      return 2;
    } else {
      o.file = a;
    }
  }
  if (o.file.empty()) {
    std::fprintf(stderr, "%s: no model file\n", program);
    usage(stderr);
    return 2;
  }
  return -1;
}

}  // namespace

int main(int argc, char **argv) {
  Clock::time_point start = Clock::now();
  if (argc > 0 && argv[0][0]) {
    const char *slash = std::strrchr(argv[0], '/');
    program = slash ? slash + 1 : argv[0];
  }
  Options options;
  int status = parseArgs(argc, argv, options);
  if (status >= 0) return status;

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  if (options.timeLimitMs > 0) {
    hasDeadline = true;
    deadline = start + std::chrono::milliseconds(options.timeLimitMs);
  }
  std::string text, why;
  const std::string name = options.file == "-" ? "standard input" : options.file;
  if (!readModel(options.file, text, why)) {
    std::fprintf(stderr, "%s: %s: %s\n", program, name.c_str(), why.c_str());
    return 1;
  }
  fzn::Model model;
  fzn::Error error;
  if (!fzn::parse(text, model, error, stopRequested)) {
    std::fprintf(stderr, "%s:%d:%d: %s\n", name.c_str(), error.loc.line, error.loc.col,
                 error.message.c_str());
    return 1;
  }

  cs_init();
  options.build.stop = stopRequested;
  fzn::Builder builder(options.build);
  bool consistent = true;
  if (!model.stopped && !builder.build(model, error, consistent)) {
    std::fprintf(stderr, "%s:%d:%d: %s\n", name.c_str(), error.loc.line, error.loc.col,
                 error.message.c_str());
    cs_end();
    return 1;
  }
  for (const std::string &w : builder.warnings)
    std::fprintf(stderr, "%s: warning: %s\n", program, w.c_str());
  double initTime = std::chrono::duration<double>(Clock::now() - start).count();
  Search search(builder, options);
  fzn::Verifier verifier(model, builder);
  if (options.verify) search.setVerifier(&verifier);
  if (model.stopped || builder.stopped)
    search.skip(false);
  else if (consistent)
    search.run(Clock::now());
  else
    search.skip(true);
  search.finish(initTime);
  cs_end();
  if (search.verifyFailed()) {
    std::fprintf(stderr, "%s: a printed solution violates the model\n", program);
    return 3;
  }
  if (options.verify)
    std::fprintf(stderr, "%s: verify: %lld solution(s) checked, each satisfies every constraint\n", program,
                 search.solutions());
  return 0;
}
