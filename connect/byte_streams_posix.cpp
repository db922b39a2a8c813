// The byte streams on Linux: poll(2) with the wait, then one read or write. poll is never
// restarted after a signal, so a stop request is seen at once or within the wait. A pipe that
// poll says takes bytes takes PIPE_BUF of them without blocking.
//
// A write to a pipe whose reader has gone raises SIGPIPE in the writing thread. For the
// handler's pipe that is no request to stop (the handler's end is told by its exit), so an
// owned sink's writes hold SIGPIPE back in their thread and take the pending one after EPIPE.
// Standard output is not owned, and its writes leave SIGPIPE to the program: vantrel-connect's
// stop signals note it as a request with 141, but the write fails with EPIPE all the same, and
// on that failure the session asks its endpoint to stop with 1, the status the run ends with
// (an endpoint's own request goes before a signal's).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "connect/byte_streams.h"

namespace vantrel::connect {
namespace {

int pollFor(int descriptor, short events, std::chrono::milliseconds wait) {
  pollfd entry{descriptor, events, 0};
  const int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
  if (ready < 0) return errno == EINTR ? 0 : -1;
  return ready;
}

class DescriptorSource final : public ByteSource {
 public:
  DescriptorSource(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {}
  ~DescriptorSource() override {
    if (owned_) ::close(descriptor_);
  }

  ReadResult read(std::string& into, std::chrono::milliseconds wait) override {
    const int ready = pollFor(descriptor_, POLLIN, wait);
    if (ready < 0) return ReadResult::Failed;
    if (ready == 0) return ReadResult::Nothing;
    char buffer[16384];
    const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
    if (got < 0) {
      return errno == EINTR || errno == EAGAIN ? ReadResult::Nothing : ReadResult::Failed;
    }
    if (got == 0) return ReadResult::End;
    into.append(buffer, static_cast<std::size_t>(got));
    return ReadResult::Data;
  }

 private:
  const int descriptor_;
  const bool owned_;
};

class DescriptorSink final : public ByteSink {
 public:
  DescriptorSink(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {}
  ~DescriptorSink() override {
    if (owned_) ::close(descriptor_);
  }

  WriteResult write(std::string_view& bytes, std::chrono::milliseconds wait) override {
    const int ready = pollFor(descriptor_, POLLOUT, wait);
    if (ready < 0) return WriteResult::Failed;
    if (ready == 0) return WriteResult::Stalled;
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    if (owned_) pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const ssize_t written =
        ::write(descriptor_, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
    const int error = errno;
    if (owned_ && written < 0 && error == EPIPE) {
      const timespec now{0, 0};
      static_cast<void>(sigtimedwait(&pipe, nullptr, &now));
    }
    if (written < 0) {
      if (error == EINTR || error == EAGAIN) return WriteResult::Stalled;
      // Standard output that takes no more (a full disk, a file-size limit) ends the run, and
      // the events cannot say why: standard error does, once, as nothing more is written.
      if (!owned_ && error != EPIPE) {
        static_cast<void>(standardError().write(
            std::string("vantrel-connect: cannot write the events: ") + std::strerror(error) +
            "\n"));
      }
      return WriteResult::Failed;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    return WriteResult::Written;
  }

 private:
  const int descriptor_;
  const bool owned_;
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

}  // namespace vantrel::connect
