// fzn-qorv-mpi: the parallel search of fzn_parallel.h with MPI ranks as
// workers. Every rank reads and builds the model; rank 0 is the master and
// alone prints, the others are workers.
#pragma once

#include "fzn_parallel.h"

namespace fzn {

// MPI_Init; the rank of this process. The ranks other than 0 print
// nothing: their standard output and error go to /dev/null.
int mpiStart(int *argc, char ***argv);
// MPI_Finalize.
void mpiEnd();

// The master on rank 0, a worker on every other rank. Returns the exit
// status (rank 0's; 0 on the workers).
int runMpi(Search &decomposer, Builder &model, const SearchOptions &options,
           const ParallelOptions &parallel, Verifier *verifier, double initTime);

}  // namespace fzn
