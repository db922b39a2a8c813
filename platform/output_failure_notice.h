// The one line that says standard output takes no writes: once when writes begin to fail, and
// again only after a write has gone through in between, so that a full disk says so without
// filling standard error with a line per cycle.
#pragma once

#include <string>
#include <string_view>

#include "platform/output_sink.h"

namespace vantrel {

class OutputFailureNotice {
 public:
  // errors: where the line goes (standard error in the program).
  explicit OutputFailureNotice(OutputSink& errors) : errors_(errors) {}
  OutputFailureNotice(const OutputFailureNotice&) = delete;
  OutputFailureNotice& operator=(const OutputFailureNotice&) = delete;

  // A write failed for the system's reason given: "vantrel: cannot write the output: REASON",
  // unless said since the last write that went through.
  void failed(std::string_view reason);

  // A write went through: the next failure is said again.
  void succeeded() { said_ = false; }

 private:
  OutputSink& errors_;
  bool said_ = false;
};

}  // namespace vantrel
