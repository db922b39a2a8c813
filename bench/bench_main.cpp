#include "bench/bench_main.h"

#include <benchmark/benchmark.h>

#include <utility>

namespace vantrel::bench {

int runBenchmarks(int argc, char** argv, std::vector<FloorTarget> targets) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FloorReporter reporter(std::move(targets));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace vantrel::bench
