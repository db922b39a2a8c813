// SIGINT and SIGTERM. The handler only sets a flag: nothing else is safe in a signal handler
// (signal-safety(7)). The player's sleeps and lock waits go on after the signal, which is why
// its loops work in short steps.
#include <signal.h>

#include "participant/stop_signal.h"

namespace vantrel::player {
namespace {

volatile sig_atomic_t stopFlag = 0;

extern "C" void onStopSignal(int) { stopFlag = 1; }

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stopSignalled() { return stopFlag != 0; }

}  // namespace vantrel::player
