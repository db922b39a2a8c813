// Where a benchmarked cycle writes what it printed: /dev/null, with the one system call that the
// bridge's writer makes there for each cycle that printed (write(2); on /dev/null, as on a file,
// it does not poll first), so that a benchmark pays what the bridge pays.
#pragma once

#include "platform/output_sink.h"

namespace vantrel::bench {

class NullOutput final : public OutputSink {
 public:
  // Ends the process with a message on stderr if /dev/null cannot be opened.
  NullOutput();
  ~NullOutput() override;

  bool write(std::string_view bytes) override;

 private:
  int file_ = -1;
};

}  // namespace vantrel::bench
