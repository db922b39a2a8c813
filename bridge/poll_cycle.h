// One poll cycle: attach to the player's lock and segment, register, receive and reply while
// holding the lock, detach in the reverse order, pause.
#pragma once

#include "bridge/bridge_state.h"
#include "bridge/exit_status.h"
#include "bridge/host_objects.h"

namespace vantrel {

// Runs one cycle through host. Every outcome is printed on standard output as it happens.
// Returns CycleOk to go on; a failed mapping or a failed detach step ends the run with the
// result of the last step that failed. An exception can only come from a bounds check of the
// view; it leaves the cycle once the lock has been released and its handle closed.
CycleResult runCycle(HostObjects& host, BridgeState& state);

}  // namespace vantrel
