/*
 * Instance data shared by the two runners, so that both engines solve the
 * same problems: cryptarithm coefficients, knapsack items, Sudoku puzzles,
 * and the result line both runners print.
 */
#ifndef BENCH_INSTANCES_H
#define BENCH_INSTANCES_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

/* ---- Cryptarithms ------------------------------------------------------- */

/* A puzzle "W1 + W2 + ... = R": one letter a variable over [0, 9], all
   different, leading letters non-zero, and one linear equation
   sum(coeff[l] * l) = 0 over the letters. */
struct Cryptarithm {
  std::string letters;        // in order of first appearance
  std::vector<int> coeffs;    // one per letter
  std::vector<int> leading;   // indices of letters that start a word
};

struct CryptarithmText {
  const char *name;
  std::vector<const char *> addends;
  const char *result;
};

inline const std::vector<CryptarithmText> &cryptarithmTexts() {
  static const std::vector<CryptarithmText> texts = {
      {"send", {"SEND", "MORE"}, "MONEY"},
      {"donald", {"DONALD", "GERALD"}, "ROBERT"},
      {"planets", {"SATURN", "URANUS", "NEPTUNE", "PLUTO"}, "PLANETS"},
  };
  return texts;
}

inline bool makeCryptarithm(const std::string &name, Cryptarithm &out) {
  for (const CryptarithmText &t : cryptarithmTexts()) {
    if (name != t.name) continue;
    out = Cryptarithm{};
    auto addWord = [&out](const char *word, int sign) {
      std::string w(word);
      int weight = 1;
      for (size_t k = w.size(); k-- > 0;) {
        out.coeffs[out.letters.find(w[k])] += sign * weight;
        weight *= 10;
      }
    };
    // Letters are numbered by first appearance, reading left to right.
    std::vector<const char *> words(t.addends);
    words.push_back(t.result);
    for (const char *w : words)
      for (const char *c = w; *c; ++c)
        if (out.letters.find(*c) == std::string::npos) {
          out.letters.push_back(*c);
          out.coeffs.push_back(0);
        }
    for (const char *w : t.addends) addWord(w, 1);
    addWord(t.result, -1);
    for (const char *w : words) {
      int l = (int)out.letters.find(w[0]);
      bool seen = false;
      for (int k : out.leading) seen = seen || k == l;
      if (!seen) out.leading.push_back(l);
    }
    return true;
  }
  return false;
}

/* ---- Knapsack ------------------------------------------------------------- */

/* n 0/1 items with weights and values from a fixed linear congruential
   generator, capacity half the total weight. */
struct Knapsack {
  std::vector<int> weights;
  std::vector<int> values;
  int capacity = 0;
};

inline Knapsack makeKnapsack(int n) {
  Knapsack k;
  uint32_t state = 12345u;
  auto next = [&state](int lo, int hi) {
    state = state * 1103515245u + 12345u;
    return lo + (int)((state >> 16) % (uint32_t)(hi - lo + 1));
  };
  int total = 0;
  for (int i = 0; i < n; ++i) {
    int w = next(10, 60);
    int v = w + next(-5, 15);  // values close to weights keep the bound weak
    k.weights.push_back(w);
    k.values.push_back(v);
    total += w;
  }
  k.capacity = total / 2;
  return k;
}

/* ---- Assignment ------------------------------------------------------------- */

/* The cost of giving task i to agent j, row by row (n rows of n), from a
   fixed generator. */
inline std::vector<std::vector<int>> makeAssignment(int n) {
  uint32_t state = 4242u;
  std::vector<std::vector<int>> cost(n, std::vector<int>(n));
  for (auto &row : cost)
    for (int &c : row) {
      state = state * 1103515245u + 12345u;
      c = 1 + (int)((state >> 16) % 100u);
    }
  return cost;
}

/* ---- Photo line-up ------------------------------------------------------- */

/* n people in a row and 2n wishes "a and b stand side by side" from a fixed
   generator (no wish twice, none of a person with themselves). */
inline std::vector<std::pair<int, int>> makePhotoWishes(int n) {
  std::vector<std::pair<int, int>> wishes;
  uint32_t state = 4242u;
  auto next = [&state](int bound) {
    state = state * 1103515245u + 12345u;
    return (int)((state >> 16) % (uint32_t)bound);
  };
  while ((int)wishes.size() < 2 * n) {
    int a = next(n), b = next(n);
    if (a > b) std::swap(a, b);
    bool known = a == b;
    for (auto &w : wishes) known = known || (w.first == a && w.second == b);
    if (!known) wishes.push_back({a, b});
  }
  return wishes;
}

