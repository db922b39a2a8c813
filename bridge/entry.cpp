#include "bridge/entry.h"

#include <exception>
#include <string>

#include "bridge/bridge_state.h"
#include "bridge/poll_cycle.h"
#include "platform/platform.h"

namespace vantrel {
namespace {

// A line on standard error, through the guarded writer: outside the locked region, and giving
// way to a request to end when nobody reads it. What cannot be written is dropped.
void tellError(const std::string& line) { static_cast<void>(standardError().write(line)); }

// Says once, outside the locked region, why a player's object that the cycle met is no use.
void tellForeign(BridgeState& state) {
  if (state.foreignNotice == ForeignObject::None) return;
  // The bridge goes on waiting after another user's lock; another user's segment under a lock
  // of ours ends the run as a failed mapping.
  tellError(
      "vantrel: " + foreignObjectReason(state.foreignNotice) +
      (state.foreignNotice == ForeignObject::Lock ? "; waiting for a player of this user" : "") +
      "\n");
  state.foreignNotice = ForeignObject::None;
}

// Names, once per change and outside the locked region, a player's object that could not be
// opened or mapped for a reason other than its absence or its owner, with the system's reason.
void tellFailure(BridgeState& state) {
  const ObjectFailure& failure = state.failureNotice;
  if (failure.object == ForeignObject::None) return;
  tellError("vantrel: " +
            (failure.taking ? lockTakingFailureReason(failure.error)
                            : objectFailureReason(failure.object, failure.mapping, failure.error)) +
            "\n");
  state.failureNotice = ObjectFailure{};
}

}  // namespace

int runBridge(HostObjects& host, OutputSink& output, const StopRequest& stopRequest) {
  static_cast<void>(output.write("Start vantrel\n"));
  BridgeState state;
  try {
    for (;;) {
      if (const int status = stopRequest(); status != 0) return status;
      const CycleResult result = runCycle(host, state, output);
      tellForeign(state);
      tellFailure(state);
      if (result != CycleOk) return result;
    }
  } catch (const std::exception& error) {
    tellError("vantrel: " + std::string(error.what()) + "\n");
  } catch (...) {
    tellError("vantrel: unknown error\n");
  }
  return InternalErrorExit;
}

}  // namespace vantrel
