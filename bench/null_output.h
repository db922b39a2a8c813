// Where a benchmarked cycle writes what it printed: /dev/null, through the same two system calls
// that the bridge's writer makes for each cycle that printed (poll(2) for room, then write(2)),
// so that a benchmark pays what the bridge pays when its output never stalls.
#pragma once

#include "bridge/output_sink.h"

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
