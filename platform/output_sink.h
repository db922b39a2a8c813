// Where the bridge's output goes once a cycle has given the player's lock back: standard output
// in the program, a recording in the tests.
#pragma once

#include <string_view>

namespace vantrel {

class OutputSink {
 public:
  OutputSink() = default;
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  virtual ~OutputSink() = default;

  // Writes all of bytes; false when not all of them could be written (the rest is dropped).
  virtual bool write(std::string_view bytes) = 0;
};

}  // namespace vantrel
