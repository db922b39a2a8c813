// One count for the waits in progress and the levels of ownership held, so that a single
// compare-and-swap can find it at zero and shut every later wait out in the same step: no wait
// can slip in between the look and the end of the process.
#include <atomic>
#include <climits>

#include "platform/lock_ownership.h"

namespace vantrel::lock_ownership {
namespace {

// The value once the process is being ended; far below anything that counting can reach.
constexpr int ShutOut = INT_MIN / 2;

std::atomic<int> busy{0};

// Never below zero: a release of ownership that was not counted (a mutex waited for by another
// way than the host layer) must not make a wait look shut out.
void leaveOne() {
  int current = busy.load();
  while (current > 0 && !busy.compare_exchange_weak(current, current - 1)) {
  }
}

}  // namespace

bool beginWait() {
  if (busy.fetch_add(1) >= 0) return true;
  busy.fetch_sub(1);
  return false;
}

void endWait(bool acquired) {
  if (!acquired) leaveOne();
}

void released() { leaveOne(); }

bool shutOut() {
  int idle = 0;
  return busy.compare_exchange_strong(idle, ShutOut);
}

}  // namespace vantrel::lock_ownership
