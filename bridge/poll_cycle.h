// One poll cycle: attach to the player's lock and segment, register, receive and reply while
// holding the lock, detach in the reverse order, write out what the cycle printed, pause.
#pragma once

#include "bridge/bridge_state.h"
#include "platform/platform.h"

namespace vantrel {

// Runs one cycle through host. Every outcome is printed into the cycle's own buffer, which goes
// to output in one write once the lock has been released and its handle closed (and before the
// back-off of a wait that did not acquire it): nothing the cycle prints can make the player wait
// for a reader of the output. A cycle that printed nothing writes nothing.
//
// Returns CycleOk to go on; a failed mapping or a failed detach step ends the run with the
// result of the last step that failed. An exception can only come from a bounds check of the
// view; it leaves the cycle once the lock has been released and its handle closed, and what the
// cycle had printed until then has been written.
CycleResult runCycle(HostObjects& host, BridgeState& state, OutputSink& output);

}  // namespace vantrel
