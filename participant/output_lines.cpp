/*
 * Sends each message to its stream and flushes at once, and builds formatted text in two passes,
 * measuring before writing.
 */
#include "participant/output_lines.h"

#include <cstdarg>
#include <cstdio>

namespace vantrel::participant {

void printLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void printError(std::string_view command, std::string_view message) {
  // The precision bounds each view, which need not end in a null.
  std::fprintf(stderr, "vantrel-player %.*s: %.*s\n", static_cast<int>(command.size()),
               command.data(), static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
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
