// Requests from outside to end the program: a signal on Linux, a console control event on
// Windows, and standard output going away under it. A request is only noted when it arrives,
// and cuts short an alertable wait for the lock (HostObjects::WaitForSingleObjectEx); the loop
// takes it between cycles, so the program never ends inside the locked region, and it ends by
// returning from main, each finished cycle's output written by then. (On Windows, a loop stuck
// in a write that nobody reads is ended from the handler instead, outside the locked region.)
//
// The bridge and the stand-in player use this, and so does the library's opt-in
// catchStopSignals (vantrel-connect's): each program's loops ask stopRequested.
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

// Whether a broken pipe is a request to end. The bridge's and the stand-in's only pipe is their
// standard output, whose reader gone ends them; a library's program may write to pipes and
// sockets of its own, whose end is no reason to stop its endpoints.
enum class BrokenPipe {
  Request,  // Linux: SIGPIPE is caught as a request with 141
  Leave,    // SIGPIPE keeps whatever action the program gave it
};

// Installs the handlers. Called once, before the first cycle, on the thread whose waits a
// request is to cut short. On Linux: SIGINT, SIGQUIT, SIGTERM, SIGHUP (and SIGPIPE, unless
// left) become requests, except that SIGINT, SIGQUIT and SIGHUP stay ignored when they were
// ignored at start (a background job of a shell, nohup); the signals caught are unblocked
// whatever the starter's mask; and job-control stops wait for the lock's release
// (catchJobControlStops).
void catchStopRequests(StuckLoop stuckLoop = StuckLoop::Wait,
                       BrokenPipe brokenPipe = BrokenPipe::Request);

// Linux: a Ctrl-Z (SIGTSTP) that comes while this process owns the player's lock takes effect
// right after the release, one during a lock wait between the wait's slices, and any other at
// once (platform/job_control.h). For a program whose other signals keep their default actions.
// Windows has no such stop to catch: nothing happens there.
void catchJobControlStops();

// Notes a request that the program itself finds, such as standard output's reader gone, with
// the exit status it asks for; as for a signal, the first request decides.
void requestStop(int status);

// Whether a Windows console control event, by its number (CTRL_C_EVENT and the rest), asks the
// program to stop: Ctrl-C, Ctrl-Break, the console closed, the user logging off, the system
// shutting down. For the handlers of such events; Linux has none, and there nothing is one.
bool isStopControlEvent(unsigned long controlType);

// 0 while nothing asks the program to end; otherwise the exit status for the first request
// that came. Later requests do not change it.
int stopRequested();

}  // namespace vantrel
