#include "fzn_mpi.h"

#include <chrono>
#include <cstdio>
#include <mpi.h>
#include <thread>

namespace fzn {

namespace {

// A message is one MPI message: its type is the tag, its payload the bytes.
void sendTo(int rank, const Message &m) {
  MPI_Send(m.payload.data(), (int)m.payload.size(), MPI_BYTE, rank, (int)m.type, MPI_COMM_WORLD);
}

// Receives the message a probe found.
int take(MPI_Status &probed, Message &m) {
  int n = 0;
  MPI_Get_count(&probed, MPI_BYTE, &n);
  m.type = (MessageType)probed.MPI_TAG;
  m.payload.resize((size_t)n);
  MPI_Recv(m.payload.data(), n, MPI_BYTE, probed.MPI_SOURCE, probed.MPI_TAG, MPI_COMM_WORLD,
           MPI_STATUS_IGNORE);
  return probed.MPI_SOURCE;
}

// A rank that dies ends the whole job under MPI's default error handler,
// so no worker is ever reported gone here.
class MpiMasterLink : public MasterLink {
 public:
  explicit MpiMasterLink(int ranks) : workers_(ranks - 1) {}
  int count() const override { return workers_; }
  bool send(int w, const Message &m) override {
    sendTo(w + 1, m);
    return true;
  }
  // MPI has no wait with a time limit: probe, and sleep a little between
  // probes.
  int receive(Message &m, int timeoutMs) override {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int flag = 0;
      MPI_Status st;
      MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &st);
      if (flag) return take(st, m) - 1;
      if (std::chrono::steady_clock::now() >= until) return -1;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

 private:
  int workers_;
};

class MpiWorkerLink : public WorkerLink {
 public:
  bool send(const Message &m) override {
    sendTo(0, m);
    return true;
  }
  int receive(Message &m, bool wait) override {
    int flag = 1;
    MPI_Status st;
    if (wait)
      MPI_Probe(0, MPI_ANY_TAG, MPI_COMM_WORLD, &st);
    else
      MPI_Iprobe(0, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &st);
    if (!flag) return 0;
    take(st, m);
    return 1;
  }
};

}  // namespace

int mpiStart(int *argc, char ***argv) {
  MPI_Init(argc, argv);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  if (rank != 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
  }
  return rank;
}

void mpiEnd() { MPI_Finalize(); }

int runMpi(Search &decomposer, Builder &model, const SearchOptions &options,
           const ParallelOptions &parallel, Verifier *verifier, double initTime) {
  int rank = 0, ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  if (ranks < 2) {
    std::fprintf(stderr, "%s: needs at least two processes (mpiexec -n 2 or more): a master and a worker\n",
                 options.program);
    return 2;
  }
  if (rank != 0) {
    MpiWorkerLink link;
    runWorker(link, model, options, verifier);
    return 0;
  }
  MpiMasterLink link(ranks);
  return runMaster(link, decomposer, model, options, parallel, options.stop, initTime);
}

}  // namespace fzn
