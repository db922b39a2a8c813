// The console report of a benchmark run, followed by a summary of the benchmarks that time
// some work beside its floor (the system calls it cannot avoid, timed in the same iterations):
// the median time of each, their ratio, and the ratio the work must stay within.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace vantrel::bench {

// The counters a benchmark beside its floor reports, in microseconds per iteration.
inline constexpr char WorkCounter[] = "work_us";
inline constexpr char FloorCounter[] = "floor_us";
inline constexpr char RatioCounter[] = "ratio";

struct FloorTarget {
  std::string benchmark;  // the name it was registered with, e.g. "cycle/registry:full"
  double ratio;           // the ratio work / floor must not exceed; 0 for none
};

class FloorReporter : public benchmark::ConsoleReporter {
 public:
  explicit FloorReporter(std::vector<FloorTarget> targets);

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  std::vector<FloorTarget> targets_;
  // Per benchmark, the counters of its run, or of the median over its repetitions.
  std::map<std::string, benchmark::UserCounters> counters_;
};

}  // namespace vantrel::bench
