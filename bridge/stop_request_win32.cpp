// Ctrl-C, Ctrl-Break, the console being closed, logoff and shutdown end the program between
// cycles with STATUS_CONTROL_C_EXIT, the status Windows gives a console program that Ctrl-C
// ended. Standard output going away (the reader of its pipe has ended) ends it too, with
// ERROR_BROKEN_PIPE: nothing it prints can reach anyone any more. (A write there only fails;
// there is no signal that could end the process inside the locked region.)
//
// The system calls the handler on a thread of its own and ends the process as soon as the
// handler returns (for a closed console, logoff and shutdown, whatever it returns), which could
// be inside the locked region. So the handler never returns: it notes the request and waits.
// The loop takes the request after its cycle, main returns, and the process ends with this
// thread still waiting. A second event waits on a thread of its own the same way.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <io.h>

#include <atomic>
#include <cstdio>

#include "bridge/console.h"
#include "bridge/exit_status.h"
#include "bridge/stop_request.h"

static_assert(vantrel::ControlCExit == static_cast<int>(STATUS_CONTROL_C_EXIT));
static_assert(vantrel::BrokenPipeExit == ERROR_BROKEN_PIPE);

namespace vantrel {
namespace {

std::atomic<int> requestedStatus{0};

BOOL WINAPI onConsoleControl(DWORD controlType) {
  switch (controlType) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  int none = 0;
  requestedStatus.compare_exchange_strong(none, ControlCExit);
  for (;;) ::Sleep(INFINITE);
}

bool isPipe(std::FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_PIPE;
}

}  // namespace

void catchStopRequests() { ::SetConsoleCtrlHandler(onConsoleControl, /*Add=*/TRUE); }

int stopRequested() {
  if (const int status = requestedStatus.load(); status != 0) return status;
  // A write to a pipe fails only when its reader has gone. (Which error the system gives for it
  // differs, ERROR_NO_DATA or ERROR_BROKEN_PIPE, so the failure itself is what counts.)
  if (standardOutputWriteFailed() && isPipe(stdout)) return BrokenPipeExit;
  return 0;
}

}  // namespace vantrel
