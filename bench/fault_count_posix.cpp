/*
 * Takes the count from getrusage, and gives 0 if that fails.
 */
#include <sys/resource.h>

#include "bench/fault_count.h"

namespace vantrel::bench {

std::int64_t minorFaults() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return usage.ru_minflt;
}

}  // namespace vantrel::bench
