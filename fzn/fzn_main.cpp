// fzn-qorv: reads a FlatZinc model, builds it with Qorv's constraints,
// searches (fzn_search) and prints the solutions in the format MiniZinc
// reads (fzn_output). This file holds the command line, the reading, the
// clock and the signals.
#include <csignal>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "fzn_ast.h"
#include "fzn_model.h"
#include "fzn_output.h"
#include "fzn_search.h"
#include "fzn_verify.h"
#include "fzn_parallel.h"
#ifdef QORV_FZN_MPI
#include "fzn_mpi.h"
#endif

namespace {

// Set by a signal or by `stopNow` once the deadline has passed, and nothing clears it afterwards.
// A stop is therefore final, and whoever asks later gets the same answer.
volatile std::sig_atomic_t interrupted = 0;
// Storing to a `volatile sig_atomic_t` is about all that a portable handler may do, so the stop
// itself happens later, when polling code next looks at the flag.
void onSignal(int) { interrupted = 1; }

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The -t limit, from the start of the program.
Clock::time_point programStart;
// Guards `deadline`, which holds no meaningful time until `main` has set both for a positive -t.
bool hasDeadline = false;
Clock::time_point deadline;
constexpr int kClockPeriod = 16;  // asks between two readings of the clock
// Asks left before the next clock reading, shared by parsing, posting and search. Starting at 0
// makes the first ask read the clock; it then resets to 16, the next 15 asks count down to 1, and
// the 16th reaches 0 and reads again.
int untilClock = 0;

// Whether the run must stop, the clock read now: a signal came or the time
// limit passed.
bool stopNow() {
  // A passed deadline is recorded as if a signal had come, so `stopRequested` then answers from
  // the flag without touching the clock.
  if (!interrupted && hasDeadline && Clock::now() >= deadline) interrupted = 1;
  return interrupted != 0;
}

// The same, cheap enough to ask at every step (item read or posted, node,
// failure, value walked): the clock is read once every kClockPeriod asks.
bool stopRequested() {
  // Tested before the countdown, so a signal is noticed at the very next ask, while a passed
  // deadline may go unnoticed for up to 15 asks.
  if (interrupted) return true;
  if (hasDeadline && --untilClock <= 0) {
    untilClock = kClockPeriod;
    return stopNow();
  }
  return false;
}

// The library's check, asked every few hundred runs of constraint handlers:
// it stops a long propagation of one node or of the posting.
bool libraryStop(void *) { return stopNow(); }

// A plain function without arguments, so that `main` can hand it to the search as its clock. It
// counts from `programStart`, not from the start of the search.
double secondsOfRun() { return secondsSince(programStart); }

// The largest model read, so that an endless input (/dev/zero, a pipe)
// cannot take all memory.
constexpr size_t kMaxInput = size_t(1) << 30;

// The initialisers are the defaults that hold when an option is absent; `parseArgs` overwrites
// just what the command line names.
struct Options {
  bool stats = false, verify = false;
  long long timeLimitMs = 0;  // -t
  fzn::SearchOptions search;
  fzn::BuildOptions build;
  fzn::ParallelOptions parallel;
  // Wide because `parseInteger` writes a `long long`; `parseArgs` caps it at 4096, so the later
  // cast to `int` loses nothing.
  long long workers = 1;  // -p
  std::string file;
};

// Prefix of the messages. `main` points it into `argv[0]`, which lives as long as the process, so
// no copy is needed.
const char *program = "fzn-qorv";

void usage(FILE *f) {
  std::fprintf(f,
               "usage: %s [options] FILE.fzn\n"
               "  FILE.fzn        the model, at most 1 GiB; - reads it from standard input\n"
               "  -a              print all solutions (every improving one when optimising)\n"
               "  -n N            stop after N solutions\n"
               "  -f              free search: ignore the search annotations\n"
               "  -r SEED         seed of indomain_random\n"
               "  -p N            N worker processes share the search (default 1: none)\n"
               "  --deterministic with -p: solutions in search order, the first one as with -p 1\n"
               "  --subproblems N with -p: split the search into about N subproblems per worker\n"
               "                  (default 30)\n"
               "  -s              print statistics\n"
               "  -v              progress on standard error: a line per solution, restart and\n"
               "                  second of search; with -p, a line per worker at the end\n"
               "  -t MS           stop after MS milliseconds from the start\n"
               "  --restart KIND  none, constant, linear, luby or geometric\n"
               "  --restart-scale N   fails allowed in the first restart run (default 250, 100 in\n"
               "                      the default search)\n"
               "  --restart-base F    growth of the geometric restart sequence (default 1.5)\n"
               "  --default-range N   unbounded var int ranges over -N..N (default 16777216)\n"
               "  --lns           when optimising, alternate the complete search's restarts with\n"
               "                  large neighbourhood search around the best solution: better\n"
               "                  solutions sooner where the optimum cannot be proven in time\n"
               "  --verify        check every solution against every constraint\n"
               "  --version       print the versions of this program and of the library\n"
               "  -h, --help      print this help\n",
               program);
}

// Accepts `text` when it is one decimal number within lo..hi, both ends included. `out` is written
// on success alone, so a rejected value leaves the caller's variable as it was.
bool parseInteger(const char *text, long long lo, long long hi, long long &out) {
  char *end;
  // `strtoll` reports overflow through `errno` but does not clear it on success, so a value left
  // by an earlier call would look like a failure.
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  // `end == text` means no digits were found, as in "abc" or an empty argument; a nonzero `*end`
  // means something follows the number, as in "12x".
  if (errno || end == text || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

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
  // `why` doubles as the stop flag: the first fault found, before or inside the loop, ends the
  // reading. The size is counted again here because a pipe or a device has no file size to test
  // beforehand.
  while (why.empty() && (got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    if (std::memchr(buffer, 0, got))
      why = "not a text file (it holds a NUL byte)";
    else if (text.size() + got > kMaxInput)
      why = tooLarge;
    else
      text.append(buffer, got);
  }
  // `fread` returns 0 at the end of input as well as on an error, so the two must be told apart
  // after the loop.
  if (why.empty() && std::ferror(f)) why = std::strerror(errno);
  // Standard input was not opened here, so it is left open.
  if (!standardInput) std::fclose(f);
  if (why.empty() && text.empty()) why = regular ? "empty file" : "empty input, no model";
  return why.empty();
}

// Returns -1 when the run should go on, otherwise the exit status: 0 after help or version, 2 for
// a usage error. Arguments are taken from left to right, so an invalid option before `--help`
// still yields 2.
int parseArgs(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the option's argument by advancing the loop's own `i`, captured by reference, so the
    // loop does not read that argument again as an option or a file.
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
      o.search.all = true;
    } else if (a == "-f" || a == "--free-search") {
      o.search.freeSearch = true;
    } else if (a == "-v" || a == "--verbose") {
      o.search.verbose = true;
    } else if (a == "-s" || a == "--statistics") {
      o.stats = true;
    } else if (a == "--lns") {
      o.search.lns = true;
    } else if (a == "--verify") {
      o.verify = true;
    } else if (a == "--deterministic") {
      o.parallel.deterministic = true;
    } else if (a == "-n" || a == "-p" || a == "-r" || a == "-t" || a == "--restart-scale" ||
               a == "--default-range" || a == "--num-solutions" || a == "--time-limit" ||
               a == "--subproblems") {
      const char *v = value("a whole number");
      if (!v) return 2;
      // Zero is allowed for the seed and for the time limit, where `main` treats it as no limit;
      // the other counts start at 1.
      long long lo = a == "-r" ? 0 : a == "-t" || a == "--time-limit" ? 0 : 1;
      // The upper ends keep the narrowing casts below lossless: a seed fits `unsigned`, and 100000
      // subproblems fit `int`.
      long long hi = a == "--default-range" ? 1LL << 30
                     : a == "-r"              ? UINT_MAX
                     : a == "-p"              ? 4096
                     : a == "--subproblems"   ? 100000
                                              : LLONG_MAX;
      if (!parseInteger(v, lo, hi, n)) {
        std::fprintf(stderr, "%s: %s expects a whole number from %lld to %lld, not '%s'\n", program,
                     a.c_str(), lo, hi, v);
        return 2;
      }
      if (a == "-n" || a == "--num-solutions") o.search.maxSolutions = n;
      if (a == "-r") o.search.seed = (unsigned)n;
      if (a == "-p") o.workers = n;
      if (a == "--subproblems") o.parallel.perWorker = (int)n;
      if (a == "-t" || a == "--time-limit") o.timeLimitMs = n;
      if (a == "--restart-scale") o.search.restartScale = n;
      if (a == "--default-range") o.build.defaultRange = n;
    } else if (a == "--restart") {
      const char *v = value("a kind");
      if (!v) return 2;
      std::string k = v;
      if (k != "none" && k != "constant" && k != "linear" && k != "luby" && k != "geometric") {
        std::fprintf(stderr, "%s: unknown restart kind '%s'\n", program, v);
        return 2;
      }
      o.search.restart = k;
    } else if (a == "--restart-base") {
      const char *v = value("a number");
      if (!v) return 2;
      char *end;
      double b = std::strtod(v, &end);
      // Written as `!(b > 1.0)` rather than `b <= 1.0` so that "nan", which `strtod` accepts, is
      // refused too; "inf" falls to the upper bound of 100.
      if (end == v || *end || !(b > 1.0) || b > 100) {
        std::fprintf(stderr, "%s: --restart-base expects a number above 1, not '%s'\n", program, v);
        return 2;
      }
      o.search.restartBase = b;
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

#ifdef QORV_FZN_MPI
// MPI from the start of main to its end, whichever return ends it.
struct MpiSession {
  int rank;
  MpiSession(int *argc, char ***argv) : rank(fzn::mpiStart(argc, argv)) {}
  ~MpiSession() { fzn::mpiEnd(); }
};
#endif

int main(int argc, char **argv) {
  Clock::time_point start = programStart = Clock::now();
#ifdef QORV_FZN_MPI
  // Declared before the other objects that need destruction, so it is destroyed after them, on the
  // early returns as well.
  MpiSession mpi(&argc, &argv);
#endif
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
    // Counted from `start`, so the time spent on start-up, reading and posting uses up the limit
    // too.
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
  // A requested stop makes `parse` return true with `model.stopped` set, so false here means a
  // real error in the text.
  if (!fzn::parse(text, model, error, stopRequested)) {
    std::fprintf(stderr, "%s:%d:%d: %s\n", name.c_str(), error.loc.line, error.loc.col,
                 error.message.c_str());
    return 1;
  }

  // Done after parsing, so the error returns above need no `cs_end`; each return below calls it
  // first.
  cs_init();
  cs_setStopCheck(libraryStop, nullptr);
  options.build.stop = stopRequested;
  fzn::Builder builder(options.build);
  bool consistent = true;
  // A model cut short by a stop is not built. False from `build` is a model error; contradictory
  // constraints are reported through `consistent` instead and are not an error.
  if (!model.stopped && !builder.build(model, error, consistent)) {
    std::fprintf(stderr, "%s:%d:%d: %s\n", name.c_str(), error.loc.line, error.loc.col,
                 error.message.c_str());
    cs_end();
    return 1;
  }
  for (const std::string &w : builder.warnings)
    std::fprintf(stderr, "%s: warning: %s\n", program, w.c_str());
  double initTime = secondsSince(start);
  Clock::time_point searchStart = Clock::now();
  options.search.stop = stopRequested;
  options.search.program = program;
  options.search.clock = secondsOfRun;
  fzn::Search search(builder, options.search);
  bool optimising = builder.goal != fzn::SolveItem::Satisfy;
  fzn::StdoutSink out(optimising && !options.search.all);
  search.setSink(out.sink());
  fzn::Verifier verifier(model, builder);
  if (options.verify) search.setVerifier(&verifier);
  // Unsatisfiable at posting counts as exhausted; a stop before the search
  // leaves it unknown, and so does a failed posting when a stop was asked
  // for (the stop may have cut a propagation short).
  bool stopped = model.stopped || builder.stopped || (!consistent && stopNow());
#ifdef QORV_FZN_MPI
  bool parallel = true;  // the ranks are the workers
  if (options.workers > 1)
    std::fprintf(stderr, "%s: warning: -p is not used: the MPI ranks other than 0 are the workers\n",
                 program);
#else
  // `--deterministic` takes the worker path even with a single worker.
  bool parallel = options.workers > 1 || options.parallel.deterministic;
#endif
  // A stopped or inconsistent model has nothing to share out, so it goes on to the sequential
  // ending below, which prints the outcome without searching.
  if (parallel && !stopped && consistent) {
    options.parallel.statistics = options.stats;
    options.parallel.verify = options.verify;
    fzn::Verifier *check = options.verify ? &verifier : nullptr;
#ifdef QORV_FZN_MPI
    status = fzn::runMpi(search, builder, options.search, options.parallel, check, initTime);
#else
    status = fzn::runForked((int)options.workers, search, builder, options.search, options.parallel,
                            check, initTime);
#endif
    cs_end();
    return status;
  }
  // The short circuits decide whether a search runs: a stop gives false and an inconsistent
  // posting gives true, both without calling `run`.
  bool exhausted = !stopped && (!consistent || search.run() == fzn::Search::Outcome::Exhausted);
  // Without a solution inside the default range there may be one outside.
  bool rangeCut = exhausted && search.stats().solutions == 0 && builder.defaultRanged;
  if (rangeCut)
    std::fprintf(stderr,
                 "%s: warning: no solution with the unbounded variables inside the default range; "
                 "there may be one outside it (see --default-range)\n",
                 program);
  fzn::printEnd(out, search.stats(), exhausted && !rangeCut, optimising, options.stats, initTime,
                secondsSince(searchStart));
  cs_end();
  if (search.verifyFailed()) {
    std::fprintf(stderr, "%s: a printed solution violates the model\n", program);
    return 3;
  }
  if (options.verify)
    std::fprintf(stderr, "%s: verify: %lld solution(s) checked, each satisfies every constraint\n", program,
                 search.stats().solutions);
  // Also the status when no solution exists or the run was stopped; the printed ending tells these
  // cases apart, not the exit status.
  return 0;
}
