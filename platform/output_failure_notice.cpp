#include "platform/output_failure_notice.h"

namespace vantrel {

void OutputFailureNotice::failed(std::string_view reason) {
  if (said_) return;
  said_ = true;
  // Nothing is said about standard error failing in turn: there is nowhere left to say it.
  static_cast<void>(
      errors_.write("vantrel: cannot write the output: " + std::string(reason) + "\n"));
}

}  // namespace vantrel
