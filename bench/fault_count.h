// The process's page faults so far, for benchmarks that report faults per iteration.
#pragma once

#include <cstdint>

namespace vantrel::bench {

// Minor page faults of this process since it started (getrusage's ru_minflt).
std::int64_t minorFaults();

}  // namespace vantrel::bench
