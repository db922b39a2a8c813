// The signal state a program finds at start, the guarded writers' failures, and job-control
// stops around the lock, on Linux. Each case runs in a child process of its own (fork), as the
// handlers and the first request stay for a process's life.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "channel/settings.h"
#include "platform/console.h"
#include "platform/host_objects.h"
#include "platform/player_objects.h"
#include "platform/stop_request.h"

namespace vantrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Runs body in a child process and returns its exit status (-1 when it did not exit).
int inChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

enum class AtStart { Default, Ignored, Blocked };

struct StartCase {
  const char* name;
  int signalNumber;
  AtStart atStart;
  int expected;  // the status the request asks for; 143 when the signal had no effect
};

// The signal is raised once the handlers are installed, then SIGTERM: a signal that counts
// decides the status, one that stayed ignored leaves it to SIGTERM.
TEST(SignalStateAtStart, EachSignalIsTakenAsItsStarterLeftItOrAsARequest) {
  const StartCase cases[] = {
      {"SIGINT", SIGINT, AtStart::Default, 130},
      {"SIGINT ignored", SIGINT, AtStart::Ignored, 143},
      {"SIGINT blocked", SIGINT, AtStart::Blocked, 130},
      {"SIGQUIT", SIGQUIT, AtStart::Default, 131},
      {"SIGQUIT ignored", SIGQUIT, AtStart::Ignored, 143},
      {"SIGQUIT blocked", SIGQUIT, AtStart::Blocked, 131},
      {"SIGHUP blocked", SIGHUP, AtStart::Blocked, 129},
      {"SIGTERM ignored", SIGTERM, AtStart::Ignored, 143},
      {"SIGPIPE ignored", SIGPIPE, AtStart::Ignored, 141},
      {"SIGPIPE blocked", SIGPIPE, AtStart::Blocked, 141},
  };
  for (const StartCase& c : cases) {
    const int status = inChild([&] {
      if (c.atStart == AtStart::Ignored) signal(c.signalNumber, SIG_IGN);
      if (c.atStart == AtStart::Blocked) {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, c.signalNumber);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
      }
      catchStopRequests();
      raise(c.signalNumber);
      raise(SIGTERM);
      return stopRequested();
    });
    EXPECT_EQ(status, c.expected) << c.name;
  }
}