/* ---- Sudoku ---------------------------------------------------------------- */

/* Puzzles of a file: one per line, 81 characters, digits 1-9 for givens and
   '0' or '.' for blanks; lines starting with '#' are comments. */
inline std::vector<std::string> readSudokus(const std::string &path) {
  std::vector<std::string> puzzles;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string p = line.substr(0, 81);
    if (p.size() != 81) continue;
    for (char &c : p)
      if (c == '.') c = '0';
    puzzles.push_back(p);
  }
  return puzzles;
}

/* count puzzles of the file, taken in order and from the start again when
   the file has fewer; exits when the file holds none. */
inline std::vector<std::string> sudokuBatch(const std::string &path, int count) {
  std::vector<std::string> all = readSudokus(path), batch;
  if (all.empty()) {
    std::fprintf(stderr, "no puzzles in '%s'\n", path.c_str());
    std::exit(2);
  }
  for (int i = 0; i < count; ++i) batch.push_back(all[i % all.size()]);
  return batch;
}

/* ---- Job shop ----------------------------------------------------------------- */

/* Operation k of job j runs on machine[j * machines + k] for
   duration[j * machines + k]; a job's operations run in order. */
struct JobShop {
  int jobs = 0, machines = 0;
  std::vector<int> machine, duration;
  int horizon() const {
    int h = 0;
    for (int d : duration) h += d;
    return h;
  }
};

/* ft06 (optimum 55), ft10 (optimum 930), or "rand10": a 10 x 10 instance from a fixed generator
   (durations 1 to 99, each job a shuffled machine order). */
inline bool makeJobShop(const std::string &name, JobShop &js) {
  if (name == "ft06") {
    static const int data[6][12] = {{2, 1, 0, 3, 1, 6, 3, 7, 5, 3, 4, 6},
                                    {1, 8, 2, 5, 4, 10, 5, 10, 0, 10, 3, 4},
                                    {2, 5, 3, 4, 5, 8, 0, 9, 1, 1, 4, 7},
                                    {1, 5, 0, 5, 2, 5, 3, 3, 4, 8, 5, 9},
                                    {2, 9, 1, 3, 4, 5, 5, 4, 0, 3, 3, 1},
                                    {1, 3, 3, 3, 5, 9, 0, 10, 4, 4, 2, 1}};
    js.jobs = js.machines = 6;
    for (const auto &job : data)
      for (int k = 0; k < 6; ++k) {
        js.machine.push_back(job[2 * k]);
        js.duration.push_back(job[2 * k + 1]);
      }
    return true;
  }
  if (name == "ft10") {
    // Fisher and Thompson's 10 x 10 instance (optimum 930): per job, the
    // machine and duration of each operation in order.
    static const int data[10][20] = {
        {0, 29, 1, 78, 2, 9, 3, 36, 4, 49, 5, 11, 6, 62, 7, 56, 8, 44, 9, 21},
        {0, 43, 2, 90, 4, 75, 9, 11, 3, 69, 1, 28, 6, 46, 5, 46, 7, 72, 8, 30},
        {1, 91, 0, 85, 3, 39, 2, 74, 8, 90, 5, 10, 7, 12, 6, 89, 9, 45, 4, 33},
        {1, 81, 2, 95, 0, 71, 4, 99, 6, 9, 8, 52, 7, 85, 3, 98, 9, 22, 5, 43},
        {2, 14, 0, 6, 1, 22, 5, 61, 3, 26, 4, 69, 8, 21, 7, 49, 9, 72, 6, 53},
        {2, 84, 1, 2, 5, 52, 3, 95, 8, 48, 9, 72, 0, 47, 6, 65, 4, 6, 7, 25},
        {1, 46, 0, 37, 3, 61, 2, 13, 6, 32, 5, 21, 9, 32, 8, 89, 7, 30, 4, 55},
        {2, 31, 0, 86, 1, 46, 5, 74, 4, 32, 6, 88, 8, 19, 9, 48, 7, 36, 3, 79},
        {0, 76, 1, 69, 3, 76, 5, 51, 2, 85, 9, 11, 6, 40, 7, 89, 4, 26, 8, 74},
        {1, 85, 0, 13, 2, 61, 6, 7, 8, 64, 9, 76, 5, 47, 3, 52, 4, 90, 7, 45}};
    js.jobs = js.machines = 10;
    for (const auto &job : data)
      for (int k = 0; k < 10; ++k) {
        js.machine.push_back(job[2 * k]);
        js.duration.push_back(job[2 * k + 1]);
      }
    return true;
  }
  if (name == "rand10") {
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
      seed = seed * 1103515245u + 12345u;
      return (int)((seed >> 16) % (uint32_t)n);
    };
    js.jobs = js.machines = 10;
    for (int j = 0; j < 10; ++j) {
      int order[10];
      for (int k = 0; k < 10; ++k) order[k] = k;
      for (int k = 9; k > 0; --k) std::swap(order[k], order[next(k + 1)]);
      for (int k = 0; k < 10; ++k) {
        js.machine.push_back(order[k]);
        js.duration.push_back(1 + next(99));
      }
    }
    return true;
  }
  return false;
}

