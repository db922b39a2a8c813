/*
 * Appends formatted text to a fixed buffer and cuts what does not fit.
 */
#include "channel/cycle_output.h"

#include <cstdarg>
#include <cstdio>

namespace vantrel {

void CycleOutput::print(const char* format, ...) {
  const std::size_t room = Capacity - length_;
  std::va_list arguments;
  va_start(arguments, format);
  const int wanted = std::vsnprintf(bytes_.data() + length_, room + 1, format, arguments);
  va_end(arguments);
  if (wanted < 0) return;  // nothing is appended on a formatting error
  // vsnprintf returns the uncut length: with 1000 bytes held and 30 wanted, 24 are kept and
  // length_ becomes 1024.
  if (static_cast<std::size_t>(wanted) > room) {
    length_ = Capacity;
    truncated_ = true;
  } else {
    length_ += static_cast<std::size_t>(wanted);
  }
}

}  // namespace vantrel
