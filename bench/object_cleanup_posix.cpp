/*
 * Installs one handler for the three signals, which unlinks both objects before it lets the signal
 * end the process.
 */
#include <signal.h>
#include <sys/mman.h>

#include <initializer_list>

#include "bench/object_cleanup.h"

namespace vantrel::bench {
namespace {

// shm_unlink and raise are async-signal-safe (signal-safety(7)).
void removeAndEnd(int signal) {
  shm_unlink("/MacromediaMutexOmega");
  shm_unlink("/MacromediaFMOmega");
  struct sigaction original {};
  original.sa_handler = SIG_DFL;
  sigaction(signal, &original, nullptr);
  // The signal stays blocked while its handler runs, so this one takes effect on return, under the
  // default action.
  raise(signal);
}

}  // namespace

void removeObjectsOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = removeAndEnd;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace vantrel::bench
