#include "bridge/entry.h"

#include <cstdio>
#include <exception>

#include "bridge/bridge_state.h"
#include "bridge/poll_cycle.h"

namespace vantrel {

int runBridge(HostObjects& host, OutputSink& output, const StopRequest& stopRequest) {
  static_cast<void>(output.write("Start vantrel\n"));
  BridgeState state;
  try {
    for (;;) {
      if (const int status = stopRequest(); status != 0) return status;
      const CycleResult result = runCycle(host, state, output);
      if (result != CycleOk) return result;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vantrel: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "vantrel: unknown error\n");
  }
  return InternalErrorExit;
}

}  // namespace vantrel
