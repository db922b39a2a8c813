/*
 * Asks Windows for its own message for an error code and trims the ending so that it fits inside a
 * line, with the bare number as the fallback when no text is left.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/system_error_text.h"

namespace vantrel {

std::string systemErrorText(unsigned long code) {
  char text[256] = {};
  // No arguments are passed, so IGNORE_INSERTS must leave placeholders such as %1 unexpanded. On
  // failure the length is 0, which makes the message empty.
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  std::string message(text, length);
  // The system's messages end in ".\r\n"; a reason is part of a line.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

std::string lastSystemErrorText() { return systemErrorText(::GetLastError()); }

}  // namespace vantrel
