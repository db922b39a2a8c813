// Standard output on Windows, made to carry the same bytes, buffered the same way, as on Linux.
//
// The Microsoft C runtime differs in two ways:
// - In text mode it writes every "\n" as "\r\n". Binary mode writes the bytes as printed. A
//   console shows a lone "\n" as a new line all the same (processed output moves to the start
//   of the next line).
// - It has no line buffering: setvbuf with _IOLBF gives a full buffer. Left alone, it buffers
//   a pipe or a file fully (4096 bytes), and leaves every character device unbuffered: a
//   console, but also NUL.
#include <fcntl.h>
#include <io.h>

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>

#include "bridge/console.h"

namespace vantrel {
namespace {

// The size glibc gives a pipe's or a file's buffer (their st_blksize), so that the bytes leave
// in the same pieces as on Linux. The runtime's BUFSIZ is 512.
constexpr std::size_t FullBufferBytes = 4096;

bool isConsole(std::FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != FALSE;
}

}  // namespace

void prepareStandardOutput() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);  // the one error line, "\n" as on Linux too

  // A console cannot have line buffering, so it gets none: each byte is written as it is
  // printed, and a person watching sees every line as it comes. The only difference from a
  // line-buffered console is that the progress mark "." shows at once instead of with the next
  // line. The cost is many small console writes, for a few short lines per cycle at most. A
  // full buffer instead would hold the lines back until 4096 bytes had gathered.
  //
  // Anything else (pipe, file, NUL) is fully buffered, as on Linux, and written out when the
  // buffer fills or the program ends. (Wine's own runtime also writes it out at each newline
  // that printf prints; the bytes are the same.)
  if (isConsole(stdout)) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
  } else {
    std::setvbuf(stdout, nullptr, _IOFBF, FullBufferBytes);
  }
}

}  // namespace vantrel
