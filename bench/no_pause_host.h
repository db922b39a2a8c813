// The platform's host objects with the pauses left out, so that a benchmark times a cycle's
// own work and its system calls, not its sleeps. Counts the pauses it skipped, so that a
// benchmark can tell which path the cycle took: a held 100 ms pause means the registry had no
// room or the recipient was missing.
#pragma once

#include <cstdint>

#include "channel/settings.h"
#include "platform/host_objects.h"

namespace vantrel::bench {

class NoPauseHost final : public HostObjectsWrapper {
 public:
  using HostObjectsWrapper::HostObjectsWrapper;

  void Sleep(std::uint32_t milliseconds) override {
    if (milliseconds == BackoffMs) ++skippedBackoffs;
  }

  std::int64_t skippedBackoffs = 0;
};

}  // namespace vantrel::bench
