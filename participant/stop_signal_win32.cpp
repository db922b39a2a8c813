// Ctrl-C and Ctrl-Break in the console. The system calls the handler on a thread of its own,
// hence the atomic flag. Closing the console window is left to the default handling: the process
// ends and the system closes its handles, and a named object goes with its last handle, so
// nothing of the player's is left behind on Windows either way.
#include <windows.h>

#include <atomic>

#include "participant/stop_signal.h"

namespace vantrel::player {
namespace {

std::atomic<bool> stopFlag{false};

BOOL WINAPI onConsoleControl(DWORD controlType) {
  if (controlType != CTRL_C_EVENT && controlType != CTRL_BREAK_EVENT) return FALSE;
  stopFlag = true;
  return TRUE;
}

}  // namespace

void catchStopSignals() { SetConsoleCtrlHandler(onConsoleControl, /*Add=*/TRUE); }

bool stopSignalled() { return stopFlag; }

}  // namespace vantrel::player
