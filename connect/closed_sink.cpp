/*
 * A sink that takes nothing: each write reports Failed at once, without waiting, and leaves the
 * caller's view untouched.
 */
#include "connect/byte_streams.h"

namespace vantrel::connect {
namespace {

class ClosedSink final : public ByteSink {
 public:
  WriteResult write(std::string_view&, std::chrono::milliseconds) override {
    return WriteResult::Failed;
  }
};

}  // namespace

std::unique_ptr<ByteSink> closedSink() { return std::make_unique<ClosedSink>(); }

}  // namespace vantrel::connect
