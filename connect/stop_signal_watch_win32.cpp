// The console handler runs on a thread the system makes for the event: it sets an event and
// returns FALSE, so that the next handler, the library's, which was installed before it, takes
// the event too (notes the request, and holds its thread, so that the system does not end the
// process). The watching thread waits on that event and on one of its own destructor's.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "connect/stop_signal_watch.h"
#include "platform/platform.h"

namespace vantrel::connect {
namespace {

HANDLE stopEvent = nullptr;
HANDLE quitEvent = nullptr;

BOOL WINAPI onConsoleControl(DWORD controlType) {
  if (isStopControlEvent(controlType) && stopEvent != nullptr) ::SetEvent(stopEvent);
  return FALSE;
}

}  // namespace

StopSignalWatch::StopSignalWatch(std::function<void(int status)> onStop)
    : onStop_(std::move(onStop)) {
  if (stopEvent == nullptr) {
    stopEvent = ::CreateEventW(nullptr, /*bManualReset=*/TRUE, /*bInitialState=*/FALSE, nullptr);
  }
  if (quitEvent == nullptr) {
    quitEvent = ::CreateEventW(nullptr, /*bManualReset=*/TRUE, /*bInitialState=*/FALSE, nullptr);
  }
  if (stopEvent == nullptr || quitEvent == nullptr) return;
  ::ResetEvent(quitEvent);
  thread_ = std::thread([this] { watch(); });
  static const bool installed = ::SetConsoleCtrlHandler(onConsoleControl, /*Add=*/TRUE) != 0;
  static_cast<void>(installed);
}

// The handler stays installed: the library's handler, which never returns, holds the system's
// list of handlers while it runs, and taking one off the list would wait for it for ever. A
// later event only sets the event again.
StopSignalWatch::~StopSignalWatch() {
  if (!thread_.joinable()) return;
  ::SetEvent(quitEvent);
  thread_.join();
}

void StopSignalWatch::watch() {
  const HANDLE events[2] = {stopEvent, quitEvent};
  const DWORD which = ::WaitForMultipleObjects(2, events, /*bWaitAll=*/FALSE, INFINITE);
  if (which == WAIT_OBJECT_0) onStop_(static_cast<int>(STATUS_CONTROL_C_EXIT));
}

}  // namespace vantrel::connect
