// The mark on Linux: the shared-memory object /vantrel-bridge-UID, one per user, so that the
// bridges of different users on one machine keep out of each other's way.
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/bridge_presence.h"
#include "platform/process_mark.h"

namespace vantrel {

BridgeClaim claimBridgePresence(MarkHolder as) {
  MarkClaim claim = claimProcessMark("/vantrel-bridge-" + std::to_string(geteuid()),
                                     ExistingMark::RunningHolderRefuses, as);
  // Something else under the mark's name is left alone, and the bridge runs unguarded.
  std::string problem = claim.notOwn ? "the mark " + claim.problem : std::move(claim.problem);
  return {std::move(claim.mark), claim.held, claim.holder, claim.holderKind == MarkHolder::Endpoint,
          std::move(problem)};
}

}  // namespace vantrel
