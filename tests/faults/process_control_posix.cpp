// Ending another process with SIGKILL. Only a process's parent can wait for its end, so this
// returns once the signal is sent; the process is gone, and a lock it owned abandoned, a moment
// later.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "tests/faults/process_control.h"

namespace vantrel::testing {

std::uint32_t ownProcessId() { return static_cast<std::uint32_t>(::getpid()); }

Termination terminateProcess(std::uint32_t processId) {
  if (processId == 0 || processId == ownProcessId()) return Termination::NoSuchProcess;
  if (::kill(static_cast<pid_t>(processId), SIGKILL) == 0) return Termination::Ended;
  return errno == ESRCH ? Termination::NoSuchProcess : Termination::Refused;
}

}  // namespace vantrel::testing
