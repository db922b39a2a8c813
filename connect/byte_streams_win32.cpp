// The byte streams on Windows. An anonymous pipe or a console cannot be polled, and offers no
// overlapped I/O; a ReadFile or WriteFile on one waits until its partner reads or writes, and
// under Wine one on a stream that is a Unix pipe cannot be cancelled at all. So each stream has
// a thread of its own that makes those calls, and read() and write() wait on a condition
// variable for that thread's result, or for cancel(). cancel() ends the wait at once, and asks
// CancelSynchronousIo to end the thread's call too (ERROR_OPERATION_ABORTED) where it can; a
// call that cannot be cancelled keeps only that thread, which is detached and ends with the
// process. Nothing wakes while a stream waits.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "connect/byte_streams.h"
#include "platform/platform.h"

namespace vantrel::connect {
namespace {

// How much a source's thread holds before it waits for read() to take some.
constexpr std::size_t BufferLimit = 256 * 1024;
// The most a sink's thread writes in one call.
constexpr std::size_t WriteChunk = 1u << 16;

bool usable(HANDLE stream) { return stream != nullptr && stream != INVALID_HANDLE_VALUE; }

// What a stream and its thread share; the thread keeps it alive as long as it runs.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  HANDLE thread = nullptr;  // the stream's thread, for CancelSynchronousIo
  bool cancelled = false;   // cancel(): every wait of the stream's user ends
  bool abandoned = false;   // the stream is gone: its thread ends at its next turn

  ~Shared() {
    if (thread != nullptr) ::CloseHandle(thread);
  }

  // Marks the stream's thread as the caller. A real handle: GetCurrentThread's pseudo-handle
  // would name whichever thread uses it.
  void takeThread() {
    const std::lock_guard<std::mutex> guard(mutex);
    thread = ::OpenThread(THREAD_TERMINATE, /*bInheritHandle=*/FALSE, ::GetCurrentThreadId());
    changed.notify_all();
  }

  // From the stream's user: ends its waits, and the thread's call where that can be cancelled.
  void stop(bool abandon) {
    HANDLE caller = nullptr;
    {
      const std::lock_guard<std::mutex> guard(mutex);
      cancelled = true;
      abandoned = abandoned || abandon;
      caller = thread;
    }
    changed.notify_all();
    if (caller != nullptr) ::CancelSynchronousIo(caller);
  }
};

void startThread(std::shared_ptr<Shared> shared, void (*body)(HANDLE, bool, Shared&), HANDLE stream,
                 bool owned) {
  std::thread([shared, body, stream, owned] {
    shared->takeThread();
    body(stream, owned, *shared);
  }).detach();
}

struct SourceState : Shared {
  std::string bytes;
  bool ended = false;
  bool failed = false;
};

void readInto(HANDLE stream, bool owned, Shared& base) {
  auto& shared = static_cast<SourceState&>(base);
  char chunk[16384];
  for (;;) {
    DWORD got = 0;
    const BOOL ok = ::ReadFile(stream, chunk, sizeof chunk, &got, /*lpOverlapped=*/nullptr);
    const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    std::unique_lock<std::mutex> guard(shared.mutex);
    if (shared.abandoned || (!ok && error == ERROR_OPERATION_ABORTED && shared.cancelled)) break;
    if (!ok || got == 0) {
      // A pipe's writer gone is its end; so is a read of nothing (a file's end).
      if (!ok && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) shared.failed = true;
      shared.ended = true;
      shared.changed.notify_all();
      break;
    }
    shared.bytes.append(chunk, got);
    shared.changed.notify_all();
    shared.changed.wait(guard, [&] {
      return shared.bytes.size() < BufferLimit || shared.abandoned || shared.cancelled;
    });
    if (shared.abandoned || shared.cancelled) break;
  }
  if (owned) ::CloseHandle(stream);
}

class ThreadedSource final : public ByteSource {
 public:
  ThreadedSource(HANDLE stream, bool owned) : shared_(std::make_shared<SourceState>()) {
    if (!usable(stream)) {
      shared_->ended = true;
      return;
    }
    startThread(shared_, readInto, stream, owned);
  }
  ~ThreadedSource() override { shared_->stop(/*abandon=*/true); }

