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
// console): GetStdHandle gives no handle, every write fails, and the bridge goes on. A write that
// nobody reads (a full pipe, a console in selection mode) blocks in WriteFile; that happens only
// outside the locked region, where the player does not wait for the bridge.
#include <fcntl.h>
#include <io.h>

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "bridge/console.h"

namespace vantrel {
namespace {

bool writeFailed = false;

class StandardOutput final : public OutputSink {
 public:
  bool write(std::string_view bytes) override {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return failed();
    while (!bytes.empty()) {
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      DWORD written = 0;
      if (!::WriteFile(out, bytes.data(), chunk, &written, /*lpOverlapped=*/nullptr) ||
          written == 0) {
        return failed();
      }
      bytes.remove_prefix(written);
    }
    return true;
  }

 private:
  static bool failed() {
    writeFailed = true;
    return false;
  }
};

}  // namespace

void prepareStandardStreams() {
  // The bridge's one error line goes through the C runtime, and so do the lines of the test
  // participants that share this: "\n" as on Linux there too.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

OutputSink& standardOutput() {
  static StandardOutput output;
  return output;
}

bool standardOutputWriteFailed() { return writeFailed; }

// Windows has no way to ask a pipe's write end whether its reader is still there (PeekNamedPipe
// takes only the read end of an anonymous pipe), so only the next write finds out.
bool standardOutputGone() { return false; }

}  // namespace vantrel
