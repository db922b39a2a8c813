// The main of every benchmark program: the usual flags, and the report with its floor summary on
// standard output. (The bridge's lines never reach it: the cycle writes them to the output it is
// given.)
#pragma once

#include <vector>

#include "bench/floor_reporter.h"

namespace vantrel::bench {

int runBenchmarks(int argc, char** argv, std::vector<FloorTarget> targets);

}  // namespace vantrel::bench
