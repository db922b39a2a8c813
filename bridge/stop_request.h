// Requests from outside to end the program: a signal on Linux, a console control event on
// Windows, and standard output going away under it. A request is only noted when it arrives;
// the loop takes it between cycles, so the program never ends inside the locked region, and it
// ends by returning from main, each finished cycle's output written by then.
#pragma once

namespace vantrel {

// Installs the handlers. Called once, before the first cycle.
void catchStopRequests();

// 0 while nothing asks the program to end; otherwise the exit status for the first request
// that came. Later requests do not change it.
int stopRequested();

}  // namespace vantrel
