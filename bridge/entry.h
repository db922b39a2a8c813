// The program: the banner, then poll cycles until one of them fails or the program is asked to
// end.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace vantrel {

// 0 while the run may go on; otherwise the exit status that a request to end asks for.
using StopRequest = std::function<int()>;

// Writes the banner to output and runs cycles through host, each writing what it printed to
// output, until one returns nonzero, and returns that value. Between cycles it asks
// stopRequest, and ends with the status it gives; a cycle in progress always runs to its end
// first. An exception out of a cycle (its lock already given back) is reported in one line on
// standard error and returns InternalErrorExit.
int runBridge(HostObjects& host, OutputSink& output, const StopRequest& stopRequest);

}  // namespace vantrel
