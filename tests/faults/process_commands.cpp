// The participants that the fault tests end from another process: one that holds the lock, and
// the one that ends it. Every participant that may be ended this way logs its process id first,
// so that the script can name it to the other.
#include <string>

#include "channel/settings.h"
#include "participant/output_lines.h"
#include "participant/segment_access.h"
#include "platform/host_objects.h"
#include "tests/faults/participant_command.h"
#include "tests/faults/process_control.h"

namespace vantrel::testing {
namespace {

using participant::formatted;
using participant::printLine;

// hold-lock MS: takes the lock (waiting as long as the bridge does), holds it for MS and lets
// it go, logging as vantrel-player hold-lock does, its process id first, and whether the lock
// came to it abandoned.
int runHoldLock(std::span<const std::string> arguments) {
  const auto holdMs = numberArgument(arguments, 0);
  if (!holdMs || arguments.size() != 1) return ParticipantUsage;
  printLine(formatted("hold-lock: pid %u", static_cast<unsigned>(ownProcessId())));
  HostObjects& host = platformHostObjects();
  const participant::Access access = participant::withLock(host, LockWaitMs, [&] {
    printLine(formatted("hold-lock: holding the lock for %u ms", static_cast<unsigned>(*holdMs)));
    host.Sleep(*holdMs);
  });
  if (!participant::workRan(access)) {
    printLine("hold-lock: " + participant::accessFailure(access));
    return ParticipantFailed;
  }
  printLine(access == participant::Access::Abandoned
                ? "hold-lock: released; its last owner had died holding it"
                : "hold-lock: released");
  return ParticipantOk;
}

// terminate PID: ends the process with that id at once.
int runTerminate(std::span<const std::string> arguments) {
  const auto processId = numberArgument(arguments, 0);
  if (!processId || arguments.size() != 1) return ParticipantUsage;
  const auto id = static_cast<unsigned>(*processId);
  switch (terminateProcess(*processId)) {
    case Termination::Ended:
      printLine(formatted("terminate: %u ended", id));
      return ParticipantOk;
    case Termination::NoSuchProcess:
      printLine(formatted("terminate: %u was gone", id));
      return ParticipantOk;
    case Termination::StillRunning:
      printLine(formatted("terminate: %u was told to end, and still runs", id));
      return ParticipantFailed;
    case Termination::Refused:
      break;
  }
  printLine(formatted("terminate: %u could not be ended", id));
  return ParticipantFailed;
}

}  // namespace

extern const ParticipantCommand ParticipantHoldLockCommand{"hold-lock", "MS", runHoldLock};
extern const ParticipantCommand TerminateCommand{"terminate", "PID", runTerminate};

}  // namespace vantrel::testing
