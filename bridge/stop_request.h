// Requests from outside to end the program: a signal on Linux, a console control event on
// Windows, and standard output going away under it. A request is only noted when it arrives,
// and cuts short an alertable wait for the lock (HostObjects::WaitForSingleObjectEx); the loop
// takes it between cycles, so the program never ends inside the locked region, and it ends by
// returning from main, each finished cycle's output written by then. (On Windows, a loop stuck
// in a write that nobody reads is ended from the handler instead, outside the locked region.)
//
// The bridge and the stand-in player both use this: each program's loops ask stopRequested.
#pragma once

namespace vantrel {

// How a program takes a request that its loop does not come round to: the bridge's loop can
// only be held up by a write that nobody reads, and that program is better ended outside the
// locked region than left waiting; the stand-in's loops always come round, and end by removing
// the player's objects, which must not be cut short.
enum class StuckLoop {
  Wait,  // let the loop end by itself, however long that takes
  End,   // Windows: end the process a second after the request, once it neither owns nor waits
         // for the lock (on Linux a blocked write gives way to the request by itself)
};

// Installs the handlers. Called once, before the first cycle, on the thread whose waits a
// request is to cut short.
void catchStopRequests(StuckLoop stuckLoop = StuckLoop::Wait);

// 0 while nothing asks the program to end; otherwise the exit status for the first request
// that came. Later requests do not change it.
int stopRequested();

}  // namespace vantrel
