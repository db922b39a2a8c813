// The library's opt-in stop signals as a program gets them, on Linux: the four stop signals
// become requests, SIGTSTP is held back, and SIGPIPE keeps the action the program gave it. Each
// case runs in a child process of its own (fork), as handlers stay for a process's life.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "vantrel/endpoint.h"

namespace vantrel::testing {
namespace {

// Runs body in a child process; its wait status.
int childWaitStatus(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return status;
}

volatile sig_atomic_t ownPipeHandlerRan = 0;
extern "C" void onOwnPipe(int) { ownPipeHandlerRan = 1; }

TEST(CatchStopSignals, TheFourStopSignalsAreRequestsAndSigpipeIsLeftAlone) {
  const std::pair<int, int> requests[] = {
      {SIGINT, 130}, {SIGQUIT, 131}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& [signalNumber, expected] : requests) {
    const int status = childWaitStatus([signalNumber = signalNumber] {
      catchStopSignals();
      raise(signalNumber);
      return stopSignalStatus();
    });
    ASSERT_TRUE(WIFEXITED(status)) << signalNumber;
    EXPECT_EQ(WEXITSTATUS(status), expected) << signalNumber;
  }

  // SIGTSTP is held back while the lock is owned: a handler stands in for the default stop.
  const int held = childWaitStatus([] {
    catchStopSignals();
    struct sigaction action {};
    sigaction(SIGTSTP, nullptr, &action);
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN ? 0 : 1;
  });
  EXPECT_TRUE(WIFEXITED(held) && WEXITSTATUS(held) == 0);

  // SIGPIPE at its default still ends the process, and is no stop request.
  const int piped = childWaitStatus([] {
    catchStopSignals();
    raise(SIGPIPE);
    return 0;
  });
  EXPECT_TRUE(WIFSIGNALED(piped) && WTERMSIG(piped) == SIGPIPE) << piped;

  // A program's own SIGPIPE handler stays its own, and stops no endpoint.
  const int own = childWaitStatus([] {
    signal(SIGPIPE, onOwnPipe);
    catchStopSignals();
    raise(SIGPIPE);
    return ownPipeHandlerRan == 1 && stopSignalStatus() == 0 ? 0 : 1;
  });
  EXPECT_TRUE(WIFEXITED(own) && WEXITSTATUS(own) == 0);
}

}  // namespace
}  // namespace vantrel::testing
