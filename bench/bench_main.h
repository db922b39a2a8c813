// The main of every benchmark program: the usual flags, stdout diverted to /dev/null for the
// bridge's printing, and the report with its floor summary on the original stdout.
#pragma once

#include <vector>

#include "bench/floor_reporter.h"

namespace vantrel::bench {

int runBenchmarks(int argc, char** argv, std::vector<FloorTarget> targets);

}  // namespace vantrel::bench
