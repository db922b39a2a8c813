// What the bridge remembers from one cycle to the next, and nothing else does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace vantrel {

// One of the player's objects that could not be opened or mapped for a reason other than its
// absence or its owner, or the lock that was opened but could not be taken (a wait that failed,
// not one that timed out): which object, whether it was the mapping or the taking that failed,
// and the code HostObjects::GetLastError gave.
struct ObjectFailure {
  ForeignObject object = ForeignObject::None;
  bool mapping = false;
  std::uint32_t error = 0;
  bool taking = false;
  bool operator==(const ObjectFailure&) const = default;
};

struct BridgeState {
  // The own name is known to be in the registry of the player that runs now. Cleared when a
  // cycle finds no lock, another lock than the last cycle's, or one no longer under its name,
  // as the player has gone with its registry; and where the lock tells no identity (Windows),
  // when the entry has gone, which is the only sign there of a new player under the old lock.
  // Where the lock tells its identity, an entry removed behind the bridge's back while the
  // same player runs is not added again.
  bool registered = false;
  // What the locked region keeps from one cycle to the next: the lock's identity, and since
  // when it has stood without its segment.
  RegionMemory region;
  // The reply waiting for a free slot and a listening recipient. Calls that arrive while it
  // waits are answered by this same reply.
  std::optional<std::string_view> pendingReply;
  // The player's object that the last cycle found to be another user's, if any. The cycle only
  // notes a new one in foreignNotice; the entry says why on standard error once the cycle is
  // over, never inside the locked region, and clears it. So each meeting is told once: again
  // only after a cycle that found no such object.
  ForeignObject foreign = ForeignObject::None;
  ForeignObject foreignNotice = ForeignObject::None;
  // The same for an object that could not be opened or mapped for any other reason: told once
  // per change of object, step or reason.
  ObjectFailure failure;
  ObjectFailure failureNotice;
};

}  // namespace vantrel
