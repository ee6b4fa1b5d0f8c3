#include "fzn_parallel.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>

#include "fzn_output.h"

namespace fzn {

Writer &Writer::integer(long long v) {
  m_.payload.append(reinterpret_cast<const char *>(&v), sizeof v);
  return *this;
}

Writer &Writer::text(const std::string &s) {
  integer((long long)s.size());
  m_.payload.append(s);
  return *this;
}

long long Reader::integer() {
  long long v = 0;
  if (p_.size() - at_ < sizeof v) {
    ok_ = false;
    return 0;
  }
  std::memcpy(&v, p_.data() + at_, sizeof v);
  at_ += sizeof v;
  return v;
}

std::string Reader::text() {
  long long n = integer();
  if (!ok_ || n < 0 || (unsigned long long)n > p_.size() - at_) {
    ok_ = false;
    return {};
  }
  std::string s = p_.substr(at_, (size_t)n);
  at_ += (size_t)n;
  return s;
}

namespace {

using Clock = std::chrono::steady_clock;

bool minimising(const Builder &m) { return m.goal == SolveItem::Minimize; }

// No bound yet, in the direction of the objective.
long long noBound(const Builder &m) { return minimising(m) ? LLONG_MAX : LLONG_MIN; }

bool better(const Builder &m, long long a, long long b) { return minimising(m) ? a < b : a > b; }

void putStats(Writer &w, const SearchStats &s) {
  w.integer(s.nodes).integer(s.fails).integer(s.solutions).integer(s.restarts).integer(s.peakDepth);
}

SearchStats getStats(Reader &r) {
  SearchStats s;
  s.nodes = r.integer();
  s.fails = r.integer();
  s.solutions = r.integer();
  s.restarts = r.integer();
  s.peakDepth = r.integer();
  return s;
}

void addStats(SearchStats &to, const SearchStats &s) {
  to.nodes += s.nodes;
  to.fails += s.fails;
  to.solutions += s.solutions;
  to.restarts += s.restarts;
  to.peakDepth = std::max(to.peakDepth, s.peakDepth);
}

// ---- Worker -------------------------------------------------------------------

// The running worker, for its stop test (a plain function the search asks
// at every node).
struct WorkerState {
  WorkerLink *link;
  const Builder *model;
  bool (*baseStop)();
  std::atomic<long long> bound{0};
  bool stop = false;  // the master said stop, or is gone
  int untilPoll = 0;
  // Enumerating (-a, satisfaction), solutions go in batches: one message
  // (and one write of the master's output) for many small ones.
  bool batch = false;
  long long task = -1, pending = 0;  // the batch's subproblem and size
  Writer texts{MessageType::Solution};
  Clock::time_point since;  // when the batch's first solution came
};
WorkerState *worker = nullptr;

// A batch is sent when it holds kBatchBytes of text, when it is kBatchAge
// old at a look at the link, and before the subproblem's end is reported.
constexpr size_t kBatchBytes = 1 << 15;
constexpr auto kBatchAge = std::chrono::milliseconds(20);

void flush(WorkerState &w, long long objective = 0) {
  if (w.pending == 0) return;
  Writer m(MessageType::Solution);
  m.integer(w.task).integer(objective).integer(w.pending);
  m.message().payload += w.texts.message().payload;
  w.texts.message().payload.clear();
  w.pending = 0;
  if (!w.link->send(m.message())) w.stop = true;
}

void tighten(WorkerState &w, long long b) {
  if (better(*w.model, b, w.bound.load(std::memory_order_relaxed)))
    w.bound.store(b, std::memory_order_relaxed);
}

// A message during a subproblem or between two: a new bound or a stop.
void take(WorkerState &w, const Message &m) {
  if (m.type == MessageType::Stop) {
    w.stop = true;
  } else if (m.type == MessageType::Bound) {
    Reader r(m);
    long long b = r.integer();
    if (r.ok()) tighten(w, b);
  }
}

// The link is looked at every kPollPeriod asks: a system call at every node
// would cost more than many nodes.
constexpr int kPollPeriod = 64;

bool workerStop() {
  WorkerState &w = *worker;
  if (!w.stop && --w.untilPoll <= 0) {
    w.untilPoll = kPollPeriod;
    if (w.pending && Clock::now() - w.since >= kBatchAge) flush(w);
    Message m;
    int got;
    while (!w.stop && (got = w.link->receive(m, false)) != 0) {
      if (got < 0)
        w.stop = true;
      else
        take(w, m);
    }
  }
  return w.stop || (w.baseStop && w.baseStop());
}

void sendSolution(void *data, const std::string &text, long long objective) {
  WorkerState &w = *worker;
  if (w.pending == 0) w.since = Clock::now();
  w.task = *static_cast<long long *>(data);
  w.texts.text(text);
  ++w.pending;
  if (!w.batch || w.texts.message().payload.size() >= kBatchBytes) flush(w, objective);
}

}  // namespace

void runWorker(WorkerLink &link, Builder &model, const SearchOptions &options, Verifier *verifier) {
  WorkerState state;
  state.link = &link;
  state.model = &model;
  state.baseStop = options.stop;
  state.bound.store(noBound(model));
  state.batch = options.all && model.goal == SolveItem::Satisfy;
  worker = &state;
  SearchOptions own = options;
  own.stop = workerStop;
  own.quiet = true;
  own.verbose = false;  // the master reports on the workers
  Search first(model, own);  // the weighted degrees every subproblem starts from
  Message m;
  while (!state.stop && link.receive(m, true) > 0) {
    if (m.type != MessageType::Task) {
      take(state, m);
      continue;
    }
    Reader r(m);
    long long index = r.integer();
    tighten(state, r.integer());
    std::vector<Decision> prefix((size_t)std::max(0LL, r.integer()));
    for (Decision &d : prefix) {
      d.var = (int)r.integer();
      d.rel = (Rel)r.integer();
      d.value = (int)r.integer();
    }
    if (!r.ok()) break;
    // Each subproblem starts from the root with a fresh search: what one
    // learns (weights, no-goods under its prefix) holds there only, and the
    // order of its solutions does not depend on what the worker did before.
    // The no-good set of its restarts lives in this context.
    int root = cs_saveContext();
    Search search(model, own);
    search.setPrefix(std::move(prefix));
    search.setSink({sendSolution, &index});
    search.setExternalBound(&state.bound);
    search.setVerifier(verifier);
    search.sameStartAs(first);
    Search::Outcome out = search.run();
    cs_restoreContextUntil(root);
    flush(state);
    Writer done(MessageType::Done);
    done.integer(index).integer(out == Search::Outcome::Exhausted && !state.stop);
    putStats(done, search.stats());
    done.integer(search.verifyFailed());
    if (!link.send(done.message())) break;
  }
  worker = nullptr;
}

// ---- Master -------------------------------------------------------------------

namespace {

class Master {
 public:
  Master(MasterLink &link, Builder &model, const SearchOptions &options,
         const ParallelOptions &parallel, bool (*stop)())
      : link_(link), m_(model), o_(options), p_(parallel), stop_(stop),
        out_(model.goal != SolveItem::Satisfy && !options.all), workers_(link.count()) {
    optimising_ = model.goal != SolveItem::Satisfy;
    best_ = noBound(model);
    if (options.maxSolutions > 0)
      limit_ = options.maxSolutions;
    else if (!optimising_ && !options.all)
      limit_ = 1;
  }

