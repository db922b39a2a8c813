// Ending another process with TerminateProcess, as a task manager does.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "tests/faults/process_control.h"

namespace vantrel::testing {
namespace {

// The exit code a terminated participant ends with, for anyone who asks the system. (Wine's
// loader process itself then ends with status 0, so the script tells a terminated participant
// from one that ended by itself by its log, which has no last line.)
constexpr UINT TerminatedExitCode = 0xDEAD;

// Long enough for the system to end any process, on a machine with a busy loop per processor
// beside it; a process that takes longer is stuck. (5 s was once not enough under Wine, in 1 of
// 20 stress rounds of the participants' deaths.)
constexpr DWORD EndWaitMs = 20000;

}  // namespace

std::uint32_t ownProcessId() { return ::GetCurrentProcessId(); }

Termination terminateProcess(std::uint32_t processId) {
  // A process id is reused once its process is gone: the id of a participant that has just ended
  // may already be this process's own.
  if (processId == ::GetCurrentProcessId()) return Termination::NoSuchProcess;
  const HANDLE process =
      ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, /*bInheritHandle=*/FALSE, processId);
  if (process == nullptr) {
    return ::GetLastError() == ERROR_INVALID_PARAMETER ? Termination::NoSuchProcess
                                                       : Termination::Refused;
  }
  // A process that has just ended by itself, but whose object lives on, cannot be terminated:
  // it was not this call that ended it.
  const BOOL terminated = ::TerminateProcess(process, TerminatedExitCode);
  const DWORD waited = ::WaitForSingleObject(process, EndWaitMs);
  ::CloseHandle(process);
  if (waited != WAIT_OBJECT_0)
    return terminated != FALSE ? Termination::StillRunning : Termination::Refused;
  return terminated != FALSE ? Termination::Ended : Termination::NoSuchProcess;
}

}  // namespace vantrel::testing
