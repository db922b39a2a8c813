// A stop that comes while the lock is owned is noted, and carried out by whoever brings the
// count of attempts and owned levels to zero: the handler itself when it already is, otherwise
// the release (or the end of a lock attempt) that makes it so. The handler sets the note before
// it looks at the count, and the host layer lowers the count before it looks at the note, both
// sequentially consistent, so that of two threads at least one sees the other; the exchange
// lets only one of them carry the stop out.
//
// Carrying it out is what the default action would have done had the stop come now: SIGTSTP is
// raised with its default disposition (so that, as for any stopping signal with the default
// action, the kernel discards it in an orphaned process group) and the handler put back once
// the process goes on. SIGTSTP is held blocked while the disposition is swapped, so that a
// second Ctrl-Z in that moment cannot stop the process twice for one request.
#include <signal.h>

#include <atomic>
#include <cerrno>

#include "platform/job_control.h"

namespace vantrel::job_control {
namespace {

std::atomic<int> busy{0};
std::atomic<bool> stopPending{false};
std::atomic<bool> installed{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "used from a signal handler");

extern "C" void onJobControlStop(int);

void installHandler() {
  struct sigaction action {};
  action.sa_handler = onJobControlStop;
  sigemptyset(&action.sa_mask);
  // The interrupted sleeps, waits and writes go on after the handler (or after the stop).
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

// Async-signal-safe throughout (signal-safety(7)): it runs in the handler too.
void stopNow() {
  const int savedErrno = errno;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &stop, &before);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(SIGTSTP, &byDefault, nullptr);
  raise(SIGTSTP);
  // Delivered here: the process stops, and goes on from here at SIGCONT.
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  installHandler();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = savedErrno;
}

void stopIfIdle() {
  if (busy.load() == 0 && stopPending.exchange(false)) stopNow();
}

extern "C" void onJobControlStop(int) {
  stopPending.store(true);
  stopIfIdle();
}

void leave() {
  // Never below zero: a release that was not counted (a lock taken by other means) must not
  // make an attempt in progress look idle.
  int current = busy.load();
  while (current > 0 && !busy.compare_exchange_weak(current, current - 1)) {
  }
  if (installed.load()) stopIfIdle();
}

}  // namespace

void deferStopsWhileOwning() {
  if (installed.exchange(true)) return;
  struct sigaction inherited {};
  if (sigaction(SIGTSTP, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return;
  installHandler();
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
}

void beginAttempt() { busy.fetch_add(1); }

void endAttempt(bool acquired) {
  if (!acquired) leave();
}

void released() { leave(); }

}  // namespace vantrel::job_control
