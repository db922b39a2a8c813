#include "participant/output_lines.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace vantrel::participant {
namespace {

std::string outputCommand;
bool outputFailureSaid = false;

// A failed write is said once, and again only after one has gone through. What did not go out
// stays in the C runtime's buffer, and goes with a later write if one succeeds.
void flushOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
    outputFailureSaid = false;
    return;
  }
  const int error = errno;
  std::clearerr(stdout);
  if (std::exchange(outputFailureSaid, true)) return;
  printError(outputCommand, std::string("cannot write the output: ") + std::strerror(error));
}

}  // namespace

void setOutputCommand(std::string_view command) { outputCommand = command; }

void printLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  flushOutput();
}

void printText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  flushOutput();
}

// Through the guarded writer: a standard error that nobody reads gives way to a request to end.
void printError(std::string_view command, std::string_view message) {
  static_cast<void>(standardError().write("vantrel-player " + std::string(command) + ": " +
                                          std::string(message) + "\n"));
}

std::string formatted(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  // The measuring pass uses up arguments, so the writing pass needs its own copy, made beforehand.
  std::va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

}  // namespace vantrel::participant
