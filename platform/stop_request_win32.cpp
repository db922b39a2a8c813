// Ctrl-C, Ctrl-Break and the console being closed end the program with STATUS_CONTROL_C_EXIT,
// the status Windows gives a console program that Ctrl-C ended. (Logoff and shutdown send
// their events to services only; an interactive program is ended with its session. A program
// run by a service gets them, and takes them the same way.) Standard output going away (the
// reader of its pipe has ended) ends it too, with ERROR_BROKEN_PIPE: nothing it prints can
// reach anyone any more. (A write there only fails; there is no signal that could end the
// process inside the locked region.)
//
// The system calls the handler on a thread of its own, and ends the process as soon as the
// handler returns, which could be inside the locked region; for a closed console it ends it
// about 5 s after the event whatever the handler does. So the handler never returns. It notes
// the request and queues an APC to the loop's thread, which cuts an alertable lock wait short;
// the loop then ends after the cycle it is in (at most one locked region, some 200 ms), main
// returns, and the process ends with this thread still waiting. Only when the loop has not
// ended within EndingGraceMs is it stuck in a write that nobody reads, which nothing can
// interrupt: then this thread ends the process itself, once the process neither owns the lock
// nor waits for it, by TerminateProcess. Not by exit or ExitProcess: the C runtime would write
// out stdout first, and wait for that reader again. (Only for a program that asked for it: the
// stand-in's loops always end by themselves, removing the player's objects on the way.) A second
// event takes the same way on a thread of its own.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <io.h>

#include <atomic>
#include <cstdio>

#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/lock_ownership.h"
#include "platform/stop_request.h"

static_assert(vantrel::ControlCExit == static_cast<int>(STATUS_CONTROL_C_EXIT));
static_assert(vantrel::BrokenPipeExit == ERROR_BROKEN_PIPE);

namespace vantrel {
namespace {

// Time for the loop to end by itself: a cycle's locked region with both of its back-offs, its
// output and its pause take a little over 200 ms; the rest is for a slow machine. Well inside
// the 5 s the system gives a closed console.
constexpr DWORD EndingGraceMs = 1000;

std::atomic<int> requestedStatus{0};
// The thread that installed the handlers, the loop's; its alertable waits are cut short.
HANDLE loopThread = nullptr;
// Whether a loop that has not ended after EndingGraceMs is ended from here.
std::atomic<bool> endStuckLoop{false};

void CALLBACK cutWaitShort(ULONG_PTR) {}

BOOL WINAPI onConsoleControl(DWORD controlType) {
  if (!isStopControlEvent(controlType)) return FALSE;
  int none = 0;
  requestedStatus.compare_exchange_strong(none, ControlCExit);
  if (loopThread != nullptr) ::QueueUserAPC(cutWaitShort, loopThread, 0);
  if (!endStuckLoop) {
    for (;;) ::Sleep(INFINITE);
  }
  ::Sleep(EndingGraceMs);
  while (!lock_ownership::shutOut()) ::Sleep(1);
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(ControlCExit));
  for (;;) ::Sleep(INFINITE);
}

bool isPipe(std::FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_PIPE;
}

}  // namespace

// Windows has no signal for a broken pipe: a write only fails, whatever brokenPipe says.
void catchStopRequests(StuckLoop stuckLoop, BrokenPipe) {
  endStuckLoop = stuckLoop == StuckLoop::End;
  // A real handle: GetCurrentThread's pseudo-handle would name whichever thread uses it.
  if (loopThread == nullptr) {
    loopThread = ::OpenThread(THREAD_SET_CONTEXT, /*bInheritHandle=*/FALSE, ::GetCurrentThreadId());
  }
  ::SetConsoleCtrlHandler(onConsoleControl, /*Add=*/TRUE);
}

// Windows stops no process for a key: Ctrl-Z at a console is a character. (Under Wine a Ctrl-Z
// at the shell is SIGTSTP to the Windows process, which Wine does not catch: it stops wherever
// it is, as SIGSTOP does on Linux.)
void catchJobControlStops() {}

void requestStop(int status) {
  int none = 0;
  requestedStatus.compare_exchange_strong(none, status);
  if (loopThread != nullptr) ::QueueUserAPC(cutWaitShort, loopThread, 0);
}

int stopRequested() {
  if (const int status = requestedStatus.load(); status != 0) return status;
  // A write to a pipe fails only when its reader has gone. (Which error the system gives for it
  // differs, ERROR_NO_DATA or ERROR_BROKEN_PIPE, so the failure itself is what counts.)
  if (standardOutputWriteFailed() && isPipe(stdout)) return BrokenPipeExit;
  return 0;
}

bool isStopControlEvent(unsigned long controlType) {
  switch (controlType) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return true;
    default:
      return false;
  }
}

}  // namespace vantrel