  int run(std::vector<std::vector<Decision>> subproblems, double initTime);

 private:
  enum class State { Pending, Running, Done };
  struct Task {
    std::vector<Decision> prefix;
    State state = State::Pending;
    bool covered = false;
    long long found = 0;              // solutions taken, printed or held
    std::vector<std::string> held;    // found before their turn (--deterministic)
    // Against a re-run after a lost worker: how many solutions with each
    // text (by hash) were taken, and how many the current run sent. Two
    // solutions may print alike (they differ on variables not printed), so
    // these are counts.
    std::unordered_map<size_t, long long> taken, sent;
  };
  struct Worker {
    bool alive = true;
    long long task = -1;
    long long tasks = 0;
    SearchStats stats;
  };

  MasterLink &link_;
  Builder &m_;
  const SearchOptions &o_;
  const ParallelOptions &p_;
  bool (*stop_)();
  StdoutSink out_;
  std::vector<Task> tasks_;
  std::vector<Worker> workers_;
  bool optimising_ = false, limitReached_ = false, verifyFailed_ = false;
  long long limit_ = -1;  // solutions wanted, -1 for every one
  long long taken_ = 0;   // solutions printed (or kept, optimising without -a)
  long long best_ = 0;
  size_t front_ = 0;      // --deterministic: the first subproblem not done

