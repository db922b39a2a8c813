// Each stop signal's handler calls the one it replaced (the library's, which notes the request
// for the endpoint's cycle), notes the first signal's status and writes a byte into the pipe:
// all of it async-signal-safe. The watching thread blocks in read(2) on the pipe's other end;
// the destructor wakes it with a byte of its own.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "connect/stop_signal_watch.h"

namespace vantrel::connect {
namespace {

constexpr int Watched[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr char SignalByte = 's';
constexpr char QuitByte = 'q';

int wakePipe[2] = {-1, -1};
std::atomic<int> firstStatus{0};
struct sigaction replaced[sizeof Watched / sizeof Watched[0]];

extern "C" void wakeOnStopSignal(int number) {
  const int savedErrno = errno;
  for (std::size_t index = 0; index < sizeof Watched / sizeof Watched[0]; ++index) {
    if (Watched[index] != number) continue;
    const struct sigaction& before = replaced[index];
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL &&
        before.sa_handler != SIG_IGN) {
      before.sa_handler(number);
    }
  }
  int none = 0;
  firstStatus.compare_exchange_strong(none, 128 + number);
  const char byte = SignalByte;
  // A full pipe already holds a wake-up; nothing else can be done about a failed write here.
  if (::write(wakePipe[1], &byte, 1) < 0) {
  }
  errno = savedErrno;
}

}  // namespace

StopSignalWatch::StopSignalWatch(std::function<void(int status)> onStop)
    : onStop_(std::move(onStop)) {
  if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC) != 0) return;
  // A full pipe holds a wake-up already: the handler's write must never block.
  ::fcntl(wakePipe[1], F_SETFL, ::fcntl(wakePipe[1], F_GETFL) | O_NONBLOCK);
  thread_ = std::thread([this] { watch(); });
  // The library's stop signals leave SIGPIPE alone: at its default, a write to a pipe whose
  // reader has gone (standard error's, which the guarded writer writes) would end the process
  // wherever its other threads are, the player's lock owned included. Ignored, such a write
  // fails with EPIPE, which the writers take as their reader gone (141). The handler gets its
  // default back (handler_process_posix.cpp).
  ::signal(SIGPIPE, SIG_IGN);
  for (std::size_t index = 0; index < sizeof Watched / sizeof Watched[0]; ++index) {
    struct sigaction current {};
    if (sigaction(Watched[index], nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN && (current.sa_flags & SA_SIGINFO) == 0) continue;
    replaced[index] = current;
    struct sigaction own = current;
    own.sa_flags &= ~SA_SIGINFO;
    own.sa_handler = wakeOnStopSignal;
    sigaction(Watched[index], &own, nullptr);
  }
}

StopSignalWatch::~StopSignalWatch() {
  if (!thread_.joinable()) return;
  const char byte = QuitByte;
  while (::write(wakePipe[1], &byte, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
}

void StopSignalWatch::watch() {
  bool told = false;
  for (;;) {
    char byte = 0;
    const ssize_t got = ::read(wakePipe[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == QuitByte) return;
    if (!told) {
      told = true;
      onStop_(firstStatus.load());
    }
  }
}

}  // namespace vantrel::connect
