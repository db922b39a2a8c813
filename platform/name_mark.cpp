/*
 * Turns a connection name into a claimed mark: OwnName goes through the bridge's own claim, recast
 * here as a MarkClaim, and other names through a process mark named from their hash.
 */
#include "platform/name_mark.h"

#include <utility>

#include "channel/settings.h"
#include "platform/bridge_presence.h"

namespace vantrel {

std::uint64_t nameHash(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char byte : name) {
    // Unsigned first: a negative char would sign-extend and flip the hash's upper 56 bits too.
    hash ^= static_cast<std::uint8_t>(byte);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

MarkClaim claimNameMark(std::string_view name) {
  if (name == OwnName) {
    BridgeClaim claim = claimBridgePresence(MarkHolder::Endpoint);
    MarkClaim mark;
    mark.mark = std::move(claim.presence);
    mark.held = claim.refused;
    mark.holder = claim.runningBridge;
    mark.holderKind = claim.heldByEndpoint ? MarkHolder::Endpoint : MarkHolder::Program;
    mark.problem = std::move(claim.problem);
    return mark;
  }
  return claimProcessMark(endpointMarkName(name), ExistingMark::RunningHolderRefuses,
                          MarkHolder::Endpoint);
}

}  // namespace vantrel