// A pipe whose reader has gone, as standard output: the write fails, and that is a request to
// end with 141 whatever SIGPIPE does (here it is ignored and no handler is installed).
TEST(GuardedWriter, AReaderGoneIsARequestToEndAlsoWithSigpipeIgnored) {
  const int status = inChild([] {
    signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (pipe(ends) != 0) return 90;
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    if (standardOutput().write("lost\n")) return 91;
    return stopRequested();
  });
  EXPECT_EQ(status, 141);
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard output that takes no write: one line on standard error with the system's reason,
// the same failure again says nothing, and after a write that went through the next failure
// is said again.
TEST(GuardedWriter, AFailedWriteIsSaidOnceUntilAWriteGoesThrough) {
  char errors[] = "/tmp/vantrel-errors.XXXXXX";
  const int errorFile = mkstemp(errors);
  ASSERT_GE(errorFile, 0);
  const int status = inChild([&] {
    dup2(errorFile, STDERR_FILENO);
    const int full = open("/dev/full", O_WRONLY);
    const int null = open("/dev/null", O_WRONLY);
    if (full < 0 || null < 0) return 90;
    dup2(full, STDOUT_FILENO);
    const bool first = standardOutput().write("one\n");
    const bool second = standardOutput().write("two\n");
    dup2(null, STDOUT_FILENO);
    const bool third = standardOutput().write("three\n");
    dup2(full, STDOUT_FILENO);
    const bool fourth = standardOutput().write("four\n");
    if (first || second || !third || fourth) return 91;
    return standardOutputWriteFailed() && stopRequested() == 0 ? 0 : 92;
  });
  EXPECT_EQ(status, 0);
  const std::string line = "vantrel: cannot write the output: No space left on device\n";
  EXPECT_EQ(fileText(errors), line + line);
  close(errorFile);
  unlink(errors);
}

// Standard error a pipe that nobody reads, filled to the brim: a line written there gives way
// to a request to end instead of waiting for a reader.
TEST(GuardedWriter, AStalledStandardErrorGivesWayToARequestToEnd) {
  const int status = inChild([] {
    int ends[2];
    if (pipe(ends) != 0) return 90;
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    while (write(ends[1], "xxxxxxxxxxxxxxxx", 16) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
    dup2(ends[1], STDERR_FILENO);
    catchStopRequests();
    std::thread asker([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(getpid(), SIGTERM);
    });
    const auto start = Clock::now();
    const bool written = standardError().write("vantrel: a line nobody reads\n");
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    asker.join();
    std::printf(
        "figures: the stalled line gave way %lld ms after it began, 200 ms after the "
        "request was sent at most\n",
        static_cast<long long>(tookMs));
    std::fflush(stdout);
    return written ? 91 : stopRequested();
  });
  EXPECT_EQ(status, 143);
}

// Job control around the lock. The stopped process is a child in a process group of its own
// whose parent (this test) is in another group of the same session, so the group is not
// orphaned and a stopping signal with the default action does stop it.

// The state letter of /proc/PID/stat: 'T' for stopped.
char stateOf(pid_t pid) {
  const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Waits up to limitMs for the state; true when it came.
bool becomes(pid_t pid, char state, int limitMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
  while (Clock::now() < end) {
    if (stateOf(pid) == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return stateOf(pid) == state;
}

HostObjects& host() { return platformHostObjects(); }

struct LockCloser {
  void operator()(void* handle) const { host().CloseHandle(handle); }
};
using LockHandle = std::unique_ptr<void, LockCloser>;

LockHandle openLock() {
  return LockHandle(host().OpenMutexA(MutexAllAccess, /*inheritHandle=*/false, LockName.data()));
}

// A child that takes the lock, says so through the pipe, holds it for holdMs and releases it,
// then idles until it is ended. With go, it first waits for a byte from there. Returns its PID.
// (Forked before this process owns the lock: a child would inherit the count of ownership.)
pid_t startOwner(int tell, int holdMs, int go = -1) {
  const pid_t child = fork();
  if (child != 0) return child;
  setpgid(0, 0);
  catchJobControlStops();
  char byte = 0;
  if (go >= 0 && read(go, &byte, 1) != 1) _exit(92);
  const LockHandle lock = openLock();
  if (!lock || host().WaitForSingleObject(lock.get(), LockWaitMs) != WaitObject0) _exit(90);
  static_cast<void>(write(tell, "o", 1));
  host().Sleep(static_cast<std::uint32_t>(holdMs));
  if (!host().ReleaseMutex(lock.get())) _exit(91);
  static_cast<void>(write(tell, "r", 1));
  for (;;) pause();
}

TEST(JobControl, AStopWhileOwningTheLockTakesEffectRightAfterTheRelease) {
  std::string whyNot;
  const auto objects =
      participant::PlayerObjects::create(participant::PlayerSegmentLength, &whyNot);
  ASSERT_TRUE(objects) << whyNot;
  int told[2];
  ASSERT_EQ(pipe(told), 0);
  const pid_t owner = startOwner(told[1], 400);
  char said = 0;
  ASSERT_EQ(read(told[0], &said, 1), 1);
  ASSERT_EQ(said, 'o');
  ASSERT_EQ(kill(owner, SIGTSTP), 0);
  // Still running while it owns the lock: its release comes after 400 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_NE(stateOf(owner), 'T') << "stopped while owning the lock";
  EXPECT_TRUE(becomes(owner, 'T', 2000)) << "not stopped after its release";
  // Stopped, and the lock is free for the player.
  const LockHandle lock = openLock();
  ASSERT_TRUE(lock);
  EXPECT_EQ(host().WaitForSingleObject(lock.get(), 1000), WaitObject0);
  EXPECT_TRUE(host().ReleaseMutex(lock.get()));
  EXPECT_EQ(stateOf(owner), 'T');
  kill(owner, SIGCONT);
  // It goes on from right after its release, and tells so.
  ASSERT_EQ(read(told[0], &said, 1), 1);
  EXPECT_EQ(said, 'r');
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  close(told[0]);
  close(told[1]);
}

// While another holds the lock, a waiting process stops between its wait's slices, owning
// nothing, and after SIGCONT its wait goes on and takes the lock.
TEST(JobControl, AStopDuringALockWaitTakesEffectAtOnceOwningNothing) {
  std::string whyNot;
  const auto objects =
      participant::PlayerObjects::create(participant::PlayerSegmentLength, &whyNot);
  ASSERT_TRUE(objects) << whyNot;
  int told[2];
  int go[2];
  ASSERT_EQ(pipe(told), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t waiter = startOwner(told[1], 0, go[0]);
  const LockHandle held = openLock();
  ASSERT_TRUE(held);
  ASSERT_EQ(host().WaitForSingleObject(held.get(), 1000), WaitObject0);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // it waits for the lock now
  const auto sent = Clock::now();
  ASSERT_EQ(kill(waiter, SIGTSTP), 0);
  EXPECT_TRUE(becomes(waiter, 'T', 1000)) << "a waiting process did not stop";
  std::printf(
      "figures: a process waiting for the lock stopped %lld ms after SIGTSTP\n",
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()));
  // Released while the waiter is stopped: it must not take it until it goes on.
  ASSERT_TRUE(host().ReleaseMutex(held.get()));
  const LockHandle again = openLock();
  EXPECT_EQ(host().WaitForSingleObject(again.get(), 1000), WaitObject0);
  EXPECT_TRUE(host().ReleaseMutex(again.get()));
  kill(waiter, SIGCONT);
  char said = 0;
  ASSERT_EQ(read(told[0], &said, 1), 1);
  EXPECT_EQ(said, 'o');
  kill(waiter, SIGKILL);
  waitpid(waiter, nullptr, 0);
  for (const int end : {told[0], told[1], go[0], go[1]}) close(end);
}

}  // namespace
}  // namespace vantrel::testing
