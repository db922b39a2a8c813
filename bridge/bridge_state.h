// What the bridge remembers from one cycle to the next, and nothing else does.
#pragma once

#include <optional>
#include <string_view>

#include "bridge/foreign_object.h"
#include "bridge/host_objects.h"

namespace vantrel {

struct BridgeState {
  // The own name is known to be in the registry of the player that runs now. Cleared only
  // when a cycle finds no lock, or a lock that is another object than the last cycle's, as the
  // player has gone with its registry; an entry removed behind the bridge's back while the
  // same player runs is not added again.
  bool registered = false;
  // The identity of the lock that the last cycle opened, where the platform tells one.
  std::optional<ObjectIdentity> lockIdentity;
  // The reply waiting for a free slot and a listening recipient. Calls that arrive while it
  // waits are answered by this same reply.
  std::optional<std::string_view> pendingReply;
  // The player's object that the last cycle found to be another user's, if any. The cycle only
  // notes a new one in foreignNotice; the entry says why on standard error once the cycle is
  // over, never inside the locked region, and clears it. So each meeting is told once: again
  // only after a cycle that found no such object.
  ForeignObject foreign = ForeignObject::None;
  ForeignObject foreignNotice = ForeignObject::None;
};

}  // namespace vantrel
