/*
 * Turns the current values of the output items into text and writes such texts to standard output.
 * Since a solution is handed over as a finished string, the sink can hold it after the variables
 * have changed, until printEnd writes it ahead of the status line.
 */
#include "fzn_output.h"

#include <cstdio>
#include <sstream>

namespace fzn {

std::string solutionText(const Builder &model) {
  std::ostringstream s;
  for (const Output &o : model.outputs) {
    auto show = [&](const Item &i) {
      long long v = i.var ? cs_getValue(i.var) : i.value;
      if (o.isBool)
        s << (v ? "true" : "false");
      else
        s << v;
    };
    s << o.name << " = ";
    if (o.isArray) {
      // Two dimensions 1..2 and 1..3 give "array2d(1..2, 1..3, [".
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
  return s.str();
}

void StdoutSink::take(void *self, const std::string &text, long long) {
  StdoutSink &out = *static_cast<StdoutSink *>(self);
  if (out.keepBest_) {
    // The last text wins without comparing objectives, so callers must pass only improving
    // solutions.
    out.best_ = text;
    return;
  }
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void printEnd(StdoutSink &out, const SearchStats &stats, bool complete, bool optimising,
              bool statistics, double initTime, double solveTime) {
  // Empty unless keepBest_ is set, so solutions already printed are not repeated.
  if (!out.best_.empty()) std::fputs(out.best_.c_str(), stdout);
  // An incomplete run that found solutions gets no status line.
  if (stats.solutions == 0)
    std::puts(complete ? "=====UNSATISFIABLE=====" : "=====UNKNOWN=====");
  else if (complete)
    std::puts("==========");
  if (statistics) {
    // printf halves the six percent signs to three; the puts below takes its three literally.
    std::printf("%%%%%%mzn-stat: nodes=%lld\n", stats.nodes);
    std::printf("%%%%%%mzn-stat: failures=%lld\n", stats.fails);
    std::printf("%%%%%%mzn-stat: solutions=%lld\n", stats.solutions);
    std::printf("%%%%%%mzn-stat: restarts=%lld\n", stats.restarts);
    std::printf("%%%%%%mzn-stat: peakDepth=%lld\n", stats.peakDepth);
    if (optimising && stats.solutions)
      std::printf("%%%%%%mzn-stat: objective=%lld\n", stats.bestObjective);
    std::printf("%%%%%%mzn-stat: initTime=%.6f\n", initTime);
    std::printf("%%%%%%mzn-stat: solveTime=%.6f\n", solveTime);
    std::puts("%%%mzn-stat-end");
  }
  std::fflush(stdout);
}

}  // namespace fzn
