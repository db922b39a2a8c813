#include "connect/byte_streams.h"

namespace vantrel::connect {
namespace {

class ClosedSink final : public ByteSink {
 public:
  WriteResult write(std::string_view&) override { return WriteResult::Failed; }
  void cancel() override {}
  std::string problem() const override { return "the stream is closed"; }
};

}  // namespace

std::unique_ptr<ByteSink> closedSink() { return std::make_unique<ClosedSink>(); }

}  // namespace vantrel::connect