  bool busy() const {
    for (const Worker &w : workers_)
      if (w.alive && w.task >= 0) return true;
    return false;
  }
  int alive() const {
    int n = 0;
    for (const Worker &w : workers_) n += w.alive;
    return n;
  }

  // Prints one or more solutions' texts, at once.
  void print(const std::string &texts, long long objective) {
    SolutionSink s = out_.sink();
    s.solution(s.data, texts, objective);
  }

  // A solution taken: true while more are wanted.
  bool count() {
    ++taken_;
    if (limit_ > 0 && taken_ >= limit_) limitReached_ = true;
    return !limitReached_;
  }

  // --deterministic: the held solutions of the subproblems whose turn came.
  void advance() {
    std::string texts;
    while (front_ < tasks_.size() && !limitReached_) {
      Task &t = tasks_[front_];
      for (size_t i = 0; i < t.held.size(); ++i) {
        texts += t.held[i];
        if (!count()) break;
      }
      t.held.clear();
      if (t.state != State::Done) break;
      ++front_;
    }
    if (!texts.empty()) print(texts, 0);
  }

  // The next subproblem to hand out: the first pending one, in search
  // order; with --deterministic and a solution limit, none past the point
  // where the solutions found before it already reach the limit.
  long long next() const {
    long long count = 0;
    for (size_t k = 0; k < tasks_.size(); ++k) {
      if (tasks_[k].state == State::Pending) return (long long)k;
      count += tasks_[k].found;
      if (p_.deterministic && limit_ > 0 && count >= limit_) return -1;
    }
    return -1;
  }

  void handOut() {
    for (size_t w = 0; w < workers_.size(); ++w) {
      if (!workers_[w].alive || workers_[w].task >= 0) continue;
      long long k = next();
      if (k < 0) return;
      Writer msg(MessageType::Task);
      msg.integer(k).integer(best_).integer((long long)tasks_[k].prefix.size());
      for (const Decision &d : tasks_[k].prefix) msg.integer(d.var).integer((int)d.rel).integer(d.value);
      if (!link_.send((int)w, msg.message())) {
        lost((int)w);
        continue;
      }
      tasks_[k].state = State::Running;
      workers_[w].task = k;
      ++workers_[w].tasks;
    }
  }

  void lost(int w) {
    Worker &wk = workers_[w];
    if (!wk.alive) return;
    wk.alive = false;
    if (wk.task >= 0 && !limitReached_ && !(stop_ && stop_())) {
      std::fprintf(stderr, "%s: worker %d %s; its subproblem %lld is searched again\n", o_.program,
                   w + 1, link_.fate(w).c_str(), wk.task);
      tasks_[wk.task].state = State::Pending;
      tasks_[wk.task].sent.clear();
    }
    wk.task = -1;
  }

  // One solution, or (enumerating) a batch of them, from worker w.
  void solution(int w, const Message &msg) {
    Reader r(msg);
    long long k = r.integer(), objective = r.integer(), n = r.integer();
    if (!r.ok() || k < 0 || k >= (long long)tasks_.size() || limitReached_) return;
    if (optimising_) {
      std::string text = r.text();
      if (!r.ok() || !better(m_, objective, best_)) return;  // another worker found better meanwhile
      best_ = objective;
      for (size_t o = 0; o < workers_.size(); ++o)
        if (workers_[o].alive && (int)o != w &&
            !link_.send((int)o, Writer(MessageType::Bound).integer(best_).message()))
          lost((int)o);
      print(text, objective);
      count();
      return;
    }
    Task &t = tasks_[k];
    std::string texts;
    for (long long i = 0; i < n && !limitReached_; ++i) {
      std::string text = r.text();
      if (!r.ok()) break;
      size_t h = std::hash<std::string>()(text);
      long long &mine = t.sent[h], &before = t.taken[h];
      if (++mine <= before) continue;  // taken from an earlier run of the subproblem
      before = mine;
      ++t.found;
      if (p_.deterministic && (size_t)k != front_) {
        t.held.push_back(std::move(text));
      } else {
        texts += text;
        count();
      }
    }
    if (!texts.empty()) print(texts, 0);
  }

