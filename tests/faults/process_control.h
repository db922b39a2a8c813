// The participant's own process, as other processes name it, and ending another process at once,
// the way a crash or a task manager ends it: with no chance to give anything back. Under Wine a
// program's process id is its Windows one, which differs from the Unix pid that the script that
// started it sees, so a participant that may be ended this way logs its own.
#pragma once

#include <cstdint>

namespace vantrel::testing {

std::uint32_t ownProcessId();

enum class Termination {
  Ended,          // the process ended
  NoSuchProcess,  // there was no such process, or only this one
  Refused,        // the system would not end it
  StillRunning,   // the system took the request, but the process did not end within seconds
};

// Ends the process with the given id, and waits for it to be gone where the system allows: a
// lock it owned is abandoned by the time this returns.
Termination terminateProcess(std::uint32_t processId);

}  // namespace vantrel::testing
