// The two ends the command moves bytes through: where calls come from (its standard input, or
// the handler's standard output) and where events go (its standard output, or the handler's
// standard input). A read or a write waits for its stream as long as that takes, without
// waking meanwhile; cancel(), from another thread, ends the one under way and every later one
// at once. That is how a stop reaches a thread that waits on a stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::connect {

enum class ReadResult {
  Data,       // bytes were appended
  End,        // the other side has closed: nothing more will come
  Failed,     // the read failed; nothing more will come
  Cancelled,  // cancel() was called
};

class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource() = default;

  // Appends what has come to into, waiting until something comes.
  virtual ReadResult read(std::string& into) = 0;
  // From any thread: the read under way, if any, and every later one return Cancelled.
  virtual void cancel() = 0;
};

enum class WriteResult {
  Written,    // some bytes went out and were taken off the front of the view
  Gone,       // the reader has gone (a pipe's reading end closed): nothing more will go
  Failed,     // the write failed otherwise (problem() says why): nothing more will go
  Cancelled,  // cancel() was called
};

class ByteSink {
 public:
  ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;
  virtual ~ByteSink() = default;

  // Writes a part of bytes, or all, and removes what went out from its front, waiting until
  // the reader takes some. A write to a pipe whose reader has gone raises no signal.
  virtual WriteResult write(std::string_view& bytes) = 0;
  // From any thread: the write under way, if any, and every later one return Cancelled.
  virtual void cancel() = 0;
  // Why the last write Failed, in a few words such as "No space left on device".
  virtual std::string problem() const = 0;
};

// The platform's own handle to a stream: a file descriptor on Linux, a HANDLE on Windows.
using NativeStream = std::intptr_t;

// Streams on a native handle; owned ones are closed with the stream.
std::unique_ptr<ByteSource> sourceOn(NativeStream stream, bool owned);
std::unique_ptr<ByteSink> sinkOn(NativeStream stream, bool owned);

// A sink whose every write fails: what is left of a stream once it has been closed.
std::unique_ptr<ByteSink> closedSink();

// The process's standard input and output, not owned.
std::unique_ptr<ByteSource> standardInputSource();
std::unique_ptr<ByteSink> standardOutputSink();

// The status a program ends with when the reader of its standard output has gone, as the
// bridge's: 141 (128 + SIGPIPE) on Linux, 109 (ERROR_BROKEN_PIPE) on Windows.
int readerGoneStatus();

}  // namespace vantrel::connect
