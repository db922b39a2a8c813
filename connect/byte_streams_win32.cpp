// The byte streams on Windows. An anonymous pipe or a console cannot be polled, and a ReadFile
// on one waits until something comes; so a source reads in a thread of its own, into a bounded
// buffer, and read() waits on that buffer with its limit. The thread is detached: it may be
// waiting in ReadFile when the program ends, and ends with the process. A write waits in
// WriteFile until its reader takes the bytes; the caller's thread does nothing else meanwhile.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "connect/byte_streams.h"

namespace vantrel::connect {
namespace {

// How much the reading thread holds before it waits for read() to take some.
constexpr std::size_t BufferLimit = 256 * 1024;

struct SharedBuffer {
  std::mutex mutex;
  std::condition_variable changed;
  std::string bytes;
  bool ended = false;
  bool failed = false;
  bool abandoned = false;  // the source is gone; the thread ends at its next turn
};

void readInto(HANDLE stream, bool owned, std::shared_ptr<SharedBuffer> shared) {
  char chunk[16384];
  for (;;) {
    DWORD got = 0;
    const BOOL ok = ::ReadFile(stream, chunk, sizeof chunk, &got, /*lpOverlapped=*/nullptr);
    const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    std::unique_lock<std::mutex> guard(shared->mutex);
    if (!ok || got == 0) {
      // A pipe's writer gone is its end; so is a read of nothing (a file's end).
      if (!ok && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) shared->failed = true;
      shared->ended = true;
      guard.unlock();
      shared->changed.notify_all();
      break;
    }
    shared->bytes.append(chunk, got);
    shared->changed.notify_all();
    shared->changed.wait(guard, [&] { return shared->bytes.size() < BufferLimit || shared->abandoned; });
    if (shared->abandoned) break;
  }
  if (owned) ::CloseHandle(stream);
}

class ThreadedSource final : public ByteSource {
 public:
  ThreadedSource(HANDLE stream, bool owned) : shared_(std::make_shared<SharedBuffer>()) {
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) {
      shared_->ended = true;
      return;
    }
    std::thread(readInto, stream, owned, shared_).detach();
  }
  ~ThreadedSource() override {
    {
      const std::lock_guard<std::mutex> guard(shared_->mutex);
      shared_->abandoned = true;
    }
    shared_->changed.notify_all();
  }

  ReadResult read(std::string& into, std::chrono::milliseconds wait) override {
    std::unique_lock<std::mutex> guard(shared_->mutex);
    shared_->changed.wait_for(guard, wait,
                              [&] { return !shared_->bytes.empty() || shared_->ended; });
    if (!shared_->bytes.empty()) {
      into.append(shared_->bytes);
      shared_->bytes.clear();
      guard.unlock();
      shared_->changed.notify_all();
      return ReadResult::Data;
    }
    if (shared_->ended) return shared_->failed ? ReadResult::Failed : ReadResult::End;
    return ReadResult::Nothing;
  }

 private:
  std::shared_ptr<SharedBuffer> shared_;
};

class HandleSink final : public ByteSink {
 public:
  HandleSink(HANDLE stream, bool owned) : stream_(stream), owned_(owned) {}
  ~HandleSink() override {
    if (owned_) ::CloseHandle(stream_);
  }

  WriteResult write(std::string_view& bytes, std::chrono::milliseconds) override {
    if (stream_ == nullptr || stream_ == INVALID_HANDLE_VALUE) return WriteResult::Failed;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 16));
    DWORD written = 0;
    if (!::WriteFile(stream_, bytes.data(), chunk, &written, /*lpOverlapped=*/nullptr)) {
      // A pipe whose reader has closed its end (ERROR_NO_DATA while it is closing).
      const DWORD error = ::GetLastError();
      return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ? WriteResult::Gone
                                                                  : WriteResult::Failed;
    }
    bytes.remove_prefix(written);
    return WriteResult::Written;
  }

 private:
  const HANDLE stream_;
  const bool owned_;
};

HANDLE handleOf(NativeStream stream) { return reinterpret_cast<HANDLE>(stream); }

}  // namespace

int readerGoneStatus() { return ERROR_BROKEN_PIPE; }

std::unique_ptr<ByteSource> sourceOn(NativeStream stream, bool owned) {
  return std::make_unique<ThreadedSource>(handleOf(stream), owned);
}

std::unique_ptr<ByteSink> sinkOn(NativeStream stream, bool owned) {
  return std::make_unique<HandleSink>(handleOf(stream), owned);
}

std::unique_ptr<ByteSource> standardInputSource() {
  return sourceOn(reinterpret_cast<NativeStream>(::GetStdHandle(STD_INPUT_HANDLE)), false);
}

std::unique_ptr<ByteSink> standardOutputSink() {
  return sinkOn(reinterpret_cast<NativeStream>(::GetStdHandle(STD_OUTPUT_HANDLE)), false);
}

std::unique_ptr<ByteSink> standardErrorSink() {
  return sinkOn(reinterpret_cast<NativeStream>(::GetStdHandle(STD_ERROR_HANDLE)), false);
}

}  // namespace vantrel::connect