  ReadResult read(std::string& into) override {
    std::unique_lock<std::mutex> guard(shared_->mutex);
    shared_->changed.wait(
        guard, [&] { return !shared_->bytes.empty() || shared_->ended || shared_->cancelled; });
    if (shared_->cancelled) return ReadResult::Cancelled;
    if (!shared_->bytes.empty()) {
      into.append(shared_->bytes);
      shared_->bytes.clear();
      guard.unlock();
      shared_->changed.notify_all();
      return ReadResult::Data;
    }
    return shared_->failed ? ReadResult::Failed : ReadResult::End;
  }

  void cancel() override { shared_->stop(/*abandon=*/false); }

 private:
  std::shared_ptr<SourceState> shared_;
};

struct SinkState : Shared {
  std::string job;    // bytes to write; empty while none
  bool done = false;  // the job's call has returned
  BOOL ok = FALSE;
  DWORD written = 0;
  DWORD error = ERROR_SUCCESS;
};

void writeFrom(HANDLE stream, bool owned, Shared& base) {
  auto& shared = static_cast<SinkState&>(base);
  for (;;) {
    std::unique_lock<std::mutex> guard(shared.mutex);
    shared.changed.wait(guard, [&] { return !shared.job.empty() || shared.abandoned; });
    if (shared.abandoned) break;
    const std::string job = shared.job;
    guard.unlock();
    DWORD written = 0;
    const BOOL ok = ::WriteFile(stream, job.data(), static_cast<DWORD>(job.size()), &written,
                                /*lpOverlapped=*/nullptr);
    const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    guard.lock();
    shared.job.clear();
    shared.done = true;
    shared.ok = ok;
    shared.written = written;
    shared.error = error;
    shared.changed.notify_all();
  }
  if (owned) ::CloseHandle(stream);
}

class ThreadedSink final : public ByteSink {
 public:
  ThreadedSink(HANDLE stream, bool owned)
      : usable_(usable(stream)), shared_(std::make_shared<SinkState>()) {
    if (usable_) startThread(shared_, writeFrom, stream, owned);
  }
  ~ThreadedSink() override { shared_->stop(/*abandon=*/true); }

  WriteResult write(std::string_view& bytes) override {
    if (!usable_) {
      problem_ = "no such stream";
      return WriteResult::Failed;
    }
    if (bytes.empty()) return WriteResult::Written;
    std::unique_lock<std::mutex> guard(shared_->mutex);
    if (shared_->cancelled) return WriteResult::Cancelled;
    shared_->job.assign(bytes.substr(0, WriteChunk));
    shared_->done = false;
    shared_->changed.notify_all();
    shared_->changed.wait(guard, [&] { return shared_->done || shared_->cancelled; });
    if (!shared_->done) return WriteResult::Cancelled;
    if (shared_->ok) {
      bytes.remove_prefix(std::min<std::size_t>(shared_->written, bytes.size()));
      return WriteResult::Written;
    }
    if (shared_->error == ERROR_OPERATION_ABORTED && shared_->cancelled) {
      return WriteResult::Cancelled;
    }
    // A pipe's reader gone: the system says either.
    if (shared_->error == ERROR_BROKEN_PIPE || shared_->error == ERROR_NO_DATA) {
      return WriteResult::Gone;
    }
    problem_ = systemErrorText(shared_->error);
    return WriteResult::Failed;
  }

  void cancel() override { shared_->stop(/*abandon=*/false); }
  std::string problem() const override { return problem_; }

 private:
  const bool usable_;
  std::shared_ptr<SinkState> shared_;
  std::string problem_;
};

HANDLE handleOf(NativeStream stream) { return reinterpret_cast<HANDLE>(stream); }

}  // namespace

std::unique_ptr<ByteSource> sourceOn(NativeStream stream, bool owned) {
  return std::make_unique<ThreadedSource>(handleOf(stream), owned);
}

std::unique_ptr<ByteSink> sinkOn(NativeStream stream, bool owned) {
  return std::make_unique<ThreadedSink>(handleOf(stream), owned);
}

std::unique_ptr<ByteSource> standardInputSource() {
  return sourceOn(reinterpret_cast<NativeStream>(::GetStdHandle(STD_INPUT_HANDLE)), false);
}

std::unique_ptr<ByteSink> standardOutputSink() {
  return sinkOn(reinterpret_cast<NativeStream>(::GetStdHandle(STD_OUTPUT_HANDLE)), false);
}

int readerGoneStatus() { return ERROR_BROKEN_PIPE; }

}  // namespace vantrel::connect
