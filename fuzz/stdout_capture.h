// Standard output, taken away from the terminal for the life of a fuzz target so that each
// input's output can be checked.
//
// A fuzzer runs thousands of inputs a second, so capturing has to cost a few system calls per
// input, not a process or a pipe that could fill up: standard output is redirected once into
// an in-memory file, and each take() reads what the last input wrote and empties the file.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::testing {

class StdoutCapture {
 public:
  // Redirects standard output; aborts the target when that is impossible.
  StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Flushes stdout and returns everything written since the last take(). The text stays valid
  // until the next take().
  std::string_view take();

 private:
  int file_ = -1;
  std::string text_;
};

// The one capture of this process. The first call redirects standard output, so a target calls
// it before running the code whose output it takes.
StdoutCapture& capturedStdout();

}  // namespace vantrel::testing
