// What one poll cycle prints, gathered in a buffer of the program's own so that it can be written
// out once the cycle has given the player's lock back.
//
// A cycle prints a few short lines: at most 503 bytes (the registration line, a Received line
// with three ten-digit negative numbers, a Message line with a 255-byte text, the Written line,
// "Message sent" and the four detach failures). The buffer holds twice that, so it never has to
// be written out early, from inside the locked region, to make room. Were more ever printed, what
// does not fit is dropped (the last line is cut), and truncated() says so: losing the end of a
// line is better than writing while the player waits for its lock.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vantrel {

class CycleOutput {
 public:
  static constexpr std::size_t Capacity = 1024;

  CycleOutput() = default;
  CycleOutput(const CycleOutput&) = delete;
  CycleOutput& operator=(const CycleOutput&) = delete;

  // Appends the formatted text, as printf would print it, up to the capacity.
  [[gnu::format(printf, 2, 3)]] void print(const char* format, ...);

  std::string_view text() const { return {bytes_.data(), length_}; }
  bool truncated() const { return truncated_; }
  void clear() {
    length_ = 0;
    truncated_ = false;
  }

 private:
  // One byte more than the capacity for the zero that vsnprintf always writes. Left
  // uninitialised: only the first length_ bytes are ever read, and a cycle makes one.
  std::array<char, Capacity + 1> bytes_;
  std::size_t length_ = 0;
  bool truncated_ = false;
};

}  // namespace vantrel
