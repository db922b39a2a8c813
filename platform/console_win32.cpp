// The standard streams on Windows.
//
// Standard output is written with WriteFile on the process's standard output handle, each write
// at once, so that the bytes are exactly the ones printed: the Microsoft C runtime would write
// every "\n" of a text-mode stream as "\r\n", and its buffering differs from one runtime to the
// next (Wine's writes a pipe out at each newline whatever setvbuf asks, Microsoft's holds it
// until 4096 bytes have gathered). A console shows a lone "\n" as a new line all the same
// (processed output moves to the start of the next line).
//
// A process may have no standard output at all (started with none, or detached from any
// console): GetStdHandle gives no handle, every write fails (said once, as any failed write is),
// and the bridge goes on. A write that nobody reads (a full pipe, a console in selection mode)
// blocks in WriteFile; that happens only outside the locked region, where the player does not
// wait for the bridge, and the console handler ends a process stuck there a second after a
// request to end (stop_request_win32.cpp). Standard error is written the same way.
//
// A failed write to a pipe means that its reader has gone (stop_request_win32.cpp makes that the
// request to end with ERROR_BROKEN_PIPE); any other failure is said on standard error, once
// until a write goes through again.
#include <fcntl.h>
#include <io.h>

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/console.h"
#include "platform/output_failure_notice.h"
#include "platform/system_error_text.h"

namespace vantrel {
namespace {

bool writeFailed = false;

class GuardedWriter final : public OutputSink {
 public:
  GuardedWriter(DWORD standardHandle, OutputFailureNotice* notice)
      : standardHandle_(standardHandle), notice_(notice) {}

  bool write(std::string_view bytes) override {
    const HANDLE out = ::GetStdHandle(standardHandle_);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return failed(out, ERROR_INVALID_HANDLE);
    while (!bytes.empty()) {
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      DWORD written = 0;
      if (!::WriteFile(out, bytes.data(), chunk, &written, /*lpOverlapped=*/nullptr)) {
        return failed(out, ::GetLastError());
      }
      // A write that took nothing and gave no error: the device refuses.
      if (written == 0) return failed(out, ERROR_WRITE_FAULT);
      bytes.remove_prefix(written);
    }
    if (notice_ != nullptr) notice_->succeeded();
    return true;
  }

 private:
  bool failed(HANDLE out, DWORD error) {
    writeFailed = writeFailed || standardHandle_ == STD_OUTPUT_HANDLE;
    const bool readerGone =
        out != nullptr && out != INVALID_HANDLE_VALUE && ::GetFileType(out) == FILE_TYPE_PIPE;
    if (!readerGone && notice_ != nullptr) notice_->failed(systemErrorText(error));
    return false;
  }

  const DWORD standardHandle_;
  OutputFailureNotice* const notice_;
};

}  // namespace

void prepareStandardStreams() {
  // The lines of the test participants that share this go through the C runtime: "\n" as on
  // Linux there too.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

void failWritesPastFileSizeLimit() {}

OutputSink& standardOutput() {
  static OutputFailureNotice notice(standardError());
  static GuardedWriter output(STD_OUTPUT_HANDLE, &notice);
  return output;
}

OutputSink& standardError() {
  static GuardedWriter errors(STD_ERROR_HANDLE, nullptr);
  return errors;
}

bool standardOutputWriteFailed() { return writeFailed; }

// Windows has no way to ask a pipe's write end whether its reader is still there (PeekNamedPipe
// takes only the read end of an anonymous pipe), so only the next write finds out.
bool standardOutputGone() { return false; }

}  // namespace vantrel