/* ---- Resource-constrained projects ------------------------------------------ */

/* Activities with durations and their use of each renewable resource, and
   precedences (before, after). */
struct Project {
  std::vector<int> duration;
  std::vector<std::vector<int>> use;  // per resource, per activity
  std::vector<int> capacity;          // per resource
  std::vector<std::pair<int, int>> precedence;
  int horizon() const {
    int h = 0;
    for (int d : duration) h += d;
    return h;
  }
};

/* Small projects written out from a fixed random generator (durations 1 to
   10, each resource used by about 70% of the activities, up to two
   predecessors among the eight activities before): "r12" (12 activities,
   2 resources), "r20" (20, 3) and "r30" (30, 4). */
inline bool makeProject(const std::string &name, Project &p) {
  if (name == "r12") {
    p.duration = {4, 10, 9, 3, 6, 10, 8, 10, 2, 10, 1, 8};
    p.use = {{1, 3, 4, 1, 1, 0, 0, 0, 4, 0, 0, 4}, {0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 2, 0}};
    p.capacity = {6, 4};
    p.precedence = {{0, 1}, {1, 2}, {1, 3}, {4, 5}, {5, 6}, {4, 7}, {5, 9}, {3, 10}};
    return true;
  }
  if (name == "r20") {
    p.duration = {8, 9, 8, 8, 9, 10, 4, 3, 9, 8, 10, 3, 2, 8, 5, 3, 2, 9, 1, 10};
    p.use = {{0, 0, 4, 4, 4, 0, 1, 3, 4, 0, 5, 0, 3, 3, 0, 0, 0, 0, 1, 0},
             {0, 2, 0, 0, 1, 0, 3, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 3, 0, 4},
             {1, 0, 0, 3, 3, 0, 2, 0, 1, 0, 1, 2, 2, 0, 0, 1, 2, 3, 3, 0}};
    p.capacity = {8, 6, 5};
    p.precedence = {{0, 2},   {1, 3},   {1, 4},   {1, 5},   {5, 6},   {3, 7},
                    {4, 7},   {1, 9},   {2, 9},   {7, 12},  {9, 13},  {11, 13},
                    {8, 14},  {10, 14}, {11, 16}, {10, 17}, {13, 17}, {13, 18}};
    return true;
  }
  if (name == "r30") {
    p.duration = {9, 2, 6, 10, 10, 5, 2, 9, 6, 7, 7, 1, 1, 2, 8,
                  4, 6, 2, 8, 6, 10, 9, 7, 4, 8, 3, 4, 7, 7, 10};
    p.use = {{4, 2, 6, 3, 0, 1, 0, 0, 5, 6, 6, 0, 0, 0, 0, 5, 0, 1, 5, 2, 0, 2, 0, 0, 0, 5, 0, 2, 6, 3},
             {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 1, 5, 3, 1, 1, 0, 3, 0, 5, 0, 2, 0, 5, 2, 3, 0, 2},
             {4, 0, 0, 3, 0, 3, 1, 3, 4, 0, 3, 0, 1, 3, 4, 1, 3, 4, 0, 0, 0, 2, 1, 4, 1, 2, 2, 2, 1, 2},
             {2, 3, 0, 0, 0, 0, 2, 0, 0, 1, 2, 0, 0, 0, 2, 0, 0, 2, 0, 4, 4, 0, 0, 2, 0, 0, 0, 1, 3, 4}};
    p.capacity = {10, 8, 6, 7};
    p.precedence = {{1, 3},   {2, 4},   {4, 5},   {2, 6},   {6, 7},   {3, 8},   {4, 9},
                    {9, 10},  {3, 11},  {5, 13},  {7, 13},  {11, 14}, {8, 15},  {11, 15},
                    {9, 16},  {13, 19}, {18, 20}, {15, 21}, {15, 22}, {16, 22}, {17, 23},
                    {20, 26}, {24, 26}, {24, 29}, {27, 29}};
    return true;
  }
  return false;
}

