// What fzn-qorv prints on standard output, in the format MiniZinc reads: a
// solution's text, the status line that ends the output, the statistics.
#pragma once

#include <string>

#include "fzn_model.h"
#include "fzn_search.h"

namespace fzn {

// The current (fixed) values of the output items, one line each, then the
// separator "----------".
std::string solutionText(const Builder &model);

// Standard output as the search's sink: every solution printed at once, or,
// when optimising without -a, only the best one, printed by printEnd.
class StdoutSink {
 public:
  explicit StdoutSink(bool keepBest) : keepBest_(keepBest) {}
  SolutionSink sink() { return {&StdoutSink::take, this}; }

 private:
  friend void printEnd(StdoutSink &, const SearchStats &, bool, bool, bool, double, double);
  static void take(void *self, const std::string &text, long long objective);
  std::string best_;
  bool keepBest_;
};

// Ends the output: the kept best solution, then "==========" when the run
// was complete and found a solution, "=====UNSATISFIABLE=====" when it was
// complete without one, "=====UNKNOWN=====" when incomplete without one;
// then, with statistics, the statistics in MiniZinc's format.
void printEnd(StdoutSink &out, const SearchStats &stats, bool complete, bool optimising,
              bool statistics, double initTime, double solveTime);

}  // namespace fzn
