// The byte streams on Linux: poll(2) on the stream and on an eventfd of the stream's own, with
// no time limit, then one read or write. cancel() makes the eventfd readable for good, which
// ends the poll under way and every later one; so a waiting thread costs nothing until its
// stream or a stop needs it. A pipe that poll says takes bytes takes PIPE_BUF of them without
// blocking.
//
// A write raises SIGPIPE in the writing thread when the pipe's reader has gone, and SIGXFSZ
// when it would pass the file-size limit; either would end the process by default. Each write
// holds both back in its thread and takes the one it raised, if any, so that the write only
// fails (EPIPE, EFBIG) and this program decides, whoever else catches or ignores the signals.
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "connect/byte_streams.h"

namespace vantrel::connect {
namespace {

// A readable eventfd once cancelled. (Should it fail to open, the stream cannot be cancelled;
// its waits still end with the stream.)
class Cancellation {
 public:
  Cancellation() : descriptor_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Cancellation() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  void cancel() {
    if (descriptor_ >= 0) static_cast<void>(::eventfd_write(descriptor_, 1));
  }

  // Waits until descriptor is ready for events; false once cancelled (or when poll fails).
  bool waitFor(int descriptor, short events) const {
    pollfd entries[2] = {{descriptor, events, 0}, {descriptor_, POLLIN, 0}};
    for (;;) {
      const int ready = ::poll(entries, descriptor_ >= 0 ? 2 : 1, /*timeout=*/-1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return true;  // the read or write itself then says what is wrong
      if ((entries[1].revents & POLLIN) != 0) return false;
      return true;
    }
  }

 private:
  const int descriptor_;
};

class DescriptorSource final : public ByteSource {
 public:
  DescriptorSource(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {}
  ~DescriptorSource() override {
    if (owned_) ::close(descriptor_);
  }

  ReadResult read(std::string& into) override {
    for (;;) {
      if (!cancellation_.waitFor(descriptor_, POLLIN)) return ReadResult::Cancelled;
      char buffer[16384];
      const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got < 0) return ReadResult::Failed;
      if (got == 0) return ReadResult::End;
      into.append(buffer, static_cast<std::size_t>(got));
      return ReadResult::Data;
    }
  }

  void cancel() override { cancellation_.cancel(); }

 private:
  const int descriptor_;
  const bool owned_;
  Cancellation cancellation_;
};

class DescriptorSink final : public ByteSink {
 public:
  DescriptorSink(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {}
  ~DescriptorSink() override {
    if (owned_) ::close(descriptor_);
  }

  WriteResult write(std::string_view& bytes) override {
    for (;;) {
      if (!cancellation_.waitFor(descriptor_, POLLOUT)) return WriteResult::Cancelled;
      sigset_t raised;
      sigemptyset(&raised);
      sigaddset(&raised, SIGPIPE);
      sigaddset(&raised, SIGXFSZ);
      sigset_t before;
      pthread_sigmask(SIG_BLOCK, &raised, &before);
      const ssize_t written =
          ::write(descriptor_, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
      const int error = errno;
      if (written < 0 && (error == EPIPE || error == EFBIG)) {
        // The signal this write raised, pending in this thread: taken, so that it never lands.
        const timespec now{0, 0};
        while (sigtimedwait(&raised, nullptr, &now) > 0) {
        }
      }
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      if (written >= 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
        return WriteResult::Written;
      }
      if (error == EINTR || error == EAGAIN) continue;
      if (error == EPIPE) return WriteResult::Gone;
      problem_ = std::strerror(error);
      return WriteResult::Failed;
    }
  }

  void cancel() override { cancellation_.cancel(); }
  std::string problem() const override { return problem_; }

 private:
  const int descriptor_;
  const bool owned_;
  Cancellation cancellation_;
  std::string problem_;
};

}  // namespace

std::unique_ptr<ByteSource> sourceOn(NativeStream stream, bool owned) {
  return std::make_unique<DescriptorSource>(static_cast<int>(stream), owned);
}

std::unique_ptr<ByteSink> sinkOn(NativeStream stream, bool owned) {
  return std::make_unique<DescriptorSink>(static_cast<int>(stream), owned);
}

std::unique_ptr<ByteSource> standardInputSource() { return sourceOn(STDIN_FILENO, false); }

std::unique_ptr<ByteSink> standardOutputSink() { return sinkOn(STDOUT_FILENO, false); }

int readerGoneStatus() { return 128 + SIGPIPE; }

}  // namespace vantrel::connect
