// SIGINT, SIGQUIT, SIGTERM and SIGHUP end the program between cycles with the status a shell
// reports for death by that signal (128 + its number), and so does SIGPIPE: a write to a pipe
// whose reader has gone (`vantrel | head -3`) would otherwise kill the process inside the
// write, which may happen with the lock held. Caught, it only makes that write fail (and the
// writer takes the failure, EPIPE, as the same request, for a start with SIGPIPE ignored).
// SIGQUIT's default action would dump core wherever the process is, the locked region included.
//
// A signal that was ignored at start stays ignored where ignoring is a rule the user relies
// on: SIGINT and SIGQUIT for a background job of a shell without job control, SIGHUP under
// nohup. SIGTERM and SIGPIPE are always caught. A mask inherited from the starter (a parent
// that forked with the signals blocked) would keep every request pending for ever, so the
// signals caught are unblocked.
//
// The handler does nothing but note the first signal (signal-safety(7)). SA_RESTART: the sleeps
// go on after it, and so does the lock wait until it next looks for a request (every few ms,
// host_objects_posix.cpp); the cycle in progress runs to its end, a locked region included.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <initializer_list>

#include "platform/exit_status.h"
#include "platform/job_control.h"
#include "platform/stop_request.h"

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

// Whether the signal came ignored from whoever started the program.
bool ignoredAtStart(int signalNumber) {
  struct sigaction inherited {};
  return sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
}

}  // namespace

// A blocked write gives way to the request by itself here, so a stuck loop is never ended.
void catchStopRequests(StuckLoop, BrokenPipe brokenPipe) {
  sigset_t caught;
  sigemptyset(&caught);
  for (const int signalNumber : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) {
    if (signalNumber == SIGPIPE && brokenPipe == BrokenPipe::Leave) continue;
    const bool mayStayIgnored =
        signalNumber == SIGINT || signalNumber == SIGQUIT || signalNumber == SIGHUP;
    if (mayStayIgnored && ignoredAtStart(signalNumber)) continue;
    catchSignal(signalNumber);
    sigaddset(&caught, signalNumber);
  }
  pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
  catchJobControlStops();
}

void catchJobControlStops() { job_control::deferStopsWhileOwning(); }

void requestStop(int status) {
  int none = 0;
  requestedStatus.compare_exchange_strong(none, status);
}

int stopRequested() { return requestedStatus.load(); }

bool isStopControlEvent(unsigned long) { return false; }

}  // namespace vantrel
