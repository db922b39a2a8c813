// SIGINT, SIGTERM and SIGHUP end the program between cycles with the status a shell reports
// for death by that signal (128 + its number), and so does SIGPIPE: a write to a pipe whose
// reader has gone (`vantrel | head -3`) would otherwise kill the process inside the write,
// which may happen with the lock held. Caught, it only makes that write fail.
//
// The handler does nothing but note the first signal (signal-safety(7)). SA_RESTART: the sleeps
// go on after it, and so does the lock wait until it next looks for a request (every few ms,
// host_objects_posix.cpp); the cycle in progress runs to its end, a locked region included.
#include <signal.h>

#include <atomic>

#include "bridge/exit_status.h"
#include "bridge/stop_request.h"

namespace vantrel {
namespace {

std::atomic<int> requestedStatus{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void onStopSignal(int signalNumber) {
  int none = 0;
  requestedStatus.compare_exchange_strong(none, SignalExitBase + signalNumber);
}

void catchSignal(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

// A blocked write gives way to the request by itself here, so a stuck loop is never ended.
void catchStopRequests(StuckLoop) {
  catchSignal(SIGINT);
  catchSignal(SIGTERM);
  catchSignal(SIGPIPE);
  // Started under nohup, SIGHUP comes ignored, and the user asked for exactly that.
  struct sigaction inherited {};
  if (sigaction(SIGHUP, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
    catchSignal(SIGHUP);
  }
}

int stopRequested() { return requestedStatus.load(); }

}  // namespace vantrel
