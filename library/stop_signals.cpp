// The opt-in handling of stop signals, the bridge's own (platform/stop_request.h): a library never
// installs handlers of its own accord, so an endpoint looks at those requests only once its
// program has asked for them.
#include <atomic>

#include "platform/platform.h"
#include "vantrel/endpoint.h"

namespace vantrel {
namespace {

std::atomic<bool> caught{false};

}  // namespace

void catchStopSignals() {
  // A program that never stops looking at its loop: a stuck write is its own to end. A broken
  // pipe of its own is no request to stop every endpoint.
  if (!caught.exchange(true)) catchStopRequests(StuckLoop::Wait, BrokenPipe::Leave);
}

int stopSignalStatus() { return caught.load() ? stopRequested() : 0; }

}  // namespace vantrel
