// The mark on Windows: "Local\VantrelBridge". "Local\" puts it in the session's namespace, where
// the player's objects live too, so there is one bridge per session.
#include <string>
#include <utility>

#include "platform/bridge_presence.h"
#include "platform/process_mark.h"

namespace vantrel {

BridgeClaim claimBridgePresence(MarkHolder as) {
  // A bridge that still runs is a running bridge: refused at once.
  MarkClaim claim =
      claimProcessMark("Local\\VantrelBridge", ExistingMark::RunningHolderRefuses, as);
  // Something else under the mark's name is left alone, and the bridge runs unguarded.
  std::string problem = claim.notOwn ? "the mark " + claim.problem : std::move(claim.problem);
  return {std::move(claim.mark), claim.held, claim.holder, claim.holderKind == MarkHolder::Endpoint,
          std::move(problem)};
}

}  // namespace vantrel
