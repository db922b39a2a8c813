// The stop signals as this program's threads need them: on a thread of its own, which waits
// for nothing else and wakes only when one comes, the first stop signal is handed on as a
// call (onStop with the status it asks for), so that the session can end every wait of its
// own at once. Installed over the library's handling (vantrel::catchStopSignals), which still
// notes each signal for the endpoint; a signal that was left ignored stays ignored.
//
// Linux: SIGINT, SIGQUIT, SIGTERM and SIGHUP, with 128 + the signal's number; each handler
// writes a byte into a pipe that the thread reads. Windows: Ctrl-C, Ctrl-Break and the
// console's closing, with 0xC000013A; the console handler sets an event the thread waits on.
#pragma once

#include <functional>
#include <thread>

namespace vantrel::connect {

class StopSignalWatch {
 public:
  // Watches until destroyed. One at a time in a process.
  explicit StopSignalWatch(std::function<void(int status)> onStop);
  ~StopSignalWatch();
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;

 private:
  void watch();

  std::function<void(int)> onStop_;
  std::thread thread_;
};

}  // namespace vantrel::connect
