// Parallel search of fzn-qorv: embarrassingly parallel search over
// processes. A master splits the search order into subproblems (decision
// prefixes, in search order) and hands them to workers, each a process with
// its own copy of the model; it alone prints, and it passes the best
// objective found to every worker.
//
// The master and the workers talk through links that carry framed
// messages: over socket pairs to forked workers (fzn-qorv -p N), or over
// MPI (fzn-qorv-mpi).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fzn_model.h"
#include "fzn_search.h"
#include "fzn_verify.h"

namespace fzn {

enum class MessageType : uint8_t {
  // Master to worker.
  Task = 1,   // index, objective bound, prefix
  Bound = 2,  // the best objective known
  Stop = 3,   // end the current subproblem and leave
  // Worker to master.
  Solution = 4,  // index, objective, count, texts (several only when enumerating)
  Done = 5,      // index, whether the subproblem was covered, statistics
};

struct Message {
  MessageType type = MessageType::Stop;
  std::string payload;
};

// Payload encoding: 64-bit integers in the machines' own byte order (the
// processes of one run are one program on one kind of machine) and
// length-prefixed strings.
class Writer {
 public:
  explicit Writer(MessageType type) { m_.type = type; }
  Writer &integer(long long v);
  Writer &text(const std::string &s);
  Message &message() { return m_; }

 private:
  Message m_;
};

class Reader {
 public:
  explicit Reader(const Message &m) : p_(m.payload) {}
  long long integer();
  std::string text();
  bool ok() const { return ok_; }  // false once a read ran past the end

 private:
  const std::string &p_;
  size_t at_ = 0;
  bool ok_ = true;
};

// The master's side: workers numbered 0..count()-1.
class MasterLink {
 public:
  virtual ~MasterLink() = default;
  virtual int count() const = 0;
  // False when the worker is gone.
  virtual bool send(int worker, const Message &m) = 0;
  // Waits at most timeoutMs for a message from any worker: the worker's
  // number with *m filled, -1 on time-out, or -2 - w when worker w is gone
  // (reported once per worker).
  virtual int receive(Message &m, int timeoutMs) = 0;
  // What the worker's end was, when it is gone ("killed by signal 9").
  virtual std::string fate(int /*worker*/) { return "gone"; }
};

// A worker's side.
class WorkerLink {
 public:
  virtual ~WorkerLink() = default;
  virtual bool send(const Message &m) = 0;
  // 1 with *m filled, 0 when nothing is there (without wait), -1 when the
  // master is gone.
  virtual int receive(Message &m, bool wait) = 0;
};

struct ParallelOptions {
  bool deterministic = false;  // solutions in the order of the subproblems
  bool statistics = false;     // -s
  bool verify = false;         // --verify: the workers check every solution
  int perWorker = 30;          // subproblems per worker
};

// The master: decomposes the search of `decomposer`, hands the subproblems
// out, prints the solutions and the end of the output. Returns the exit
// status: 0; 1 when every worker was lost; 3 when --verify found a printed
// solution that violates the model.
int runMaster(MasterLink &link, Search &decomposer, Builder &model, const SearchOptions &options,
              const ParallelOptions &parallel, bool (*stop)(), double initTime);

// A worker: runs subproblems until told to stop or the master is gone.
// options.stop is the process's own stop test (signal, time limit).
void runWorker(WorkerLink &link, Builder &model, const SearchOptions &options, Verifier *verifier);

// -p N on one machine: forks n workers over the built model (the library's
// state is the process's, so each child owns an identical solver), runs
// the master in this process, and reaps the workers.
int runForked(int n, Search &decomposer, Builder &model, const SearchOptions &options,
              const ParallelOptions &parallel, Verifier *verifier, double initTime);

}  // namespace fzn