/* A scheduling size, "name" or "name:est": the instance's name, and in
   byEst whether the search takes the start with the smallest minimum first
   (ties to the first) instead of the first free start. */
inline std::string schedulingInstance(const std::string &size, bool &byEst) {
  size_t colon = size.find(':');
  byEst = colon != std::string::npos && size.substr(colon + 1) == "est";
  if (colon != std::string::npos && !byEst) {
    std::fprintf(stderr, "unknown branching in '%s'\n", size.c_str());
    std::exit(2);
  }
  return size.substr(0, colon);
}

/* The time limit of the scheduling searches in milliseconds, from
   BENCH_TIME_LIMIT (seconds); 0 (none) when unset. */
inline double timeLimitMs() {
  const char *s = std::getenv("BENCH_TIME_LIMIT");
  return s ? 1000.0 * std::atof(s) : 0;
}

/* ---- Results ----------------------------------------------------------------- */

/* Order-independent fingerprint of a set of solutions: the sum over the
   solutions of a hash of each assignment. Two engines that find the same
   solutions print the same value. */
inline uint64_t solutionHash(const std::vector<int> &values) {
  uint64_t h = 1469598103934665603ull;
  for (int v : values) {
    h ^= (uint64_t)(uint32_t)v;
    h *= 1099511628211ull;
  }
  return h;
}

/* ---- Sequences ---------------------------------------------------------- */

/* The automaton of the sequence model, the same DFA on both engines: words
   over {0, 1} with exactly SEQUENCE_ONES ones, no two of them next to each
   other. State 2c + last: c ones so far, last the value before. */
constexpr int SEQUENCE_ONES = 3;

struct Automaton {
  int nbStates, nbValues, start;
  std::vector<int> transitions;  // q * nbValues + v; -1 for none
  std::vector<int> finals;
};

inline Automaton sequenceAutomaton() {
  Automaton a{2 * (SEQUENCE_ONES + 1), 2, 0, {}, {2 * SEQUENCE_ONES, 2 * SEQUENCE_ONES + 1}};
  for (int q = 0; q < a.nbStates; ++q) {
    int c = q / 2, last = q % 2;
    a.transitions.push_back(2 * c);
    a.transitions.push_back(last == 0 && c < SEQUENCE_ONES ? 2 * (c + 1) + 1 : -1);
  }
  return a;
}

struct Result {
  long long solutions = 0;   // solutions found (improving ones when optimising)
  bool optimising = false;
  long long objective = 0;   // best objective, as the model states it
  long long fails = 0;
  long long nodes = 0;
  uint64_t check = 0;        // sum of solutionHash over reported solutions
  double ms = 0;
  bool stopped = false;      // a time limit ended the search: the optimum is not proven
};

inline void printResult(const char *engine, const std::string &model, const std::string &size,
                        const Result &r) {
  std::printf("RESULT engine=%s model=%s size=%s solutions=%lld objective=", engine,
              model.c_str(), size.c_str(), r.solutions);
  if (r.optimising && r.solutions > 0)
    std::printf("%lld", r.objective);
  else
    std::printf("-");
  std::printf(" fails=%lld nodes=%lld check=%016llx time_ms=%.3f%s\n", r.fails, r.nodes,
              (unsigned long long)r.check, r.ms, r.stopped ? " stopped=1" : "");
  std::fflush(stdout);
}

class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  double ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

inline int sizeArg(const std::string &size, int least = 1) {
  char *end = nullptr;
  long v = std::strtol(size.c_str(), &end, 10);
  if (end == size.c_str() || *end != '\0' || v < least || v > 100000) {
    std::fprintf(stderr, "bad size '%s'\n", size.c_str());
    std::exit(2);
  }
  return (int)v;
}

/* A cryptarithm size, "name" or "name:times" (build and solve the model that
   many times, for the cost of building and tearing down a small model):
   fills c and returns the number of times. */
inline int cryptarithmArg(const std::string &size, Cryptarithm &c) {
  size_t colon = size.find(':');
  std::string name = size.substr(0, colon);
  if (!makeCryptarithm(name, c)) {
    std::fprintf(stderr, "unknown cryptarithm '%s'\n", name.c_str());
    std::exit(2);
  }
  return colon == std::string::npos ? 1 : sizeArg(size.substr(colon + 1));
}

}  // namespace bench

#endif  // BENCH_INSTANCES_H
