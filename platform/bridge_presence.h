// One bridge per user on a machine (per session on Windows). Two bridges on one channel would
// both register the same name and both answer calls, each taking only some of them, so that
// neither log holds the whole conversation. A bridge therefore claims a mark beside the
// player's objects before it touches the channel, and one that finds a live bridge's mark
// ends at once, naming it.
//
// Only a live bridge counts: the mark goes with its holder however that ends, a kill included,
// so what a killed bridge left is no obstacle to the next.
#pragma once

#include <memory>
#include <string>

#include "platform/process_mark.h"

namespace vantrel {

struct BridgeClaim {
  std::unique_ptr<ProcessMark> presence;  // null when refused or when no mark could be made
  bool refused = false;                   // another bridge of this user runs
  long runningBridge = 0;                 // its process ID when refused; 0 when not known
  // What holds the name when refused: an endpoint on the bridge's name, not a bridge.
  bool heldByEndpoint = false;
  std::string problem;  // why no mark could be made, when it could not (not refused)
};

// Claims the mark for this process, held for as long as the bridge runs, or tells who holds it.
// An endpoint on the bridge's name claims it as MarkHolder::Endpoint.
BridgeClaim claimBridgePresence(MarkHolder as = MarkHolder::Program);

// The one line a refused bridge writes on standard error, after "vantrel: ".
inline std::string bridgeRunningAlready(long process) {
  return "a bridge is running already (process " +
         (process > 0 ? std::to_string(process) : std::string("unknown")) + ")";
}

// The same when what holds the bridge's name is an endpoint, such as vantrel-connect.
inline std::string endpointHoldsBridgeName(long process) {
  return "localhost:toExe is taken by another program (process " +
         (process > 0 ? std::to_string(process) : std::string("unknown")) +
         ", vantrel-connect or a program built on the vantrel library); stop it first";
}

}  // namespace vantrel
