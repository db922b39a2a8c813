// The handler on Linux: posix_spawnp with the two pipes as its standard input and output. The
// child gets the signals as a new program should: none blocked, and the ones this program
// catches or ignores back at their defaults (SIGPIPE above all, which a caller may ignore).
//
// A thread of the handler's own waits for its end in waitid(2) without reaping it (WNOWAIT),
// then reaps it under the mutex that guards the signals: a signal only ever reaches the child
// or its zombie, never a process that took its number after it was reaped.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "connect/handler_process.h"

extern char** environ;

namespace vantrel::connect {
namespace {

class PosixHandler final : public HandlerProcess {
 public:
  PosixHandler(pid_t pid, int callsRead, int eventsWrite)
      : pid_(pid),
        calls_(sourceOn(callsRead, true)),
        events_(sinkOn(eventsWrite, true)),
        watcher_([this] { watchEnd(); }) {}

  ~PosixHandler() override {
    // Never left running, nor as a zombie.
    if (!waitForEnd(std::chrono::milliseconds{0})) endHandler(*this);
    watcher_.join();
  }

  ByteSource& calls() override { return *calls_; }
  ByteSink& events() override { return *events_; }
  void closeEvents() override { events_ = closedSink(); }

  std::optional<int> waitForEnd(std::chrono::milliseconds wait) override {
    std::unique_lock<std::mutex> guard(mutex_);
    ended_.wait_for(guard, wait, [&] { return status_.has_value(); });
    return status_;
  }

  int awaitEnd() override {
    std::unique_lock<std::mutex> guard(mutex_);
    ended_.wait(guard, [&] { return status_.has_value(); });
    return *status_;
  }

  // Signals only a child not yet reaped: a reaped one's number may belong to another process.
  void askToEnd() override { signal(SIGTERM); }
  void endNow() override { signal(SIGKILL); }

 private:
  void signal(int number) {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (!status_) ::kill(pid_, number);
  }

  void watchEnd() {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    {
      const std::lock_guard<std::mutex> guard(mutex_);
      int raw = 0;
      pid_t ended = -1;
      do {
        ended = ::waitpid(pid_, &raw, 0);
      } while (ended < 0 && errno == EINTR);
      if (ended == pid_) {
        status_ = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
      } else {
        status_ = 1;  // not our child any more: nothing to wait for
      }
    }
    ended_.notify_all();
  }

  const pid_t pid_;
  std::unique_ptr<ByteSource> calls_;
  std::unique_ptr<ByteSink> events_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::optional<int> status_;
  std::thread watcher_;  // last: it uses everything above
};

}  // namespace

HandlerStart startHandler(std::span<const std::string> command) {
  HandlerStart start;
  int calls[2];
  int events[2];
  if (::pipe2(calls, O_CLOEXEC) != 0) {
    start.problem = std::string("cannot make a pipe: ") + std::strerror(errno);
    start.status = 1;
    return start;
  }
  if (::pipe2(events, O_CLOEXEC) != 0) {
    start.problem = std::string("cannot make a pipe: ") + std::strerror(errno);
    start.status = 1;
    ::close(calls[0]);
    ::close(calls[1]);
    return start;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, events[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, calls[1], STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
    sigaddset(&defaults, number);
  }
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(events[0]);
  ::close(calls[1]);
  if (error != 0) {
    ::close(calls[0]);
    ::close(events[1]);
    start.problem = "cannot start " + command.front() + ": " + std::strerror(error);
    start.status = error == ENOENT ? 127 : 126;
    return start;
  }
  start.handler = std::make_unique<PosixHandler>(pid, calls[0], events[1]);
  return start;
}

}  // namespace vantrel::connect
