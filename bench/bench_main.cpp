#include "bench/bench_main.h"

#include <benchmark/benchmark.h>

#include <utility>

#include "bench/stdout_diversion.h"

namespace vantrel::bench {

int runBenchmarks(int argc, char** argv, std::vector<FloorTarget> targets) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::ostream& report = divertStdoutToNull();
  FloorReporter reporter(std::move(targets));
  reporter.SetOutputStream(&report);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace vantrel::bench
