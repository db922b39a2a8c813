// The two ends the command moves bytes through: where calls come from (its standard input, or
// the handler's standard output) and where events go (its standard output, or the handler's
// standard input). Each operation waits at most the time it is given where the platform lets it,
// so that the thread that calls it can look at its requests to stop in between.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::connect {

enum class ReadResult {
  Data,     // bytes were appended
  Nothing,  // nothing came within the wait
  End,      // the other side has closed: nothing more will come
  Failed,   // the read failed; nothing more will come
};

class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource() = default;

  // Appends what has come to into, waiting up to wait for something to come.
  virtual ReadResult read(std::string& into, std::chrono::milliseconds wait) = 0;
};

enum class WriteResult {
  Written,  // some bytes went out and were taken off the front of the view
  Stalled,  // the reader took nothing within the wait
  Failed,   // the write failed: nothing more will go
  Gone,     // the reader has gone (a pipe without its reader): nothing more will go
};

// The status of a run whose standard output's reader has gone, as the bridge's: 141 on Linux
// (SIGPIPE's), 109 on Windows (ERROR_BROKEN_PIPE).
int readerGoneStatus();

class ByteSink {
 public:
  ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;
  virtual ~ByteSink() = default;

  // Writes a part of bytes, or all, and removes what went out from its front. On Windows a
  // write waits for its reader however long it takes (a pipe there cannot be polled). A reader
  // gone never raises a signal: the write says Gone.
  virtual WriteResult write(std::string_view& bytes, std::chrono::milliseconds wait) = 0;
};

// The platform's own handle to a stream: a file descriptor on Linux, a HANDLE on Windows.
using NativeStream = std::intptr_t;

// Streams on a native handle; owned ones are closed with the stream. On Windows a source reads
// in a thread of its own, since pipes and consoles there cannot be polled.
std::unique_ptr<ByteSource> sourceOn(NativeStream stream, bool owned);
std::unique_ptr<ByteSink> sinkOn(NativeStream stream, bool owned);

// A sink whose every write fails: what is left of a stream once it has been closed.
std::unique_ptr<ByteSink> closedSink();

// The process's standard input, output and error, not owned.
std::unique_ptr<ByteSource> standardInputSource();
std::unique_ptr<ByteSink> standardOutputSink();
std::unique_ptr<ByteSink> standardErrorSink();

}  // namespace vantrel::connect
