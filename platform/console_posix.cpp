// The standard streams on Linux.
//
// Output goes out with write(2): each cycle's as it ends, and the lines for standard error
// outside the locked region. Waiting in write(2) itself could last for ever when nobody reads:
// a pipe whose reader is busy, a terminal stopped with Ctrl-S. The stop signals are caught with
// SA_RESTART, so such a write would go on blocking after Ctrl-C. Hence each write is made only
// once poll(2) says that the descriptor takes it, and poll is never restarted after a signal
// (signal(7)): while the output stalls, a request to end is seen at once or, if it came just
// before the poll, within StalledCheckMs.
//
// After POLLOUT a pipe has a free buffer page, so a write of at most PIPE_BUF bytes goes in
// whole, without blocking, and a terminal has room. (POLLERR and POLLHUP also end the poll: the
// write then fails, and a pipe whose reader has gone raises SIGPIPE, the request that ends the
// run with 141; the writer takes EPIPE as that request itself, for a start with SIGPIPE
// ignored.) Only pipes, sockets and terminals have readers that can stop reading; a file or
// /dev/null always takes the bytes, and poll would only say so, so there the write goes alone.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <initializer_list>

#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/output_failure_notice.h"
#include "platform/stop_request.h"
#include "platform/system_error_text.h"

namespace vantrel {
namespace {

// How long a stalled write waits between two looks at the requests to end.
constexpr int StalledCheckMs = 100;

bool writeFailed = false;

// Whether a reader on the other side can keep a write waiting. Asked once: a standard stream
// stays the same for the whole run.
bool mayStall(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return true;
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || ::isatty(descriptor) != 0;
}

// One standard stream, written with a guard against a reader that stops reading. Failures other
// than a reader gone go to notice, when there is one.
class GuardedWriter final : public OutputSink {
 public:
  GuardedWriter(int descriptor, OutputFailureNotice* notice)
      : descriptor_(descriptor), notice_(notice), mayStall_(mayStall(descriptor)) {}

  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      pollfd out{descriptor_, POLLOUT, 0};
      const int ready = mayStall_ ? ::poll(&out, 1, StalledCheckMs) : 1;
      if (ready < 0 && errno != EINTR) return failed(errno);
      if (ready <= 0) {
        // Nobody takes the bytes. A request to end wins, and what was not written is dropped.
        if (stopRequested() != 0) return false;
        continue;
      }
      const ssize_t written =
          ::write(descriptor_, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
      if (written < 0) {
        // EAGAIN: a descriptor left non-blocking by whoever shares it; poll waits for room.
        if (errno == EINTR || errno == EAGAIN) continue;
        return failed(errno);
      }
      // A device that takes nothing and gives no error would keep this loop going for ever.
      if (written == 0) return failed(EIO);
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (notice_ != nullptr) notice_->succeeded();
    return true;
  }

 private:
  bool failed(int error) {
    writeFailed = writeFailed || descriptor_ == STDOUT_FILENO;
    if (error == EPIPE) {
      requestStop(SignalExitBase + SIGPIPE);
    } else if (notice_ != nullptr) {
      notice_->failed(systemErrorText(static_cast<unsigned long>(error)));
    }
    return false;
  }

  const int descriptor_;
  OutputFailureNotice* const notice_;
  const bool mayStall_;
};

extern "C" void onFileSizeLimit(int) {}

}  // namespace

void failWritesPastFileSizeLimit() {
  struct sigaction action {};
  action.sa_handler = onFileSizeLimit;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGXFSZ, &action, nullptr);
}

void prepareStandardStreams() {
  failWritesPastFileSizeLimit();
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower numbers are open by now, so open(2) returns this one. Should /dev/null be
    // missing (a bare chroot), the root directory, opened for reading, holds the number: a
    // write there fails, which is all a closed stream would do.
    if (::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0) {
      static_cast<void>(::open("/", O_RDONLY | O_DIRECTORY));
    }
  }
}

OutputSink& standardOutput() {
  static OutputFailureNotice notice(standardError());
  static GuardedWriter output(STDOUT_FILENO, &notice);
  return output;
}

OutputSink& standardError() {
  static GuardedWriter errors(STDERR_FILENO, nullptr);
  return errors;
}

bool standardOutputWriteFailed() { return writeFailed; }

// poll(2) reports POLLERR for a pipe's write end once no reader is left, POLLHUP for a terminal
// that hung up or a socket whose peer closed, whatever events were asked for; none are asked
// here, so a descriptor that merely has room reports nothing. A descriptor that is not open
// (POLLNVAL) has nobody to read it either.
bool standardOutputGone() {
  pollfd out{STDOUT_FILENO, 0, 0};
  return ::poll(&out, 1, /*timeout=*/0) == 1 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

}  // namespace vantrel
