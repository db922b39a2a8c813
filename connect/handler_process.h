// The handler of `vantrel-connect NAME -- COMMAND [ARGS...]`: a process of its own whose
// standard input reads the endpoint's events and whose standard output writes the calls to
// send; its standard error is the command's own.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "connect/byte_streams.h"

namespace vantrel::connect {

// How long a handler asked to end has before it is ended outright.
inline constexpr std::chrono::milliseconds HandlerGraceTime{2000};

class HandlerProcess {
 public:
  HandlerProcess() = default;
  HandlerProcess(const HandlerProcess&) = delete;
  HandlerProcess& operator=(const HandlerProcess&) = delete;
  virtual ~HandlerProcess() = default;

  // What the handler writes: the calls.
  virtual ByteSource& calls() = 0;
  // What the handler reads: the events. Closing it tells the handler that no more will come.
  virtual ByteSink& events() = 0;
  virtual void closeEvents() = 0;

  // The handler's exit status once it has ended, waiting for that up to wait: its own status,
  // or on Linux 128 + N when a signal N ended it. None while it runs.
  virtual std::optional<int> waitForEnd(std::chrono::milliseconds wait) = 0;
  // The same, waiting as long as it takes, without waking meanwhile.
  virtual int awaitEnd() = 0;
  // Asks it to end: SIGTERM, or on Windows a Ctrl-Break to its own process group.
  virtual void askToEnd() = 0;
  // Ends it outright: SIGKILL, or TerminateProcess.
  virtual void endNow() = 0;
};

struct HandlerStart {
  std::unique_ptr<HandlerProcess> handler;  // null when it could not be started
  std::string problem;                      // why, in one line
  int status = 0;                           // the status to end with then: 126 or 127, as a
                                            // shell's for a program it cannot run or find
};

// Starts command (its first word the program, looked up on PATH as a shell would).
HandlerStart startHandler(std::span<const std::string> command);

// Asks handler to end, waits up to HandlerGraceTime, then ends it outright; its status.
int endHandler(HandlerProcess& handler);

}  // namespace vantrel::connect
