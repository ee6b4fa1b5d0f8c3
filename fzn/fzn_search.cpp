#include "fzn_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "fzn_output.h"

namespace fzn {

namespace {

template <typename Choice> struct Named {
  const char *name;
  Choice choice;
};

template <typename Choice, size_t N>
bool lookUp(const Named<Choice> (&table)[N], const std::string &name, Choice &out) {
  for (const Named<Choice> &n : table)
    if (name == n.name) {
      out = n.choice;
      return true;
    }
  return false;
}

// A fail count from a real number of at least 1: its whole part, or
// LLONG_MAX when that does not fit.
long long clampedCount(double v) { return v >= 0x1p63 ? LLONG_MAX : (long long)v; }

long long saturatingProduct(long long a, long long b) {
  return a > LLONG_MAX / b ? LLONG_MAX : a * b;
}

// The number of values of v, exact where cs_getNbElements saturates: a
// domain with holes has a bit vector, so fewer than INT_MAX values, and
// one counted INT_MAX is an interval.
long long sizeOf(CSint *v) {
  int n = cs_getNbElements(v);
  return n == INT_MAX ? (long long)cs_getMax(v) - cs_getMin(v) + 1 : n;
}

Decision negation(const Decision &d) {
  switch (d.rel) {
    case Rel::Eq: return {d.var, Rel::Ne, d.value};
    case Rel::Ne: return {d.var, Rel::Eq, d.value};
    case Rel::Le: return {d.var, Rel::Gt, d.value};
    default: return {d.var, Rel::Le, d.value};
  }
}

CSvalueSelection selectionOf(const Decision &d) { return {(int)d.rel, d.value}; }

// Fails allowed in the first run of the default search's restarts.
constexpr long long kDefaultRestartScale = 100;
// Large neighbourhood search: neighbourhoods after each complete run, and
// the fails allowed in each.
constexpr int kNeighbourhoods = 20;
constexpr long long kNeighbourhoodFails = 200;

}  // namespace

Search::Search(Builder &model, const SearchOptions &options)
    : m_(model), o_(options), rng_(options.seed) {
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
  std::vector<Phase> phases;
  if (!options.freeSearch) phases = model.phases;
  size_t annotated = phases.size();
  // Then the default: the model's own variables, the introduced ones, the
  // objective last, so that branch and bound never fixes the objective
  // before the decisions that determine it.
  auto withoutObjective = [&](const std::vector<CSint *> &vars) {
    std::vector<CSint *> kept;
    for (CSint *v : vars)
      if (v != model.objective) kept.push_back(v);
    return kept;
  };
  phases.push_back({withoutObjective(model.ownVars), "dom_w_deg", "indomain_min"});
  std::vector<CSint *> introduced = withoutObjective(model.introducedVars);
  // A restart would visit again the solutions of the branch it leaves.
  bool enumerating = model.goal == SolveItem::Satisfy && (options.all || options.maxSolutions > 1);
  if (enumerating) {
    // Solutions differ in the variables shown: the introduced ones shown go
    // before the hidden ones, which a solution then completes only once.
    std::unordered_set<CSint *> shown;
    for (const Output &out : model.outputs)
      for (const Item &i : out.items) shown.insert(i.var);
    auto hidden = std::stable_partition(introduced.begin(), introduced.end(),
                                        [&](CSint *v) { return shown.count(v) > 0; });
    phases.push_back({{introduced.begin(), hidden}, "dom_w_deg", "indomain_min"});
    introduced.erase(introduced.begin(), hidden);
  }
  size_t hiddenStage = phases.size();
  phases.push_back({introduced, "dom_w_deg", "indomain_min"});
  if (model.objective) phases.push_back({{model.objective}, "input_order", "indomain_min"});
  // Variables are numbered in the order they first appear; the choices are
  // read once here, not at every node.
  std::unordered_map<CSint *, int> numberOf;
  size_t positions = 0;
  for (Phase &p : phases) {
    if (stages_.size() == hiddenStage) enumeratedVars_ = (int)searchVars_.size();
    Stage st{{}, VarChoice::InputOrder, ValChoice::Min, stages_.size() >= annotated, {}, {}};
    if (!lookUp(varChoices, p.varChoice, st.var))
      warn("unknown variable choice " + p.varChoice + ", using input_order");
    if (!lookUp(valChoices, p.valChoice, st.val))
      warn("unknown value choice " + p.valChoice + ", using indomain_min");
    // The default follows the incumbent when optimising.
    if (st.fallback && model.goal != SolveItem::Satisfy) st.val = ValChoice::Guided;
    for (CSint *v : p.vars) {
      auto [it, added] = numberOf.emplace(v, (int)searchVars_.size());
      if (added) searchVars_.push_back(v);
      st.vars.push_back(it->second);
    }
    int n = (int)st.vars.size();
    st.next.resize(n + 1);
    st.prev.resize(n + 1);
    positions += n;
    stages_.push_back(std::move(st));
    // The decision variables: the annotated ones and the model's own.
    if (stages_.size() == annotated + 1) decisionVars_ = (int)searchVars_.size();
  }
  incumbent_.assign(searchVars_.size(), 0);
  shift_.assign(searchVars_.size(), 0);
  for (int v = 0; v < (int)searchVars_.size(); ++v) startDegree_.push_back(weightedDegree(v));
  findPeakWeights();
  if (model.objective) objectiveVar_ = numberOf.at(model.objective);
  // Every position is unlinked at most once along a path.
  unlinked_.reserve(positions);
  if (model.goal == SolveItem::Maximize) improvingChoice_ = ValChoice::Max;
  restartKind_ = !options.restart.empty() ? options.restart : model.restart.kind;
  lns_ = options.lns && model.goal != SolveItem::Satisfy;
  // Neighbourhoods alternate with the runs of a complete search, which
  // restarts.
  bool byDefault = restartKind_.empty() && !enumerating && (annotated == 0 || lns_);
  if (byDefault) {
    // The default search learns from its failures across Luby restarts.
    restartKind_ = "luby";
  } else if (restartKind_ == "none") {
    restartKind_.clear();
  } else if (!restartKind_.empty() && enumerating) {
    warn("restarts are not used when enumerating solutions");
    restartKind_.clear();
  }
  bool annotatedScale = options.restart.empty() && model.restart.scale >= 1;
  restartScale_ = annotatedScale         ? clampedCount(model.restart.scale)
                  : options.restartScale ? options.restartScale
                  : byDefault            ? kDefaultRestartScale
                                         : 250;
  restartBase_ = model.restart.base > 1 && options.restart.empty() ? model.restart.base
                                                                    : options.restartBase;
}

void Search::warn(const std::string &text) const {
  if (o_.quiet) return;
  std::fprintf(stderr, "%s: warning: %s\n", o_.program, text.c_str());
}

// The set lives outside the search's contexts, until cs_end.
void Search::makeNoGoodSet() {
  if (!searchVars_.empty() && !noGoods_)
    noGoods_ = cs_createNoGoodSet(searchVars_.data(), (int)searchVars_.size(), nullptr, 100000,
                                  nullptr, nullptr);
}

// At a run's limit: each refuted alternative, with the decisions taken
// before it (the prefix first), is a no-good that later runs do not explore
// again.
void Search::learnNoGoods() {
  if (!noGoods_) return;
  std::vector<int> indices;
  std::vector<CSvalueSelection> selections;
  auto push = [&](const Decision &d) {
    indices.push_back(d.var);
    selections.push_back(selectionOf(d));
  };
  auto add = [&](const Decision &refuted) {
    push(refuted);
    cs_addNoGood(noGoods_, indices.data(), selections.data(), (int)indices.size());
    indices.pop_back();
    selections.pop_back();
  };
  for (const Decision &d : prefix_) push(d);
  for (const Decision &r : rootRefuted_) add(r);
  // Without a prefix they hold everywhere.
  if (prefix_.empty()) rootNoGoods_.insert(rootNoGoods_.end(), rootRefuted_.begin(), rootRefuted_.end());
  for (const Frame &f : stack_) {
    push(f.decision);
    for (const Decision &r : f.refuted) add(r);
  }
}

// The fail limit of run k (from 0).
long long Search::limitOf(long long k) const {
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

// dom/wdeg's weight: each constraint on the variable counts one, and each
// failure the library charged to it one more.
long long Search::weightedDegree(int var) const {
  CSint *v = searchVars_[var];
  return cs_getNbConstraints(v) + cs_getFailureWeight(v) - shift_[var];
}

void Search::findPeakWeights() {
  for (Stage &st : stages_) {
    st.peakWeight = 0;
    for (int v : st.vars) st.peakWeight = std::max(st.peakWeight, weightedDegree(v));
  }
}

void Search::sameStartAs(const Search &first) {
  for (size_t v = 0; v < shift_.size(); ++v) shift_[v] = startDegree_[v] - first.startDegree_[v];
  findPeakWeights();
}

// The variable's score under choice (lower goes first).
double Search::score(VarChoice choice, int var) const {
  CSint *v = searchVars_[var];
  long long size = cs_getNbElements(v);
  switch (choice) {
    case VarChoice::FirstFail: return (double)size;
    case VarChoice::AntiFirstFail: return (double)-size;
    case VarChoice::Smallest: return cs_getMin(v);
    case VarChoice::Largest: return -(double)cs_getMax(v);
    case VarChoice::Occurrence: return -(double)cs_getNbConstraints(v);
    case VarChoice::MostConstrained: return (double)size * 1e6 - cs_getNbConstraints(v);
    case VarChoice::MaxRegret: return -((double)cs_getNextValue(v, cs_getMin(v)) - cs_getMin(v));
    case VarChoice::DomWDeg: return (double)size / (double)(1 + weightedDegree(var));
    default: return 0;
  }
}

// Every list full again.
void Search::relinkAll() {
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
void Search::relink(size_t height) {
  while (unlinked_.size() > height) {
    auto [p, i] = unlinked_.back();
    unlinked_.pop_back();
    p->next[p->prev[i]] = i;
    p->prev[p->next[i]] = i;
  }
}

// The first free variable of the first phase that has one, by its choice
// (the first in input order among the best).
const Search::Stage *Search::select(int &chosen) {
  for (Stage &p : stages_) {
    int end = (int)p.vars.size(), best = end;
    double bestScore = 0;
    for (int i = p.next[end]; i != end; i = p.next[i]) {
      if (!cs_isFree(searchVars_[p.vars[i]])) {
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
      double s = score(p.var, p.vars[i]);
      if (best == end || s < bestScore) {
        best = i;
        bestScore = s;
        if (p.var == VarChoice::FirstFail && s <= 2) break;  // no free variable has fewer
      }
      if (p.var == VarChoice::DomWDeg) {
        // No variable scores below 2 / (1 + the largest weighted degree seen):
        // a model of many untouched variables is not scanned whole per node.
        p.peakWeight = std::max(p.peakWeight, weightedDegree(p.vars[i]));
        if (bestScore <= 2.0 / (double)(1 + p.peakWeight)) break;
      }
    }
    if (best != end) {
      chosen = p.vars[best];
      return &p;
    }
  }
  return nullptr;
}

// The k-th value of v (from 0). Without holes it is computed; with holes
// the domain is walked from its nearer end, which stops early (on any
// value) when the run must stop.
int Search::nthValue(CSint *v, long long k) const {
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

Decision Search::decide(int var, ValChoice choice) {
  CSint *v = searchVars_[var];
  int lo = cs_getMin(v), hi = cs_getMax(v);
  int mid = (int)(((long long)lo + hi) >> 1);
  switch (choice) {
    case ValChoice::Max: return {var, Rel::Eq, hi};
    case ValChoice::Split: return {var, Rel::Le, mid};
    case ValChoice::ReverseSplit: return {var, Rel::Gt, mid};
    case ValChoice::Median: return {var, Rel::Eq, nthValue(v, (sizeOf(v) - 1) / 2)};
    case ValChoice::Random:
      return {var, Rel::Eq, nthValue(v, (long long)(rng_() % (unsigned long long)sizeOf(v)))};
    case ValChoice::Middle: {
      if (cs_isIn(v, mid)) return {var, Rel::Eq, mid};
      int above = cs_getNextValue(v, mid), below = cs_getPreviousValue(v, mid);
      return {var, Rel::Eq, (long long)above - mid < (long long)mid - below ? above : below};
    }
    case ValChoice::Guided:
      if (stats_.hasBest && cs_isIn(v, incumbent_[var])) return {var, Rel::Eq, incumbent_[var]};
      return {var, Rel::Eq, lo};
    default: return {var, Rel::Eq, lo};
  }
}

bool Search::apply(const Decision &d, bool negated) const {
  CSvalueSelection s = selectionOf(negated ? negation(d) : d);
  return cs_selectValue(searchVars_[d.var], &s);
}

// The prefix, then the negations of the alternatives refuted at the root:
// the no-good set would enforce those only at an event on their variable,
// and so let every run fail on them again.
bool Search::postRoot() const {
  for (const Decision &d : prefix_)
    if (!apply(d, false)) return false;
  for (const Decision &d : rootNoGoods_)
    if (!apply(d, true)) return false;
  return true;
}

// The objective below (above) the best cost found and the external bound.
bool Search::bound() const {
  if (m_.goal == SolveItem::Satisfy) return true;
  bool minimising = m_.goal == SolveItem::Minimize;
  long long b = minimising ? LLONG_MAX : LLONG_MIN;
  if (stats_.hasBest) b = stats_.bestObjective;
  if (external_) {
    long long e = external_->load(std::memory_order_relaxed);
    b = minimising ? std::min(b, e) : std::max(b, e);
  }
  if (minimising)
    return b > INT_MAX || (b > INT_MIN && cs_LT(m_.objective, (int)b));
  return b < INT_MIN || (b < INT_MAX && cs_GT(m_.objective, (int)b));
}

// A solution: to the sink; true when the search goes on.
bool Search::solution() {
  ++stats_.solutions;
  if (verifier_ && !verifier_->check()) verifyFailed_ = true;
  bool optimising = m_.goal != SolveItem::Satisfy;
  long long objective = 0;
  if (optimising) {
    objective = cs_getValue(m_.objective);
    stats_.bestObjective = objective;
    stats_.hasBest = true;
    for (size_t i = 0; i < searchVars_.size(); ++i) incumbent_[i] = cs_getValue(searchVars_[i]);
  }
  if (sink_.solution) sink_.solution(sink_.data, solutionText(m_), objective);
  if (o_.verbose) progress("solution");
  if (o_.maxSolutions > 0 && stats_.solutions >= o_.maxSolutions) return false;
  if (!optimising && !o_.all && o_.maxSolutions < 0) return false;
  return true;
}

void Search::failed() {
  ++stats_.fails;
  ++failsThisRun_;
}

void Search::progress(const char *event) {
  double t = o_.clock();
  nextProgress_ = std::floor(t) + 1;
  char best[32] = "none";
  if (stats_.hasBest) std::snprintf(best, sizeof best, "%lld", stats_.bestObjective);
  std::fprintf(stderr, "%%%% %s: %.2f s %s nodes=%lld fails=%lld restarts=%lld best=%s\n",
               o_.program, t, event, stats_.nodes, stats_.fails, stats_.restarts, best);
}

void Search::progressTick() {
  if (o_.clock() >= nextProgress_) progress("search");
}

Search::Outcome Search::run() {
  // Nothing the search posts outlives its contexts; the contexts the host
  // saved before (a parallel worker's, around a subproblem) stay. The
  // no-goods of the restarts have the outer one: they keep searchVars_ by
  // reference, so they go when the search ends.
  int outer = cs_saveContext();
  if (!restartKind_.empty()) makeNoGoodSet();
  int base = cs_saveContext();
  Outcome out = Outcome::Exhausted;
  for (long long run = 0;; ++run) {
    failLimit_ = restartKind_.empty() ? LLONG_MAX : limitOf(run);
    failsThisRun_ = 0;
    out = dfs();
    if (out == Outcome::RunLimit) learnNoGoods();
    cs_restoreContextUntil(base);
    cs_saveContext();
    if (out != Outcome::RunLimit) break;
    ++stats_.restarts;
    if (o_.verbose) progress("restart");
    if (lns_ && stats_.hasBest && (out = neighbourhoods(base)) == Outcome::Stopped) break;
  }
  cs_restoreContextUntil(outer);
  noGoods_ = nullptr;
  return out;
}

// Large neighbourhood search: each neighbourhood fixes the decision
// variables outside a random part to the incumbent's values and searches
// the rest under a fail limit. A neighbourhood searched to its end grows
// the part relaxed, one cut by its limit shrinks it. The neighbourhoods
// prove nothing and learn no no-goods: both belong to the complete runs.
Search::Outcome Search::neighbourhoods(int base) {
  for (int k = 0; k < kNeighbourhoods; ++k) {
    failLimit_ = kNeighbourhoodFails;
    failsThisRun_ = 0;
    std::uniform_real_distribution<double> coin(0, 1);
    bool consistent = true;
    for (int i = 0; i < decisionVars_ && consistent; ++i)
      if (coin(rng_) >= relaxed_) consistent = cs_EQ(searchVars_[i], incumbent_[i]);
    if (!consistent && stopRequested()) return Outcome::Stopped;
    Outcome out = consistent ? dfs() : Outcome::Exhausted;
    cs_restoreContextUntil(base);
    cs_saveContext();
    if (out == Outcome::Stopped) return out;
    relaxed_ = out == Outcome::Exhausted ? std::min(1.0, relaxed_ * 1.1) : std::max(0.02, relaxed_ * 0.9);
  }
  return Outcome::RunLimit;
}

std::vector<std::vector<Decision>> Search::decompose(int depth) {
  std::vector<std::vector<Decision>> found;
  subproblems_ = &found;
  limitDepth_ = depth;
  failLimit_ = LLONG_MAX;
  int base = cs_saveContext();
  dfs();
  cs_restoreContextUntil(base);
  subproblems_ = nullptr;
  limitDepth_ = LLONG_MAX;
  return found;
}

// One run of depth-first search from the root, under the prefix. A failure
// met while a stop is asked for may be the stop cutting a propagation
// short: it ends the run and refutes nothing.
Search::Outcome Search::dfs() {
  stack_.clear();
  rootRefuted_.clear();
  relinkAll();
  bool consistent = postRoot() && bound();
  if (!consistent && stopRequested()) return Outcome::Stopped;
  for (;;) {
    if (consistent) {
      // Go down until a failure, a solution or (decomposing) the depth.
      for (;;) {
        if (stopRequested()) return Outcome::Stopped;
        if (o_.verbose) progressTick();
        if (!bound()) {
          if (stopRequested()) return Outcome::Stopped;
          failed();
          break;
        }
        int v = -1;
        const Stage *stage = (long long)stack_.size() < limitDepth_ ? select(v) : nullptr;
        // A satisfaction search does not split on the hidden variables: their
        // values would print the same solution twice.
        bool hidden = stage && m_.goal == SolveItem::Satisfy && v >= enumeratedVars_;
        if (subproblems_ && (!stage || hidden || (long long)stack_.size() >= limitDepth_)) {
          // The path from the root is a subproblem.
          std::vector<Decision> path = prefix_;
          for (const Decision &r : rootRefuted_) path.push_back(negation(r));
          for (const Frame &f : stack_) {
            path.push_back(f.decision);
            for (const Decision &r : f.refuted) path.push_back(negation(r));
          }
          subproblems_->push_back(std::move(path));
          break;
        }
        if (!stage) {
          if (!solution()) return Outcome::Stopped;
          // The hidden variables that complete a solution (MiniZinc leaves
          // some free, such as a half-reified truth) take no other values:
          // every variable before them is fixed.
          if (m_.goal == SolveItem::Satisfy)
            while (!stack_.empty() && stack_.back().decision.var >= enumeratedVars_) {
              relink(stack_.back().unlinked);
              stack_.pop_back();
              cs_restoreContext();
            }
          break;
        }
        // Branch and bound tries the objective's better values first.
        bool improving = stage->fallback && v == objectiveVar_;
        Decision d = decide(v, improving ? improvingChoice_ : stage->val);
        cs_saveContext();
        stack_.push_back({d, {}, unlinked_.size()});
        ++stats_.nodes;
        if ((long long)stack_.size() > stats_.peakDepth) stats_.peakDepth = (long long)stack_.size();
        if (!apply(d, false)) {
          if (stopRequested()) return Outcome::Stopped;
          failed();
          break;
        }
      }
    }
    // Back up to the newest decision whose other branch holds.
    consistent = false;
    while (!consistent) {
      if (stack_.empty()) return Outcome::Exhausted;
      if (failsThisRun_ >= failLimit_) {
        // The newest decision's branch has failed whole: it is refuted, and
        // learnt with the others, or the next run would fail there again
        // (with a limit of one fail, every run).
        Decision d = stack_.back().decision;
        stack_.pop_back();
        (stack_.empty() ? rootRefuted_ : stack_.back().refuted).push_back(d);
        return Outcome::RunLimit;
      }
      if (stopRequested()) return Outcome::Stopped;
      Decision d = stack_.back().decision;
      relink(stack_.back().unlinked);
      stack_.pop_back();
      cs_restoreContext();
      ++stats_.nodes;
      consistent = apply(d, true);
      if (!consistent) {
        if (stopRequested()) return Outcome::Stopped;
        failed();
      }
      (stack_.empty() ? rootRefuted_ : stack_.back().refuted).push_back(d);
    }
  }
}

}  // namespace fzn