  void done(int w, const Message &msg) {
    Reader r(msg);
    long long k = r.integer();
    bool covered = r.integer() != 0;
    SearchStats s = getStats(r);
    if (r.integer()) verifyFailed_ = true;
    if (!r.ok() || k != workers_[w].task) return;
    addStats(workers_[w].stats, s);
    workers_[w].task = -1;
    tasks_[k].state = State::Done;
    tasks_[k].covered = covered;
    tasks_[k].taken.clear();
    tasks_[k].sent.clear();
    if (p_.deterministic) advance();
  }

  void printWorkers() const {
    for (size_t w = 0; w < workers_.size(); ++w) {
      const Worker &wk = workers_[w];
      std::fprintf(stderr,
                   "%s: worker %zu: subproblems=%lld nodes=%lld failures=%lld solutions=%lld "
                   "restarts=%lld peakDepth=%lld%s\n",
                   o_.program, w + 1, wk.tasks, wk.stats.nodes, wk.stats.fails, wk.stats.solutions,
                   wk.stats.restarts, wk.stats.peakDepth, wk.alive ? "" : " (lost)");
    }
  }
};

int Master::run(std::vector<std::vector<Decision>> subproblems, double initTime) {
  Clock::time_point start = Clock::now();
  tasks_.resize(subproblems.size());
  for (size_t k = 0; k < subproblems.size(); ++k) tasks_[k].prefix = std::move(subproblems[k]);
  bool stopped = false;
  for (;;) {
    if (stop_ && stop_()) {
      stopped = true;
      break;
    }
    handOut();
    if (limitReached_ || !busy()) break;
    Message msg;
    int w = link_.receive(msg, 50);
    if (w <= -2)
      lost(-2 - w);
    else if (w >= 0 && msg.type == MessageType::Solution)
      solution(w, msg);
    else if (w >= 0 && msg.type == MessageType::Done)
      done(w, msg);
    if (alive() == 0) break;
  }
  // The workers still searching end their subproblem and report.
  for (size_t w = 0; w < workers_.size(); ++w)
    if (workers_[w].alive && !link_.send((int)w, Message{MessageType::Stop, {}})) lost((int)w);
  Clock::time_point grace = Clock::now() + std::chrono::seconds(5);
  while (busy() && Clock::now() < grace) {
    Message msg;
    int w = link_.receive(msg, 50);
    if (w <= -2)
      workers_[-2 - w].alive = false;
    else if (w >= 0 && msg.type == MessageType::Done)
      done(w, msg);
  }
  bool complete = !stopped && !limitReached_;
  for (const Task &t : tasks_) complete = complete && t.state == State::Done && t.covered;
  // Without a solution inside the default range there may be one outside.
  if (complete && taken_ == 0 && m_.defaultRanged) {
    std::fprintf(stderr,
                 "%s: warning: no solution with the unbounded variables inside the default range; "
                 "there may be one outside it (see --default-range)\n",
                 o_.program);
    complete = false;
  }
  int status = 0;
  if (alive() == 0 && !complete && !stopped && !limitReached_) {
    std::fprintf(stderr, "%s: every worker was lost\n", o_.program);
    status = 1;
  }
  SearchStats total;
  for (const Worker &w : workers_) addStats(total, w.stats);
  long long checked = total.solutions;  // by the workers, some never printed
  total.solutions = taken_;
  total.hasBest = optimising_ && taken_ > 0;
  total.bestObjective = best_;
  double solveTime = std::chrono::duration<double>(Clock::now() - start).count();
  printEnd(out_, total, complete, optimising_, p_.statistics, initTime, solveTime);
  if (p_.statistics) {
    std::printf("%%%%%%mzn-stat: workers=%zu\n%%%%%%mzn-stat: subproblems=%zu\n%%%%%%mzn-stat-end\n",
                workers_.size(), tasks_.size());
    std::fflush(stdout);
  }
  if (o_.verbose) printWorkers();
  if (verifyFailed_) {
    std::fprintf(stderr, "%s: a printed solution violates the model\n", o_.program);
    return 3;
  }
  if (p_.verify)
    std::fprintf(stderr, "%s: verify: %lld solution(s) checked, each satisfies every constraint\n",
                 o_.program, checked);
  return status;
}

// Deepens the decomposition until it has `target` subproblems or the
// search tree ends above the depth.
std::vector<std::vector<Decision>> decompose(Search &search, size_t target) {
  std::vector<std::vector<Decision>> found;
  for (int depth = 1; depth <= 62; ++depth) {
    found = search.decompose(depth);
    if (found.size() >= target || search.stats().peakDepth < depth) break;
  }
  return found;
}

}  // namespace

int runMaster(MasterLink &link, Search &decomposer, Builder &model, const SearchOptions &options,
              const ParallelOptions &parallel, bool (*stop)(), double initTime) {
  // --deterministic decomposes alike for any number of workers, so that
  // every run meets the same first solution.
  size_t target = parallel.deterministic ? 1024 : (size_t)parallel.perWorker * (size_t)link.count();
  Master master(link, model, options, parallel, stop);
  return master.run(decompose(decomposer, target), initTime);
}

// ---- Forked workers -----------------------------------------------------------

namespace {

// Whole frames over a stream socket: a type byte, a 32-bit length, the
// payload.
template <typename WhileBlocked>
bool writeAll(int fd, const char *p, size_t n, WhileBlocked whileBlocked) {
  while (n > 0) {
    ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k > 0) {
      p += k;
      n -= (size_t)k;
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    whileBlocked();
  }
  return true;
}

bool readAll(int fd, char *p, size_t n) {
  while (n > 0) {
    ssize_t k = ::read(fd, p, n);
    if (k > 0) {
      p += k;
      n -= (size_t)k;
    } else if (k == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

std::string frame(const Message &m) {
  std::string f(5, '\0');
  f[0] = (char)m.type;
  uint32_t n = (uint32_t)m.payload.size();
  std::memcpy(&f[1], &n, 4);
  return f + m.payload;
}

bool readFrame(int fd, Message &m) {
  char head[5];
  if (!readAll(fd, head, 5)) return false;
  uint32_t n;
  std::memcpy(&n, head + 1, 4);
  m.type = (MessageType)head[0];
  m.payload.resize(n);
  return readAll(fd, m.payload.data(), n);
}

bool readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

class SocketWorkerLink : public WorkerLink {
 public:
  explicit SocketWorkerLink(int fd) : fd_(fd) {}
  // While a send waits for room, the master's messages are read (and kept),
  // so that the master never waits on a worker that waits on it.
  bool send(const Message &m) override {
    std::string f = frame(m);
    return writeAll(fd_, f.data(), f.size(), [this] {
      pollfd p{fd_, POLLIN | POLLOUT, 0};
      if (::poll(&p, 1, -1) > 0 && (p.revents & POLLIN)) {
        Message in;
        if (readFrame(fd_, in)) inbox_.push_back(std::move(in));
      }
    });
  }
  int receive(Message &m, bool wait) override {
    if (!inbox_.empty()) {
      m = std::move(inbox_.front());
      inbox_.pop_front();
      return 1;
    }
    if (!wait && !readable(fd_, 0)) return 0;
    return readFrame(fd_, m) ? 1 : -1;
  }

 private:
  int fd_;
  std::deque<Message> inbox_;
};

class SocketMasterLink : public MasterLink {
 public:
  SocketMasterLink(std::vector<int> fds, std::vector<pid_t> pids)
      : fds_(std::move(fds)), pids_(std::move(pids)), fates_(fds_.size()) {}
  int count() const override { return (int)fds_.size(); }
  bool send(int w, const Message &m) override {
    if (fds_[w] < 0) return false;
    std::string f = frame(m);
    return writeAll(fds_[w], f.data(), f.size(), [fd = fds_[w]] {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    });
  }
  int receive(Message &m, int timeoutMs) override {
    std::vector<pollfd> ps;
    std::vector<int> who;
    size_t n = fds_.size();
    for (size_t i = 0; i < n; ++i) {
      size_t w = (next_ + i) % n;  // each worker in turn goes first
      if (fds_[w] >= 0) {
        ps.push_back({fds_[w], POLLIN, 0});
        who.push_back((int)w);
      }
    }
    if (ps.empty() || ::poll(ps.data(), ps.size(), timeoutMs) <= 0) return -1;
    for (size_t i = 0; i < ps.size(); ++i) {
      if (!ps[i].revents) continue;
      int w = who[i];
      next_ = (size_t)w + 1;
      if (readFrame(fds_[w], m)) return w;
      close(w);
      return -2 - w;
    }
    return -1;
  }
  std::string fate(int w) override { return fates_[w].empty() ? "stopped" : fates_[w]; }
  // Closes the socket of worker w and reaps it.
  void close(int w) {
    if (fds_[w] < 0) return;
    ::close(fds_[w]);
    fds_[w] = -1;
    int status = 0;
    if (waitpid(pids_[w], &status, 0) == pids_[w]) {
      char text[64];
      if (WIFSIGNALED(status))
        std::snprintf(text, sizeof text, "was killed by signal %d", WTERMSIG(status));
      else
        std::snprintf(text, sizeof text, "exited with status %d", WEXITSTATUS(status));
      fates_[w] = text;
    }
    pids_[w] = -1;
  }
  // The end: every socket closed (a worker reads that as stop), every
  // worker reaped, killed when it lingers.
  void closeAll() {
    for (int &fd : fds_)
      if (fd >= 0) ::close(fd), fd = -1;
    Clock::time_point until = Clock::now() + std::chrono::seconds(2);
    for (pid_t &pid : pids_) {
      if (pid < 0) continue;
      while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() >= until) {
          kill(pid, SIGKILL);
          waitpid(pid, nullptr, 0);
          break;
        }
        usleep(1000);
      }
      pid = -1;
    }
  }

 private:
  std::vector<int> fds_;
  std::vector<pid_t> pids_;
  std::vector<std::string> fates_;
  size_t next_ = 0;
};

}  // namespace

int runForked(int n, Search &decomposer, Builder &model, const SearchOptions &options,
              const ParallelOptions &parallel, Verifier *verifier, double initTime) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<int> fds;
  std::vector<pid_t> pids;
  pid_t master = getpid();
  for (int i = 0; i < n; ++i) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) break;
    pid_t pid = fork();
    if (pid < 0) {
      ::close(sv[0]);
      ::close(sv[1]);
      break;
    }
    if (pid == 0) {
      // The worker: the interrupt of a terminal reaches the master, which
      // stops everyone; a worker whose master is gone dies with it.
      ::close(sv[0]);
      for (int fd : fds) ::close(fd);
      std::signal(SIGINT, SIG_IGN);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != master) _exit(1);
      SocketWorkerLink link(sv[1]);
      runWorker(link, model, options, verifier);
      std::fflush(stderr);
      _exit(0);  // nothing of the master's (buffers, exit handlers) runs twice
    }
    ::close(sv[1]);
    fds.push_back(sv[0]);
    pids.push_back(pid);
  }
  if (fds.empty()) {
    std::fprintf(stderr, "%s: cannot start a worker: %s\n", options.program, std::strerror(errno));
    return 1;
  }
  if ((int)fds.size() < n)
    std::fprintf(stderr, "%s: warning: %zu workers started of %d\n", options.program, fds.size(), n);
  SocketMasterLink link(std::move(fds), std::move(pids));
  int status = runMaster(link, decomposer, model, options, parallel, options.stop, initTime);
  link.closeAll();
  return status;
}

}  // namespace fzn
