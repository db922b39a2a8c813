// The program: the banner, then poll cycles until one of them fails.
#pragma once

#include "bridge/host_objects.h"

namespace vantrel {

// The exit status when a bounds check stopped a cycle. It is distinct from every CycleResult.
inline constexpr int InternalErrorExit = 3;

// Prints the banner and runs cycles through host until one returns nonzero, and returns that
// value. An exception out of a cycle (its lock already given back) is reported in one line on
// standard error and returns InternalErrorExit.
int runBridge(HostObjects& host);

}  // namespace vantrel
