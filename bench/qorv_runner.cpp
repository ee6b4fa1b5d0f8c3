/*
 * The benchmark models on Qorv, through the public C interface only, as a
 * host would write them. The Gecode runner writes the same models; every
 * search takes the variables in array order (Sudoku: fewest values first)
 * and tries their values in ascending order.
 *
 * Usage: qorv_runner MODEL SIZE [FILE]; prints one RESULT line, where nodes
 * are Qorv's choice points (values posted by the search).
 */
#include <cstdio>
#include <string>
#include <vector>

#include "instances.h"
#include "qorv.h"

namespace {

bench::Result *current = nullptr;  // where the solution callbacks count

std::vector<int> values(CSint **vars, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(cs_getValue(vars[i]));
  return v;
}

void onSolution(CSint **vars, int n) {
  ++current->solutions;
  current->check += bench::solutionHash(values(vars, n));
}

void onImprovement(CSint **vars, int n, CSint *cost) {
  ++current->solutions;
  current->objective = cs_getMin(cost);
  current->check += bench::solutionHash(values(vars, n));
}

void addStats(bench::Result &r) {
  r.nodes += cs_getNbChoicePoints();
  r.fails += cs_getNbFails();
}

/* Posting stops at the first inconsistency: the model then has no solution. */
struct Poster {
  bool ok = true;
  void operator()(bool posted) { ok = ok && posted; }
  CSint *operator()(CSint *v) {
    ok = ok && v != nullptr;
    return v;
  }
};

/* ---- Models ------------------------------------------------------------- */

/* n queens q_i with the offset variables q_i + i and q_i - i and three
   all-different constraints; the offset arrays stay alive with the model,
   since cs_AllNeq keeps them. */
struct Queens {
  CSint **q;
  std::vector<CSint *> up, down;
  Queens(int n, Poster &post) : q(cs_createCSintArray(n, 0, n - 1)), up(n), down(n) {
    for (int i = 0; i < n && post.ok; ++i) {
      up[i] = post(cs_Add(q[i], CSINT(i)));
      if (post.ok) down[i] = post(cs_Sub(q[i], CSINT(i)));
    }
    if (post.ok) post(cs_AllNeq(q, n));
    if (post.ok) post(cs_AllNeq(up.data(), n));
    if (post.ok) post(cs_AllNeq(down.data(), n));
  }
};

void queens(int n, bench::Result &r) {
  cs_init();
  Poster post;
  Queens model(n, post);
  CSint **q = model.q;
  if (post.ok) {
    cs_findAll(q, n, cs_findFreeVar, onSolution);
    addStats(r);
  }
  cs_end();
}

/* queens with a no-good set over the queens and 100 other variables,
   holding 10,000 no-goods over the others only: the set wakes at every
   event of a queen and finds no no-good watching it. Qorv only; compared by
   hand with queens. */
void queensWithIdleNoGoods(int n, bench::Result &r) {
  cs_init();
  Poster post;
  Queens model(n, post);
  CSint **q = model.q;
  const int others = 100;
  std::vector<CSint *> all(q, q + n);
  for (int i = 0; i < others; ++i) all.push_back(cs_createCSint(0, 9));
  CSnoGoodSet *ngs = cs_createNoGoodSet(all.data(), (int)all.size(), nullptr, 0, nullptr, nullptr);
  post(ngs != nullptr);
  for (int k = 0; k < 10000 && post.ok; ++k) {
    int indices[3] = {n + k % others, n + (k / others) % others, n + (k * 7 + 3) % others};
    CSvalueSelection sels[3] = {{CS_VALUE_SELECTION_EQ, k % 10},
                                {CS_VALUE_SELECTION_LE, k % 7},
                                {CS_VALUE_SELECTION_GT, k % 5}};
    cs_addNoGood(ngs, indices, sels, 3);
  }
  if (post.ok && cs_getNbNoGoods(ngs) < 5000) post(false);
  if (post.ok) {
    bench::Stopwatch search;
    cs_findAll(q, n, cs_findFreeVar, onSolution);
    addStats(r);
    std::fprintf(stderr, "%d no-goods stored; search %.3f ms\n", cs_getNbNoGoods(ngs), search.ms());
  }
  cs_end();
}

void cryptarithm(const bench::Cryptarithm &c, bench::Result &r) {
  int k = (int)c.letters.size();
  cs_init();
  Poster post;
  CSint **letters = cs_createCSintArray(k, 0, 9);
  post(cs_AllNeq(letters, k));
  for (int l : c.leading)
    if (post.ok) post(cs_NEQ(letters[l], 0));
  CSint *sum = post.ok ? post(cs_ScalProd(letters, const_cast<int *>(c.coeffs.data()), k)) : nullptr;
  if (post.ok) post(cs_EQ(sum, 0));
  if (post.ok) {
    cs_findAll(letters, k, cs_findFreeVar, onSolution);
    addStats(r);
  }
  cs_end();
}

void magicSquare(int n, bench::Result &r) {
  int nn = n * n, magic = n * (nn + 1) / 2;
  cs_init();
  Poster post;
  CSint **x = cs_createCSintArray(nn, 1, nn);
  post(cs_AllNeq(x, nn));
  std::vector<std::vector<CSint *>> lines;
  for (int i = 0; i < n; ++i) {
    std::vector<CSint *> row(n), col(n);
    for (int j = 0; j < n; ++j) {
      row[j] = x[i * n + j];
      col[j] = x[j * n + i];
    }
    lines.push_back(row);
    lines.push_back(col);
  }
  std::vector<CSint *> diag(n), anti(n);
  for (int i = 0; i < n; ++i) {
    diag[i] = x[i * n + i];
    anti[i] = x[i * n + n - 1 - i];
  }
  lines.push_back(diag);
  lines.push_back(anti);
  for (std::vector<CSint *> &line : lines) {
    if (!post.ok) break;
    CSint *sum = post(cs_Sigma(line.data(), n));
    if (post.ok) post(cs_EQ(sum, magic));
  }
  if (post.ok) {
    if (cs_search(x, nn, cs_findFreeVar)) onSolution(x, nn);
    addStats(r);
  }
  cs_end();
}

void golomb(int k, bench::Result &r) {
  r.optimising = true;
  cs_init();
  Poster post;
  CSint **marks = cs_createCSintArray(k, 0, k * k);
  post(cs_EQ(marks[0], 0));
  for (int i = 0; i + 1 < k && post.ok; ++i) post(cs_Lt(marks[i], marks[i + 1]));
  std::vector<CSint *> diffs;
  CSint *first = nullptr, *last = nullptr;
  for (int i = 0; i < k && post.ok; ++i)
    for (int j = i + 1; j < k && post.ok; ++j) {
      CSint *d = post(cs_Sub(marks[j], marks[i]));
      if (!post.ok) break;
      post(cs_GE(d, (j - i) * (j - i + 1) / 2));
      diffs.push_back(d);
      if (i == 0 && j == 1) first = d;
      if (i == k - 2 && j == k - 1) last = d;
    }
  if (post.ok) post(cs_AllNeq(diffs.data(), (int)diffs.size()));
  if (post.ok) post(cs_Lt(first, last));
  if (post.ok) {
    cs_minimize(marks, k, cs_findFreeVar, marks[k - 1], onImprovement);
    addStats(r);
  }
  cs_end();
}

void knapsack(int n, bench::Result &r) {
  r.optimising = true;
  bench::Knapsack data = bench::makeKnapsack(n);
  std::vector<int> negValues;
  for (int v : data.values) negValues.push_back(-v);
  cs_init();
  Poster post;
  CSint **x = cs_createCSintArray(n, 0, 1);
  CSint *weight = post(cs_ScalProd(x, data.weights.data(), n));
  if (post.ok) post(cs_LE(weight, data.capacity));
  CSint *negValue = post.ok ? post(cs_ScalProd(x, negValues.data(), n)) : nullptr;
  if (post.ok) {
    cs_minimize(x, n, cs_findFreeVar, negValue, onImprovement);
    addStats(r);
  }
  cs_end();
  r.objective = -r.objective;  // the value packed
}

/* Positions 0..n-1, all different, the first person left of the second;
   one truth |pos a - pos b| = 1 per wish (cs_ReifEQ); the number of unmet
   wishes minimised. */
void photo(int n, bench::Result &r) {
  r.optimising = true;
  auto wishes = bench::makePhotoWishes(n);
  cs_init();
  Poster post;
  CSint **pos = cs_createCSintArray(n, 0, n - 1);
  std::vector<CSint *> met;
  post(cs_AllNeq(pos, n));
  for (auto &w : wishes)
    if (post.ok) met.push_back(post(cs_ReifEQ(post(cs_Abs(post(cs_Sub(pos[w.first], pos[w.second])))), 1)));
  if (post.ok) post(cs_Lt(pos[0], pos[1]));
  CSint *unmet = post.ok ? post(cs_Sub(CSINT((int)met.size()), cs_Sigma(met.data(), (int)met.size())))
                         : nullptr;
  if (post.ok) {
    cs_minimize(pos, n, cs_findFreeVar, unmet, onImprovement);
    addStats(r);
  }
  cs_end();
}

/* Magic series: s[i] counts the occurrences of i in s (cs_Occur over s
   itself), with the two sums every series satisfies. */
void series(int n, bench::Result &r) {
  cs_init();
  Poster post;
  CSint **s = cs_createCSintArray(n, 0, n);
  std::vector<int> weights(n);
  for (int i = 0; i < n; ++i) weights[i] = i;
  post(cs_Eq(cs_Sigma(s, n), CSINT(n)));
  if (post.ok) post(cs_Eq(cs_ScalProd(s, weights.data(), n), CSINT(n)));
  for (int i = 0; i < n && post.ok; ++i) post(cs_Occur(s[i], i, s, n) != 0);
  if (post.ok && cs_search(s, n, cs_findFreeVar)) {
    ++r.solutions;
    r.check += bench::solutionHash(values(s, n));
  }
  addStats(r);
  cs_end();
}

/* Assignment: task i goes to agent a[i], all different, at the cost
   cs_Element(a[i], row i); the total is minimised. */
void assignment(int n, bench::Result &r) {
  r.optimising = true;
  std::vector<std::vector<int>> cost = bench::makeAssignment(n);
  cs_init();
  Poster post;
  CSint **a = cs_createCSintArray(n, 0, n - 1);
  std::vector<CSint *> paid(n);
  post(cs_AllNeq(a, n));
  for (int i = 0; i < n && post.ok; ++i) paid[i] = post(cs_Element(a[i], cost[i].data(), n));
  CSint *total = post.ok ? post(cs_Sigma(paid.data(), n)) : nullptr;
  if (post.ok) {
    cs_minimize(a, n, cs_findFreeVar, total, onImprovement);
    addStats(r);
  }
  cs_end();
}

/* Involutions: p is its own inverse q, q[p[i]] = i through cs_VarElement
   (which also makes p a permutation) and p[i] = q[i]; all solutions. */
void involutions(int n, bench::Result &r) {
  cs_init();
  Poster post;
  CSint **p = cs_createCSintArray(n, 0, n - 1);
  CSint **q = cs_createCSintArray(n, 0, n - 1);
  for (int i = 0; i < n && post.ok; ++i) {
    CSint *v = post(cs_VarElement(p[i], q, n));
    if (post.ok) post(cs_EQ(v, i));
    if (post.ok) post(cs_Eq(p[i], q[i]));
  }
  if (post.ok) {
    cs_findAll(p, n, cs_findFreeVar, onSolution);
    addStats(r);
  }
  cs_end();
}

void sudoku(int count, const std::string &file, bench::Result &r) {
  for (const std::string &p : bench::sudokuBatch(file, count)) {
    cs_init();
    Poster post;
    CSint **x = cs_createCSintArray(81, 1, 9);
    std::vector<std::vector<CSint *>> groups;
    for (int i = 0; i < 9; ++i) {
      std::vector<CSint *> row(9), col(9), box(9);
      for (int j = 0; j < 9; ++j) {
        row[j] = x[i * 9 + j];
        col[j] = x[j * 9 + i];
        box[j] = x[(i / 3 * 3 + j / 3) * 9 + i % 3 * 3 + j % 3];
      }
      groups.push_back(row);
      groups.push_back(col);
      groups.push_back(box);
    }
    for (std::vector<CSint *> &g : groups)
      if (post.ok) post(cs_AllNeq(g.data(), 9));
    for (int i = 0; i < 81 && post.ok; ++i)
      if (p[i] != '0') post(cs_EQ(x[i], p[i] - '0'));
    if (post.ok) {
      cs_findAll(x, 81, cs_findFreeVarNbElements, onSolution);
      addStats(r);
    }
    cs_end();
  }
}

/* n queens, first solution, by restarts under a Luby schedule (scale 50)
   learning no-goods. The queens are taken in row order; each level tries a
   random column (a fixed generator), then excludes it: Gecode's
   INT_VAL_RND. */
unsigned long long randomState;

bool randomFirst(CSvalueSelection *result, int index, CSint **array, int, void *ext) {
  int &given = *static_cast<int *>(ext);
  static std::vector<int> chosen;
  if ((int)chosen.size() <= index) chosen.resize(index + 1);
  CSint *x = array[index];
  if (given == 0) {
    randomState = randomState * 6364136223846793005ULL + 1442695040888963407ULL;
    int k = (int)((randomState >> 33) % (unsigned)cs_getNbElements(x));
    int v = cs_getMin(x);
    while (k-- > 0) v = cs_getNextValue(x, v);
    chosen[index] = v;
    *result = {CS_VALUE_SELECTION_EQ, v};
  } else if (given == 1 && cs_getNbElements(x) > 1) {
    *result = {CS_VALUE_SELECTION_NEQ, chosen[index]};
  } else {
    return false;
  }
  ++given;
  return true;
}

bool startSelection(int, CSint **, int, void *ext) {
  *static_cast<int *>(ext) = 0;
  return true;
}

int luby(int i) {
  for (int k = 1;; ++k) {
    if (i == (1 << k) - 1) return 1 << (k - 1);
    if (i < (1 << k) - 1) return luby(i - (1 << (k - 1)) + 1);
  }
}

int lubyLimit(void *ext) { return 50 * luby(++*static_cast<int *>(ext)); }

int firstFreeIndex(CSint **vars, int n) {
  for (int i = 0; i < n; ++i)
    if (cs_isFree(vars[i])) return i;
  return -1;
}

void queensRestarts(int n, bench::Result &r) {
  cs_init();
  randomState = 1;
  Poster post;
  Queens model(n, post);
  CSint **q = model.q;
  CSvalueSelector *random = cs_createValueSelector(startSelection, randomFirst, nullptr);
  std::vector<CSvalueSelector *> selectors(n, random);
  CSnoGoodSet *ngs = post.ok ? cs_createNoGoodSet(q, n, nullptr, 0, nullptr, nullptr) : nullptr;
  int run = 0;
  if (ngs &&
      cs_searchValueSelectorRestartNG(q, selectors.data(), n, firstFreeIndex, lubyLimit, &run, 0,
                                      ngs, nullptr)) {
    ++r.solutions;
    r.check += bench::solutionHash(values(q, n));
  }
  addStats(r);
  cs_freeValueSelector(random);
  cs_end();
}

/* All words of length n of the sequence automaton: one cs_Regular. */
void sequence(int n, bench::Result &r) {
  bench::Automaton a = bench::sequenceAutomaton();
  cs_init();
  CSint **x = cs_createCSintArray(n, 0, 1);
  if (cs_Regular(x, n, a.transitions.data(), a.nbStates, a.nbValues, a.start, a.finals.data(),
                 (int)a.finals.size())) {
    cs_findAll(x, n, cs_findFreeVar, onSolution);
    addStats(r);
  }
  cs_end();
}

/* The search of the scheduling models: the first free start (byEst: the
   free start with the smallest minimum, ties to the first), or none once
   the time limit (BENCH_TIME_LIMIT) passed, which cancels the search. */
bench::Stopwatch *searchClock = nullptr;
double searchLimitMs = 0;
bool byEst = false;

CSint *smallestFreeMin(CSint **vars, int n) {
  CSint *best = nullptr;
  for (int i = 0; i < n; ++i)
    if (cs_isFree(vars[i]) && (!best || cs_getMin(vars[i]) < cs_getMin(best))) best = vars[i];
  return best;
}

CSint *firstFreeInTime(CSint **vars, int n) {
  if (searchLimitMs > 0 && searchClock->ms() > searchLimitMs) {
    current->stopped = true;
    cs_cancelSearch();
  }
  return byEst ? smallestFreeMin(vars, n) : cs_findFreeVar(vars, n);
}

/* Minimises cost over the starts with cs_minimize under the time limit. */
void minimizeInTime(std::vector<CSint *> &starts, CSint *cost, bench::Result &r) {
  bench::Stopwatch clock;
  searchClock = &clock;
  searchLimitMs = bench::timeLimitMs();
  cs_minimize(starts.data(), (int)starts.size(), firstFreeInTime, cost, onImprovement);
  addStats(r);
}

/* Starts of every operation, job by job; precedences x + d <= y; one
   cs_Disjunctive per machine (cs_Unary when unary); the makespan, the
   largest end, minimised. "rand10" searches under a fail limit of 20000 in
   each search. A size "name:est" branches on the smallest earliest start. */
void jobShop(const std::string &size, bool unary, bench::Result &r) {
  std::string name = bench::schedulingInstance(size, byEst);
  bench::JobShop js;
  if (!bench::makeJobShop(name, js)) {
    std::fprintf(stderr, "unknown job shop '%s'\n", name.c_str());
    std::exit(2);
  }
  r.optimising = true;
  int m = js.machines, n = js.jobs * m, horizon = js.horizon();
  cs_init();
  Poster post;
  std::vector<CSint *> starts(n), ends(js.jobs), durations(n);
  for (int i = 0; i < n; ++i) {
    starts[i] = cs_createCSint(0, horizon - js.duration[i]);
    durations[i] = CSINT(js.duration[i]);
  }
  for (int j = 0; j < js.jobs && post.ok; ++j) {
    for (int k = 0; k + 1 < m && post.ok; ++k) {
      CSint *end = post(cs_Add(starts[j * m + k], durations[j * m + k]));
      if (post.ok) post(cs_Le(end, starts[j * m + k + 1]));
    }
    if (post.ok) ends[j] = post(cs_Add(starts[j * m + m - 1], durations[j * m + m - 1]));
  }
  // The per-machine arrays stay alive until cs_end.
  std::vector<std::vector<CSint *>> onStarts(m), onDurations(m);
  for (int i = 0; i < n; ++i) {
    onStarts[js.machine[i]].push_back(starts[i]);
    onDurations[js.machine[i]].push_back(durations[i]);
  }
  for (int k = 0; k < m && post.ok; ++k) {
    CSint **s = onStarts[k].data(), **d = onDurations[k].data();
    int size = (int)onStarts[k].size();
    post(unary ? cs_Unary(s, d, size) : cs_Disjunctive(s, d, size));
  }
  CSint *makespan = post.ok ? post(cs_Max(ends.data(), js.jobs)) : nullptr;
  if (post.ok && name != "rand10") {
    minimizeInTime(starts, makespan, r);
  } else if (post.ok) {
    // Restarts under a tighter bound, each search with its own fail limit.
    for (;;) {
      int label = cs_saveContext();
      if (r.solutions > 0 && !cs_LT(makespan, (int)r.objective)) break;
      bool found = cs_searchFail(starts.data(), n, cs_findFreeVar, 20000);
      addStats(r);
      if (!found) break;
      onImprovement(starts.data(), n, makespan);
      cs_restoreContextUntil(label);
    }
  }
  cs_end();
}

/* A project: a start per activity, precedences x + d <= y, one
   cs_Cumulative per resource (cs_CumulativeStrong when strong), the end of
   the project, the largest end, minimised. */
void project(const std::string &size, bool strong, bench::Result &r) {
  std::string name = bench::schedulingInstance(size, byEst);
  bench::Project p;
  if (!bench::makeProject(name, p)) {
    std::fprintf(stderr, "unknown project '%s'\n", name.c_str());
    std::exit(2);
  }
  r.optimising = true;
  int n = (int)p.duration.size(), horizon = p.horizon();
  cs_init();
  Poster post;
  std::vector<CSint *> starts(n), durations(n), ends(n);
  for (int i = 0; i < n && post.ok; ++i) {
    starts[i] = cs_createCSint(0, horizon - p.duration[i]);
    durations[i] = CSINT(p.duration[i]);
    ends[i] = post(cs_Add(starts[i], durations[i]));
  }
  for (auto [before, after] : p.precedence)
    if (post.ok) post(cs_Le(ends[before], starts[after]));
  // The resource arrays stay alive until cs_end.
  std::vector<std::vector<CSint *>> uses(p.capacity.size());
  for (size_t k = 0; k < p.capacity.size() && post.ok; ++k) {
    for (int i = 0; i < n; ++i) uses[k].push_back(CSINT(p.use[k][i]));
    CSint *limit = CSINT(p.capacity[k]);
    post(strong ? cs_CumulativeStrong(starts.data(), durations.data(), uses[k].data(), n, limit)
                : cs_Cumulative(starts.data(), durations.data(), uses[k].data(), n, limit));
  }
  CSint *end = post.ok ? post(cs_Max(ends.data(), n)) : nullptr;
  if (post.ok) minimizeInTime(starts, end, r);
  cs_end();
}

/* The first solution of one all-different over n variables over [0, n-1],
   fewest values first: the cost of removals at scale. */
void allDifferentScale(int n, bench::Result &r) {
  cs_init();
  CSint **x = cs_createCSintArray(n, 0, n - 1);
  if (cs_AllNeq(x, n)) {
    if (cs_search(x, n, cs_findFreeVarNbElements)) onSolution(x, n);
    addStats(r);
  }
  cs_end();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MODEL SIZE [FILE]\n", argv[0]);
    return 2;
  }
  std::string model = argv[1], size = argv[2];
  bench::Result r;
  current = &r;
  bench::Stopwatch clock;
  if (model == "queens")
    queens(bench::sizeArg(size), r);
  else if (model == "crypto") {
    bench::Cryptarithm c;
    int times = bench::cryptarithmArg(size, c);
    for (int t = 0; t < times; ++t) cryptarithm(c, r);
  } else if (model == "alldiff")
    allDifferentScale(bench::sizeArg(size), r);
  else if (model == "magic")
    magicSquare(bench::sizeArg(size), r);
  else if (model == "golomb")
    golomb(bench::sizeArg(size, 2), r);
  else if (model == "knapsack")
    knapsack(bench::sizeArg(size), r);
  else if (model == "series")
    series(bench::sizeArg(size), r);
  else if (model == "assign")
    assignment(bench::sizeArg(size), r);
  else if (model == "involution")
    involutions(bench::sizeArg(size), r);
  else if (model == "sequence")
    sequence(bench::sizeArg(size), r);
  else if (model == "jobshop" || model == "jobshop-unary")
    jobShop(size, model == "jobshop-unary", r);
  else if (model == "rcpsp" || model == "rcpsp-strong")
    project(size, model == "rcpsp-strong", r);
  else if (model == "sudoku")
    sudoku(bench::sizeArg(size), argc > 3 ? argv[3] : "sudoku.txt", r);
  else if (model == "restart")
    queensRestarts(bench::sizeArg(size), r);
  else if (model == "queens-nogoods")
    queensWithIdleNoGoods(bench::sizeArg(size), r);
  else if (model == "photo")
    photo(bench::sizeArg(size, 2), r);
  else {
    std::fprintf(stderr, "unknown model '%s'\n", model.c_str());
    return 2;
  }
  r.ms = clock.ms();
  bench::printResult("qorv", model, size, r);
  return 0;
}
